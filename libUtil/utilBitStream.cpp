#include "utilBitStream.h"

#include "utilAssert.h"

#include <cstdlib>
#include <cstring>

static void bsGrowTo(BitStream* bs, long long needed) {
    if (needed <= bs->data_size)
        return;
    assert_util(bs->caller);
    // Growing a caller's buffer would reallocate memory the stream does not own.
    assert_util(bs->owns_data || !bs->data);
    assert_util(needed <= 0x7FFFFFFF);
    long long capacity = (long long)bs->data_size + bs->data_size / 2;
    if (capacity < needed)
        capacity = needed;
    if (capacity < 64)
        capacity = 64;
    if (capacity > 0x7FFFFFFF)
        capacity = 0x7FFFFFFF;
    u8* grown = (u8*)realloc(bs->data, (size_t)capacity);
    assert_util(grown);
    bs->data = grown;
    bs->data_size = (int)capacity;
    bs->owns_data = true;
}

void bsInitEx(BitStream* bs, u8* data, int size, const char* caller, int line) {
    memset(bs, 0, sizeof(*bs));
    bs->caller = caller;
    bs->line = line;
    if (data) {
        bs->data = data;
        bs->data_size = size;
    } else if (size > 0) {
        // The growth rule applied to a stream of size bytes: half again, at least 64.
        bs->data_size = size;
        bsGrowTo(bs, (long long)size + 1);
    }
}

BitStream* bsCreateEx(int size, const char* caller, int line) {
    BitStream* bs = (BitStream*)calloc(1, sizeof(BitStream));
    bs->caller = caller;
    bs->line = line;
    if (size > 0) {
        bs->data = (u8*)malloc((size_t)size);
        bs->data_size = size;
        bs->owns_data = true;
    }
    return bs;
}

void bsCleanup(BitStream* bs) {
    if (bs->owns_data)
        free(bs->data);
    bs->data = nullptr;
    bs->data_size = 0;
    bs->offset = 0;
    bs->owns_data = false;
}

u8* bsStealData(BitStream* bs, int* length) {
    u8* data = bs->data;
    if (length)
        *length = bs->offset;
    bs->data = nullptr;
    bs->data_size = 0;
    bs->offset = 0;
    bs->owns_data = false;
    return data;
}

void bsGetPos(const BitStream* bs, u32* pos) {
    *pos = (u32)bs->offset;
}

void bsSetPos(BitStream* bs, const u32* pos) {
    bs->offset = (int)*pos;
}

void bsWriteByte(BitStream* bs, u8 value) {
    if (bs->offset >= bs->data_size)
        bsGrowTo(bs, (long long)bs->offset + 1);
    bs->data[bs->offset++] = value;
}

void bsWriteByteData(BitStream* bs, const u8* bytes, int n) {
    if (n <= 0)
        return;
    bsGrowTo(bs, (long long)bs->offset + n);
    memcpy(bs->data + bs->offset, bytes, (size_t)n);
    bs->offset += n;
}

// Writes the n low bytes of v, least significant first.
static void bsWriteLow(BitStream* bs, unsigned long long v, int n) {
    u8 bytes[8];
    for (int i = 0; i < n; i++)
        bytes[i] = (u8)(v >> (8 * i));
    bsWriteByteData(bs, bytes, n);
}

static unsigned long long bsReadLow(BitStream* bs, int n) {
    // Byte by byte, so that bytes missing at the end count as zero.
    unsigned long long v = 0;
    for (int i = 0; i < n; i++)
        v |= (unsigned long long)bsReadByte(bs) << (8 * i);
    return v;
}

void bsWriteInt(BitStream* bs, int value) {
    u32 u = (u32)value;
    if (u <= 252) {
        bsWriteByte(bs, (u8)u);
        return;
    }
    u32 v = u - 253;
    int n = v <= 0xFFFF ? 2 : v <= 0xFFFFFF ? 3 : 4;
    bsWriteByte(bs, (u8)(251 + n));
    bsWriteLow(bs, v, n);
}

int bsReadInt(BitStream* bs) {
    u8 b = bsReadByte(bs);
    if (b <= 252)
        return b;
    u32 v = (u32)bsReadLow(bs, b - 251);
    return (int)(u32)(253u + v);
}

