#include "utilAssert.h"

#include "testSupport.h"
#include "utilSystem.h"

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The history line `back` lines behind the next one to write (1 = the newest).
std::string historyBack(int back) {
    return printf_history[(printf_history_idx + 128 - back) % 128];
}

// Progress tests start with no open level and no open line.
struct ProgressFixture : public ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(load_state.depth, 0);
        // Any open progress line from an earlier test ends here.
        CaptureStdout();
        printf_wrapped("reset\n");
        GetCapturedStdout();
    }
};

// ---------------------------------------------------------------------------
// Failed checks

TEST(AssertOutput, FormattedCheckKeepsItsText) {
    CaptureStdout();
    bool result = utilAssertf("f.cpp", 7, "bad value %d of %s", 12, "thing");
    std::string out = GetCapturedStdout();
    EXPECT_FALSE(result);
    ASSERT_NE(g_last_assert_msg, nullptr);
    EXPECT_STREQ(g_last_assert_msg, "bad value 12 of thing");
    EXPECT_EQ(out, "ASSERTION FAILED: bad value 12 of thing at f.cpp(7)\n");
}

TEST(AssertOutput, DevelopmentCheckSkippedInProductionMode) {
    ASSERT_EQ(g_is_production_mode, 1);  // on at load
    int evaluated = 0;
    CaptureStdout();
    devassert_util((evaluated++, false));
    devassertf_util((evaluated++, false), "never %d", 1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(out, "");
}

void printHint(const char* expression, const wchar_t* file, int line) {
    printf("HINT[%s|%ls|%d]\n", expression, file, line);
    fflush(stdout);
}

TEST(AssertDeathTest, CrashHintGetsTheFormattedText) {
    EXPECT_CHECK_FAILS(
        {
            utilAssertSetCrashHintHandler(printHint);
            assertf_util(1 + 1 == 3, "sum was %d", 1 + 1);
        },
        "ASSERTION FAILED: sum was 2 at .*\nHINT\\[sum was 2\\|.*test_utilAssert.cpp\\|.*\\]");
    EXPECT_CHECK_FAILS(
        {
            utilAssertSetCrashHintHandler(printHint);
            int* p = nullptr;
            assert_util(p);
        },
        "HINT\\[p\\|.*test_utilAssert.cpp\\|.*\\]");
    EXPECT_CHECK_FAILS(
        {
            ProductionModeOff dev;
            utilAssertSetCrashHintHandler(printHint);
            devassertf_util(false, "dev %s", "msg");
        },
        "HINT\\[dev msg\\|");
}

// ---------------------------------------------------------------------------
// Errorf and printf_wrapped

TEST(ConsoleOutput, ErrorfPrintsAndKeepsLastError) {
    CaptureStdout();
    Errorf("x %d", 5);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "Error: x 5\n");
    EXPECT_STREQ(last_error, "x 5");

    // A long text takes the heap path: cut in last_error, whole on the console.
    std::string big(5000, 'e');
    big[4999] = 'Z';
    CaptureStdout();
    Errorf("%s", big.c_str());
    out = GetCapturedStdout();
    EXPECT_EQ(out, "Error: " + big + "\n");
    EXPECT_EQ(strlen(last_error), 1023u);
    EXPECT_EQ(std::string(last_error), big.substr(0, 1023));
}

TEST(ConsoleOutput, HistoryRingKeepsTheLast128Lines) {
    CaptureStdout();
    int start = printf_history_idx;
    for (int i = 0; i < 130; i++)
        printf_wrapped("line %d\n", i);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(printf_history_idx, (start + 130) % 128);
    // The oldest kept line sits at the index; the newest right before it.
    EXPECT_STREQ(printf_history[printf_history_idx], "line 2\n");
    EXPECT_EQ(historyBack(1), "line 129\n");
    for (int back = 1; back <= 128; back++)
        EXPECT_EQ(historyBack(back), "line " + std::to_string(130 - back) + "\n");
    EXPECT_EQ(out.substr(0, 14), "line 0\nline 1\n");

    // Long text: cut to 127 characters in the history, whole on the console;
    // several newlines still make one history line.
    std::string long_text(300, 'a');
    CaptureStdout();
    int written = printf_wrapped("%s\nsecond\n", long_text.c_str());
    out = GetCapturedStdout();
    EXPECT_EQ(written, 308);
    EXPECT_EQ(out, long_text + "\nsecond\n");
    EXPECT_EQ(historyBack(1), long_text.substr(0, 127));

    CaptureStdout();
    int idx = printf_history_idx;
    EXPECT_EQ(printf_raw("raw %d", 1), 5);
    out = GetCapturedStdout();
    EXPECT_EQ(out, "raw 1");
    EXPECT_EQ(printf_history_idx, idx);  // no history
}

