// The Windows bodies of the system functions: names and paths from the system
// in UTF-16 converted to UTF-8, message boxes, the performance-counter clock,
// and the seams tests use in place of message boxes, the shell and the
// debugger check.
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilStrSafe.h"
#include "utilSystem.h"
#include "utilUTF8.h"
#include "utilWin.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int realMsgBox(const char* title, const char* text, int type) {
    std::wstring wtitle = winToWide(title), wtext = winToWide(text);
    return MessageBoxW(nullptr, wtext.c_str(), wtitle.c_str(), (UINT)type);
}

bool realDebuggerPresent() {
    return IsDebuggerPresent() != 0;
}

bool realShellRun(const char* verb, const char* file, const char* params) {
    std::wstring wverb = winToWide(verb), wfile = winToWide(file), wparams = params ? winToWide(params) : L"";
    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = wverb.c_str();
    info.lpFile = wfile.c_str();
    info.lpParameters = params ? wparams.c_str() : nullptr;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != 0;
}

bool realProcessStart(const char* program, const char* command_line) {
    std::wstring wprogram = winToWide(program);
    std::wstring wcommand = winToWide(command_line);  // CreateProcessW may write into it
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(wprogram.c_str(), &wcommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

MsgBoxFunction msg_box_fn = realMsgBox;
DebuggerPresentFunction debugger_present_fn = realDebuggerPresent;
ShellRunFunction shell_run_fn = realShellRun;
ProcessStartFunction process_start_fn = realProcessStart;

std::string winComputerName() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buf, &size))
        return "UNKNOWN";
    return winToUTF8(buf, (int)size);
}

std::string winUserName() {
    wchar_t buf[257];
    DWORD size = 257;
    if (!GetUserNameW(buf, &size))
        return "UNKNOWN";
    return winToUTF8(buf);
}

}  // namespace

// ---------------------------------------------------------------------------
// Seams

void msgBoxSetFunction(MsgBoxFunction fn) {
    msg_box_fn = fn ? fn : realMsgBox;
}
void debuggerPresentSetFunction(DebuggerPresentFunction fn) {
    debugger_present_fn = fn ? fn : realDebuggerPresent;
}
void shellRunSetFunction(ShellRunFunction fn) {
    shell_run_fn = fn ? fn : realShellRun;
}
bool shellRun(const char* verb, const char* file, const char* params) {
    return shell_run_fn(verb, file, params);
}
void processStartSetFunction(ProcessStartFunction fn) {
    process_start_fn = fn ? fn : realProcessStart;
}
bool processStart(const char* program, const char* command_line) {
    return process_start_fn(program, command_line);
}

// ---------------------------------------------------------------------------
// Text and path helpers

std::string winToUTF8(const wchar_t* text, int len) {
    if (!text)
        return std::string();
    std::wstring copy = len < 0 ? std::wstring(text) : std::wstring(text, (size_t)len);
    char* utf8 = utf8WideToUTF8Alloc(copy.c_str());
    std::string out(utf8);
    free(utf8);
    return out;
}

std::wstring winToWide(const char* text) {
    if (!text)
        return std::wstring();
    wchar_t* wide = utf8ToWideAlloc(text);
    std::wstring out(wide);
    free(wide);
    return out;
}

std::string winModulePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &buf[0], (DWORD)buf.size());
        if (n == 0)
            return std::string();
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // cut: ask again with room to spare
    }
    std::string path = winToUTF8(buf.c_str());
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string winQuoteArgument(const char* arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char* p = arg; *p; p++) {
        if (*p == '\\') {
            backslashes++;
        } else if (*p == '"') {
            out.append(backslashes * 2 + 1, '\\');
            backslashes = 0;
        } else {
            out.append(backslashes, '\\');
            backslashes = 0;
        }
        if (*p != '\\')
            out += *p;
    }
    out.append(backslashes * 2, '\\');  // they stand before the closing quote
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------
// Machine and process

const char* getComputerName() {
    static const std::string name = winComputerName();
    return name.c_str();
}

const char* getUserName() {
    static const std::string name = winUserName();
    return name.c_str();
}

const char* getExecutableDir() {
    static const std::string dir = [] {
        std::string path = winModulePath();
        return std::string(executableDirOf(&path[0]));
    }();
    return dir.c_str();
}

const char* getExecutableName() {
    static const std::string name = [] {
        std::string path = winModulePath();
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }();
    return name.c_str();
}

unsigned getProcessID() {
    return (unsigned)GetCurrentProcessId();
}

u64 getThreadID() {
    return (u64)GetCurrentThreadId();
}

int getNumCPUs() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        return 1;
    int count = 0;
    for (u32 bits = (u32)process_mask; bits; bits &= bits - 1)
        count++;
    return count ? count : 1;
}

void getMemoryUsage(u64* virtual_size, u64* resident_size) {
    PROCESS_MEMORY_COUNTERS counters;
    memset(&counters, 0, sizeof(counters));
    counters.cb = sizeof(counters);
    bool ok = GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) != 0;
    if (virtual_size)
        *virtual_size = ok ? (u64)counters.PagefileUsage : 0;
    if (resident_size)
        *resident_size = ok ? (u64)counters.WorkingSetSize : 0;
}

bool isDebuggerPresent() {
    return debugger_present_fn();
}

void debugTrap() {
    if (isDebuggerPresent())
        DebugBreak();
}

// ---------------------------------------------------------------------------
// Interaction

int msgBox(const char* title, const char* text, int type) {
    // The worker system's stall report would fire while the user reads the box.
    async_deadlock_watcher_enabled = false;
    int result = msg_box_fn(title, text, type);
    async_deadlock_watcher_enabled = true;
    return result;
}

void utilSleep(unsigned ms) {
    Sleep(ms);
}

void vprintf_debugger(const char* format, va_list args) {
    char stack_buf[2048];
    va_list again;
    va_copy(again, args);
    int len = vsnprintf(stack_buf, sizeof(stack_buf), format, args);
    if (len >= (int)sizeof(stack_buf)) {
        std::string text((size_t)len + 1, '\0');  // the whole text, however long
        vsnprintf(&text[0], text.size(), format, again);
        OutputDebugStringA(text.c_str());
    } else if (len >= 0) {
        OutputDebugStringA(stack_buf);
    }
    va_end(again);
}

void printf_debugger(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf_debugger(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Clocks

u64 timeNow() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    u64 ticks = ((u64)ft.dwHighDateTime << 32) | ft.dwLowDateTime;  // 100 ns since 1601
    const u64 unix_epoch = 116444736000000000ull;
    return (ticks - unix_epoch) / 10000u;
}

u64 timeGetMS() {
    // Set up once, thread-safe: a second thread never sees half of it.
    static const u64 ticks_per_ms = [] {
        LARGE_INTEGER freq;
        if (!QueryPerformanceFrequency(&freq) || freq.QuadPart < 1000)
            return (u64)0;
        return (u64)freq.QuadPart / 1000u;
    }();
    if (!ticks_per_ms)
        return timeNow();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (u64)now.QuadPart / ticks_per_ms;
}
