#include "utilUTF8.h"

#include "testSupport.h"
#include "utilStrSafe.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(UTF8Decode, Table) {
    struct Case {
        const char* bytes;
        unsigned expected;
        int consumed;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3"
         "A",
         0xFFFD, 2},          // bad continuation is consumed
        {"\xC3", 0xFFFD, 1},  // cut by the end: stays on the NUL
        {"\xE2\x82", 0xFFFD, 2},
        {"\x80", 0xFFFD, 1},  // stray continuation
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF4\x8F\xBF\xBF", 0xFFFD, 4},  // U+10FFFF is not passed through
        {"\xF4\x8F\xBF\xBE", 0x10FFFE, 4},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF8\x88\x80\x80", 0x8000, 4},  // F8 lead read like F0
        {"\xC0\xAF", 0x2F, 2},            // overlong forms decode to their value
        {"\xED\xA0\x80", 0xD800, 3},      // encoded surrogates too
    };
    for (const Case& c : cases) {
        const char* p = c.bytes;
        EXPECT_EQ(utf8GetChar(p), c.expected) << c.bytes;
        EXPECT_EQ(p - c.bytes, c.consumed) << c.bytes;
        const unsigned char* u = (const unsigned char*)c.bytes;
        EXPECT_EQ(utf8GetChar(u), c.expected);
        EXPECT_EQ((const char*)u - c.bytes, c.consumed);
    }
}

TEST(UTF8Walk, PrevNextCountTerminal) {
    const char* s = "A\xC3\xA9";
    int idx = 3;
    EXPECT_TRUE(utf8CharPrev(s, idx));
    EXPECT_EQ(idx, 1);
    EXPECT_TRUE(utf8CharPrev(s, idx));
    EXPECT_EQ(idx, 0);
    EXPECT_FALSE(utf8CharPrev(s, idx));
    idx = 1;
    EXPECT_TRUE(utf8CharNext(s, idx));
    EXPECT_EQ(idx, 3);
    EXPECT_FALSE(utf8CharNext(s, idx));
    // Out-of-range indexes are clamped.
    idx = 50;
    EXPECT_TRUE(utf8CharPrev(s, idx));
    EXPECT_EQ(idx, 1);
    idx = -4;
    EXPECT_TRUE(utf8CharNext(s, idx));
    EXPECT_EQ(idx, 1);
    idx = 99;
    EXPECT_FALSE(utf8CharNext(s, idx));
    EXPECT_EQ(idx, 3);

    struct CountCase {
        const char* s;
        int count;
    } counts[] = {{"", 0},
                  {"abc", 3},
                  {"A\xC3\xA9", 2},
                  {"\x80\x80"
                   "a",
                   2},
                  {"\xF0\x9F\x98\x80!", 2}};
    for (const CountCase& c : counts)
        EXPECT_EQ(utf8CharCount(c.s), c.count) << c.s;

    struct TermCase {
        const char* s;
        int idx;
        bool terminal;
        // clang-format off
    } terms[] = {
        {"A\xC3\xA9", 0, true},    {"A\xC3\xA9", 1, false},      {"A\xC3\xA9", 2, true},
        {"\xE2\x82\xAC", 1, false}, {"\xE2\x82\xAC", 2, true},    {"\xE2\x82", 1, false},
        {"\x80", 0, false},         {"A\x80", 1, false},          {"\xC3\xA9\x80", 2, false},
        {"\xF0\x9F\x98\x80", 3, true},
    };
    // clang-format on
    for (const TermCase& c : terms)
        EXPECT_EQ(utf8IsTerminal(c.s, c.idx), c.terminal) << c.s << " " << c.idx;

    EXPECT_TRUE(utf8IsPartial(s, 2));
    EXPECT_FALSE(utf8IsPartial(s, 1));
    EXPECT_FALSE(utf8AnyNonASCII("plain text"));
    EXPECT_TRUE(utf8AnyNonASCII("caf\xC3\xA9"));
}

TEST(UTF8Walk, IsSpace) {
    const char* s = " \t\n\v\f\rx\xC2\xA0";
    for (int i = 0; i < 6; i++)
        EXPECT_TRUE(utf8IsSpace(s, i)) << i;
    EXPECT_FALSE(utf8IsSpace(s, 6));
    EXPECT_FALSE(utf8IsSpace(s, 7));  // U+00A0 is not ASCII
    EXPECT_FALSE(utf8IsSpace(s, 9));  // the terminator
}

