// Struct text form reader: values, quoting, defines, result rule, and text that
// is cut short or malformed.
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
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Check = std::function<void(const FixtureRecord&)>;

struct ReadCase {
    const char* text;
    bool ok;
    Check check;
    std::vector<const char*> messages;  // regexes, one per expected message, in order
};

void runCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        ErrorCapture capture;
        bool ok = false;
        FixtureRecord* rec = fixtureRead(c.text, &ok);
        EXPECT_EQ(ok, c.ok);
        if (c.check) {
            c.check(*rec);
        }
        std::vector<std::string> got = capture.messages();
        ASSERT_EQ(got.size(), c.messages.size()) << (got.empty() ? "" : got[0]);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_TRUE(std::regex_search(got[i], std::regex(c.messages[i]))) << got[i] << " !~ " << c.messages[i];
        }
        parserDestroy(rec, parse_FixtureRecord, true);
        parserGlobalDefinesClear();
    }
}

TEST(ParserRead, ValuesOfEveryType) {
    runCases({
        {"Color 255, 128, 0, 255",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.rgba[0], 255);
             EXPECT_EQ(r.rgba[1], 128);
             EXPECT_EQ(r.rgba[2], 0);
             EXPECT_EQ(r.rgba[3], 255);
         },
         {}},
        {"Vec3 1 , 2 , 3",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.v3[0], 1.0f);
             EXPECT_EQ(r.v3[1], 2.0f);
             EXPECT_EQ(r.v3[2], 3.0f);
         },
         {}},
        {"Vec2 1,2 3",
         true,  // "1,2" is one value token
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.v2[0], 1.0f);
             EXPECT_EQ(r.v2[1], 3.0f);
         },
         {}},
        {"Rgb 1 2 3 Pair 4, 5",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.rgb[2], 3);
             EXPECT_EQ(r.pair[0], 4);
             EXPECT_EQ(r.pair[1], 5);
         },
         {}},
        {"U8 300 U16 70000",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.u8v, 44);
             EXPECT_EQ(r.u16v, 70000 & 0xFFFF);
         },
         {}},
        {"Int 0x10 Int64 -9223372036854775808",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.intv, 16);
             EXPECT_EQ(r.int64v, INT64_MIN);
         },
         {}},
        {"Int 4294967295", true, [](const FixtureRecord& r) { EXPECT_EQ(r.intv, -1); }, {}},
        {"Int bogus",
         true,
         [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 0); },
         {"^Unrecognized token: \"bogus\", expected integer \\(line 1\\)$"}},
        {"Float 1.5abc Double 0.1",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.f, 1.5f);
             EXPECT_EQ(r.d, (F64)0.1f);
         },
         {}},
        {"Float abc",
         true,
         [](const FixtureRecord& r) { EXPECT_EQ(r.f, 0.0f); },
         {"^Unrecognized token: \"abc\", expected decimal value"}},
        {"INT 5 fLoAt 2",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.intv, 5);
             EXPECT_EQ(r.f, 2.0f);
         },
         {}},
        {"Str \"a b\" Strs \"\" Strs <<say \"hi\" // not a comment>>",
         true,
         [](const FixtureRecord& r) {
             EXPECT_STREQ(r.str, "a b");
             ASSERT_EQ(_arrayGetSize(&r.strs), 2);
             EXPECT_STREQ(r.strs[0], "");
             EXPECT_STREQ(r.strs[1], "say \"hi\" // not a comment");
         },
         {}},
        {"Str \"quote \"\"inside\"\"\"",
         true,
         [](const FixtureRecord& r) { EXPECT_STREQ(r.str, "quote \"inside\""); },
         {}},
        {"Str first Str second", true, [](const FixtureRecord& r) { EXPECT_STREQ(r.str, "second"); }, {}},
        {"Str Int Pooled #define",
         true,  // values are never keywords or directives
         [](const FixtureRecord& r) {
             EXPECT_STREQ(r.str, "Int");
             EXPECT_EQ(r.pooled, poolString("#define"));
         },
         {}},
        {"\"Str\" x", true, [](const FixtureRecord& r) { EXPECT_STREQ(r.str, "x"); }, {}},
        {"<<Str>> x", true, [](const FixtureRecord& r) { EXPECT_STREQ(r.str, "x"); }, {}},
        {"Ints 1 Ints -2 Floats 0.5 Strs a Strs b Pooleds p Pooleds p",
         true,
         [](const FixtureRecord& r) {
             ASSERT_EQ(_array32GetSize(&r.ints), 2);
             EXPECT_EQ(r.ints[1], -2);
             ASSERT_EQ(_array32GetSize(&r.floats), 1);
             EXPECT_EQ(r.floats[0], 0.5f);
             ASSERT_EQ(_arrayGetSize(&r.strs), 2);
             EXPECT_STREQ(r.strs[1], "b");
             ASSERT_EQ(_arrayGetSize(&r.pooleds), 2);
             EXPECT_EQ(r.pooleds[0], r.pooleds[1]);
         },
         {}},
        {"Leaf Id 1 Weight 2 EndLeaf Leaf Id 2 EndLeaf",
         true,
         [](const FixtureRecord& r) {
             ASSERT_EQ(_arrayGetSize(&r.leaves), 2);
             EXPECT_EQ(r.leaves[0]->id, 1);
             EXPECT_EQ(r.leaves[0]->weights[0], 2.0f);
             EXPECT_EQ(r.leaves[1]->id, 2);
         },
         {}},
        {"Single Id 1 EndLeaf Single Id 2 EndLeaf",
         true,
         [](const FixtureRecord& r) { EXPECT_EQ(r.single->id, 2); },
         {"^Structure defined twice: Single"}},
        {"Fixture Skip Inner Level 3 Leaf Id 9 EndLeaf Tag t EndInner Int 4",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.inner.level, 3);
             ASSERT_EQ(_arrayGetSize(&r.inner.leaves), 1);
             EXPECT_EQ(r.inner.leaves[0]->id, 9);
             EXPECT_EQ(r.inner.tag, poolString("t"));
             EXPECT_EQ(r.intv, 4);
         },
         {}},
        {"Int 5 End Int 6", true, [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 5); }, {}},
        {"#define SEVEN 7\nInt SEVEN Float seven Color SEVEN 1 2 3",
         true,
         [](const FixtureRecord& r) {
             EXPECT_EQ(r.intv, 7);
             EXPECT_EQ(r.f, 7.0f);
             EXPECT_EQ(r.rgba[0], 7);
         },
         {}},
        {"#define A 0x100000001 #define B A Int B", true, [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 1); }, {}},
        {"#define N 1 #define N 2 Int N", true, [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 2); }, {}},
    });
}

