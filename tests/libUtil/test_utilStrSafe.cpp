// Bounded copies, appends and formatting: what fits, what is cut, what stops.
#include "utilAssert.h"
#include "utilStrSafe.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <regex>
#include <string>

namespace {

TEST(StrSafe, CopiesThatFit) {
    char buf4[4];
    EXPECT_EQ(strcpy_s(buf4, sizeof(buf4), "abc"), 0);
    EXPECT_STREQ(buf4, "abc");

    char buf8[8];
    EXPECT_EQ(strncpy_s(buf8, sizeof(buf8), "abcdef", 3), 0);
    EXPECT_STREQ(buf8, "abc");
    EXPECT_EQ(strncpy_s(buf4, sizeof(buf4), "abcdef", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(buf4, "abc");
    EXPECT_EQ(strncpy_s(buf4, sizeof(buf4), "ab", _TRUNCATE), 0);
    EXPECT_STREQ(buf4, "ab");
    EXPECT_EQ(strncpy_s(nullptr, 0, nullptr, 0), 0);

    strcpy_s(buf8, "abc");
    EXPECT_EQ(strcat_s(buf8, sizeof(buf8), "defg"), 0);
    EXPECT_STREQ(buf8, "abcdefg");
}

TEST(StrSafe, FormattingCutsSilently) {
    struct Case {
        size_t size;
        int value;
        const char* expect;
        int result;
    } cases[] = {
        {4, 12345, "123", 3},
        {8, 12, "12", 2},
        {1, 7, "", 0},
        {6, 12345, "12345", 5},
    };
    for (const Case& c : cases) {
        char buf[16];
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(sprintf_s(buf, c.size, "%d", c.value), c.result) << c.size;
        EXPECT_STREQ(buf, c.expect);
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
    }
    char arr[4];
    EXPECT_EQ(sprintf_s(arr, "%d", 12345), 3);
    EXPECT_STREQ(arr, "123");

    char cat[8] = "abc";
    EXPECT_EQ(strcatf_s(cat, sizeof(cat), "%d", 12345), 4);
    EXPECT_STREQ(cat, "abc1234");
    char cat2[8] = "abc";
    strcatf_s(cat2, "%s", "defghijk");
    EXPECT_STREQ(cat2, "abcdefg");

    EXPECT_EQ(_scprintf("%s-%d", "ab", 42), 5);
}

TEST(StrSafe, Tokenizer) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
        // clang-format off
    } cases[] = {
        {",a,,b", {"", "a", "b"}},
        {"a,", {"a"}},
        {"", {}},
        {"abc", {"abc"}},
        {"a,,,b,c", {"a", "b", "c"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        char buf[32];
        strcpy_s(buf, c.text);
        char* ctx = nullptr;
        std::vector<std::string> got;
        for (char* t = strtok_s(buf, ",", &ctx); t; t = strtok_s(nullptr, ",", &ctx))
            got.push_back(t);
        EXPECT_EQ(got, c.tokens) << c.text;
    }
    char* ctx = nullptr;
    EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);
}

TEST(StrSafe, MemcpyAndScratchBuffers) {
    EXPECT_EQ(memcpy_s(nullptr, 0, nullptr, 0), 0);
    char dst[4];
    EXPECT_EQ(memcpy_s(dst, sizeof(dst), "xyz", 4), 0);
    EXPECT_STREQ(dst, "xyz");

    char* small = _malloca(100);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(*(u32*)(small - 16), UTIL_ALLOCA_STACK_MARKER);
    memset(small, 1, 100);
    _freea(small);
    char* big = _malloca(5000);
    EXPECT_EQ(*(u32*)(big - 16), UTIL_ALLOCA_HEAP_MARKER);
    memset(big, 1, 5000);
    _freea(big);  // leak-checked by the sanitizer build

    // Requests of up to 1,008 bytes (plus the 16-byte header) stay on the stack.
    char* edge_stack = _malloca(1008);
    EXPECT_EQ(*(u32*)(edge_stack - 16), UTIL_ALLOCA_STACK_MARKER);
    EXPECT_EQ((uintptr_t)edge_stack % 16, 0u);
    _freea(edge_stack);
    char* edge_heap = _malloca(1009);
    EXPECT_EQ(*(u32*)(edge_heap - 16), UTIL_ALLOCA_HEAP_MARKER);
    _freea(edge_heap);
}

TEST(StrSafe, FilesAndTimeTexts) {
    TempDir dir;
    std::string present = dir.write("present.txt", "hello");
    FILE* f = (FILE*)1;
    EXPECT_EQ(fopen_s(&f, present.c_str(), "rb"), 0);
    ASSERT_NE(f, nullptr);
    char got[8] = {0};
    EXPECT_EQ(fread(got, 1, sizeof(got) - 1, f), 5u);
    EXPECT_STREQ(got, "hello");
    fclose(f);
    f = (FILE*)1;
    EXPECT_EQ(fopen_s(&f, (dir.path + "/missing.txt").c_str(), "rb"), ENOENT);
    EXPECT_EQ(f, nullptr);

    struct Case {
        time_t t;
        int year, month, day, hour;
    } cases[] = {
        {0, 70, 0, 1, 0},
        {86400, 70, 0, 2, 0},
        {951782400 + 3600 * 5, 100, 1, 29, 5},  // 2000-02-29 05:00
    };
    for (const Case& c : cases) {
        struct tm out;
        memset(&out, 0xFF, sizeof(out));
        EXPECT_EQ(gmtime_s(&out, &c.t), 0);
        EXPECT_EQ(out.tm_year, c.year) << c.t;
        EXPECT_EQ(out.tm_mon, c.month) << c.t;
        EXPECT_EQ(out.tm_mday, c.day) << c.t;
        EXPECT_EQ(out.tm_hour, c.hour) << c.t;

        char text[26];
        EXPECT_EQ(ctime_s(text, sizeof(text), &c.t), 0);
        EXPECT_TRUE(std::regex_match(text, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n")))
            << text;
    }

    // A time whose year does not fit an int gives no record and no text.
    const time_t huge = (time_t)LLONG_MAX;
    struct tm out;
    memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(gmtime_s(&out, &huge), EINVAL);
    EXPECT_EQ(out.tm_year, 0x5A5A5A5A);  // untouched
    char text[26] = "previous";
    EXPECT_EQ(ctime_s(text, sizeof(text), &huge), EINVAL);
    EXPECT_STREQ(text, "");
}

using StrSafeDeath = ::testing::Test;

TEST(StrSafeDeath, OverflowsStopWithTheirCheck) {
    ProductionModeOff dev;
    char buf4[4];
    EXPECT_CHECK_FAILS(strcpy_s(buf4, sizeof(buf4), "abcd"), "ASSERTION FAILED: out_size \\|\\| !\\*in");
    EXPECT_CHECK_FAILS(strncpy_s(buf4, sizeof(buf4), "ab", 4), "ASSERTION FAILED: count < dest_size");
    char buf8[8] = "abc";
    EXPECT_CHECK_FAILS(strcat_s(buf8, sizeof(buf8), "defgh"), "ASSERTION FAILED: left > 0 \\|\\| !\\*in");
    EXPECT_CHECK_FAILS(memcpy_s(buf4, sizeof(buf4), "abcdef", 6), "dest_size >= count");
    // The Windows build shows the report in a box ("Error: " and CR LF line ends).
    EXPECT_CHECK_FAILS(strcpy_s(nullptr, 4, "a"),
                       "ASSERTION FAILED: dest at .*\n.*Assertion failed\r?\nExpression: dest");
    time_t epoch = 0;
    char buf25[25];  // one byte short of ctime's text
    EXPECT_CHECK_FAILS(ctime_s(buf25, sizeof(buf25), &epoch), "ASSERTION FAILED: out_size \\|\\| !\\*in");
    u32 fake[8] = {0x1234};
    EXPECT_CHECK_FAILS(_freea((char*)fake + 16), "Corrupted pointer passed to _freea");
}

TEST(StrSafeDeath, ProductionModeStillChecksSizes) {
    ASSERT_EQ(g_is_production_mode, 1);
    char buf4[4];
    EXPECT_CHECK_FAILS(strcpy_s(buf4, sizeof(buf4), "abcd"), "ASSERTION FAILED: out_size");
}

}  // namespace
