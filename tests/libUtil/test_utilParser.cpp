// Struct parser tables: registration, lookups, sub-record allocation, destroy,
// copy and compare.
#include "parserFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilParser.h"
#include "utilString.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Small {
    int version;
    char* name;
};

ParseInfo parse_SmallNullEnd[] = {
    {"version", PARSER_INT, offsetof(Small, version), 0, nullptr, 0, {}},
    {"name", PARSER_STRING, offsetof(Small, name), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_SmallEmptyEnd[] = {
    {"version", PARSER_INT, offsetof(Small, version), 0, nullptr, 0, {}},
    {"name", PARSER_STRING, offsetof(Small, name), 0, nullptr, 0, {}},
    {"", PARSER_END, 0, 0, nullptr, 0, {}},
    {"after", PARSER_INT, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

TEST(ParserTables, CountingStopsAtNullOrEmptyToken) {
    EXPECT_EQ(parserParseInfoSize(parse_SmallNullEnd), 3);
    EXPECT_EQ(parserParseInfoSize(parse_SmallEmptyEnd), 2);
    EXPECT_EQ(parserParseInfoSize(parse_FixtureRecord), 25);
}

TEST(ParserTables, FindIndexIgnoresCase) {
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"version", 0}, {"VERSION", 0}, {"Name", 1}, {"end", 2}, {"missing", -1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(parseInfoFindIndex(parse_SmallNullEnd, c.name), c.index) << (c.name ? c.name : "(null)");
    }
    // Entries behind the empty token are not part of the table.
    EXPECT_EQ(parseInfoFindIndex(parse_SmallEmptyEnd, "after"), -1);
    EXPECT_EQ(parserFindToken(parse_SmallNullEnd, "NAME"), &parse_SmallNullEnd[1]);
    EXPECT_EQ(parserFindToken(parse_SmallEmptyEnd, "after"), nullptr);
}

TEST(ParserTables, EveryOperationRegistersLazilyAndTwiceIsACheck) {
    static ParseInfo table[] = {
        {"a", PARSER_INT, 0, 0, nullptr, 0, {}},
        {nullptr, 0, 0, 0, nullptr, 0, {}},
    };
    EXPECT_EQ(table[0].cached.parse_data, nullptr);
    EXPECT_EQ(parseInfoFindIndex(table, "A"), 0);
    ASSERT_NE(table[0].cached.parse_data, nullptr);
    EXPECT_EQ(table[0].cached.parse_data->count, 1);
    EXPECT_CHECK_FAILS(parserRegisterParseInfo(table, nullptr, nullptr), "pi\\[0\\].cached.parse_data");
}

TEST(ParserTables, AllocSubStructChecksTheEntry) {
    ParseInfo bad_type = {"x", PARSER_INT, 0, 0, parse_FixtureLeaf, 0, {}};
    EXPECT_CHECK_FAILS(parserAllocSubStruct(&bad_type), "PARSER_STRUCT \\|\\| parse_info->type == PARSER_STRUCTARRAY");
    ParseInfo no_size = {"x", PARSER_STRUCT, 0, 0, parse_FixtureInner, 0, {}};
    EXPECT_CHECK_FAILS(parserAllocSubStruct(&no_size), "parse_info->size");
    FixtureLeaf* leaf = (FixtureLeaf*)parserAllocSubStruct(&parse_FixtureRecord[19]);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->id, 0);
    EXPECT_EQ(leaf->label, nullptr);
    free(leaf);
}

TEST(ParserDestroy, LeavesEveryNamedByteZero) {
    FixtureRecord* rec = fixtureNew();
    fixtureFillAll(rec);
    parserDestroy(rec, parse_FixtureRecord, false);
    FixtureRecord zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(rec, &zero, sizeof(zero)), 0);
    // The record can be filled again and freed (the sanitizer build checks leaks).
    fixtureFillAll(rec);
    parserDestroy(rec, parse_FixtureRecord, true);
}

TEST(ParserDestroy, NullAndEmptyFieldsAreLeftAlone) {
    parserDestroy(nullptr, parse_FixtureRecord, true);
    FixtureRecord* rec = fixtureNew();
    parserDestroy(rec, parse_FixtureRecord, false);
    FixtureRecord zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(rec, &zero, sizeof(zero)), 0);
    free(rec);
}