TEST(ParserRead, ResultRuleAndSkippedProblems) {
    runCases({
        {"", false, nullptr, {}},
        {" \t\n ", false, nullptr, {}},
        {"End", false, nullptr, {}},
        {"End Int 3", false, [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 0); }, {}},
        {"foo\nbar", true, nullptr, {"^Invalid token: foo \\(line 1\\)$", "^Invalid token: bar \\(line 2\\)$"}},
        {"Int 1 # #pragma once",
         true,
         [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 1); },
         {"^Unrecognized preprocessor directive: # \\(line 1\\)$", "^Unrecognized preprocessor directive: #pragma",
          "^Invalid token: once"}},
        {"Leaf Id 1 Int 2 EndLeaf",
         true,
         [](const FixtureRecord& r) { EXPECT_EQ(r.leaves[0]->id, 1); },
         {"^Invalid token: Int", "^Unrecognized token: \"2\", expected integer|^Invalid token: 2"}},
    });
}

TEST(ParserRead, TextCutShortOrMalformedFailsTheLoad) {
    runCases({
        {"Int", false, nullptr, {"^Unexpected end of text: missing value for \"Int\" \\(line 1\\)$"}},
        {"Int 1\nVec4 1 2",
         false,
         [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 1); },
         {"missing value for \"Vec4\" \\(line 2\\)"}},
        {"Color 1,", false, nullptr, {"missing value for \"Color\""}},
        {"Strs", false, nullptr, {"missing value for \"Strs\""}},
        {"#define", false, nullptr, {"\"#define\" without a name and a value"}},
        {"#define X", false, nullptr, {"\"#define\" without a name and a value"}},
        {"Str \"abc",
         false,
         [](const FixtureRecord& r) { EXPECT_EQ(r.str, nullptr); },
         {"^Quoted text is never closed \\(line 1\\)$"}},
        {"Int 1\n\nStr <<abc",
         false,
         [](const FixtureRecord& r) { EXPECT_EQ(r.intv, 0); },
         {"^\"<<\" block is never closed with \">>\" \\(line 3\\)$"}},
        {"Leaf Id 1",
         false,
         [](const FixtureRecord& r) {
             // The unfinished sub-record stays attached, so destroying frees it.
             ASSERT_EQ(_arrayGetSize(&r.leaves), 1);
             EXPECT_EQ(r.leaves[0]->id, 1);
         },
         {"^Unexpected end of text: \"Leaf\" block not closed with \"EndLeaf\""}},
        {"Single Label x",
         false,
         [](const FixtureRecord& r) { EXPECT_STREQ(r.single->label, "x"); },
         {"\"Single\" block not closed with \"EndLeaf\""}},
        {"Inner Level 1 Leaf EndLeaf", false, nullptr, {"\"Inner\" block not closed with \"EndInner\""}},
        {"Inner Leaf Id", false, nullptr, {"missing value for \"Id\""}},
    });
}

