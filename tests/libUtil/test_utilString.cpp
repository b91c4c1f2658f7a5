// String utilities: natural order, searches, slashes and trimming, the
// tokenizers (quotes, raw runs, bounds of caller arrays), strict number
// parsing and the string pool.
#include "utilArray.h"
#include "utilString.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(String, SmartCompareCases) {
    struct Case {
        const char* a;
        const char* b;
        int expect;  // sign
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "File11", -1},
        {"File11", "file2", 1},
        {"a1", "aa", -1},
        {"aa", "a1", 1},
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"x007", "x7", 0},
        {"x007y", "x7z", -1},
        {"9", "10", -1},
        // Runs longer than 32 bits keep their numeric order.
        {"perf_4294967296.txt", "perf_4294967295.txt", 1},
        {"perf_99999999999999999999", "perf_100000000000000000000", -1},
        {"n2147483648", "n2147483647", 1},
        {"n3000000000", "n1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(strSmartCompare(c.a, c.b)), c.expect) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(strSmartCompare(c.b, c.a)), -c.expect) << c.b << " vs " << c.a;
    }
    const char* a = "file9";
    const char* b = "file10";
    EXPECT_LT(strSmartCompare2(&a, &b), 0);
}

TEST(String, SmartCompareIsATotalOrder) {
    // clang-format off
    std::vector<const char*> names = {
        "file2", "file10", "File11", "a1", "aa", "a", "", "10", "9", "0009", "b",
        "x4294967295", "x4294967296", "x18446744073709551616", "x99999999999999999999",
        "x100000000000000000000", "x2147483647", "x2147483648", "x-1", "X", "file",
    };
    // clang-format on
    // Antisymmetry and transitivity over every pair and triple.
    for (const char* x : names) {
        for (const char* y : names) {
            ASSERT_EQ(sign(strSmartCompare(x, y)), -sign(strSmartCompare(y, x))) << x << " " << y;
            for (const char* z : names) {
                if (strSmartCompare(x, y) <= 0 && strSmartCompare(y, z) <= 0) {
                    ASSERT_LE(strSmartCompare(x, z), 0) << x << " " << y << " " << z;
                }
            }
        }
    }
    std::vector<std::string> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& l, const std::string& r) { return strSmartCompare(l.c_str(), r.c_str()) < 0; });
    auto pos = [&](const char* s) { return std::find(sorted.begin(), sorted.end(), s) - sorted.begin(); };
    EXPECT_LT(pos("x2147483647"), pos("x2147483648"));
    EXPECT_LT(pos("x4294967296"), pos("x18446744073709551616"));
    EXPECT_LT(pos("x99999999999999999999"), pos("x100000000000000000000"));
}

TEST(String, PrefixAndSuffix) {
    struct Case {
        const char* s;
        const char* part;
        bool starts, starts_cs, ends, ends_cs;
    } cases[] = {
        {"Hello.TXT", "hello", true, false, false, false},
        {"Hello.TXT", "Hello", true, true, false, false},
        {"Hello.TXT", ".txt", false, false, true, false},
        {"Hello.TXT", ".TXT", false, false, true, true},
        {"abc", "", true, true, true, true},
        {"ab", "abc", false, false, false, false},
        {"", "", true, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strStartsWith(c.s, c.part), c.starts) << c.s << " / " << c.part;
        EXPECT_EQ(strStartsWithCS(c.s, c.part), c.starts_cs) << c.s << " / " << c.part;
        EXPECT_EQ(strEndsWith(c.s, c.part), c.ends) << c.s << " / " << c.part;
        EXPECT_EQ(strEndsWithCS(c.s, c.part), c.ends_cs) << c.s << " / " << c.part;
    }
}

