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
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstddef>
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
    int failed_calls = 0;      // the launcher's CreateProcessW calls made to fail
};

// Starts of the launcher that fail as the system could fail them: its first
// calls of CreateProcessW (count of them) return FALSE with error, without
// starting anything.
struct FailedStarts {
    int count = 0;
    DWORD error = 0;
};

// The launcher's CreateProcessW, as its import resolves it: the system
// libraries lie at the same address in every process.
BYTE* createProcessEntry() {
    return (BYTE*)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateProcessW");
}

// Puts a breakpoint on CreateProcessW's entry in process p; false while its
// library is not mapped there yet.
bool armStartBreakpoint(HANDLE p, BYTE* entry) {
    BYTE there = 0;
    SIZE_T n = 0;
    if (!ReadProcessMemory(p, entry, &there, 1, &n) || n != 1 || there != *entry)
        return false;
    const BYTE int3 = 0xCC;
    if (!WriteProcessMemory(p, entry, &int3, 1, &n) || n != 1)
        return false;
    FlushInstructionCache(p, entry, 1);
    return true;
}

// Makes the call of CreateProcessW that thread t of process p has just
// entered return FALSE with the error, as though the function had run: the
// thread goes on at the call's return address with the error as its last
// error.
bool failStartCall(HANDLE p, DWORD thread_id, DWORD error) {
    HANDLE t = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, thread_id);
    if (!t)
        return false;
    CONTEXT c;
    memset(&c, 0, sizeof(c));
    c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    bool done = false;
    if (GetThreadContext(t, &c)) {
        // The return address is on top of the stack; the i686 function
        // (stdcall) also takes its ten arguments off it.
        ULONG_PTR ret = 0;
#if defined(__x86_64__)
        ReadProcessMemory(p, (void*)c.Rsp, &ret, sizeof(ret), nullptr);
        c.Rip = ret;
        c.Rsp += sizeof(ret);
        c.Rax = 0;
#else
        ReadProcessMemory(p, (void*)c.Esp, &ret, sizeof(ret), nullptr);
        c.Eip = ret;
        c.Esp += sizeof(ret) + 10 * sizeof(void*);
        c.Eax = 0;
#endif
        // The last error lies in the thread's block, right behind its
        // process block pointer.
        struct {
            NTSTATUS exit_status;
            PVOID teb;
            ULONG_PTR client_id[2];
            ULONG_PTR affinity;
            LONG priority, base_priority;
        } basic = {};
        auto query = (decltype(&NtQueryInformationThread))(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                                "NtQueryInformationThread");
        char* last_error = nullptr;
        if (ret && query && query(t, (THREADINFOCLASS)0, &basic, sizeof(basic), nullptr) == 0)
            last_error = (char*)basic.teb + offsetof(TEB, ProcessEnvironmentBlock) + sizeof(PVOID);
        done =
            last_error && WriteProcessMemory(p, last_error, &error, sizeof(error), nullptr) && SetThreadContext(t, &c);
    }
    CloseHandle(t);
    return done;
}

// Runs the launcher at exe with the arguments text in the folder cwd as a
// debugger of it and of every process it starts, until all have ended (at most
// ms milliseconds). The launcher's first starts fail as failed says.
LaunchTrace traceLaunch(const std::string& exe, const std::string& args, const std::string& cwd, DWORD ms,
                        FailedStarts failed = {}) {
    LaunchTrace trace;
    BYTE* entry = createProcessEntry();
    bool armed = false;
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
        if (ev.dwProcessId == pi.dwProcessId && !armed && trace.failed_calls < failed.count)
            armed = armStartBreakpoint(pi.hProcess, entry);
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
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            } else if (armed && ev.dwProcessId == pi.dwProcessId &&
                       ev.u.Exception.ExceptionRecord.ExceptionAddress == entry) {
                if (!failStartCall(pi.hProcess, ev.dwThreadId, failed.error)) {
                    ADD_FAILURE() << "cannot fail the launcher's start";
                    TerminateProcess(pi.hProcess, 98);
                }
                trace.failed_calls++;
                // The function's own first byte comes back once no more
                // starts are to fail.
                if (trace.failed_calls == failed.count) {
                    WriteProcessMemory(pi.hProcess, entry, entry, 1, nullptr);
                    FlushInstructionCache(pi.hProcess, entry, 1);
                }
            }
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
    if (failed.count && !armed)
        ADD_FAILURE() << "CreateProcessW never lay in the launcher where it lies in the test";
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