TEST(ParserRead, FlatTableRunsToTheEndOfTheText) {
    FixtureFlat flat = {};
    char text[] = "Version 2 Item Id 1 EndLeaf Name x";
    EXPECT_TRUE(parserLoadFromMem(text, &flat, parse_FixtureFlat, 0));
    EXPECT_EQ(flat.version, 2);
    EXPECT_STREQ(flat.name, "x");
    EXPECT_EQ(_arrayGetSize(&flat.items), 1);
    parserDestroy(&flat, parse_FixtureFlat, false);
}

struct Node {
    Node* child;
    int depth;
};
ParseInfo parse_Node[] = {
    {"Node", PARSER_STRUCT, offsetof(Node, child), sizeof(Node), parse_Node, 0, {}},
    {"Depth", PARSER_INT, offsetof(Node, depth), 0, nullptr, 0, {}},
    {"EndNode", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

std::string nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; i++) {
        s += "Node ";
    }
    for (int i = 0; i < levels; i++) {
        s += "EndNode ";
    }
    return s;
}

TEST(ParserRead, NestingIsBounded) {
    Node top = {};
    std::string ok_text = nested(PARSER_MAX_DEPTH);
    EXPECT_TRUE(parserLoadFromMem(&ok_text[0], &top, parse_Node, 0));
    parserDestroy(&top, parse_Node, false);

    // One level past the limit is refused as surely as a runaway depth.
    for (int levels : {PARSER_MAX_DEPTH + 1, 100000}) {
        SCOPED_TRACE(levels);
        ErrorCapture capture;
        std::string deep = nested(levels);
        EXPECT_FALSE(parserLoadFromMem(&deep[0], &top, parse_Node, 0));
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_NE(capture.messages()[0].find("nested deeper than 64 levels"), std::string::npos);
        parserDestroy(&top, parse_Node, false);
    }
}

TEST(ParserRead, MessagesPerLoadAreCapped) {
    ErrorCapture capture;
    std::string text;
    for (int i = 0; i < 100; i++) {
        text += "junk ";
    }
    FixtureRecord* rec = fixtureNew();
    EXPECT_TRUE(parserLoadFromMem(&text[0], rec, parse_FixtureRecord, 0));
    std::vector<std::string> got = capture.messages();
    ASSERT_EQ(got.size(), (size_t)PARSER_MAX_MESSAGES + 1);
    EXPECT_EQ(got.back(), "36 more problems in the same text were not reported");
    free(rec);
}

TEST(ParserRead, TextDefinesEndWithTheirText) {
    FixtureRecord* rec = fixtureNew();
    char first[] = "#define N 7 Int N";
    EXPECT_TRUE(parserLoadFromMem(first, rec, parse_FixtureRecord, 0));
    EXPECT_EQ(rec->intv, 7);
    ErrorCapture capture;
    char second[] = "Int N";
    EXPECT_TRUE(parserLoadFromMem(second, rec, parse_FixtureRecord, 0));
    EXPECT_EQ(rec->intv, 0);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(parserGlobalDefinesGet(), nullptr);
    free(rec);
}

TEST(ParserRead, GlobalDefinesLastUntilCleared) {
    FixtureRecord* rec = fixtureNew();
    parserGlobalDefinesAdd("Additive", 1);
    parserGlobalDefinesAdd("N", 9);
    char a[] = "Int n";
    EXPECT_TRUE(parserLoadFromMem(a, rec, parse_FixtureRecord, 0));
    EXPECT_EQ(rec->intv, 9);
    // A text's own define shadows the global one only inside that text.
    char b[] = "#define N 3 Int N";
    EXPECT_TRUE(parserLoadFromMem(b, rec, parse_FixtureRecord, 0));
    EXPECT_EQ(rec->intv, 3);
    EXPECT_EQ(parserAtoi("N"), 9);
    EXPECT_EQ(parserAtoi("0x1F"), 31);

    ParserGlobalDefine** saved = parserGlobalDefinesGet();
    ASSERT_EQ(_arrayGetSize(&saved), 2);
    parserGlobalDefinesClear();
    {
        ErrorCapture capture;
        EXPECT_EQ(parserAtoi("N"), 0);
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0], "Unrecognized token: \"N\", expected integer");
    }
    parserGlobalDefinesAddGroup(saved);
    EXPECT_EQ(parserAtoi("additive"), 1);
    parserGlobalDefinesDestroy(&saved);
    EXPECT_EQ(saved, nullptr);
    parserGlobalDefinesClear();
    free(rec);
}

