// A Windows test program that also plays the second process of a test: the
// test starts its own executable again with a role in the environment; the
// child runs that role before GoogleTest starts, writes its report to the
// file it was given and ends at once with the role's exit code.
//
//   static const bool child_roles = runChildRole({{"keys", keysRole}, ...});
//   ChildResult r = startChild("keys", report_path, DETACHED_PROCESS);
#pragma once

#include "utilWin.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// A role: fills report and returns the child's exit code.
using ChildRole = int (*)(std::string& report);

// Run from a static initializer: when this process was started as a child,
// runs its role, writes the report and ends the process; else returns false.
inline bool runChildRole(const std::map<std::string, ChildRole>& roles) {
    const char* role = getenv("PICKWELL_TEST_CHILD");
    const char* report_path = getenv("PICKWELL_TEST_REPORT");
    if (!role || !*role || !report_path)
        return false;
    auto found = roles.find(role);
    std::string report;
    int code = found == roles.end() ? 99 : found->second(report);
    // Written aside and renamed: the parent never reads half a report.
    std::wstring part = winToWide(report_path) + L".part";
    FILE* f = _wfopen(part.c_str(), L"wb");
    if (f) {
        fwrite(report.data(), 1, report.size(), f);
        fclose(f);
        MoveFileExW(part.c_str(), winToWide(report_path).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    fflush(nullptr);
    // The role is done and its report written: the process ends here, without
    // the exit-time clean-up of the C runtime and the DLLs. Under wine that
    // clean-up can wait for ever on what a thread ended by the exit held (a
    // role's console reader is blocked in a read): on a loaded machine a child
    // that had written its whole report was seen never to end.
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    ExitProcess((UINT)code);  // not reached
}

struct ChildResult {
    bool ended = false;  // ended within the deadline (else it was killed)
    DWORD exit_code = 0;
    std::string report;  // the report file's content
};

// The report file's content; "" when there is none.
inline std::string readChildReport(const std::string& report_path) {
    std::string report;
    FILE* f = _wfopen(winToWide(report_path.c_str()).c_str(), L"rb");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            report.append(buf, n);
        fclose(f);
    }
    return report;
}

// Sets the environment that makes a program started now a child with the role
// and report file (for starts that do not go through startChild); an empty
// role clears it.
inline void setChildEnvironment(const char* role, const std::string& report_path) {
    SetEnvironmentVariableW(L"PICKWELL_TEST_CHILD", *role ? winToWide(role).c_str() : nullptr);
    SetEnvironmentVariableW(L"PICKWELL_TEST_REPORT", *role ? winToWide(report_path.c_str()).c_str() : nullptr);
}

// How long a child may run before its own watchdog (alarm) ends it: long
// enough for a wine console under a fully loaded machine, short enough that a
// broken child never outlives the test. The parent waits longer than that, so
// a hung child reports its watchdog's exit code instead of being killed.
constexpr unsigned kChildWatchdogSeconds = 120;

// Starts this executable as a child with the role and report file (creation
// flags for CreateProcessW, e.g. DETACHED_PROCESS: no console), waits up to
// timeout_ms for it to end and reads its report. With std_in or std_out (both
// inheritable), the child's standard input and its output and error are those
// handles instead of the default ones; with no_handles it has none at all, as
// a program Explorer starts.
inline ChildResult startChild(const char* role, const std::string& report_path, DWORD flags,
                              DWORD timeout_ms = (kChildWatchdogSeconds + 60) * 1000, HANDLE std_in = nullptr,
                              HANDLE std_out = nullptr, bool no_handles = false) {
    ChildResult result;
    std::wstring exe = winToWide(winModulePath().c_str());
    std::wstring command = L"\"" + exe + L"\"";
    setChildEnvironment(role, report_path);
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    bool handles = std_in || std_out || no_handles;
    if (handles) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = std_in;
        si.hStdOutput = std_out;
        si.hStdError = std_out;
    }
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    BOOL started =
        CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, handles, flags, nullptr, nullptr, &si, &pi);
    setChildEnvironment("", "");
    if (!started)
        return result;
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        result.ended = true;
        GetExitCodeProcess(pi.hProcess, &result.exit_code);
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    CloseHandle(pi.hProcess);
    result.report = readChildReport(report_path);
    return result;
}
