// Elevation: the relaunch parameters, the elevated start through its seam and
// once for real ("runas" starts without a prompt under wine, where every
// process is elevated), and the two debugging commands.
#include "childProcessWin.h"
#include "testSupport.h"
#include "utilCmd.h"
#include "utilElevateWin.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// What CommandLineToArgvW makes of a command line: the receiving program's view.
std::vector<std::string> parseArgs(const std::string& command_line) {
    std::vector<std::string> out;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(winToWide(("prog " + command_line).c_str()).c_str(), &count);
    for (int i = 1; argv && i < count; i++)
        out.push_back(winToUTF8(argv[i]));
    LocalFree(argv);
    return out;
}

// The elevated copy's arguments after the program, joined with '|'.
int argvRole(std::string& report) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; argv && i < count; i++)
        report += (i > 1 ? "|" : "") + winToUTF8(argv[i]);
    LocalFree(argv);
    return 0;
}

// The debugger "attaches" on the third check and "detaches" once the report
// is written: "waitfordebugger" holds the command line until then, and the
// watcher it starts ends the process with -1.
std::atomic<int> g_debugger_checks{0};
std::atomic<bool> g_report_written{false};

bool scriptedDebugger() {
    return ++g_debugger_checks > 2 && !g_report_written;
}

int detachRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    debuggerPresentSetFunction(scriptedDebugger);
    bool found = false;
    cmdParseCommandLine("-waitfordebugger", nullptr, [&](bool ok, const char*) { found = ok; });
    report = found ? "returned after " + std::to_string(g_debugger_checks.load()) + " checks" : "no command";
    FILE* f = fopen(getenv("PICKWELL_TEST_REPORT"), "wb");  // the watcher may end the process any moment now
    if (f) {
        fputs(report.c_str(), f);
        fclose(f);
    }
    g_report_written = true;
    for (;;)
        utilSleep(1000);  // the watcher ends the process (or the alarm does, with 14)
}

const bool child_roles = runChildRole({{"argv", argvRole}, {"detach", detachRole}});

std::string g_started_params;
unsigned g_start_answer;
unsigned recordElevatedStart(const char*, const char* params) {
    g_started_params = params;
    return g_start_answer;
}

}  // namespace

TEST(WinQuoteArgument, TheReceivingProgramSeesTheArgumentUnchanged) {
    const char* cases[] = {"plain", "two words", "quote\"inside", "trailing\\", "back\\\\slashes\\\"q", "", "ä € 😀"};
    for (const char* arg : cases) {
        std::vector<std::string> got = parseArgs(winQuoteArgument(arg));
        ASSERT_EQ(got.size(), 1u) << arg;
        EXPECT_EQ(got[0], arg);
    }
}

