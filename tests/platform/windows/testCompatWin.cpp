// Windows bodies of the POSIX calls in testCompatWin.h.
#include "testCompatWin.h"

#include "utilAssert.h"
#include "utilWin.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name))
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

int symlink(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

static VOID CALLBACK alarmFired(PVOID, BOOLEAN) {
    fputs("alarm: the watchdog fired\n", stderr);
    fflush(nullptr);
    _exit(14);
}

unsigned alarm(unsigned seconds) {
    static std::mutex lock;
    static HANDLE timer = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (timer) {
        DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);  // waits for a running callback
        timer = nullptr;
    }
    if (seconds == 0)
        return 0;
    if (!CreateTimerQueueTimer(&timer, nullptr, alarmFired, nullptr, seconds * 1000u, 0, WT_EXECUTEONLYONCE))
        timer = nullptr;
    return 0;
}

// A test process that crashes (a failed check's stop, a death test's child)
// ends at once with the exception code as its exit code. Without this, wine
// starts its debugger or, when a display is present, waits on a crash dialog
// that nobody closes under Xvfb.
static LONG WINAPI endOnCrash(EXCEPTION_POINTERS* info) {
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The C runtime buffers stdout and stderr whole when they are files (ctest's
// emulator sends a test program's output to one); a process that ends through
// abort(), _exit() or a kill would lose what a failed check printed last.
// Unbuffered, every line reaches the log before the process can end.
static const bool output_unbuffered = [] {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}();

static const bool crash_filter_installed = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    return true;
}();

int testMsgBox(const char* title, const char* text, int) {
    printf_wrapped("%s: %s\n", title, text);
    return 0;
}

static const bool test_box_installed = [] {
    msgBoxSetFunction(testMsgBox);
    return true;
}();

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
