// The look-alike table: the chosen rows at each rule and at the edges of the
// consulted range, and properties over every consulted code point checked
// against Debian's copy of the Unicode character database.
#include "TarnUnicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The Unicode character database from Debian's unicode-data package.
const char* const UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt";

struct Row {
    unsigned code;
    char expected;  // 0: no replacement
};

// One row per code point the rules name, and the range edges.
// clang-format off
const Row NAMED_ROWS[] = {
    // Windows-1252 meanings of the C1 controls.
    {0x80, 0}, {0x81, 0}, {0x82, ','}, {0x83, 'f'}, {0x84, 0}, {0x85, 0}, {0x86, '+'}, {0x87, 0},
    {0x88, '^'}, {0x89, 'o'}, {0x8A, 'S'}, {0x8B, '<'}, {0x8C, 0}, {0x8D, 0}, {0x8E, 'Z'}, {0x8F, 0},
    {0x90, 0}, {0x91, '\''}, {0x92, '\''}, {0x93, '"'}, {0x94, '"'}, {0x95, '*'}, {0x96, '-'}, {0x97, 0},
    {0x98, '~'}, {0x99, 0}, {0x9A, 's'}, {0x9B, '>'}, {0x9C, 0}, {0x9D, 0}, {0x9E, 'z'}, {0x9F, 'Y'},
    // Letters with marks.
    {0xC0, 'A'}, {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'}, {0xC4, 'A'}, {0xC5, 'A'}, {0xE9, 'e'}, {0xF1, 'n'},
    {0xFF, 'y'}, {0x212B, 0}, {0x2260, 0}, {0x226E, 0}, {0x226F, 0},
    // Other scripts and Latin letters without a decomposition.
    {0x391, 'A'}, {0x393, 'G'}, {0x3A9, 'O'}, {0x3B1, 'a'}, {0x3B3, 'y'}, {0x399, 'l'}, {0x410, 'A'},
    {0x417, '3'}, {0x430, 'a'}, {0x431, '6'}, {0x433, 'r'}, {0x43E, 'o'}, {0x131, 'i'}, {0xD0, 'D'},
    {0xF0, 'd'}, {0xD8, 'O'}, {0xF8, 'o'},
    // Styled forms.
    {0xFF01, '!'}, {0xFF5E, '~'}, {0x1D400, 'A'}, {0x1D41A, 'a'}, {0xB2, '2'}, {0xB9, '1'}, {0x2070, '0'},
    {0x2080, '0'}, {0xAA, 'a'}, {0xBA, 'o'}, {0x2460, '1'},
    // Spaces and separators.
    {0xA0, ' '}, {0x2003, ' '}, {0x200B, ' '}, {0x2028, ' '}, {0x2029, ' '}, {0x3000, ' '}, {0xFEFF, 0},
    {0xAD, 0},
    // Punctuation and symbols.
    {0x2018, '\''}, {0x2019, '\''}, {0x2032, '\''}, {0x201C, '"'}, {0x201D, '"'}, {0xA8, '"'}, {0xB4, '\''},
    {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'}, {0x2013, '-'}, {0x2212, '-'}, {0xAF, '-'}, {0x2014, 0},
    {0x2015, 0}, {0x2039, '<'}, {0x203A, '>'}, {0x2024, '.'}, {0x2025, 0}, {0x2026, 0}, {0x2022, '*'},
    {0xB7, '*'}, {0xD7, 'x'}, {0xF7, '/'}, {0x2044, '/'}, {0xA6, '|'}, {0xA1, '!'}, {0xAC, '!'}, {0xBF, '?'},
    {0xB5, 'u'}, {0xB6, 'P'}, {0xB8, ','}, {0x2190, '-'}, {0x2192, '-'}, {0x2500, '-'}, {0x2502, '|'},
    {0x253C, '+'},
    // No single look-alike.
    {0xA2, 0}, {0xA3, 0}, {0xA4, 0}, {0xA5, 0}, {0xA7, 0}, {0xA9, 0}, {0xAB, 0}, {0xAE, 0}, {0xB0, 0},
    {0xB1, 0}, {0xBB, 0}, {0xBE, 0}, {0xC6, 0}, {0xDE, 0}, {0xDF, 0}, {0xE6, 0}, {0xFE, 0}, {0x152, 0},
    {0x153, 0}, {0x1E9E, 0}, {0x20AC, 0}, {0x2122, 0}, {0x2153, 0}, {0x2033, 0}, {0xFB01, 0}, {0x24B6, 0},
    {0xFFFD, 0}, {0xBC, 'l'}, {0xBD, 'l'},
    // The consulted range: nothing below or above it.
    {0x1F767, 0}, {0x1F768, 'T'}, {0x1F769, 0}, {0x21FE8, 0}, {0x7F, 0}, {'A', 0}, {0x110000, 0},
    {0xFFFFFFFF, 0},
};
// clang-format on

TEST(Lookalike, NamedRowsHoldTheirReplacements) {
    for (const Row& row : NAMED_ROWS)
        EXPECT_EQ(unicodeReplacementChar(row.code), row.expected) << std::hex << "U+" << row.code;
}

// Canonical decompositions and general categories of the database.
struct Database {
    std::map<unsigned, std::vector<unsigned>> canonical;
    std::map<unsigned, std::string> category;
};

Database readDatabase() {
    Database db;
    std::ifstream in(UNICODE_DATA);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ';');)
            f.push_back(field);
        if (f.size() < 6)
            continue;
        unsigned code = (unsigned)std::stoul(f[0], nullptr, 16);
        db.category[code] = f[2];
        if (f[5].empty() || f[5][0] == '<')
            continue;
        std::stringstream parts(f[5]);
        for (std::string part; parts >> part;)
            db.canonical[code].push_back((unsigned)std::stoul(part, nullptr, 16));
    }
    return db;
}