TEST(ElevateParameters, OnlyCheckedValuesReachTheCommandLine) {
    struct Case {
        const char* option;
        const char* value;
        const char* expected;  // "" when refused
    } cases[] = {
        {"-elevate", "ATITD", "-elevate \"ATITD\""},
        {"-elevate", "My Game", ""},  // the receiving parse would cut it at the blank
        {"-elevate", "tab\tname", ""},
        {"-elevate", "\xC3\x84gypten", "-elevate \"\xC3\x84gypten\""},
        {"-elevate", "bad\"quote", ""},
        {"-elevate", "-run x/y.lua", ""},
        {"-elevate", "..", ""},
        {"-elevate", "a/b", ""},
        {"-elevate", "", ""},
        {"-elevatebase", "1.2.30", "-elevatebase \"1.2.30\""},
        {"-elevatebase", "1.2 -run", ""},
        {"-elevatebase", ".1", ""},
        {"-thistle", "ATITD", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elevateParameters(c.option, c.value), c.expected) << c.option << " " << c.value;
    // The elevated copy receives exactly two arguments.
    EXPECT_EQ(parseArgs(elevateParameters("-elevate", "ATITD")), (std::vector<std::string>{"-elevate", "ATITD"}));
}

TEST(ElevateWindows, ReportsTheStartThroughTheSeam) {
    static unsigned answer;
    static std::string seen_params;
    elevatedStartSetFunction([](const char*, const char* params) {
        seen_params = params;
        return answer;
    });
    elevationStateSetFunction([] { return false; });
    answer = 0;  // declined
    EXPECT_FALSE(elevate("-elevate \"ATITD\""));
    answer = 4242;
    EXPECT_TRUE(elevate("-elevate \"ATITD\""));
    EXPECT_EQ(seen_params, "-elevate \"ATITD\"");
    EXPECT_EQ(lastConsoleLine(), "Re-launched with privileges, child pid 4242\n");
    elevationStateSetFunction([] { return true; });  // already elevated: nothing starts
    answer = 1;
    seen_params.clear();
    EXPECT_FALSE(elevate("-elevate \"ATITD\""));
    EXPECT_TRUE(seen_params.empty());
    elevatedStartSetFunction(nullptr);
    elevationStateSetFunction(nullptr);
}

// The plain relaunch (the menu's button) starts the program with no
// parameters, and only where the rights can be raised.
TEST(ElevateWindows, PlainRelaunchStartsWithoutParameters) {
    static int starts;
    static std::string seen_params;
    elevatedStartSetFunction([](const char*, const char* params) {
        starts++;
        seen_params = params;
        return 31u;
    });
    elevationStateSetFunction([] { return false; });
    seen_params = "not started";
    EXPECT_TRUE(elevateRelaunch());
    EXPECT_EQ(seen_params, "");
    EXPECT_EQ(starts, 1);
    elevationStateSetFunction([] { return true; });
    EXPECT_FALSE(elevateRelaunch());
    EXPECT_EQ(starts, 1);
    elevatedStartSetFunction(nullptr);
    elevationStateSetFunction(nullptr);
}

TEST(ElevateWindows, OnlyCheckedParametersAreStarted) {
    ASSERT_FALSE(child_roles);
    elevatedStartSetFunction(recordElevatedStart);
    elevationStateSetFunction([] { return false; });
    g_start_answer = 77;
    struct Case {
        const char* given;
        const char* started;  // "" when refused
    } cases[] = {
        {"-elevate \"My Game\"", ""},
        {"-elevate ATITD", "-elevate \"ATITD\""},  // quoted again
        {"-elevatebase 1.2.30", "-elevatebase \"1.2.30\""},
        {"-elevate \"x\" -run evil.lua", ""},
        {"\"C:\\Program Files\\Pickwell\\Pickwell.exe\" -elevate ATITD", ""},  // a whole command line
        {"-elevatebase \"1.2 -thistle\"", ""},
        {"-elevate", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        g_started_params.clear();
        EXPECT_EQ(elevate(c.given), *c.started != 0) << c.given;
        EXPECT_EQ(g_started_params, c.started) << c.given;
    }
    elevatedStartSetFunction(nullptr);
    elevationStateSetFunction(nullptr);
}

TEST(ElevateWindows, RunasStartsTheProgramWithTheIntendedArguments) {
    // Wine runs every process elevated, so the state is faked; the start is
    // the real ShellExecuteExW "runas" of this test program.
    EXPECT_TRUE(isElevated()) << "wine runs processes elevated";
    elevationStateSetFunction([] { return false; });
    TempDir dir;
    std::string report_path = dir.file("report");
    setChildEnvironment("argv", report_path);
    bool started = elevate("-elevate \"\xC3\x84gypten\"");
    setChildEnvironment("", "");
    elevationStateSetFunction(nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(lastConsoleLine().rfind("Re-launched with privileges, child pid ", 0), 0u) << lastConsoleLine();
    ASSERT_TRUE(waitUntil([&] { return !readChildReport(report_path).empty(); }, kChildWatchdogSeconds * 1000));
    EXPECT_EQ(readChildReport(report_path), "-elevate|\xC3\x84gypten");
}

TEST(DebugCommands, WaitForDebuggerThenDetachEndsTheProcess) {
    TempDir dir;
    ChildResult r = startChild("detach", dir.file("report"), 0);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, (DWORD)-1);
    EXPECT_EQ(r.report, "returned after 3 checks");
}

TEST(DebugCommands, MemlogDumpEmptiesTheFileAndWaitIsCommandLineOnly) {
    TempDir dir(TempDir::ENTER);
    FILE* f = fopen("memlog.txt", "wb");
    ASSERT_NE(f, nullptr);
    fputs("old text", f);
    fclose(f);
    bool ok = false;
    cmdParse("memlog_dump", nullptr, [&](bool success, const char*) { ok = success; });
    EXPECT_TRUE(ok);
    f = fopen("memlog.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), EOF);
    fclose(f);
    // Outside the command line the wait is not a command.
    EXPECT_EQ(cmdFind("waitfordebugger"), nullptr);
    EXPECT_NE(cmdFind("memlog_dump"), nullptr);
}