// Runs the launcher of folder install with the arguments text in folder cwd
// under traceLaunch, its first starts failing as failed says; Pickwell.exe
// writes its command line and folder to cwd's "report", removed first.
LaunchTrace launchReporting(const TempDir& install, const std::string& args, const TempDir& cwd,
                            FailedStarts failed = {}) {
    std::string report = cwd.file("report");
    DeleteFileW(winToWide(report.c_str()).c_str());
    setChildEnvironment("commandline", report);
    LaunchTrace trace = traceLaunch(install.file("Greenlaunch.exe"), args, cwd.path, 60000, failed);
    setChildEnvironment("", "");
    return trace;
}

// The report of the Pickwell.exe of folder install started with the
// arguments text in folder cwd.
std::string expectedReport(const TempDir& install, const std::string& args, const TempDir& cwd) {
    return "\"" + backslashes(install.file("Pickwell.exe")) + "\"" + (args.empty() ? "" : " " + args) + "\n" +
           backslashes(cwd.path);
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
        LaunchTrace trace = launchReporting(install, c.args, cwd);
        ASSERT_TRUE(trace.ended) << "the launcher did not end";
        ASSERT_EQ(trace.exit_code, 0u) << "the launcher said: " << trace.debug_output;
        std::string got;
        ASSERT_TRUE(waitUntil([&] { return !(got = readChildReport(cwd.file("report"))).empty(); }, 60000))
            << "Pickwell.exe did not run";
        EXPECT_EQ(got, expectedReport(install, c.args, cwd));
    }
}

// A start that wine failed while it set up the new process is tried again,
// a few times; a start that failed for another reason is not. The failures
// are the launcher's own calls, failed under the debugger.
TEST(Greenlaunch, TriesAgainOnlyAStartWhoseSetUpFailed) {
    struct Case {
        const char* name;
        FailedStarts failed;
        int failed_calls;  // calls the launcher made that failed
        bool starts;
    };
    const Case cases[] = {
        {"the set-up failed once", {1, ERROR_INTERNAL_ERROR}, 1, true},
        {"the set-up failed every time", {1000, ERROR_INTERNAL_ERROR}, 5, false},
        {"the program cannot be opened", {1, ERROR_ACCESS_DENIED}, 1, false},
    };
    TempDir install, cwd;
    ASSERT_TRUE(copyFile(launcherPath(), install.file("Greenlaunch.exe"))) << launcherPath();
    ASSERT_TRUE(copyFile(winModulePath(), install.file("Pickwell.exe")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchTrace trace = launchReporting(install, "-console", cwd, c.failed);
        ASSERT_TRUE(trace.ended) << "the launcher did not end";
        EXPECT_EQ(trace.failed_calls, c.failed_calls);
        if (c.starts) {
            EXPECT_EQ(trace.exit_code, 0u) << "the launcher said: " << trace.debug_output;
            EXPECT_EQ(trace.processes, 2);
            EXPECT_EQ(readChildReport(cwd.file("report")), expectedReport(install, "-console", cwd));
        } else {
            EXPECT_EQ(trace.exit_code, 1u);
            EXPECT_EQ(trace.processes, 1) << "the launcher started a program";
            EXPECT_EQ(trace.debug_output, "CreateProcess failed\n");
        }
    }
}

// Alone in its folder the launcher starts nothing, not even a Pickwell.exe
// in its working folder; it says so to the debugger output and ends with a
// non-zero code.
TEST(Greenlaunch, AloneItStartsNothingAndFails) {
    TempDir install, cwd;
    ASSERT_TRUE(copyFile(launcherPath(), install.file("Greenlaunch.exe"))) << launcherPath();
    ASSERT_TRUE(copyFile(winModulePath(), cwd.file("Pickwell.exe")));
    LaunchTrace trace = launchReporting(install, "-console", cwd);
    ASSERT_TRUE(trace.ended);
    EXPECT_NE(trace.exit_code, 0u);
    EXPECT_EQ(trace.processes, 1) << "the launcher started a program";
    EXPECT_EQ(trace.debug_output, "CreateProcess failed\n");
    EXPECT_EQ(readChildReport(cwd.file("report")), "");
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