TEST(UTF8DeathTest, Checks) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(utf8IsSpace("a", -1), "ASSERTION FAILED: idx >= 0");
    EXPECT_CHECK_FAILS(utf8IsPartial("ab", 2), "ASSERTION FAILED: idx < \\(int\\)strlen\\(buf\\)");
    wchar_t w[1];
    char c[1];
    unsigned cps[] = {'a', 0};
    EXPECT_CHECK_FAILS(utf8ToWide(w, 0, "a"), "ASSERTION FAILED: dest_chars at");
    EXPECT_CHECK_FAILS(utf8WideToUTF8(c, 0, L"a"), "ASSERTION FAILED: dest_bytes at");
    EXPECT_CHECK_FAILS(utf8UTF32ToUTF8(c, 0, cps), "ASSERTION FAILED: dest_bytes at");
}

TEST(UTF8Truncate, DropsBrokenTail) {
    char buf[16];
    // Ends in the first two bytes of a three-byte character.
    EXPECT_EQ(utf8Truncate(buf, sizeof(buf), "ab\xE2\x82", _TRUNCATE), 2);
    EXPECT_STREQ(buf, "ab");
    // Cutting a whole text at a count that splits a character.
    EXPECT_EQ(utf8Truncate(buf, sizeof(buf),
                           "a\xE2\x82\xAC"
                           "b",
                           3),
              1);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(utf8Truncate(buf, sizeof(buf),
                           "a\xE2\x82\xAC"
                           "b",
                           4),
              4);
    EXPECT_STREQ(buf, "a\xE2\x82\xAC");
    // The cutting mode of a small buffer never leaves half a character.
    char small[4];
    EXPECT_EQ(utf8Truncate(small, sizeof(small), "\xC3\xA9\xC3\xA9", _TRUNCATE), 2);
    EXPECT_STREQ(small, "\xC3\xA9");
    EXPECT_EQ(utf8Truncate(buf, sizeof(buf), "\x80\x80", _TRUNCATE), 0);
}

std::vector<unsigned> wideUnits(const wchar_t* w) {
    std::vector<unsigned> out;
    for (; *w; w++)
        out.push_back((unsigned)*w);
    return out;
}

TEST(UTF8Wide, SurrogatePairs) {
    wchar_t w[8];
    EXPECT_EQ(utf8ToWide(w, 3, "\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(wideUnits(w), (std::vector<unsigned>{0xD83D, 0xDE00}));
    EXPECT_EQ(utf8ToWide(w, 2, "\xF0\x9F\x98\x80"), 0u);  // never half a pair
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(utf8ToWide(w, 3, "a\xF0\x9F\x98\x80"), 1u);
    EXPECT_EQ(utf8ToWide(w, 8, "\xC3\xA9z"), 2u);
    EXPECT_EQ(wideUnits(w), (std::vector<unsigned>{0xE9, 'z'}));

    struct Case {
        std::vector<wchar_t> units;
        std::string expected;
    } cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D, 'A'}, "\xEF\xBF\xBD"},   // the unit after a high surrogate is dropped
        {{0xDC00}, "\xED\xB0\x80"},        // lone low surrogate encoded as it is
        {{'x', 0xD83D}, "x\xEF\xBF\xBD"},  // high surrogate at the end
        {{0xE9, 0x20AC, 'q'},
         "\xC3\xA9\xE2\x82\xAC"
         "q"},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> src = c.units;
        src.push_back(0);
        char out[32];
        EXPECT_EQ(utf8WideToUTF8(out, sizeof(out), src.data()), c.expected.size());
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(utf8WideToUTF8Len(src.data()), c.expected.size());
        char* alloc = utf8WideToUTF8Alloc(src.data());
        EXPECT_EQ(std::string(alloc), c.expected);
        free(alloc);
    }
}

