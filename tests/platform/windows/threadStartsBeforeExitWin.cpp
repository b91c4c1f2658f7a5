// Every Windows test program, when it ends normally (main returns or exit()
// is called), first waits until each other thread of the process has begun
// running: has passed its thread attach, which this object sees through a
// TLS callback of the program.
//
// Under the emulator, a thread that the process's end reaches while the
// thread is still being set up (resumed, but not yet running any of its
// code) can crash the whole process in the emulator's signal handling: the
// program then ends by SIGSEGV, status 139, after all of its output and its
// passed summary. GoogleTest starts such a thread in every test program (a
// watcher of the main thread, created suspended and resumed on the first
// per-thread value), and a short program under load often ends before the
// watcher has begun. A thread that has begun is ended cleanly.
//
// The wait has a deadline, so that a thread kept from beginning (created
// suspended and never resumed) delays the end only by that much.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

const DWORD BEGIN_DEADLINE_MS = 5000;

SRWLOCK begun_lock = SRWLOCK_INIT;
// The threads that have begun and not yet ended. Never freed: threads may
// attach and detach while the program's static objects are destroyed.
std::set<DWORD>* begun;

void markThread(DWORD id, bool running) {
    AcquireSRWLockExclusive(&begun_lock);
    if (!begun)
        begun = new std::set<DWORD>;
    if (running)
        begun->insert(id);
    else
        begun->erase(id);  // a later thread may reuse the identifier
    ReleaseSRWLockExclusive(&begun_lock);
}

bool hasBegun(DWORD id) {
    AcquireSRWLockShared(&begun_lock);
    bool known = begun && begun->count(id);
    ReleaseSRWLockShared(&begun_lock);
    return known;
}

void NTAPI threadCallback(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH)
        markThread(GetCurrentThreadId(), reason == DLL_THREAD_ATTACH);
}

// The loader calls the entries of the program's .CRT$XL* sections for each
// thread's attach and detach.
__attribute__((section(".CRT$XLP"), used)) const PIMAGE_TLS_CALLBACK thread_callback = threadCallback;

// Whether another thread of this process exists that has not begun.
bool threadStillStarting() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    bool starting = false;
    for (BOOL more = Thread32First(snapshot, &entry); more && !starting; more = Thread32Next(snapshot, &entry))
        starting = entry.th32OwnerProcessID == process && entry.th32ThreadID != self && !hasBegun(entry.th32ThreadID);
    CloseHandle(snapshot);
    return starting;
}

void waitForThreadStarts() {
    const DWORD start = GetTickCount();
    while (threadStillStarting()) {
        if (GetTickCount() - start >= BEGIN_DEADLINE_MS) {
            fprintf(stderr, "The program ends with a thread that has not begun within %lu ms\n",
                    (unsigned long)BEGIN_DEADLINE_MS);
            return;
        }
        Sleep(1);
    }
}

// Registered while the program's static objects are made, on the main thread
// (which has no thread attach of its own), before main: it runs after the
// exit handlers registered later, the destructors of most static objects.
const bool wait_registered = [] {
    markThread(GetCurrentThreadId(), true);
    atexit(waitForThreadStarts);
    return true;
}();

}  // namespace