TEST(ParserDestroy, EmbeddedRecordIsZeroed) {
    FixtureRecord* rec = fixtureNew();
    rec->inner.level = 3;
    rec->inner.tag = poolString("t");
    parserDestroy(rec, parse_FixtureRecord, false);
    EXPECT_EQ(rec->inner.level, 0);
    EXPECT_EQ(rec->inner.tag, nullptr);
    free(rec);
}

// An outer record with an embedded one whose table names only its first field,
// so the bytes after it show whether the whole inline area was cleared.
struct EmbeddedPart {
    int named;
    u8 unnamed[12];
};
struct EmbeddedOuter {
    int id;
    EmbeddedPart part;
};

ParseInfo parse_EmbeddedPart[] = {
    {"named", PARSER_INT, offsetof(EmbeddedPart, named), 0, nullptr, 0, {}},
    {"EndPart", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};
ParseInfo parse_EmbeddedOuter[] = {
    {"id", PARSER_INT, offsetof(EmbeddedOuter, id), 0, nullptr, 0, {}},
    {"Part", PARSER_EMBEDDEDSTRUCT, offsetof(EmbeddedOuter, part), sizeof(EmbeddedPart), parse_EmbeddedPart, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// What the outer table's free callback saw of the embedded area.
std::vector<u8> seen_unnamed;
int seen_named = -1;
void embeddedOuterFree(void* p) {
    EmbeddedOuter* o = (EmbeddedOuter*)p;
    seen_named = o->part.named;
    seen_unnamed.assign(o->part.unnamed, o->part.unnamed + sizeof(o->part.unnamed));
    free(p);
}

TEST(ParserDestroy, EmbeddedAreaIsZeroedOnlyWhenTheOuterRecordStays) {
    parserRegisterParseInfo(parse_EmbeddedOuter, nullptr, embeddedOuterFree);
    struct Case {
        bool free_record;
        u8 unnamed_after;  // each unnamed byte once destroyed
    } cases[] = {{false, 0x00}, {true, 0xAB}};
    for (const Case& c : cases) {
        EmbeddedOuter* o = (EmbeddedOuter*)calloc(1, sizeof(EmbeddedOuter));
        o->id = 5;
        o->part.named = 9;
        memset(o->part.unnamed, 0xAB, sizeof(o->part.unnamed));
        seen_named = -1;
        seen_unnamed.clear();
        parserDestroy(o, parse_EmbeddedOuter, c.free_record);
        if (c.free_record) {
            // The embedded fields are destroyed in place, the rest of its area is
            // left as it was until the record is released.
            EXPECT_EQ(seen_named, 0);
            EXPECT_EQ(seen_unnamed, std::vector<u8>(sizeof(o->part.unnamed), c.unnamed_after));
        } else {
            EXPECT_EQ(seen_named, -1);  // not freed
            EXPECT_EQ(o->id, 0);
            EXPECT_EQ(o->part.named, 0);
            for (u8 b : o->part.unnamed) {
                EXPECT_EQ(b, c.unnamed_after);
            }
            free(o);
        }
    }
}

int leaf_allocs, leaf_frees;
void* countingLeafAlloc() {
    leaf_allocs++;
    return calloc(1, sizeof(FixtureLeaf));
}
void countingLeafFree(void* p) {
    leaf_frees++;
    free(p);
}

struct Holder {
    FixtureLeaf** leaves;
    FixtureLeaf* one;
};

ParseInfo parse_CountedLeaf[] = {
    {"Id", PARSER_INT, offsetof(FixtureLeaf, id), 0, nullptr, 0, {}},
    {"EndLeaf", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_Holder[] = {
    {"Leaf", PARSER_STRUCTARRAY, offsetof(Holder, leaves), sizeof(FixtureLeaf), parse_CountedLeaf, 0, {}},
    {"One", PARSER_STRUCT, offsetof(Holder, one), sizeof(FixtureLeaf), parse_CountedLeaf, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

TEST(ParserTables, CallbacksMakeAndReleaseSubRecords) {
    parserRegisterParseInfo(parse_CountedLeaf, countingLeafAlloc, countingLeafFree);
    Holder h = {};
    char text[] = "Leaf Id 1 EndLeaf Leaf Id 2 EndLeaf One Id 3 EndLeaf One Id 4 EndLeaf";
    EXPECT_TRUE(parserLoadFromMem(text, &h, parse_Holder, 0));
    EXPECT_EQ(leaf_allocs, 4);
    EXPECT_EQ(leaf_frees, 1);  // the first "One" was replaced
    ASSERT_EQ(_arrayGetSize(&h.leaves), 2);
    EXPECT_EQ(h.one->id, 4);
    parserDestroy(&h, parse_Holder, false);
    EXPECT_EQ(leaf_frees, 4);
}

TEST(ParserCopy, GoesThroughTheTextForm) {
    FixtureRecord* src = fixtureNew();
    fixtureFillAll(src);
    src->f = 0.1234567f;
    src->d = 1e-50;
    free(src->str);
    src->str = strdup("");
    FixtureRecord* dst = fixtureNew();
    dst->intv = 99;
    _arrayAdd(&dst->strs, strdup("old"));
    parserCopy(parse_FixtureRecord, dst, src);
    EXPECT_FLOAT_EQ(dst->f, 0.123457f);
    EXPECT_EQ(dst->d, 0.0);
    EXPECT_EQ(dst->str, nullptr);  // an empty string is not written, so it comes back null
    EXPECT_EQ(dst->intv, src->intv);
    ASSERT_EQ(_arrayGetSize(&dst->strs), 2);
    EXPECT_STREQ(dst->strs[1], "say \"hi\"");
    ASSERT_EQ(_arrayGetSize(&dst->leaves), 2);
    EXPECT_STREQ(dst->leaves[0]->label, "first");
    EXPECT_EQ(dst->inner.leaves[0]->id, 5);
    EXPECT_EQ(dst->inner.tag, poolString("inner tag"));
    EXPECT_EQ(parserCompare(parse_FixtureRecord, src, dst), 0);
    parserDestroy(src, parse_FixtureRecord, true);
    parserDestroy(dst, parse_FixtureRecord, true);
}

TEST(ParserCompare, IgnoresCaseUnlessAskedNotTo) {
    Small a = {1, strdup("Abc")};
    Small b = {1, strdup("aBC")};
    Small c = {2, strdup("Abc")};
    EXPECT_EQ(parserCompare(parse_SmallNullEnd, &a, &b), 0);
    EXPECT_NE(parserCompareCaseSensitive(parse_SmallNullEnd, &a, &b), 0);
    EXPECT_EQ(parserCompareCaseSensitive(parse_SmallNullEnd, &a, &a), 0);
    EXPECT_LT(parserCompare(parse_SmallNullEnd, &a, &c), 0);
    EXPECT_GT(parserCompare(parse_SmallNullEnd, &c, &a), 0);
    parserDestroy(&a, parse_SmallNullEnd, false);
    parserDestroy(&b, parse_SmallNullEnd, false);
    parserDestroy(&c, parse_SmallNullEnd, false);
}

TEST(ParserTables, UnknownTypeIsACheckOutsideProductionMode) {
    ProductionModeOff off;
    static ParseInfo bad[] = {
        {"x", 24, 0, 0, nullptr, 0, {}},
        {nullptr, 0, 0, 0, nullptr, 0, {}},
    };
    int v = 0;
    EXPECT_CHECK_FAILS(parserDestroy(&v, bad, false), "Unhandled token type");
}

TEST(ParserTables, ShutdownForgetsRegistrations) {
    static ParseInfo table[] = {
        {"a", PARSER_INT, 0, 0, nullptr, 0, {}},
        {nullptr, 0, 0, 0, nullptr, 0, {}},
    };
    EXPECT_EQ(parserParseInfoSize(table), 1);
    parserVerifyParseInfos();
    parserShutdown();
    EXPECT_EQ(table[0].cached.parse_data, nullptr);
    EXPECT_EQ(parse_FixtureRecord[0].cached.parse_data, nullptr);
    // Tables register again on their next use.
    EXPECT_EQ(parseInfoFindIndex(parse_FixtureRecord, "inner"), 20);
    parserShutdown();
}

}  // namespace
