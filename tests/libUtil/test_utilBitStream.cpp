// Byte stream: exact encodings at their boundaries, round trips, and reads past
// the end that fail cleanly instead of touching memory outside the buffer.
#include "testSupport.h"
#include "utilBitStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<u8> bytesOf(BitStream* bs) {
    return std::vector<u8>(bs->data, bs->data + bs->offset);
}

struct Writer {
    BitStream bs;
    Writer() { bsInit(&bs, nullptr, 0); }
    ~Writer() { bsCleanup(&bs); }
};

struct Reader {
    BitStream bs;
    std::vector<u8> bytes;
    explicit Reader(std::vector<u8> b) : bytes(std::move(b)) {
        bsInit(&bs, bytes.data(), (int)bytes.size());
        bs.quiet = true;
    }
};

TEST(BitStream, IntEncodingsAtTheirBoundaries) {
    struct Case {
        int value;
        std::vector<u8> bytes;
    } cases[] = {
        {0, {0x00}},
        {252, {0xFC}},
        {253, {0xFD, 0x00, 0x00}},
        {253 + 0xFFFF, {0xFD, 0xFF, 0xFF}},
        {253 + 0x10000, {0xFE, 0x00, 0x00, 0x01}},
        {253 + 0xFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF}},
        {253 + 0x1000000, {0xFF, 0x00, 0x00, 0x00, 0x01}},
        {-1, {0xFF, 0x02, 0xFF, 0xFF, 0xFF}},
        {INT_MIN, {0xFF, 0x03, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Writer w;
        bsWriteInt(&w.bs, c.value);
        EXPECT_EQ(bytesOf(&w.bs), c.bytes) << c.value;
        Reader r(c.bytes);
        EXPECT_EQ(bsReadInt(&r.bs), c.value);
        EXPECT_FALSE(r.bs.error);
        EXPECT_EQ(r.bs.offset, (int)c.bytes.size());
    }
}

TEST(BitStream, Int64AndFloatEncodings) {
    struct Case {
        long long value;
        std::vector<u8> bytes;
    } cases[] = {
        {248, {0xF8}},
        {249, {0xF9, 0x00, 0x00}},
        {249 + 0x10000LL, {0xFA, 0x00, 0x00, 0x01}},
        {249 + 0x100000000LL, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {-1, {0xFF, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Writer w;
        bsWriteInt64(&w.bs, c.value);
        EXPECT_EQ(bytesOf(&w.bs), c.bytes) << c.value;
        Reader r(c.bytes);
        EXPECT_EQ(bsReadInt64(&r.bs), c.value);
    }
    // Markers 252 and 254 are never written but read 5 and 7 bytes.
    Reader five({0xFC, 0x01, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(bsReadInt64(&five.bs), 250);
    EXPECT_EQ(five.bs.offset, 6);

    struct FloatCase {
        float value;
        std::vector<u8> bytes;
    } floats[] = {
        {0.0f, {0x00}},
        {-0.0f, {0x00}},
        {1.0f, {0x01, 0x00, 0x00, 0x80, 0x3F}},
        {3.1415927f, {0xDB, 0x0F, 0x49, 0x40}},
    };
    for (const FloatCase& c : floats) {
        Writer w;
        bsWriteF32(&w.bs, c.value);
        EXPECT_EQ(bytesOf(&w.bs), c.bytes) << c.value;
        Reader r(c.bytes);
        float back = bsReadF32(&r.bs);
        EXPECT_EQ(back, c.value);
        EXPECT_FALSE(std::signbit(back)) << "zero reads back as +0.0";
    }
    Writer w;
    float nan = std::nanf("0x123");
    bsWriteF32(&w.bs, nan);
    bsWriteF64(&w.bs, -2.5);
    bsWriteF64(&w.bs, 0.0);
    Reader r(bytesOf(&w.bs));
    float nan_back = bsReadF32(&r.bs);
    EXPECT_EQ(memcmp(&nan_back, &nan, 4), 0);
    EXPECT_EQ(bsReadF64(&r.bs), -2.5);
    EXPECT_EQ(bsReadF64(&r.bs), 0.0);
    EXPECT_FALSE(r.bs.error);
}

TEST(BitStream, RandomRoundTrips) {
    std::mt19937_64 rng(42);
    Writer w;
    std::vector<long long> values;
    for (int i = 0; i < 20000; i++) {
        int shift = (int)(rng() % 64);
        long long v = (long long)(rng() >> shift);
        if (rng() & 1)
            v = -v;
        values.push_back(v);
        bsWriteInt(&w.bs, (int)v);
        bsWriteInt64(&w.bs, v);
    }
    Reader r(bytesOf(&w.bs));
    for (long long v : values) {
        ASSERT_EQ(bsReadInt(&r.bs), (int)v);
        ASSERT_EQ(bsReadInt64(&r.bs), v);
    }
    EXPECT_FALSE(r.bs.error);
    EXPECT_EQ(r.bs.offset, r.bs.data_size);
}

TEST(BitStream, StringsAndGrowth) {
    Writer w;
    bsWriteString(&w.bs, "");
    bsWriteString(&w.bs, "hello");
    EXPECT_EQ(bytesOf(&w.bs), (std::vector<u8>{0x00, 0x05, 'h', 'e', 'l', 'l', 'o'}));
    Reader r(bytesOf(&w.bs));
    char* empty = bsReadString(&r.bs);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    char* hello = bsReadString(&r.bs);
    EXPECT_STREQ(hello, "hello");
    free(empty);
    free(hello);

    BitStream big;
    bsInit(&big, nullptr, 1024);
    EXPECT_EQ(big.data_size, 1536);
    bsCleanup(&big);
    BitStream small;
    bsInit(&small, nullptr, 10);
    EXPECT_EQ(small.data_size, 64);
    for (int i = 0; i < 65; i++)
        bsWriteByte(&small, (u8)i);
    EXPECT_EQ(small.data_size, 96);
    int length = 0;
    u8* stolen = bsStealData(&small, &length);
    EXPECT_EQ(length, 65);
    EXPECT_EQ(stolen[64], 64);
    EXPECT_EQ(small.data, nullptr);
    free(stolen);
    bsCleanup(&small);
}

TEST(BitStream, ReadsPastTheEndFailCleanly) {
    Reader partial({0xFE, 0x05, 0x00});
    EXPECT_EQ(bsReadInt(&partial.bs), 253 + 5);
    EXPECT_TRUE(partial.bs.error);
    EXPECT_EQ(partial.bs.offset, 3);

    Reader empty({});
    EXPECT_EQ(bsReadByte(&empty.bs), 0);
    EXPECT_EQ(empty.bs.offset, 0);
    EXPECT_TRUE(empty.bs.error);

    struct Case {
        const char* what;
        std::vector<u8> bytes;
    } strings[] = {
        {"negative length", {0xFF, 0x02, 0xFF, 0xFF, 0xFF}},
        {"length above the cap", {0xFF, 0x04, 0x00, 0x00, 0x01}},
        {"length beyond the data", {0x09, 'a', 'b'}},
        {"no length at all", {}},
    };
    for (const Case& c : strings) {
        Reader r(c.bytes);
        EXPECT_EQ(bsReadString(&r.bs), nullptr) << c.what;
        EXPECT_TRUE(r.bs.error) << c.what;
        EXPECT_EQ(r.bs.offset, r.bs.data_size) << c.what;
    }

    Reader data({1, 2});
    u8 out[4] = {9, 9, 9, 9};
    bsReadByteData(&data.bs, out, 4);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(data.bs.offset, 2);
    bsReadByteData(&data.bs, out, -5);
    EXPECT_TRUE(data.bs.error);
}

TEST(BitStream, CleanupFreesOnlyOwnedBuffers) {
    u8 caller_bytes[4] = {1, 2, 3, 4};
    BitStream bs;
    bsInit(&bs, caller_bytes, 4);
    EXPECT_EQ(bsReadByte(&bs), 1);
    bsCleanup(&bs);  // must not free the caller's stack array
    EXPECT_EQ(bs.data, nullptr);
    EXPECT_EQ(caller_bytes[0], 1);

    BitStream* heap = bsCreate(16);
    EXPECT_EQ(heap->data_size, 16);
    bsWriteString(heap, "a string longer than sixteen bytes");
    EXPECT_GE(heap->data_size, 35);
    bsCleanup(heap);
    free(heap);
}

TEST(BitStreamDeath, NoisyReadsPastTheEndAndBadGrowthAreChecked) {
    ProductionModeOff dev;
    u8 bytes[1] = {7};
    BitStream bs;
    bsInit(&bs, bytes, 1);
    bsReadByte(&bs);
    EXPECT_CHECK_FAILS(bsReadByte(&bs), "ASSERTION FAILED: bs->offset < bs->data_size");
    u8 out[4];
    BitStream few;
    bsInit(&few, bytes, 1);
    EXPECT_CHECK_FAILS(bsReadByteData(&few, out, 4), "ASSERTION FAILED: bs->offset \\+ bytes <= bs->data_size");
    BitStream nolabel;
    bsInitEx(&nolabel, nullptr, 0, nullptr, 0);
    EXPECT_CHECK_FAILS(bsWriteByte(&nolabel, 1), "ASSERTION FAILED: bs->caller");
    BitStream borrowed;
    bsInit(&borrowed, bytes, 1);
    borrowed.offset = 1;
    EXPECT_CHECK_FAILS(bsWriteByte(&borrowed, 1), "ASSERTION FAILED: bs->owns_data");
}

}  // namespace
