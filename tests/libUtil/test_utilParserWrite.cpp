// Struct text form writer: exact layout, quoting, numbers, refused values, and
// write-then-read round trips over random records.
#include "parserFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilParser.h"
#include "utilString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const FULL_TEXT =
    "Fixture\n"
    "\tU8 200\n"
    "\tU16 65535\n"
    "\tInt -123456\n"
    "\tInt64 -9000000000\n"
    "\tColor 255 128 0 7\n"
    "\tRgb 1 2 3\n"
    "\tPair 9 250\n"
    "\tFloat 0.5\n"
    "\tDouble 0.25\n"
    "\tVec2 1.5 -2\n"
    "\tVec3 1 2 3\n"
    "\tVec4 0.125 0.25 0.375 0.5\n"
    "\tStr \"two words\"\n"
    "\tStrs a/b.png\n"
    "\tStrs <<say \"hi\">>\n"
    "\tPooled pooled\n"
    "\tPooleds p1\n"
    "\tPooleds \"p 2\"\n"
    "\tLeaf\n"
    "\t\tId 1\n"
    "\t\tLabel first\n"
    "\t\tWeight 0.5\n"
    "\t\tWeight 2\n"
    "\tEndLeaf\n"
    "\tLeaf\n"
    "\t\tId 2\n"
    "\t\tLabel second\n"
    "\tEndLeaf\n"
    "\tSingle\n"
    "\t\tId 3\n"
    "\t\tLabel single\n"
    "\t\tWeight 7\n"
    "\tEndLeaf\n"
    "\tInner\n"
    "\t\tLevel 4\n"
    "\t\tPos 10 20\n"
    "\t\tLeaf\n"
    "\t\t\tId 5\n"
    "\t\t\tLabel deep\n"
    "\t\t\tWeight 1\n"
    "\t\tEndLeaf\n"
    "\t\tTag \"inner tag\"\n"
    "\tEndInner\n"
    "\tInts -1\n"
    "\tInts 0\n"
    "\tInts 42\n"
    "\tFloats 0\n"
    "\tFloats 3.25\n"
    "\tNeverZero 11\n"
    "End\n";

TEST(ParserWrite, ExactLayoutOfAFullRecord) {
    FixtureRecord* rec = fixtureNew();
    fixtureFillAll(rec);
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord), FULL_TEXT);
    // Write defaults changes nothing when no field is zero.
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord, PARSER_WRITE_DEFAULTS), FULL_TEXT);
    bool ok = false;
    FixtureRecord* back = fixtureRead(FULL_TEXT, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fixtureText(back, parse_FixtureRecord), FULL_TEXT);
    parserDestroy(rec, parse_FixtureRecord, true);
    parserDestroy(back, parse_FixtureRecord, true);
}

TEST(ParserWrite, ZeroRecordWithAndWithoutDefaults) {
    FixtureRecord* rec = fixtureNew();
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord),
              "Fixture\n\tColor 0 0 0 0\n\tRgb 0 0 0\n\tPair 0 0\n\tVec2 0 0\n\tVec3 0 0 0\n\tVec4 0 0 0 0\n"
              "\tInner\n\t\tPos 0 0\n\tEndInner\nEnd\n");
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord, PARSER_WRITE_DEFAULTS),
              "Fixture\n\tU8 0\n\tU16 0\n\tInt 0\n\tInt64 0\n\tColor 0 0 0 0\n\tRgb 0 0 0\n\tPair 0 0\n"
              "\tFloat 0\n\tDouble 0\n\tVec2 0 0\n\tVec3 0 0 0\n\tVec4 0 0 0 0\n\tStr \"\"\n\tPooled \"\"\n"
              "\tInner\n\t\tLevel 0\n\t\tPos 0 0\n\t\tTag \"\"\n\tEndInner\nEnd\n");
    // An empty string written with defaults reads back as an empty string.
    bool ok = false;
    FixtureRecord* back = fixtureRead(fixtureText(rec, parse_FixtureRecord, PARSER_WRITE_DEFAULTS), &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(back->str, "");
    parserDestroy(back, parse_FixtureRecord, true);
    free(rec);
}

TEST(ParserWrite, FlatTableHasNoClosingLine) {
    FixtureFlat flat = {};
    flat.version = 2;
    _arrayAdd(&flat.items, fixtureLeaf(1, nullptr, {}));
    EXPECT_EQ(fixtureText(&flat, parse_FixtureFlat), "Version 2\nItem\n\tId 1\nEndLeaf\n");
    parserDestroy(&flat, parse_FixtureFlat, false);
}