TEST(String, Searches) {
    const char* hay = "The Quick quick";
    EXPECT_EQ(stristr(hay, "QUICK"), hay + 4);
    EXPECT_EQ(strstr_local(hay, "quick"), hay + 10);
    EXPECT_EQ(stristr(hay, "slow"), nullptr);
    EXPECT_EQ(strstr_local(hay, "Quick!"), nullptr);
    EXPECT_EQ(stristr(hay, ""), hay);
    EXPECT_EQ(strstr_local(hay, ""), hay);
    EXPECT_EQ(stristr("", ""), nullptr);
    EXPECT_EQ(strstr_local("", ""), nullptr);
    char writable[] = "abcABC";
    char* found = stristr(writable, "cA");
    ASSERT_EQ(found, writable + 2);
    *found = 'X';  // the modifiable overload hands back a modifiable pointer
    EXPECT_STREQ(writable, "abXABC");
    EXPECT_EQ(strstr_local(writable, "AB"), writable + 3);

    EXPECT_EQ(su_strchr(hay, 'Q'), hay + 4);
    EXPECT_EQ(su_strchr(hay, 'z'), nullptr);
    EXPECT_EQ(su_strchr(hay, 0), nullptr);
    EXPECT_EQ(strlen_local("abcd"), 4u);
    EXPECT_EQ(slen(""), 0u);

    struct Ncmp {
        const char* a;
        const char* b;
        size_t n;
        int expect;
        // clang-format off
    } ncmp[] = {
        {"abc", "abd", 3, 'c' - 'd'}, {"abc", "abd", 2, 0},  {"ab", "abc", 3, -1},
        {"ab", "ab", 5, 0},           {"abc", "ab", 3, 1},   {"abc", "ab", 2, 0},
        {"a", "b", 0, 0},             {"\xff", "a", 1, 0xff - 'a'},
    };
    // clang-format on
    for (const Ncmp& c : ncmp)
        EXPECT_EQ(strncmp_local(c.a, c.b, c.n), c.expect) << c.a << " " << c.b << " " << c.n;

    EXPECT_EQ(strCompareNulls(nullptr, nullptr), 0);
    EXPECT_EQ(strCompareNulls(nullptr, "a"), -1);
    EXPECT_EQ(strCompareNulls("a", nullptr), 1);
    EXPECT_LT(strCompareNulls("a", "b"), 0);
    EXPECT_EQ(strCompareNulls("a", "a"), 0);

    EXPECT_TRUE(isNumber("123"));
    EXPECT_FALSE(isNumber("12a"));
    EXPECT_TRUE(isNumber(""));
    EXPECT_FALSE(isNumber("-1"));
}

TEST(String, Slashes) {
    struct Case {
        const char* in;
        const char* forward;
        const char* back;
    } cases[] = {
        {"a\\b//c\\\\d/", "a/b/c/d/", "a\\b\\c\\d\\"},
        {"\\\\server\\share", "//server/share", "\\\\server\\share"},
        {"///x", "//x", "\\\\x"},
        {"http://host//path", "http://host/path", "http:\\\\host\\path"},
        {"c:\\\\\\dir", "c://dir", "c:\\\\dir"},
        {"plain", "plain", "plain"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string f = c.in;
        EXPECT_STREQ(forwardSlashes(&f[0]), c.forward) << c.in;
        std::string b = c.in;
        EXPECT_STREQ(backSlashes(&b[0]), c.back) << c.in;
    }
}

TEST(String, TrimmingAndCase) {
    const char* set = "\r\n ";
    struct Case {
        const char* in;
        const char* trailing;
        const char* both;
        const char* leading;
    } cases[] = {
        {"line  \r\n", "line", "line", "line  \r\n"},
        {"  \r\n ", "", "", ""},
        {"  word and more \n", "  word and more", "word and more", "word and more \n"},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const Case& c : cases) {
        std::string t = c.in;
        EXPECT_STREQ(stripTrailingWhitespace(&t[0], set), c.trailing);
        std::string b = c.in;
        EXPECT_STREQ(stripLeadingTrailingWhitespace(&b[0], set), c.both);
        EXPECT_STREQ(stripLeadingWhitespace(c.in, set), c.leading);
    }
    EXPECT_EQ(stripLeadingWhitespace(nullptr, set), nullptr);
    EXPECT_EQ(stripTrailingWhitespace(nullptr, set), nullptr);
    EXPECT_EQ(stripLeadingTrailingWhitespace(nullptr, set), nullptr);

    char mixed[] = "MiXeD 123 \xc4!";
    EXPECT_STREQ(lowercase(mixed), "mixed 123 \xc4!");
    EXPECT_STREQ(uppercase(mixed), "MIXED 123 \xc4!");
    EXPECT_EQ(lowercase(nullptr), nullptr);
    EXPECT_EQ(uppercase(nullptr), nullptr);
}

std::vector<std::string> collect(char** tokens, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; i++)
        out.push_back(tokens[i]);
    return out;
}

