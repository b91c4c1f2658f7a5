// Binary struct form: exact bytes of small records, bit-exact round trips of the
// shared fixture in every mode, and damaged buffers that must fail cleanly.
#include "parserFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilParserBin.h"
#include "utilString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<u8> Bytes;

// A small font-like record: a struct array first, then scalars, an embedded
// sub-record and a field after it.
struct GoldInner {
    int v;
};
struct GoldChar {
    int code;
};
struct GoldRecord {
    GoldChar** chars;
    int font_size;
    char* name;
    F32 scale;
    GoldInner inner;
    int after;
    F64 precise;
};

ParseInfo parse_GoldInner[] = {
    {"V", PARSER_INT, offsetof(GoldInner, v), 0, nullptr, 0, {}},
    {"EndInner", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_GoldChar[] = {
    {"Code", PARSER_INT, offsetof(GoldChar, code), 0, nullptr, 0, {}},
    {"EndChar", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_GoldRecord[] = {
    {"CharInfo", PARSER_STRUCTARRAY, offsetof(GoldRecord, chars), sizeof(GoldChar), parse_GoldChar, 0, {}},
    {"font_size", PARSER_INT, offsetof(GoldRecord, font_size), 0, nullptr, 0, {}},
    {"Name", PARSER_STRING, offsetof(GoldRecord, name), 0, nullptr, 0, {}},
    {"Scale", PARSER_FLOAT, offsetof(GoldRecord, scale), 0, nullptr, 0, {}},
    {"Inner", PARSER_EMBEDDEDSTRUCT, offsetof(GoldRecord, inner), sizeof(GoldInner), parse_GoldInner, 0, {}},
    {"After", PARSER_INT, offsetof(GoldRecord, after), 0, nullptr, 0, {}},
    {"Precise", PARSER_DOUBLE, offsetof(GoldRecord, precise), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// A table that can nest itself.
struct NodeRecord {
    NodeRecord* child;
};
ParseInfo parse_Node[] = {
    {"Child", PARSER_STRUCT, offsetof(NodeRecord, child), sizeof(NodeRecord), parse_Node, 0, {}},
    {"EndNode", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

Bytes serialize(const void* rec, ParseInfo* table, int mode = 0) {
    int len = -1;
    u8* data = mode ? parserSerialize2Mode(rec, table, 0, mode, len) : parserSerialize2(rec, table, 0, len);
    Bytes out(data, data + len);
    free(data);
    return out;
}

Bytes withText(Bytes b, const char* text) {
    b.insert(b.end(), text, text + strlen(text));
    return b;
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (u8 c : b) {
        snprintf(buf, sizeof(buf), "%02X ", c);
        s += buf;
    }
    return s;
}

TEST(ParserBin, GoldenBytes) {
    const u8 debug_fs[] = {0x01, 0x02, 0x09, 'f', 'o', 'n', 't', '_', 's', 'i', 'z', 'e',
                           0x0C, 0x00, 0x08, 'E', 'n', 'd', 'D', 'e', 'b', 'u', 'g'};
    struct Case {
        const char* what;
        void (*fill)(GoldRecord*);
        int mode;
        Bytes expected;
    } cases[] = {
        {"all zero", [](GoldRecord*) {}, 0, {0x00, 0x00}},
        {"font_size 12", [](GoldRecord* r) { r->font_size = 12; }, 0, {0x00, 0x02, 0x0C, 0x00}},
        {"font_size -1", [](GoldRecord* r) { r->font_size = -1; }, 0, {0x00, 0x02, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00}},
        {"font_size 253", [](GoldRecord* r) { r->font_size = 253; }, 0, {0x00, 0x02, 0xFD, 0x00, 0x00, 0x00}},
        {"empty name is stored", [](GoldRecord* r) { r->name = strdup(""); }, 0, {0x00, 0x03, 0x00, 0x00}},
        {"name", [](GoldRecord* r) { r->name = strdup("ab"); }, 0, {0x00, 0x03, 0x02, 'a', 'b', 0x00}},
        {"scale 1.0 escaped",
         [](GoldRecord* r) { r->scale = 1.0f; },
         0,
         {0x00, 0x04, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x00}},
        {"scale pi", [](GoldRecord* r) { r->scale = 3.1415927f; }, 0, {0x00, 0x04, 0xDB, 0x0F, 0x49, 0x40, 0x00}},
        {"-0.0 is not stored", [](GoldRecord* r) { r->scale = -0.0f; }, 0, {0x00, 0x00}},
        {"zero embedded leaves no trace", [](GoldRecord* r) { r->after = 5; }, 0, {0x00, 0x06, 0x05, 0x00}},
        {"embedded field", [](GoldRecord* r) { r->inner.v = 7; }, 0, {0x00, 0x05, 0x01, 0x07, 0x00, 0x00}},
        {"embedded then after",
         [](GoldRecord* r) {
             r->inner.v = 7;
             r->after = 2;
         },
         0,
         {0x00, 0x05, 0x01, 0x07, 0x00, 0x01, 0x02, 0x00}},
        {"one empty char",
         [](GoldRecord* r) { _arrayAdd(&r->chars, (GoldChar*)calloc(1, sizeof(GoldChar))); },
         0,
         {0x00, 0x01, 0x01, 0x00, 0x00}},
        {"two chars",
         [](GoldRecord* r) {
             GoldChar* a = (GoldChar*)calloc(1, sizeof(GoldChar));
             GoldChar* b = (GoldChar*)calloc(1, sizeof(GoldChar));
             a->code = 65;
             b->code = 300;
             _arrayAdd(&r->chars, a);
             _arrayAdd(&r->chars, b);
         },
         0,
         {0x00, 0x01, 0x02, 0x01, 0x41, 0x00, 0x01, 0xFD, 0x2F, 0x00, 0x00, 0x00}},
        {"double",
         [](GoldRecord* r) { r->precise = 2.0; },
         0,
         {0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00}},
        {"debug mode", [](GoldRecord* r) { r->font_size = 12; }, PARSER_BIN_DEBUG,
         Bytes(debug_fs, debug_fs + sizeof(debug_fs))},
        {"text copy", [](GoldRecord* r) { r->font_size = 12; }, PARSER_BIN_TEXT_COPY,
         withText({0x02, 0x02, 0x0C, 0x00, 32}, "font_size 12\nInner\nEndInner\nEnd\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GoldRecord rec = {};
        c.fill(&rec);
        Bytes got = serialize(&rec, parse_GoldRecord, c.mode);
        EXPECT_EQ(hex(got), hex(c.expected));
        // The bytes read back into the same record, and write the same bytes.
        GoldRecord back = {};
        {
            ProductionModeOff dev;  // also checks the text copy and the whole buffer is used
            EXPECT_TRUE(parserDeserialize2(&back, parse_GoldRecord, 0, c.expected.data(), (int)c.expected.size()));
        }
        EXPECT_EQ(hex(serialize(&back, parse_GoldRecord, c.mode)), hex(c.expected));
        EXPECT_EQ(rec.name == nullptr, back.name == nullptr);
        parserDestroy(&rec, parse_GoldRecord, false);
        parserDestroy(&back, parse_GoldRecord, false);
    }
}

TEST(ParserBin, WriterStreamStartsAt1536Bytes) {
    // A record of more than 1,536 bytes still comes out whole (the stream grew).
    GoldRecord rec = {};
    std::string big(3000, 'x');
    rec.name = strdup(big.c_str());
    Bytes got = serialize(&rec, parse_GoldRecord);
    ASSERT_EQ(got.size(), 1u + 1u + 3u + 3000u + 1u);
    GoldRecord back = {};
    ASSERT_TRUE(parserDeserialize2(&back, parse_GoldRecord, 0, got.data(), (int)got.size()));
    EXPECT_EQ(std::string(back.name), big);
    parserDestroy(&rec, parse_GoldRecord, false);
    parserDestroy(&back, parse_GoldRecord, false);
}

// Round trip: write, read back, and write again; the two buffers must be equal
// byte for byte (floats are stored as their bits, so this is a bit-exact test)
// and the text forms equal too.
void expectRoundTrip(FixtureRecord* rec, int mode) {
    Bytes a = serialize(rec, parse_FixtureRecord, mode);
    FixtureRecord* back = fixtureNew();
    {
        ProductionModeOff dev;
        ASSERT_TRUE(parserDeserialize2(back, parse_FixtureRecord, 0, a.data(), (int)a.size())) << hex(a);
    }
    Bytes b = serialize(back, parse_FixtureRecord, mode);
    EXPECT_EQ(hex(a), hex(b));
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord), fixtureText(back, parse_FixtureRecord));
    parserDestroy(back, parse_FixtureRecord, true);
}

TEST(ParserBin, FixtureRoundTripsInEveryMode) {
    for (int mode = 0; mode < 4; mode++) {
        SCOPED_TRACE(mode);
        FixtureRecord* rec = fixtureNew();
        fixtureFillAll(rec);
        expectRoundTrip(rec, mode);
        // Pooled strings read back as pooled copies, heap strings as new copies.
        Bytes a = serialize(rec, parse_FixtureRecord, mode);
        FixtureRecord* back = fixtureNew();
        ASSERT_TRUE(parserDeserialize2(back, parse_FixtureRecord, 0, a.data(), (int)a.size()));
        EXPECT_EQ(back->pooled, poolString("pooled"));
        EXPECT_EQ(back->inner.tag, poolString("inner tag"));
        EXPECT_NE(back->str, rec->str);
        EXPECT_STREQ(back->str, "two words");
        ASSERT_EQ(_arrayGetSize(&back->leaves), 2);
        EXPECT_STREQ(back->leaves[1]->label, "second");
        EXPECT_EQ(_array32GetSize(&back->leaves[1]->weights), 0);
        ASSERT_EQ(_array32GetSize(&back->ints), 3);
        EXPECT_EQ(back->ints[0], -1);
        EXPECT_EQ(back->ints[1], 0);
        ASSERT_NE(back->single, nullptr);
        EXPECT_EQ(back->single->id, 3);
        EXPECT_EQ(back->never_zero, 11);
        parserDestroy(back, parse_FixtureRecord, true);
        parserDestroy(rec, parse_FixtureRecord, true);
    }
}

TEST(ParserBin, RandomFixturesRoundTripBitExact) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        FixtureRecord* rec = fixtureNew();
        fixtureFillRandom(rec, rng);
        expectRoundTrip(rec, (int)(rng() % 4));
        parserDestroy(rec, parse_FixtureRecord, true);
    }
}

TEST(ParserBin, ExtremeNumbersKeepTheirBits) {
    FixtureRecord* rec = fixtureNew();
    rec->int64v = std::numeric_limits<s64>::min();
    rec->intv = std::numeric_limits<int>::min();
    rec->u16v = 65535;
    rec->d = 0.1 + 0.2;  // needs 17 digits
    u32 nan_bits = 0x7FC01234;
    memcpy(&rec->f, &nan_bits, 4);
    rec->v2[0] = std::numeric_limits<F32>::denorm_min();
    rec->v3[2] = -std::numeric_limits<F32>::infinity();
    _array32Add(&rec->floats, std::numeric_limits<F32>::min() / 4);
    _array32Add(&rec->ints, std::numeric_limits<int>::max());
    for (s64 v : {std::numeric_limits<s64>::max(), (s64)-1, (s64)248, (s64)249}) {
        rec->int64v = v;
        Bytes a = serialize(rec, parse_FixtureRecord);
        FixtureRecord* back = fixtureNew();
        ASSERT_TRUE(parserDeserialize2(back, parse_FixtureRecord, 0, a.data(), (int)a.size()));
        EXPECT_EQ(back->int64v, v);
        EXPECT_EQ(back->intv, std::numeric_limits<int>::min());
        EXPECT_EQ(back->u16v, 65535);
        EXPECT_EQ(memcmp(&back->d, &rec->d, 8), 0);
        EXPECT_EQ(memcmp(&back->f, &nan_bits, 4), 0);
        EXPECT_EQ(back->v2[0], std::numeric_limits<F32>::denorm_min());
        EXPECT_EQ(back->v3[2], -std::numeric_limits<F32>::infinity());
        EXPECT_EQ(back->floats[0], std::numeric_limits<F32>::min() / 4);
        EXPECT_EQ(back->ints[0], std::numeric_limits<int>::max());
        parserDestroy(back, parse_FixtureRecord, true);
    }
    parserDestroy(rec, parse_FixtureRecord, true);
}

// Indices of parse_FixtureRecord used by the damaged buffers below.
const u8 FX_SKIP = 1, FX_INT = 4, FX_STR = 14, FX_STRS = 15, FX_LEAF = 18, FX_SINGLE = 19, FX_INTS = 21;

TEST(ParserBin, DamagedBuffersFailCleanly) {
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty buffer", {}},
        {"mode byte only", {0x00}},
        {"unknown mode bits", {0x04, 0x00}},
        {"negative delta", {0x00, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00}},
        {"negative delta after a field", {0x00, FX_INT + 1, 0x05, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00}},
        {"delta past the table", {0x00, 30, 0x00}},
        {"delta to the end entry", {0x00, 25, 0x00}},
        {"huge delta", {0x00, FX_INT + 1, 0x05, 0xFF, 0x02, 0xFF, 0xFF, 0x7F, 0x00}},
        {"start entry outside debug mode", {0x00, 0x01, 0x00}},
        {"ignored entry", {0x00, FX_SKIP + 1, 0x00}},
        {"struct array count 0", {0x00, FX_LEAF + 1, 0x00, 0x00}},
        {"struct array count 2^31-1", {0x00, FX_LEAF + 1, 0xFF, 0x02, 0xFF, 0xFF, 0x7F, 0x00, 0x00}},
        {"struct array count -1", {0x00, FX_LEAF + 1, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00}},
        {"int array count 2^31-1", {0x00, FX_INTS + 1, 0xFF, 0x02, 0xFF, 0xFF, 0x7F, 0x00}},
        {"int array count above the bytes left", {0x00, FX_INTS + 1, 0x05, 0x01, 0x02, 0x00}},
        {"string array count -5", {0x00, FX_STRS + 1, 0xFF, 0xFE, 0xFE, 0xFF, 0xFF, 0x00}},
        {"16 MB string in a short buffer", {0x00, FX_STR + 1, 0xFE, 0x03, 0x00, 0xFF, 'a', 'b', 0x00}},
        {"negative string length", {0x00, FX_STR + 1, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00}},
        {"missing end marker", {0x00, FX_INT + 1, 0x05}},
        {"sub-record cut", {0x00, FX_SINGLE + 1, 0x01}},
        {"text copy missing", {0x02, 0x00}},
        {"text copy differs", withText({0x02, FX_INT + 1, 0x05, 0x00, 0x07}, "Int 99\n")},
        {"debug keyword differs",
         {0x01, FX_INT + 1, 0x03, 'i', 'n', 't', 0x05, 0x00, 0x08, 'E', 'n', 'd', 'D', 'e', 'b', 'u', 'g'}},
        {"debug end missing", {0x01, 0x00}},
        {"debug end differs", {0x01, 0x00, 0x03, 'E', 'n', 'd'}},
        {"bytes left over", {0x00, 0x00, 0x00}},
    };
    for (int production = 0; production < 2; production++) {
        int saved = g_is_production_mode;
        g_is_production_mode = production;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (production ? " (production)" : ""));
            FixtureRecord* rec = fixtureNew();
            bool ok = parserDeserialize2(rec, parse_FixtureRecord, 0, c.data.data(), (int)c.data.size());
            // Without production mode's checks, left-over bytes and the text
            // copy are not examined.
            bool lenient = production && (!strcmp(c.what, "bytes left over") || !strcmp(c.what, "text copy differs"));
            EXPECT_EQ(ok, lenient);
            parserDestroy(rec, parse_FixtureRecord, true);
        }
        g_is_production_mode = saved;
    }
    FixtureRecord* rec = fixtureNew();
    EXPECT_FALSE(parserDeserialize2(rec, parse_FixtureRecord, 0, nullptr, 4));
    parserDestroy(rec, parse_FixtureRecord, true);
}

TEST(ParserBin, EveryCutOfAValidBufferFails) {
    for (int mode = 0; mode < 4; mode++) {
        FixtureRecord* rec = fixtureNew();
        fixtureFillAll(rec);
        Bytes full = serialize(rec, parse_FixtureRecord, mode);
        parserDestroy(rec, parse_FixtureRecord, true);
        for (int production = 0; production < 2; production++) {
            int saved = g_is_production_mode;
            g_is_production_mode = production;
            for (size_t cut = 0; cut < full.size(); cut++) {
                FixtureRecord* back = fixtureNew();
                EXPECT_FALSE(parserDeserialize2(back, parse_FixtureRecord, 0, full.data(), (int)cut))
                    << "mode " << mode << " cut at " << cut << " of " << full.size();
                parserDestroy(back, parse_FixtureRecord, true);
            }
            g_is_production_mode = saved;
        }
    }
}

TEST(ParserBin, NestingIsBounded) {
    // Each level is the delta 1 (the child) followed by the child's record.
    auto chain = [](int depth) {
        Bytes b = {0x00};
        b.insert(b.end(), (size_t)depth, 0x01);
        b.insert(b.end(), (size_t)depth + 1, 0x00);
        return b;
    };
    NodeRecord root = {};
    Bytes ok = chain(PARSER_MAX_DEPTH);
    ASSERT_TRUE(parserDeserialize2(&root, parse_Node, 0, ok.data(), (int)ok.size()));
    int depth = 0;
    for (NodeRecord* n = root.child; n; n = n->child)
        depth++;
    EXPECT_EQ(depth, PARSER_MAX_DEPTH);
    EXPECT_EQ(hex(serialize(&root, parse_Node)), hex(ok));
    parserDestroy(&root, parse_Node, false);
    // One level past the limit is refused as surely as a runaway depth.
    for (int levels : {PARSER_MAX_DEPTH + 1, 100000}) {
        SCOPED_TRACE(levels);
        Bytes deep = chain(levels);
        EXPECT_FALSE(parserDeserialize2(&root, parse_Node, 0, deep.data(), (int)deep.size()));
        parserDestroy(&root, parse_Node, false);
    }
}

struct NoEnd {
    int a;
};
ParseInfo parse_NoEnd[] = {
    {"A", PARSER_INT, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_EmptyEnd[] = {
    {"A", PARSER_INT, 0, 0, nullptr, 0, {}},
    {"", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_AfterEnd[] = {
    {"A", PARSER_INT, 0, 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {"B", PARSER_INT, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_LateStart[] = {
    {"A", PARSER_INT, 0, 0, nullptr, 0, {}},
    {"Start", PARSER_START, 0, 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

TEST(ParserBinDeath, TablesWithoutAClosingEntryAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NoEnd rec = {1};
    int len = 0;
    EXPECT_CHECK_FAILS(free(parserSerialize2(&rec, parse_NoEnd, 0, len)), "last");
    EXPECT_CHECK_FAILS(free(parserSerialize2(&rec, parse_EmptyEnd, 0, len)), "last");
    EXPECT_CHECK_FAILS(free(parserSerialize2(&rec, parse_AfterEnd, 0, len)), "!last");
    EXPECT_CHECK_FAILS(free(parserSerialize2Mode(&rec, parse_LateStart, 0, PARSER_BIN_DEBUG, len)), "first");
    // Outside debug mode the start entry is not written, wherever it stands.
    u8* data = parserSerialize2(&rec, parse_LateStart, 0, len);
    EXPECT_EQ(hex(Bytes(data, data + len)), hex({0x00, 0x01, 0x01, 0x00}));
    free(data);
}

}  // namespace
