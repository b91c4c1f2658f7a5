// The look-alike generator's inputs and rules on small hand-made databases:
// the override list's syntax, decompositions followed through other
// characters, marks dropped only after letters and digits, Latin letter names,
// and the generated source.
#include "toolsTestSupport.h"
#include "unicodeLookalike.h"

#include <gtest/gtest.h>

namespace {

UnicodeDatabase smallDatabase() {
    UnicodeDatabase db;
    db[0x41] = {"LATIN CAPITAL LETTER A", "Lu", ""};
    db[0x3D] = {"EQUALS SIGN", "Sm", ""};
    db[0x20] = {"SPACE", "Zs", ""};
    db[0x301] = {"COMBINING ACUTE ACCENT", "Mn", ""};
    db[0x338] = {"COMBINING LONG SOLIDUS OVERLAY", "Mn", ""};
    db[0xC1] = {"LATIN CAPITAL LETTER A WITH ACUTE", "Lu", "0041 0301"};
    db[0x1EA0] = {"LATIN CAPITAL LETTER A WITH ACUTE AND MORE", "Lu", "00C1 0323"};
    db[0x323] = {"COMBINING DOT BELOW", "Mn", ""};
    db[0x2260] = {"NOT EQUAL TO", "Sm", "003D 0338"};
    db[0xB4] = {"ACUTE ACCENT", "Sk", "<compat> 0020 0301"};
    db[0x391] = {"GREEK CAPITAL LETTER ALPHA", "Lu", ""};
    db[0x1D6A8] = {"MATHEMATICAL BOLD CAPITAL ALPHA", "Lu", "<font> 0391"};
    db[0xFF21] = {"FULLWIDTH LATIN CAPITAL LETTER A", "Lu", "<wide> 0041"};
    db[0x2474] = {"PARENTHESIZED DIGIT ONE", "No", "<compat> 0028 0031 0029"};
    db[0x111] = {"LATIN SMALL LETTER D WITH STROKE", "Ll", ""};
    db[0xE6] = {"LATIN SMALL LETTER AE", "Ll", ""};
    db[0xDF] = {"LATIN SMALL LETTER SHARP S", "Ll", ""};
    return db;
}

TEST(Unicodegen, RulesFollowDecompositionsNamesAndOverrides) {
    UnicodeDatabase db = smallDatabase();
    LookalikeOverrides over = {{0x391, 'A'}, {0x1EA0, 0}};
    struct Row {
        unsigned code;
        char expected;
    };
    // clang-format off
    const Row rows[] = {
        {0xC1, 'A'},    // letter and mark
        {0x1EA0, 0},    // the override wins over the decomposition
        {0x2260, 0},    // a sign and a mark is not the sign
        {0xB4, 0},      // nor is a blank and a mark
        {0x1D6A8, 'A'}, // through the override of the Greek letter
        {0xFF21, 'A'},  // a styled form of an ASCII letter
        {0x2474, 0},    // more than one character
        {0x111, 'd'},   // named after its Latin letter
        {0xE6, 0},      // two letters
        {0xDF, 0},
        {0x99999, 0},   // not in the database
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(unicodeLookalike(row.code, db, over), row.expected) << std::hex << row.code;
    std::string source = unicodeTableSource(db, over, 0x80, 0x1F768);
    EXPECT_NE(source.find("{0x00C1, 0x41},"), std::string::npos);
    EXPECT_EQ(source.find("{0x1EA0"), std::string::npos);
    EXPECT_NE(source.find("unicode_replacement_count = 5;"), std::string::npos) << source;
}

TEST(Unicodegen, OverrideListSyntax) {
    TempDir dir;
    dir.write("good.txt", "# comment\n\n0080 none  # euro\n00A0 space\n00C0..00C2 A\n2024 .\n1F768 T\n0023 #\n");
    LookalikeOverrides over;
    ASSERT_TRUE(unicodeReadOverrides(dir.file("good.txt").c_str(), &over));
    EXPECT_EQ(over, (LookalikeOverrides{{0x80, 0},
                                        {0xA0, ' '},
                                        {0xC0, 'A'},
                                        {0xC1, 'A'},
                                        {0xC2, 'A'},
                                        {0x2024, '.'},
                                        {0x1F768, 'T'},
                                        {0x23, '#'}}));
    for (const char* bad : {"00G0 a\n", "0080\n", "0080 ab\n", "0082..0081 a\n", "0080 \x7F\n", "1234567 a\n"}) {
        dir.write("bad.txt", bad);
        LookalikeOverrides ignored;
        EXPECT_FALSE(unicodeReadOverrides(dir.file("bad.txt").c_str(), &ignored)) << bad;
    }
    EXPECT_FALSE(unicodeReadOverrides(dir.file("absent.txt").c_str(), &over));
}

}  // namespace