struct Spaced {
    int a;
    int b;
};
ParseInfo parse_Spaced[] = {
    {"two words", PARSER_INT, offsetof(Spaced, a), 0, nullptr, 0, {}},
    {"b", PARSER_INT, offsetof(Spaced, b), 0, nullptr, 0, {}},
    {"End Block", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

TEST(ParserWrite, KeywordsAreQuotedLikeValues) {
    Spaced s = {3, 4};
    std::string text;
    EXPECT_TRUE(parserWriteStruct(text, &s, parse_Spaced, 0, 0));
    EXPECT_EQ(text, "\"two words\" 3\nb 4\n\"End Block\"\n");
    // The first token of the text is quoted; it reads back without a stray token.
    Spaced back = {};
    ErrorCapture capture;
    EXPECT_TRUE(parserLoadFromMem(&text[0], &back, parse_Spaced, 0));
    EXPECT_EQ(back.a, 3);
    EXPECT_EQ(back.b, 4);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(ParserWrite, Numbers) {
    struct Case {
        void (*set)(FixtureRecord*);
        const char* line;  // the expected text without "Fixture\n" and the always-written lines
    } cases[] = {
        {[](FixtureRecord* r) { r->u8v = 255; }, "\tU8 255\n"},
        {[](FixtureRecord* r) { r->u16v = 65535; }, "\tU16 65535\n"},
        {[](FixtureRecord* r) { r->intv = -1; }, "\tInt -1\n"},
        {[](FixtureRecord* r) { r->int64v = INT64_MIN; }, "\tInt64 -9223372036854775808\n"},
        {[](FixtureRecord* r) { r->f = 1234567.0f; }, "\tFloat 1.23457e+06\n"},
        {[](FixtureRecord* r) { r->f = -0.0f; }, ""},
        {[](FixtureRecord* r) { r->f = NAN; }, "\tFloat nan\n"},
        {[](FixtureRecord* r) { r->d = 0.1; }, "\tDouble 0.1\n"},
        {[](FixtureRecord* r) { r->d = 1e-50; }, ""},
        {[](FixtureRecord* r) { r->never_zero = 0; }, ""},
    };
    for (const Case& c : cases) {
        FixtureRecord* rec = fixtureNew();
        c.set(rec);
        std::string text = fixtureText(rec, parse_FixtureRecord);
        // Keep only the lines of the scalar fields.
        std::string body;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl + 1 - pos);
            pos = nl + 1;
            static const char* const always[] = {"Fixture", "\tColor", "\tRgb",      "\tPair", "\tVec",
                                                 "\tInner", "\t\tPos", "\tEndInner", "End"};
            bool keep = true;
            for (const char* a : always) {
                keep = keep && line.rfind(a, 0) != 0;
            }
            if (keep) {
                body += line;
            }
        }
        EXPECT_EQ(body, c.line);
        free(rec);
    }
    // The "never write zero" bit wins over write defaults.
    FixtureRecord* rec = fixtureNew();
    EXPECT_EQ(fixtureText(rec, parse_FixtureRecord, PARSER_WRITE_DEFAULTS).find("NeverZero"), std::string::npos);
    free(rec);
}

// Writes str alone and returns its line without keyword and line feed.
std::string quoted(const char* value, bool* ok) {
    FixtureRecord* rec = fixtureNew();
    rec->str = strdup(value);
    std::string text;
    *ok = parserWriteStruct(text, rec, parse_FixtureRecord, 0, PARSER_WRITE_DEFAULTS);
    parserDestroy(rec, parse_FixtureRecord, true);
    size_t at = text.find("\tStr ");
    if (at == std::string::npos) {
        return "(not written)";
    }
    size_t end = text.find("\n\tPooled");
    return text.substr(at + 5, end - at - 5);
}

TEST(ParserWrite, QuotingGivesTheSameTokenBack) {
    struct Case {
        const char* value;
        const char* written;
    } cases[] = {
        {"a/b.png", "a/b.png"},
        {"two words", "\"two words\""},
        {"", "\"\""},
        {"x//y", "\"x//y\""},
        {"x/*y", "\"x/*y\""},
        {"say \"hi\"", "<<say \"hi\">>"},
        {"line\nbreak", "<<line\nbreak>>"},
        {"a\tb", "\"a\tb\""},
        {"a\rb", "\"a\rb\""},
        {"a<<b", "\"a<<b\""},
        {"a>>b", "a>>b"},
        {"q\">>", "\"q\"\">>\""},
        {"q\">", "\"q\"\">\""},
        {"\"", "<<\">>"},
        {"#define", "#define"},
        {"End", "End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        bool ok = false;
        std::string line = quoted(c.value, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(line, c.written);
        std::string text = "Str " + line;
        bool read_ok = false;
        FixtureRecord* back = fixtureRead(text, &read_ok);
        EXPECT_TRUE(read_ok);
        EXPECT_STREQ(back->str, c.value);
        parserDestroy(back, parse_FixtureRecord, true);
    }
}

TEST(ParserWrite, ValueTheFormCannotHoldFailsTheWrite) {
    FixtureRecord* rec = fixtureNew();
    rec->intv = 5;
    rec->str = strdup("line\nwith >> inside");
    _arrayAdd(&rec->strs, strdup("ok"));
    _arrayAdd(&rec->strs, strdup("ends in\n>"));
    ErrorCapture capture;
    std::string text;
    EXPECT_FALSE(parserWriteStruct(text, rec, parse_FixtureRecord, 0, 0));
    // The rest is written; the refused lines are left out.
    EXPECT_NE(text.find("\tInt 5\n"), std::string::npos);
    EXPECT_NE(text.find("\tStrs ok\n"), std::string::npos);
    EXPECT_EQ(text.find("inside"), std::string::npos);
    EXPECT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(parserWriteToMem(rec, parse_FixtureRecord, 0), nullptr);
    int length = 7;
    EXPECT_EQ(parserSerialize(rec, parse_FixtureRecord, 0, length), nullptr);
    EXPECT_EQ(length, 0);
    parserDestroy(rec, parse_FixtureRecord, true);
}

TEST(ParserWrite, WriteToMemAndSerialize) {
    FixtureRecord* rec = fixtureNew();
    fixtureFillAll(rec);
    char* text = parserWriteToMem(rec, parse_FixtureRecord, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, FULL_TEXT);
    int length = 0;
    char* ser = parserSerialize(rec, parse_FixtureRecord, 0, length);
    ASSERT_NE(ser, nullptr);
    EXPECT_EQ(length, (int)strlen(FULL_TEXT));
    FixtureRecord* back = fixtureNew();
    EXPECT_TRUE(parserDeserialize(back, parse_FixtureRecord, 0, ser, length));
    EXPECT_EQ(parserCompare(parse_FixtureRecord, rec, back), 0);
    free(text);
    free(ser);
    parserDestroy(rec, parse_FixtureRecord, true);
    parserDestroy(back, parse_FixtureRecord, true);
}

TEST(ParserWrite, FileRoundTripAndCarriageReturnRefused) {
    TempDir folder;
    std::string path = folder.file("rec.txt");
    FixtureRecord* rec = fixtureNew();
    fixtureFillAll(rec);
    free(rec->str);
    rec->str = strdup("// not a comment /* nor this */");
    _arrayAdd(&rec->strs, strdup("<<raw>> and \"quotes\" >>"));
    ASSERT_TRUE(parserWrite(path.c_str(), rec, parse_FixtureRecord, 0));
    FixtureRecord* back = fixtureNew();
    EXPECT_TRUE(parserLoad(path.c_str(), back, parse_FixtureRecord, 0));
    EXPECT_EQ(parserCompareCaseSensitive(parse_FixtureRecord, rec, back), 0);
    EXPECT_STREQ(back->strs[2], "<<raw>> and \"quotes\" >>");

    // A carriage return would come back as a line feed from a text-mode read:
    // the write fails and the file keeps its content.
    _arrayAdd(&rec->strs, strdup("cr\rinside"));
    {
        ErrorCapture capture;
        EXPECT_FALSE(parserWrite(path.c_str(), rec, parse_FixtureRecord, 0));
        EXPECT_FALSE(capture.messages().empty());
    }
    FixtureRecord* again = fixtureNew();
    EXPECT_TRUE(parserLoad(path.c_str(), again, parse_FixtureRecord, 0));
    EXPECT_EQ(parserCompare(parse_FixtureRecord, back, again), 0);
    parserDestroy(rec, parse_FixtureRecord, true);
    parserDestroy(back, parse_FixtureRecord, true);
    parserDestroy(again, parse_FixtureRecord, true);
}

TEST(ParserWrite, PooledStringCheckOutsideProductionMode) {
    ProductionModeOff off;
    FixtureRecord* rec = fixtureNew();
    char not_pooled[] = "not pooled text";
    rec->pooled = not_pooled;
    EXPECT_CHECK_FAILS(fixtureText(rec, parse_FixtureRecord), "poolString\\(s\\) == s");
    free(rec);
}

// Property: for random records, the text read back writes the same text again,
// and the two records compare equal.
TEST(ParserWrite, RandomRecordsRoundTrip) {
    std::mt19937 rng(20261214);
    for (int i = 0; i < 300; i++) {
        FixtureRecord* rec = fixtureNew();
        fixtureFillRandom(rec, rng);
        std::string text;
        ASSERT_TRUE(parserWriteStruct(text, rec, parse_FixtureRecord, 0, 0));
        bool ok = false;
        FixtureRecord* back = fixtureRead(text, &ok);
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(fixtureText(back, parse_FixtureRecord), text) << "seed step " << i;
        EXPECT_EQ(parserCompareCaseSensitive(parse_FixtureRecord, rec, back), 0);
        // String values come back byte for byte.
        if (rec->str && rec->str[0]) {
            EXPECT_STREQ(back->str, rec->str);
        }
        ASSERT_EQ(_arrayGetSize(&back->strs), _arrayGetSize(&rec->strs));
        for (int k = 0; k < _arrayGetSize(&rec->strs); k++) {
            EXPECT_STREQ(back->strs[k], rec->strs[k]);
        }
        ASSERT_EQ(_arrayGetSize(&back->pooleds), _arrayGetSize(&rec->pooleds));
        for (int k = 0; k < _arrayGetSize(&rec->pooleds); k++) {
            EXPECT_EQ(back->pooleds[k], rec->pooleds[k]);
        }
        parserDestroy(rec, parse_FixtureRecord, true);
        parserDestroy(back, parse_FixtureRecord, true);
    }
}

}  // namespace