void fullCanonical(const Database& db, unsigned code, std::vector<unsigned>* out) {
    auto it = db.canonical.find(code);
    if (it == db.canonical.end()) {
        out->push_back(code);
        return;
    }
    for (unsigned part : it->second)
        fullCanonical(db, part, out);
}

bool isAsciiLetter(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

TEST(Lookalike, EveryConsultedEntryIsPrintableAsciiAndFollowsTheDecompositions) {
    Database db = readDatabase();
    ASSERT_GT(db.category.size(), 30000u) << UNICODE_DATA;
    int letters_with_marks = 0;
    for (unsigned code = UNICODE_REPLACEMENT_FIRST; code <= UNICODE_REPLACEMENT_LAST; code++) {
        char c = unicodeReplacementChar(code);
        ASSERT_TRUE(c == 0 || (c >= 0x20 && c <= 0x7E)) << std::hex << "U+" << code;
        std::vector<unsigned> parts;
        fullCanonical(db, code, &parts);
        if (parts.size() < 2 || !isAsciiLetter(parts[0]))
            continue;
        bool marks_only = true;
        for (size_t i = 1; i < parts.size(); i++)
            marks_only = marks_only && db.category[parts[i]].rfind("M", 0) == 0;
        if (!marks_only)
            continue;
        letters_with_marks++;
        char expected = code == 0x212B ? 0 : (char)parts[0];
        EXPECT_EQ(c, expected) << std::hex << "U+" << code;
    }
    EXPECT_GT(letters_with_marks, 400);
    for (unsigned code = 0xFF01; code <= 0xFF5E; code++)
        EXPECT_EQ(unicodeReplacementChar(code), (char)(code - 0xFF01 + 0x21)) << std::hex << "U+" << code;
}

TEST(Lookalike, RowsAreSortedInsideTheConsultedRange) {
    ASSERT_GT(unicode_replacement_count, 0);
    for (int i = 0; i < unicode_replacement_count; i++) {
        const UnicodeReplacement& r = unicode_replacement_chars[i];
        EXPECT_GE(r.code, UNICODE_REPLACEMENT_FIRST);
        EXPECT_LE(r.code, UNICODE_REPLACEMENT_LAST);
        EXPECT_NE(r.c, 0) << std::hex << r.code;
        if (i) {
            EXPECT_LT(unicode_replacement_chars[i - 1].code, r.code);
        }
    }
}

}  // namespace