void bsWriteInt64(BitStream* bs, long long value) {
    unsigned long long u = (unsigned long long)value;
    if (u <= 248) {
        bsWriteByte(bs, (u8)u);
        return;
    }
    unsigned long long v = u - 249;
    int n = v <= 0xFFFFull ? 2 : v <= 0xFFFFFFull ? 3 : v <= 0xFFFFFFFFull ? 4 : v <= 0xFFFFFFFFFFFFull ? 6 : 8;
    bsWriteByte(bs, (u8)(247 + n));
    bsWriteLow(bs, v, n);
}

long long bsReadInt64(BitStream* bs) {
    u8 b = bsReadByte(bs);
    if (b <= 248)
        return b;
    unsigned long long v = bsReadLow(bs, b - 247);
    return (long long)(249ull + v);
}

// Floats: zero is one byte 0; otherwise the bytes in memory order, escaped by a
// leading 1 when the first byte would read as a marker (0 or 1).
static void bsWriteFloatBytes(BitStream* bs, const u8* bytes, int n, bool is_zero) {
    if (is_zero) {
        bsWriteByte(bs, 0);
        return;
    }
    if (bytes[0] == 0 || bytes[0] == 1)
        bsWriteByte(bs, 1);
    bsWriteByteData(bs, bytes, n);
}

static void bsReadFloatBytes(BitStream* bs, u8* bytes, int n) {
    u8 first = bsReadByte(bs);
    if (first == 0) {
        memset(bytes, 0, (size_t)n);
    } else if (first == 1) {
        for (int i = 0; i < n; i++)
            bytes[i] = bsReadByte(bs);
    } else {
        bytes[0] = first;
        for (int i = 1; i < n; i++)
            bytes[i] = bsReadByte(bs);
    }
}

void bsWriteF32(BitStream* bs, float value) {
    u8 bytes[4];
    memcpy(bytes, &value, 4);
    bsWriteFloatBytes(bs, bytes, 4, value == 0.0f);
}

float bsReadF32(BitStream* bs) {
    u8 bytes[4];
    bsReadFloatBytes(bs, bytes, 4);
    float value;
    memcpy(&value, bytes, 4);
    return value;
}

void bsWriteF64(BitStream* bs, double value) {
    u8 bytes[8];
    memcpy(bytes, &value, 8);
    bsWriteFloatBytes(bs, bytes, 8, value == 0.0);
}

double bsReadF64(BitStream* bs) {
    u8 bytes[8];
    bsReadFloatBytes(bs, bytes, 8);
    double value;
    memcpy(&value, bytes, 8);
    return value;
}

void bsWriteString(BitStream* bs, const char* s) {
    if (!s)
        s = "";
    size_t len = strlen(s);
    assert_util(len <= (size_t)BS_MAX_STRING_LENGTH);
    bsWriteInt(bs, (int)len);
    bsWriteByteData(bs, (const u8*)s, (int)len);
}

u8 bsReadByte(BitStream* bs) {
    if (bs->offset >= 0 && bs->offset < bs->data_size)
        return bs->data[bs->offset++];
    bs->error = true;
    if (!bs->quiet)
        devassert_util(bs->offset < bs->data_size);
    return 0;
}

void bsReadByteData(BitStream* bs, u8* out, int n) {
    if (n < 0) {
        bs->error = true;
        if (!bs->quiet)
            devassert_util(n >= 0);
        return;
    }
    if (bs->offset >= 0 && (long long)bs->offset + n <= bs->data_size) {
        if (n)
            memcpy(out, bs->data + bs->offset, (size_t)n);
        bs->offset += n;
        return;
    }
    memset(out, 0, (size_t)n);
    bs->offset = bs->data_size;
    bs->error = true;
    // Widened, so the check cannot overflow for a huge n.
    const long long bytes = n;
    if (!bs->quiet)
        devassert_util(bs->offset + bytes <= bs->data_size);
}

char* bsReadString(BitStream* bs) {
    int len = bsReadInt(bs);
    if (len < 0 || len > BS_MAX_STRING_LENGTH || bs->error || (long long)bs->offset + len > bs->data_size) {
        bs->offset = bs->data_size;
        bs->error = true;
        if (!bs->quiet)
            devassert_util(false);
        return nullptr;
    }
    char* s = (char*)malloc((size_t)len + 1);
    bsReadByteData(bs, (u8*)s, len);
    s[len] = '\0';
    return s;
}
