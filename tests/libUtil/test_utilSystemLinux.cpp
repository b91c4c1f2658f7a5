// The Linux bodies of the system queries: the executable from /proc, the
// process's own numbers, the message box printed to the console, and the
// debugger flag. Their Windows twins are in
// tests/platform/windows/libUtil/test_utilSystemWin.cpp.
#include "utilSystem.h"

#include "testSupport.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

TEST(SystemProcess, LiveQueries) {
    u64 virt = 0, res = 0;
    getMemoryUsage(&virt, &res);
    EXPECT_GT(res, 0u);
    EXPECT_GE(virt, res);
    getMemoryUsage(nullptr, &res);  // either pointer may be null

    char real[4096];
    ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
    std::string expected_dir(real);
    expected_dir = expected_dir.substr(0, expected_dir.rfind('/'));
    EXPECT_EQ(std::string(getExecutableDir()), expected_dir);
    EXPECT_STREQ(getExecutableName(), "test_utilSystemLinux");
    EXPECT_EQ(std::string(getExecutableFullPath()), expected_dir + "/test_utilSystemLinux");
    EXPECT_EQ(getExecutableDir(), getExecutableDir());  // cached

    EXPECT_EQ(getProcessID(), (unsigned)getpid());
    EXPECT_NE(getThreadID(), 0u);
    EXPECT_GT(strlen(getUserName()), 0u);
    const char* host = getComputerName();
    EXPECT_GT(strlen(host), 0u);
    size_t len = strlen(host);
    EXPECT_TRUE(host[len - 1] != '\n' && host[len - 1] != ' ' && host[len - 1] != '\r');

    EXPECT_FALSE(isElevated());
    EXPECT_FALSE(canElevate());
    EXPECT_FALSE(elevate("true"));
    EXPECT_FALSE(isDebuggerPresent());
    EXPECT_EQ(getNumCPUs(), 4);  // production mode: the check is skipped
}

TEST(SystemProcessDeathTest, NumCPUsCheckOutsideProductionMode) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(getNumCPUs(), "ASSERTION FAILED: false at");
}

TEST(SystemInteraction, MsgBoxPrintsAndAnswersOk) {
    testing::internal::CaptureStdout();
    int answer = msgBox("Error", "oops", 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(out, "Error: oops\n");
}

TEST(SystemInteraction, WaitForDebuggerReturnsOnceAttached) {
    hack_is_debugger_present = true;
    testing::internal::CaptureStdout();
    waitForDebugger();
    std::string out = testing::internal::GetCapturedStdout();
    hack_is_debugger_present = false;
    EXPECT_EQ(out, "Waiting for debugger attach...\nDebugger attached.\n");
}

}  // namespace