// Worker threads print too: the ring and its index stay whole.
TEST(ConsoleOutput, PrintFromManyThreads) {
    const int threads = 8, per_thread = 200;
    CaptureStdout();
    int start = printf_history_idx;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t] {
            for (int i = 0; i < per_thread; i++) {
                printf_wrapped("thread %d line %d\n", t, i);
                if (i % 50 == 0)
                    Errorf("worker %d", t);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    std::string out = GetCapturedStdout();
    int total = threads * (per_thread + per_thread / 50);
    EXPECT_EQ(printf_history_idx, (start + total) % 128);
    std::regex line_re("(thread [0-7] line [0-9]+|Error: worker [0-7])\n");
    for (int i = 0; i < 128; i++)
        EXPECT_TRUE(std::regex_match(printf_history[i], line_re)) << printf_history[i];
    EXPECT_TRUE(std::regex_match(last_error, std::regex("worker [0-7]")));
    // Every line reached the console whole.
    size_t lines = 0;
    for (char ch : out)
        lines += ch == '\n';
    EXPECT_EQ(lines, (size_t)total);
}

// ---------------------------------------------------------------------------
// Progress lines

// Sets the start time of the innermost open level elapsed_ms into the past.
void backdateInnermost(u64 elapsed_ms) {
    load_state.timestamp[load_state.depth - 1] = timeGetMS() - elapsed_ms;
}

TEST_F(ProgressFixture, StartThenEndIsOneLineWithSeconds) {
    int idx = printf_history_idx;
    CaptureStdout();
    loadstartf("Loading font info file...");
    u64 before = timeGetMS();
    backdateInnermost(1234);
    loadendf("done");
    u64 waited = timeGetMS() - before;
    std::string out = GetCapturedStdout();
    // The clock runs on between backdating and the end (on a busy machine for
    // more than a few milliseconds): the line shows 1.234 s plus at most that.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex("Loading font info file\\.\\.\\. done \\((\\d+)\\.(\\d{3})s\\)\n")))
        << out;
    u64 shown_ms = std::stoull(m[1].str()) * 1000 + std::stoull(m[2].str());
    EXPECT_GE(shown_ms, 1234u) << out;
    EXPECT_LE(shown_ms, 1234 + waited) << out;
    EXPECT_EQ(printf_history_idx, (idx + 1) % 128);  // one history line
    EXPECT_EQ(historyBack(1), out);
    EXPECT_EQ(load_state.depth, 0);
}

TEST_F(ProgressFixture, NestedLevels) {
    int idx = printf_history_idx;
    CaptureStdout();
    loadstartf("Loading font info file...");
    loadstartf("Loading particles...");
    loadendf("done, loaded %d particle infos", 12);
    backdateInnermost(250);
    loadendf("done");
    std::string out = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("Loading font info file\\.\\.\\. \n\n"
                                                 "  Loading particles\\.\\.\\. done, loaded 12 particle infos "
                                                 "\\(0\\.0[0-9][0-9]s\\)\n"
                                                 "done \\(0\\.25[0-2]s\\)\n")))
        << out;
    EXPECT_EQ(printf_history_idx, (idx + 3) % 128);
    EXPECT_EQ(historyBack(3), "Loading font info file... ");  // the two newlines stay out of the history
    EXPECT_EQ(historyBack(2).substr(0, 56), "  Loading particles... done, loaded 12 particle infos (0");
    EXPECT_EQ(historyBack(1).substr(0, 7), "done (0");
}

TEST_F(ProgressFixture, OutputInsideALevelAndUpdates) {
    int idx = printf_history_idx;
    CaptureStdout();
    loadstartf("outer");
    loadstartf("inner");
    printf_wrapped("something\n");
    loadupdatef("step %d", 1);
    loadendf("finished");
    loadendf("end");
    std::string out = GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("outer \n\n"
                                                 "  inner \n\n"
                                                 "something\n"
                                                 "    step 1\n"
                                                 "  finished \\(0\\.0[0-9][0-9]s\\)\n"
                                                 "end \\(0\\.0[0-9][0-9]s\\)\n")))
        << out;
    EXPECT_EQ(printf_history_idx, (idx + 6) % 128);
    EXPECT_EQ(historyBack(6), "outer ");
    EXPECT_EQ(historyBack(5), "  inner ");
    EXPECT_EQ(historyBack(4), "something\n");
    EXPECT_EQ(historyBack(3), "    step 1\n");
}

std::vector<std::string> callback_lines;
void recordLine(const char* line) {
    callback_lines.push_back(line);
}

TEST_F(ProgressFixture, CallbackSeesEveryProgressLine) {
    callback_lines.clear();
    loadcallback(recordLine);
    CaptureStdout();
    loadstartf("a");
    loadupdatef("b");
    loadendf("c");
    GetCapturedStdout();
    loadcallback(nullptr);
    ASSERT_EQ(callback_lines.size(), 3u);
    EXPECT_EQ(callback_lines[0], "a ");
    EXPECT_EQ(callback_lines[1], "  b\n");
    EXPECT_TRUE(std::regex_match(callback_lines[2], std::regex("c \\(0\\.0[0-9][0-9]s\\)\n"))) << callback_lines[2];
}

TEST_F(ProgressFixture, LongProgressTextIsCut) {
    std::string long_text(200, 'p');
    CaptureStdout();
    loadstartf("%s", long_text.c_str());
    loadendf("done");
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.size(), 127u);
    EXPECT_EQ(historyBack(1), out);
    EXPECT_EQ(load_state.depth, 0);
}

TEST(ProgressDeathTest, NinthLevelAndEndWithoutStartFail) {
    EXPECT_CHECK_FAILS(
        {
            for (int i = 0; i < 9; i++)
                loadstartf("level %d", i);
        },
        "ASSERTION FAILED: load_state.depth < ARRAY_SIZE\\(load_state.timestamp\\) at");
    EXPECT_CHECK_FAILS(loadendf("nothing open"), "ASSERTION FAILED: load_state.depth at");
}

}  // namespace