typedef std::vector<std::string> Tokens;

TEST(String, PlainTokenizers) {
    struct Case {
        const char* in;
        const char* delims;
        Tokens expect;
        // clang-format off
    } cases[] = {
        {"  a  b ", " \t", {"a", "b"}},
        {"a\tb\t\tc", " \t", {"a", "b", "c"}},
        {"", " \t", {""}},
        {"   ", " \t", {""}},
        {"one", " ", {"one"}},
        {"a,b;;c", ",;", {"a", "b", "c"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s1 = c.in;
        char* out[8];
        int n = tokenizeString(&s1[0], c.delims, out);
        EXPECT_EQ(collect(out, n), c.expect);
        EXPECT_EQ(out[n], &s1[0] + s1.size()) << "out[count] is the end of the string";

        std::string s2 = c.in;
        char** tokens = nullptr;
        _arrayAdd(&tokens, (char*)"before");
        int size = tokenizeStringAlloc(&s2[0], c.delims, &tokens);
        EXPECT_EQ(size, (int)c.expect.size() + 1);
        Tokens got = collect(tokens, size);
        EXPECT_EQ(got.front(), "before");
        EXPECT_EQ(Tokens(got.begin() + 1, got.end()), c.expect);
        _arrayDestroy(&tokens);
    }
}

TEST(String, TokenizeWithKeptCharacters) {
    struct Case {
        const char* in;
        const char* keep;
        Tokens expect;
        // clang-format off
    } cases[] = {
        {"a=b", "=", {"a", "=", "b"}},
        {"x = y;z", "=;", {"x", "=", "y", ";", "z"}},
        {"=b", "=", {"", "=", "b"}},
        {"a==", "=", {"a", "=", "="}},
        {"plain words", "=", {"plain", "words"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        char** tokens = nullptr;
        char** keep_strings = nullptr;
        int size = tokenizeStringAlloc2(&s[0], " ", c.keep, &tokens, &keep_strings);
        EXPECT_EQ(collect(tokens, size), c.expect);
        ASSERT_EQ(_arrayGetSize(&keep_strings), (int)strlen(c.keep));
        for (int i = 0; i < size; i++) {
            // Kept tokens point into keep_strings, the others into s.
            bool in_s = tokens[i] >= &s[0] && tokens[i] <= &s[0] + s.size();
            bool in_keep = false;
            for (int k = 0; k < _arrayGetSize(&keep_strings); k++)
                in_keep = in_keep || tokens[i] == keep_strings[k];
            EXPECT_TRUE(in_s != in_keep) << i;
        }
        _arrayDestroy(&tokens);
        _arrayDestroyEx(&keep_strings, nullptr);
    }
}

TEST(String, QuotedTokenizerWithRawRuns) {
    struct Case {
        const char* in;
        Tokens expect;
    } cases[] = {
        {"key value", {"key", "value"}},
        {"key \"two words\" next", {"key", "two words", "next"}},
        {"key \"say \"\"hi\"\"\"", {"key", "say \"hi\""}},
        {"\"quoted\" rest", {"", "quoted", "rest"}},
        {"key \"a\"b", {"key", "a", "b"}},
        {"key <<raw \"text\"  here>> next", {"key", "raw \"text\"  here", "next"}},
        {"<<raw>>", {"", "raw"}},
        {"a <<x>>b", {"a", "x", "b"}},
        {"a<<x>>b c", {"a", "x", "c"}},  // text glued behind ">>" belongs to no token
        {"key \"unclosed rest", {"key", "unclosed rest"}},
        {"key <<unclosed \"rest", {"key", "unclosed \"rest"}},
        {"key \"\"", {"key", ""}},
        {"   ", {}},
        {"  lead", {"lead"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        char** tokens = nullptr;
        int size = tokenizeStringQuotedAlloc(&s[0], " ", &tokens);
        EXPECT_EQ(collect(tokens, size), c.expect);
        _arrayDestroy(&tokens);
    }
    char** tokens = nullptr;
    EXPECT_EQ(tokenizeStringQuotedAlloc(nullptr, " ", &tokens), 0);
    char empty[] = "";
    EXPECT_EQ(tokenizeStringQuotedAlloc(empty, " ", &tokens), 0);
    EXPECT_EQ(tokens, nullptr);
}

TEST(String, QuotedTokenizerIntoCallerArray) {
    struct Case {
        const char* in;
        Tokens expect;
    } cases[] = {
        {"key \"two words\" next", {"key", "two words", "next"}},
        {"\"q\" r", {"", "q", "r"}},
        {"a \"say \"\"hi\"", {"a", "say ", "hi"}},  // no unescaping here
        {"key \"unclosed rest", {"key", "unclosed rest"}},
        {"", {""}},
        {"   ", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        char* out[8];
        int n = tokenizeStringQuoted(&s[0], " ", out, 8);
        EXPECT_EQ(collect(out, n), c.expect);
        EXPECT_EQ(out[n], &s[0] + s.size());
    }
    char* out[2];
    EXPECT_EQ(tokenizeStringQuoted(nullptr, " ", out, 2), 0);
}

TEST(StringDeathTest, CallerArraysAreNeverOverrun) {
    // Two tokens need three entries (the last is the end of the string).
    EXPECT_CHECK_FAILS(
        {
            char s[] = "a b";
            char* out[2];
            tokenizeString(s, " ", out);
        },
        "ASSERTION FAILED: i<out_size");
    EXPECT_CHECK_FAILS(
        {
            char s[] = "a b c d";
            char* out[3];
            tokenizeString(s, " ", out, 3);
        },
        "ASSERTION FAILED: i<out_size");
    EXPECT_CHECK_FAILS(
        {
            char s[] = "a \"b\"";
            char* out[2];
            tokenizeStringQuoted(s, " ", out, 2);
        },
        "ASSERTION FAILED: i<out_size");
    // Exactly enough room is fine.
    char s[] = "a b";
    char* out[3];
    EXPECT_EQ(tokenizeString(s, " ", out), 2);
}

TEST(String, StrictIntegerParsing) {
    struct Case {
        const char* in;
        bool ok64;
        long long v64;
        bool ok32;
        bool okU;
    } cases[] = {
        {"-0x1F", true, -31, true, false},
        {"+7", true, 7, true, true},
        {"", true, 0, true, true},
        {"-", true, 0, true, true},
        {"0x", true, 0, true, true},
        {"0xff", true, 255, true, true},
        {"0xFf", true, 255, true, true},
        {"12a", false, 0, false, false},
        {" 12", false, 0, false, false},
        {"12\n", false, 0, false, false},
        {"0X1F", false, 0, false, false},
        {"1f", false, 0, false, false},
        {"2147483647", true, 2147483647LL, true, true},
        {"2147483648", true, 2147483648LL, false, true},
        {"-2147483648", true, -2147483648LL, true, false},
        {"-2147483649", true, -2147483649LL, false, false},
        {"9223372036854775807", true, 9223372036854775807LL, false, true},
        {"-9223372036854775808", true, (-9223372036854775807LL - 1), false, false},
        {"9223372036854775808", false, 0, false, false},
        {"-9223372036854775809", false, 0, false, false},
        {"18446744073709551615", false, 0, false, false},
        {"0x7fffffffffffffff", true, 9223372036854775807LL, false, true},
        {"0x8000000000000000", false, 0, false, false},
        {"-0x8000000000000000", true, (-9223372036854775807LL - 1), false, false},
        {"-1", true, -1, true, false},
        {"007", true, 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        long long v64 = 99;
        EXPECT_EQ(strAtoi(c.in, &v64), c.ok64);
        EXPECT_EQ(v64, c.v64);
        int v32 = 99;
        EXPECT_EQ(strAtoi(c.in, &v32), c.ok32);
        EXPECT_EQ(v32, c.ok32 ? (int)c.v64 : 0);
        unsigned long long vu = 99;
        EXPECT_EQ(strAtoi(c.in, &vu), c.okU);
        EXPECT_EQ(vu, c.okU ? (unsigned long long)c.v64 : 0ULL);
    }
}

TEST(String, FloatParsing) {
    struct Case {
        const char* in;
        bool ok;
        float v;
    } cases[] = {
        {"1.5abc", true, 1.5f}, {"abc", false, 0.0f}, {"  -2.25", true, -2.25f}, {"", false, 0.0f}, {"3", true, 3.0f},
    };
    for (const Case& c : cases) {
        float v = 42.0f;
        EXPECT_EQ(strAtof(c.in, &v), c.ok) << c.in;
        EXPECT_EQ(v, c.v) << c.in;
    }
}

TEST(StringDeathTest, NumberParsingNeedsAString) {
    long long v;
    EXPECT_CHECK_FAILS(strAtoi((const char*)nullptr, &v), "ASSERTION FAILED: str ");
    float f;
    EXPECT_CHECK_FAILS(strAtof(nullptr, &f), "ASSERTION FAILED: str ");
}

TEST(String, NumberText) {
    char buf[16];
    EXPECT_STREQ(strUIToA(buf, sizeof(buf), 0, 10), "0");
    EXPECT_STREQ(strUIToA(buf, sizeof(buf), 4294967295u, 10), "4294967295");
    EXPECT_STREQ(strUIToA(buf, 3, 42, 10), "42");
    EXPECT_STREQ(strUIToA(buf, sizeof(buf), 255, 16), "ff");
    EXPECT_STREQ(strUIToA(buf, sizeof(buf), 5, 2), "101");

    char* s = strdupf("%s-%d", "abc", 42);
    EXPECT_STREQ(s, "abc-42");
    free(s);
    std::string big(5000, 'x');
    s = strdupf("%s!", big.c_str());
    EXPECT_EQ(strlen(s), 5001u);
    free(s);
}

TEST(StringDeathTest, NumberTextNeedsRoom) {
    EXPECT_CHECK_FAILS(
        {
            char buf[2];
            strUIToA(buf, sizeof(buf), 42, 10);
        },
        "ASSERTION FAILED: 0 at");
}

TEST(String, PoolGivesOneCopyPerText) {
    char one[] = "pooled text";
    char two[] = "pooled text";
    const char* p1 = poolString(one);
    const char* p2 = poolString(two);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, one);
    EXPECT_STREQ(p1, "pooled text");
    EXPECT_EQ(poolString(p1), p1);
    one[0] = 'X';  // the pool keeps its own copy
    EXPECT_STREQ(p1, "pooled text");
    EXPECT_NE(poolString("Pooled text"), p1);  // case-sensitive

    // Many texts (the pool grows) and many threads (the pool is locked).
    std::vector<std::thread> threads;
    std::vector<std::vector<const char*>> results(4);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &results] {
            for (int i = 0; i < 500; i++) {
                std::string text = "name" + std::to_string(i);
                results[t].push_back(poolString(text.c_str()));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int i = 0; i < 500; i++) {
        std::string text = "name" + std::to_string(i);
        const char* p = poolString(text.c_str());
        EXPECT_STREQ(p, text.c_str());
        for (int t = 0; t < 4; t++)
            EXPECT_EQ(results[t][i], p);
    }
}

}  // namespace