TEST(UTF8UTF32, EncodesAndReplaces) {
    struct Case {
        std::vector<unsigned> cps;
        std::string expected;
    } cases[] = {
        {{0xD800}, "\xEF\xBF\xBD"},
        {{0x10FFFF}, "\xEF\xBF\xBD"},
        {{0x10FFFE}, "\xF4\x8F\xBF\xBE"},
        {{'a', 0x7FF, 0x800, 0xFFFF, 0x10000}, "a\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> src = c.cps;
        src.push_back(0);
        char out[32];
        EXPECT_EQ(utf8UTF32ToUTF8(out, src.data()), c.expected.size());
        EXPECT_EQ(std::string(out), c.expected);
    }
    // One typed code point always fits a 5-byte array.
    for (unsigned cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x10FFFEu}) {
        unsigned one[2] = {cp, 0};
        char five[5];
        size_t n = utf8UTF32ToUTF8(five, one);
        EXPECT_GE(n, 1u);
        const char* p = five;
        EXPECT_EQ(utf8GetChar(p), cp);
        EXPECT_EQ(*p, '\0');
    }
}

// For every buffer size the converters write a NUL-terminated prefix made of
// whole characters.
TEST(UTF8Limits, EveryBufferSizeGivesWholeCharacters) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    std::vector<unsigned> cps = {'a', 0xE9, 0x20AC, 0x1F600, 'z', 0};
    wchar_t* full_wide = utf8ToWideAlloc(text);
    std::vector<unsigned> all_units = wideUnits(full_wide);
    EXPECT_EQ(all_units, (std::vector<unsigned>{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'}));
    std::string full(text);
    for (size_t size = 1; size <= 16; size++) {
        std::vector<wchar_t> w(size + 1, (wchar_t)0x7777);
        size_t nw = utf8ToWide(w.data(), size, text);
        EXPECT_LT(nw, size);
        EXPECT_EQ(w[nw], 0);
        EXPECT_EQ(w[size], (wchar_t)0x7777);  // nothing written past the buffer
        std::vector<unsigned> got = wideUnits(w.data());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all_units.begin())) << size;
        if (!got.empty()) {
            EXPECT_FALSE(got.back() >= 0xD800 && got.back() <= 0xDBFF) << size;
        }

        std::vector<char> b(size + 1, 'Z');
        size_t nb = utf8WideToUTF8(b.data(), size, full_wide);
        EXPECT_LT(nb, size);
        EXPECT_EQ(b[size], 'Z');
        std::string prefix(b.data());
        EXPECT_EQ(full.compare(0, prefix.size(), prefix), 0) << size;
        EXPECT_TRUE(prefix.empty() || utf8IsTerminal(prefix.c_str(), (int)prefix.size() - 1)) << size;

        std::vector<char> c(size + 1, 'Z');
        size_t nc = utf8UTF32ToUTF8(c.data(), size, cps.data());
        EXPECT_EQ(nc, nb) << size;
        EXPECT_EQ(std::string(c.data()), prefix);
    }
    free(full_wide);
}

TEST(UTF8RoundTrip, RandomCodePoints) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        std::vector<unsigned> cps;
        int n = 1 + (int)(rng() % 20);
        while ((int)cps.size() < n) {
            unsigned cp;
            switch (rng() % 4) {
            case 0: cp = 1 + rng() % 0x7F; break;
            case 1: cp = 0x80 + rng() % 0x780; break;
            case 2: cp = 0x800 + rng() % 0xF800; break;
            default: cp = 0x10000 + rng() % 0xFFFFF; break;
            }
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFE)
                continue;
            cps.push_back(cp);
        }
        cps.push_back(0);
        char utf8[128];
        size_t len = utf8UTF32ToUTF8(utf8, sizeof(utf8), cps.data());
        wchar_t* wide = utf8ToWideAlloc(utf8);
        EXPECT_EQ(utf8WideToUTF8Len(wide), len);
        char* back = utf8WideToUTF8Alloc(wide);
        EXPECT_STREQ(back, utf8);
        const char* p = utf8;
        for (size_t i = 0; i + 1 < cps.size(); i++)
            EXPECT_EQ(utf8GetChar(p), cps[i]);
        EXPECT_EQ(*p, '\0');
        EXPECT_EQ(utf8CharCount(utf8), (int)cps.size() - 1);
        free(wide);
        free(back);
    }
}

}  // namespace
