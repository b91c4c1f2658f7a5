// The Linux body of the failed-check report and the two ways a failed check
// stops a Linux process (a null write in production mode, SIGTRAP outside
// it). The Windows twins are in tests/platform/windows/libUtil/
// test_utilAssertWin.cpp.
#include "utilAssert.h"

#include "testSupport.h"

#include <sys/wait.h>

#include <csignal>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(AssertOutput, ProductionAndDevelopmentTexts) {
    struct Case {
        int production;
        const char* expected;
    } cases[] = {
        {1, "ASSERTION FAILED: x == 1 at some/file.cpp(42)\n"},
        {0,
         "ASSERTION FAILED: x == 1 at some/file.cpp(42)\n"
         "Assertion failed\nExpression: x == 1\nLocation: some/file.cpp(42)\n"},
    };
    for (const Case& c : cases) {
        int saved = g_is_production_mode;
        g_is_production_mode = c.production;
        CaptureStdout();
        bool result = utilAssert("x == 1", "some/file.cpp", 42);
        std::string out = GetCapturedStdout();
        g_is_production_mode = saved;
        EXPECT_FALSE(result);
        EXPECT_EQ(out, c.expected) << "production " << c.production;
    }
}

// The null write ends the process with SIGSEGV; under the address sanitizer its
// handler reports the fault and exits with a failure status or aborts instead.
bool stoppedByNullWrite(int status) {
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(AssertDeathTest, ProductionStopIsANullWrite) {
    ASSERT_EQ(g_is_production_mode, 1);
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            int one = 2;
            assert_util(one == 1);
        },
        stoppedByNullWrite, "ASSERTION FAILED: one == 1 at .*test_utilAssertLinux.cpp\\([0-9]+\\)\n");
}

TEST(AssertDeathTest, DevelopmentStopIsATrap) {
    ProductionModeOff dev;
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            int one = 2;
            assert_util(one == 1);
        },
        testing::KilledBySignal(SIGTRAP),
        "ASSERTION FAILED: one == 1 at .*\nAssertion failed\nExpression: one == 1\nLocation: "
        ".*test_utilAssertLinux.cpp");
}

}  // namespace
