#include "utilSystem.h"

#include "testSupport.h"
#include "utilStrSafe.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(SystemTime, UTCStringTable) {
    struct Case {
        u64 ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},
        {999, "1970-01-01 00:00:00"},
        {86400000ull, "1970-01-02 00:00:00"},
        {951782400000ull, "2000-02-29 00:00:00"},
        {4102444799000ull, "2099-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        char buf[64];
        EXPECT_EQ(timeToUTCString(buf, sizeof(buf), c.ms), buf);
        EXPECT_STREQ(buf, c.text) << c.ms;
    }
    char small[11];
    timeToUTCString(small, sizeof(small), 0);
    EXPECT_STREQ(small, "1970-01-01");  // cut to fit
}

TEST(SystemTime, CtimeAndLocaleTexts) {
    char buf[64];
    EXPECT_EQ(timeToString(0, buf, sizeof(buf)), buf);
    // "Www Mmm dd hh:mm:ss yyyy\n" in the local zone.
    EXPECT_EQ(strlen(buf), 25u);
    EXPECT_EQ(buf[24], '\n');
    EXPECT_EQ(buf[3], ' ');
    EXPECT_EQ(buf[13], ':');
    EXPECT_EQ(buf[16], ':');

    EXPECT_EQ(timeToLocaleString(buf, (int)sizeof(buf), 86400000ull), buf);
    EXPECT_GT(strlen(buf), 0u);
    EXPECT_STRNE(buf, "ERROR");
    char tiny[6];
    timeToLocaleString(tiny, (int)sizeof(tiny), 86400000ull);  // "%c" cannot fit
    EXPECT_STREQ(tiny, "ERROR");

    const char* utc = timeUTCString();
    ASSERT_EQ(strlen(utc), 19u);
    EXPECT_EQ(utc[4], '-');
    EXPECT_EQ(utc[10], ' ');
    int year = atoi(utc);
    EXPECT_GE(year, 2024);
    const char* local = timeLocalString();
    EXPECT_EQ(local[4], '-');
    EXPECT_EQ(local[7], '-');
    struct tm* now = timeLocalGet();
    ASSERT_NE(now, nullptr);
    EXPECT_GE(now->tm_year + 1900, 2024);
}

TEST(SystemTime, ClocksAgree) {
    u64 wall = timeNow();
    s64 seconds = timeGet();
    EXPECT_LE((s64)(wall / 1000) - seconds, 1);
    EXPECT_GE((s64)(wall / 1000) - seconds, -1);

    u64 before = timeGetMS();
    utilSleep(5);
    u64 after = timeGetMS();
    EXPECT_GE(after, before + 4);  // millisecond truncation may hide one
    // Upper bounds only catch a sleep that never ends; a loaded machine may
    // hold the thread back for a long time.
    EXPECT_LT(after, before + 30000);
    // The offset turns the monotonic clock into wall-clock time.
    s64 offset = timeMsToNow();
    EXPECT_EQ(offset, timeMsToNow());
    s64 diff = (s64)timeGetMS() + offset - (s64)timeNow();
    EXPECT_LT(diff < 0 ? -diff : diff, 1000);

    u64 t0 = timeGetMS();
    utilSleep(0);
    EXPECT_LT(timeGetMS() - t0, 30000u);
}

TEST(SystemProcess, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {{"prog", "a b", "c"}, "prog \"a b\" c"},
        {{"prog"}, "prog"},
        {{"prog", "", "x"}, "prog  x"},
        {{"prog", "tab\there"}, "prog tab\there"},  // only blanks cause quotes
        {{" ", "  "}, "\" \" \"  \""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        char* line = getCommandLine((int)c.args.size(), (char**)c.args.data());
        EXPECT_STREQ(line, c.expected);
        free(line);
    }
}

TEST(SystemProcess, ExecutableDirOfAPath) {
    struct Case {
        const char* path;
        const char* dir;
    } cases[] = {
        {"/opt/x/prog", "/opt/x"},
        {"/prog", "."},  // directly in the root folder
        {"prog", "."},
        {"/opt/x/", "/opt/x"},
        {"/a/b/c/d", "/a/b/c"},
    };
    for (const Case& c : cases) {
        char path[64];
        strcpy_s(path, c.path);
        EXPECT_STREQ(executableDirOf(path), c.dir) << c.path;
    }
}

class MemoryUsageFile : public ::testing::Test {
protected:
    TempDir folder;
    std::string path = folder.file("status");
    void write(const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
};

TEST_F(MemoryUsageFile, ReadsSizesAndUnits) {
    struct Case {
        const char* text;
        u64 virt, res;
    } cases[] = {
        {"Name:\tx\nVmSize:\t   2048 kB\nVmRSS:\t    1234 kB\nThreads:\t1\n", 2048ull * 1024, 1263616ull},
        {"VmRSS: 77 pages\nVmSize: 5 kB\n", 5120ull, 77ull},  // no "kB": kept as it is
        {"Name: nothing here\n", 0, 0},
    };
    for (const Case& c : cases) {
        write(c.text);
        u64 virt = 99, res = 99;
        getMemoryUsageFromFile(path.c_str(), &virt, &res);
        EXPECT_EQ(virt, c.virt) << c.text;
        EXPECT_EQ(res, c.res) << c.text;
    }
    u64 virt = 99, res = 99;
    getMemoryUsageFromFile(folder.file("missing").c_str(), &virt, &res);
    EXPECT_EQ(virt, 0u);
    EXPECT_EQ(res, 0u);
}

}  // namespace
