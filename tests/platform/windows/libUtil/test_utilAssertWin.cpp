// How a failed check ends a Windows process: the box's Abort ends it with -1;
// in production mode the null write ends it with an access violation (the
// test programs' crash filter turns that into the exit code); outside
// production mode, without a debugger, the trap is skipped and abort ends it.
// The Linux twins are in tests/libUtil/test_utilAssertLinux.cpp.
#include "utilAssert.h"

#include "testSupport.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

int answerAbort(const char*, const char*, int) { return IDABORT; }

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
        testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION), "ASSERTION FAILED: one == 1 at .*test_utilAssertWin.cpp");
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

}  // namespace
