// How a failed check ends a Windows process: the box's Abort ends it with -1;
// in production mode the null write ends it with an access violation (the
// test programs' crash filter turns that into the exit code); outside
// production mode, without a debugger, the trap is skipped and abort ends it.
// The Linux twins are in tests/libUtil/test_utilAssertLinux.cpp. Errors are
// shown in a box unless Shift is held, and the console output is passed to
// the debugger output as it is printed.
#include "utilAssert.h"

#include "engineReportCapture.h"
#include "testSupport.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

int answerAbort(const char*, const char*, int) {
    return IDABORT;
}

TEST(AssertWindowsDeathTest, AbortInTheBoxEndsTheProcessWithMinusOne) {
    EXPECT_EXIT(
        {
            ProductionModeOff dev;
            msgBoxSetFunction(answerAbort);
            int one = 2;
            assert_util(one == 1);
        },
        testing::ExitedWithCode(-1), "");
}

TEST(AssertWindowsDeathTest, ProductionStopIsAnAccessViolation) {
    ASSERT_EQ(g_is_production_mode, 1);
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            int one = 2;
            assert_util(one == 1);
        },
        testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION),
        "ASSERTION FAILED: one == 1 at .*test_utilAssertWin.cpp");
}

TEST(AssertWindowsDeathTest, DevelopmentStopWithoutDebuggerAborts) {
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            ProductionModeOff dev;
            int one = 2;
            assert_util(one == 1);  // the test box answers 0: neither Abort nor Ignore
        },
        testing::ExitedWithCode(3), "Error: Assertion failed");
}

bool g_shift_held;
bool shiftHeld() {
    return g_shift_held;
}
struct BoxCall {
    std::string title, text;
    int type;
};
std::vector<BoxCall> g_boxes;
int recordBox(const char* title, const char* text, int type) {
    g_boxes.push_back({title, text, type});
    return IDOK;
}
int answerCancel(const char*, const char*, int) {
    return IDCANCEL;
}

TEST(ErrorfWindows, ShiftHeldShowsNothingElseABoxWithOkAndCancel) {
    msgBoxSetFunction(recordBox);
    shiftHeldSetFunction(shiftHeld);
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "Shift held" : "Shift up");
        g_shift_held = held;
        g_boxes.clear();
        Errorf("Cannot read %s (%d)", held ? "a.txt" : "b.txt", 7);
        // The text is kept as the last error either way.
        EXPECT_STREQ(last_error, held ? "Cannot read a.txt (7)" : "Cannot read b.txt (7)");
        if (held) {
            EXPECT_TRUE(g_boxes.empty());
        } else {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].title, "Error");
            EXPECT_EQ(g_boxes[0].text, "Cannot read b.txt (7)");
            EXPECT_EQ(g_boxes[0].type & MB_TYPEMASK, MB_OKCANCEL);
        }
    }
    shiftHeldSetFunction(nullptr);
    msgBoxSetFunction(nullptr);
}

TEST(ErrorfWindowsDeathTest, CancelEndsTheProcessWithMinusOneAfterFlushing) {
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            setvbuf(stdout, nullptr, _IOFBF, 4096);  // held back until flushed
            shiftHeldSetFunction([] { return false; });
            msgBoxSetFunction(answerCancel);
            printf("pending line\n");
            Errorf("fatal");
            printf("after the box\n");
            fflush(stdout);
            _exit(5);
        },
        testing::ExitedWithCode(-1), "pending line");
}

// The console output reaches the debugger piece by piece, before it is
// printed: what the debugger sees is exactly what standard output shows,
// including the line end that closes an open progress line.
TEST(ConsoleOutputWindows, PrintedAndProgressPiecesReachTheDebugger) {
    ASSERT_EQ(load_state.depth, 0);
    DebuggerTextCapture debugger;
    testing::internal::CaptureStdout();
    printf_wrapped("plain %d\n", 1);
    loadstartf("Loading %s", "garden");  // left open
    loadupdatef("step %d", 2);           // closes it first
    loadendf("done");
    loadstartf("Second");
    loadendf("ok");  // appended to the open line
    loadstartf("Third");
    printf_wrapped("between\n");  // closes the open line
    loadendf("x");
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> texts = debugger.stop();
    EXPECT_EQ(DebuggerTextCapture::joined(texts), out);
    // Time texts vary: masked before comparing the pieces.
    for (std::string& t : texts)
        t = std::regex_replace(t, std::regex("\\([0-9.]+s\\)"), "(T)");
    EXPECT_EQ(texts, (std::vector<std::string>{"plain 1\n", "Loading garden", " ", "\n\n", "  ", "step 2", "\n", "done",
                                               " (T)\n", "Second", " ", "ok", " (T)\n", "Third", " ", "\n\n",
                                               "between\n", "x", " (T)\n"}));
}

// The engine's failure reports go to the debugger output only.
TEST(ConsoleOutputWindows, EngineReportsReachOnlyTheDebugger) {
    int history = printf_history_idx;
    EngineReportCapture reports;
    engineReportf("SDL Check Failed on %s: %s\n", "SDL_CreateWindow", "no display");
    EXPECT_EQ(reports.finish(), "SDL Check Failed on SDL_CreateWindow: no display\n");
    EXPECT_EQ(printf_history_idx, history);
}

}  // namespace