TEST(ParserRead, FromMemCutsTheBufferInPlace) {
    FixtureRecord* rec = fixtureNew();
    char text[] = "Int 1\nStr x";
    EXPECT_TRUE(parserLoadFromMem(text, rec, parse_FixtureRecord, 0));
    EXPECT_STREQ(text, "Int");
    EXPECT_STREQ(text + 4, "1");
    parserDestroy(rec, parse_FixtureRecord, true);
}

TEST(ParserRead, DeserializeChecksTheLength) {
    FixtureRecord* rec = fixtureNew();
    char text[] = "Int 12";
    EXPECT_FALSE(parserDeserialize(rec, parse_FixtureRecord, 0, nullptr, 5));
    EXPECT_FALSE(parserDeserialize(rec, parse_FixtureRecord, 0, text, 5));
    EXPECT_FALSE(parserDeserialize(rec, parse_FixtureRecord, 0, text, -1));
    EXPECT_EQ(rec->intv, 0);
    // No NUL within the first length + 1 bytes: refused without reading further.
    std::vector<char> unterminated(7, 'x');
    EXPECT_FALSE(parserDeserialize(rec, parse_FixtureRecord, 0, unterminated.data(), 6));
    EXPECT_TRUE(parserDeserialize(rec, parse_FixtureRecord, 0, text, 6));
    EXPECT_EQ(rec->intv, 12);
    free(rec);
}

TEST(ParserRead, FileWithCommentsNamesFileAndLineInMessages) {
    TempDir dir;
    std::string path = dir.write("a.txt",
                                 "\xEF\xBB\xBF// heading\r\n"
                                 "Int 3 // three\r\n"
                                 "/* a block\r\n over lines */ Str \"x // y\"\r\n"
                                 "Strs <<a // b>>\r\n"
                                 "bogus\r\n");
    FixtureRecord* rec = fixtureNew();
    ErrorCapture capture;
    EXPECT_TRUE(parserLoad(path.c_str(), rec, parse_FixtureRecord, 0));
    EXPECT_EQ(rec->intv, 3);
    EXPECT_STREQ(rec->str, "x // y");
    EXPECT_STREQ(rec->strs[0], "a // b");
    std::vector<std::string> got = capture.messages();
    ASSERT_EQ(got.size(), 1u) << got[0];
    EXPECT_EQ(got[0], "Invalid token: bogus (" + path + ", line 6)");
    parserDestroy(rec, parse_FixtureRecord, true);

    rec = fixtureNew();
    EXPECT_FALSE(parserLoad((dir.path + "/missing.txt").c_str(), rec, parse_FixtureRecord, 0));
    free(rec);
}

TEST(ParserRead, LoadFilesReadsAFolderAsOneStream) {
    TempDir dir;
    dir.write("one.txt", "Strs a\n");
    dir.write("two.txt", "#define K 5\nStrs b Int K\n");
    dir.write("skip.dat", "Strs c\n");
    FixtureRecord* rec = fixtureNew();
    EXPECT_TRUE(parserLoadFiles((dir.path + "/").c_str(), ".txt", rec, parse_FixtureRecord, 0));
    EXPECT_EQ(_arrayGetSize(&rec->strs), 2);
    EXPECT_EQ(rec->intv, 5);
    parserDestroy(rec, parse_FixtureRecord, true);

    TempDir empty;
    rec = fixtureNew();
    EXPECT_FALSE(parserLoadFiles(empty.path.c_str(), ".txt", rec, parse_FixtureRecord, 0));
    free(rec);
}

TEST(ParserRead, AddFileTokens) {
    TempDir dir;
    std::string path = dir.write("t.txt", "\"a b\" c // d\n");
    std::string blank = dir.write("blank.txt", "  // nothing\n");
    char** tokens = nullptr;
    char* buf = parserAddFileTokens(path.c_str(), &tokens);
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(_arrayGetSize(&tokens), 2);
    EXPECT_STREQ(tokens[0], "a b");
    EXPECT_STREQ(tokens[1], "c");
    EXPECT_EQ(parserAddFileTokens(blank.c_str(), &tokens), nullptr);
    EXPECT_EQ(parserAddFileTokens((dir.path + "/none").c_str(), &tokens), nullptr);
    EXPECT_EQ(_arrayGetSize(&tokens), 2);
    free(buf);
    _arrayDestroy(&tokens);
}

}  // namespace
