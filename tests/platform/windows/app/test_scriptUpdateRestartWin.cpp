// The restart after a program update on Windows: the program's own path,
// quoted, is started with "--restart" in the same working folder, and this
// process ends with 0; a program of that name in the working folder is not
// what starts.
#include "libUtil/childProcessWin.h"
#include "scriptUpdate.h"
#include "testSupport.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The restarted program: writes its command line and working folder.
int restartedRole(std::string& report) {
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    report = winToUTF8(GetCommandLineW()) + "|" + winToUTF8(cwd);
    return 0;
}

// The program that restarts: the restarted copy reports to "<report>.restarted".
int restartRole(std::string& report) {
    std::string restarted = std::string(getenv("PICKWELL_TEST_REPORT")) + ".restarted";
    setChildEnvironment("restarted", restarted);
    report = "returned: " + scriptUpdateRestart();
    return 3;
}

const bool child_roles = runChildRole({{"restart", restartRole}, {"restarted", restartedRole}});

std::string backslashes(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TEST(ScriptUpdateWindows, RestartStartsTheOwnPathInTheSameFolder) {
    ASSERT_FALSE(child_roles);
    TempDir work(TempDir::ENTER);
    // A planted program of the name in the working folder must not be what starts.
    ASSERT_TRUE(CopyFileW(winToWide(winModulePath().c_str()).c_str(), L"Pickwell.exe", FALSE));
    std::string report = work.file("report");
    ChildResult r = startChild("restart", report, 0);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0u) << r.report;
    std::string got;
    ASSERT_TRUE(waitUntil([&] { return !(got = readChildReport(report + ".restarted")).empty(); }, 60000))
        << "the program did not start again";
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    EXPECT_EQ(got, "\"" + backslashes(winModulePath()) + "\" --restart|" + winToUTF8(cwd));
}

}  // namespace
