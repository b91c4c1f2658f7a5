// Greenlaunch.exe as its users start it: copied into a folder beside a
// Pickwell.exe (here this test program, which then writes the command line
// and working folder it was started with), started from another working
// folder; and alone, where it starts nothing, reports to the debugger output
// and ends with a non-zero code.
#include "libUtil/childProcessWin.h"
#include "programRunWin.h"
#include "testSupport.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fake Pickwell.exe: writes its whole command line and working folder.
int commandLineRole(std::string& report) {
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    report = winToUTF8(GetCommandLineW()) + "\n" + winToUTF8(cwd);
    return 0;
}

const bool child_roles = runChildRole({{"commandline", commandLineRole}});

std::string launcherPath() {
    return programrun::folder() + "/Greenlaunch.exe";
}

bool copyFile(const std::string& from, const std::string& to) {
    return CopyFileW(winToWide(from.c_str()).c_str(), winToWide(to.c_str()).c_str(), FALSE) != 0;
}

std::string backslashes(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// What a run of the launcher under a debugger showed.
struct LaunchTrace {
    bool ended = false;
    DWORD exit_code = 0;
    int processes = 0;         // processes created: the launcher and its children
    std::string debug_output;  // OutputDebugString texts, in order
};

// Runs the launcher at exe with the arguments text in the folder cwd as a
// debugger of it and of every process it starts, until all have ended (at most
// ms milliseconds).
LaunchTrace traceLaunch(const std::string& exe, const std::string& args, const std::string& cwd, DWORD ms) {
    LaunchTrace trace;
    std::wstring wexe = winToWide(exe.c_str());
    std::wstring command = L"\"" + wexe + L"\"" + (args.empty() ? L"" : L" " + winToWide(args.c_str()));
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(wexe.c_str(), &command[0], nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr,
                        winToWide(cwd.c_str()).c_str(), &si, &pi))
        return trace;
    CloseHandle(pi.hThread);
    DWORD start = GetTickCount();
    int alive = 0;
    while (GetTickCount() - start < ms) {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, 1000))
            continue;
        DWORD status = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            trace.processes++;
            alive++;
            if (ev.u.CreateProcessInfo.hFile)
                CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (ev.u.LoadDll.hFile)
                CloseHandle(ev.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = ev.u.DebugString;
            std::vector<char> text(info.nDebugStringLength + 1, 0);
            SIZE_T got = 0;
            ReadProcessMemory(pi.hProcess, info.lpDebugStringData, text.data(), info.nDebugStringLength, &got);
            if (!info.fUnicode)
                trace.debug_output += std::string(text.data());
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            alive--;
            if (ev.dwProcessId == pi.dwProcessId) {
                trace.ended = true;
                trace.exit_code = ev.u.ExitProcess.dwExitCode;
            }
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        if (trace.ended && alive == 0)
            break;
    }
    if (!trace.ended)
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    return trace;
}

// Starts the launcher at exe with the arguments text in the folder cwd; its
// exit code, or -1 when it does not end within ms.
long runLauncher(const std::string& exe, const std::string& args, const std::string& cwd, DWORD ms) {
    std::wstring wexe = winToWide(exe.c_str());
    std::wstring command = L"\"" + wexe + L"\"" + (args.empty() ? L"" : L" " + winToWide(args.c_str()));
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(wexe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, winToWide(cwd.c_str()).c_str(),
                        &si, &pi))
        return -2;
    CloseHandle(pi.hThread);
    long code = -1;
    DWORD exit_code = 0;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &exit_code))
        code = (long)exit_code;
    CloseHandle(pi.hProcess);
    return code;
}

// The arguments reach Pickwell.exe unchanged, behind its quoted absolute path
// in the launcher's folder, and it runs in the launcher's working folder.
TEST(Greenlaunch, PassesItsArgumentsUnchanged) {
    ASSERT_FALSE(child_roles);
    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"none", ""},
        {"two options", "-console -fullscreen"},
        {"a quoted path with a blank", "-run \"My Game/x.lua\""},
        {"letters outside any code page", "-run \"\xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC/\xD0\xB6.lua\"  \"a \\\"b\\\"\""},
    };
    TempDir install, cwd;
    ASSERT_TRUE(copyFile(launcherPath(), install.file("Greenlaunch.exe"))) << launcherPath();
    ASSERT_TRUE(copyFile(winModulePath(), install.file("Pickwell.exe")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = cwd.file("report");
        DeleteFileW(winToWide(report.c_str()).c_str());
        setChildEnvironment("commandline", report);
        long code = runLauncher(install.file("Greenlaunch.exe"), c.args, cwd.path, 60000);
        setChildEnvironment("", "");
        EXPECT_EQ(code, 0);
        std::string got;
        ASSERT_TRUE(waitUntil([&] { return !(got = readChildReport(report)).empty(); }, 60000))
            << "Pickwell.exe did not run";
        std::string child = "\"" + backslashes(install.file("Pickwell.exe")) + "\"";
        if (!c.args.empty())
            child += " " + c.args;
        EXPECT_EQ(got, child + "\n" + backslashes(cwd.path));
    }
}

// Alone in its folder the launcher starts nothing, not even a Pickwell.exe
// in its working folder; it says so to the debugger output and ends with a
// non-zero code.
TEST(Greenlaunch, AloneItStartsNothingAndFails) {
    TempDir install, cwd;
    ASSERT_TRUE(copyFile(launcherPath(), install.file("Greenlaunch.exe"))) << launcherPath();
    ASSERT_TRUE(copyFile(winModulePath(), cwd.file("Pickwell.exe")));
    std::string report = cwd.file("report");
    setChildEnvironment("commandline", report);
    LaunchTrace trace = traceLaunch(install.file("Greenlaunch.exe"), "-console", cwd.path, 60000);
    setChildEnvironment("", "");
    ASSERT_TRUE(trace.ended);
    EXPECT_NE(trace.exit_code, 0u);
    EXPECT_EQ(trace.processes, 1) << "the launcher started a program";
    EXPECT_EQ(trace.debug_output, "CreateProcess failed\n");
    EXPECT_EQ(readChildReport(report), "");
}

// From the laid-out folder the launcher starts the real program: its menu
// window opens; closing it ends the program with 0.
TEST(Greenlaunch, StartsTheProgramOfItsFolder) {
    TempDir cwd;
    EXPECT_EQ(runLauncher(launcherPath(), "", cwd.path, 60000), 0);
    HWND window = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            window = FindWindowW(nullptr, L"Pickwell");
            return window && IsWindowVisible(window);
        },
        60000))
        << "no Pickwell window";
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process, 99);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0u);
}

}  // namespace
