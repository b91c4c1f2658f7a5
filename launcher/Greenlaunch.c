// Greenlaunch: starts Pickwell.exe from the launcher's own folder with the
// launcher's arguments unchanged, and ends at once without waiting for it.
//
// It links no C runtime (only KERNEL32): its own entry point, no CRT calls,
// buffers from the process heap, structures zeroed by hand. The exit code is 0
// when Pickwell.exe started and 1 when it did not; a failure is written to the
// debugger output ("CreateProcess failed\n"), never shown in a window.
#include <windows.h>

// A start that failed with ERROR_INTERNAL_ERROR is tried again, at most this
// many times in all. Wine gives that error when the new process died while it
// was being set up, before any of its code ran, which on a loaded machine
// happens now and then; Windows gives it for no start.
#define START_TRIES 5

// The arguments part of a wide process command line: the text after the
// program name, skipped by the C runtime's rule (a quoted name to its closing
// quote, else to the first blank or tab), and after the blanks behind it.
static const wchar_t* argumentsOf(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        p++;
        while (*p && *p != L'"')
            p++;
        if (*p)
            p++;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            p++;
    }
    while (*p == L' ' || *p == L'\t')
        p++;
    return p;
}

static unsigned long lengthOf(const wchar_t* text) {
    unsigned long n = 0;
    while (text[n])
        n++;
    return n;
}

static wchar_t* append(wchar_t* to, const wchar_t* text, unsigned long n) {
    for (unsigned long i = 0; i < n; i++)
        to[i] = text[i];
    return to + n;
}

static void zero(void* block, unsigned long size) {
    volatile unsigned char* p = (volatile unsigned char*)block;
    for (unsigned long i = 0; i < size; i++)
        p[i] = 0;
}

// The launcher's own path (any length); null when it cannot be read. The
// caller frees it from the process heap.
static wchar_t* modulePath(void) {
    HANDLE heap = GetProcessHeap();
    for (DWORD size = 512; size <= 65536; size *= 2) {
        wchar_t* path = (wchar_t*)HeapAlloc(heap, 0, size * sizeof(wchar_t));
        if (!path)
            return 0;
        DWORD n = GetModuleFileNameW(0, path, size);
        if (n > 0 && n < size)
            return path;
        HeapFree(heap, 0, path);
        if (n == 0)
            return 0;
    }
    return 0;
}

// Starts the program, trying again a start that wine failed in its set-up
// (START_TRIES); true when it started.
static BOOL launch(void) {
    static const wchar_t program_name[] = L"Pickwell.exe";
    const unsigned long program_length = sizeof(program_name) / sizeof(wchar_t) - 1;
    HANDLE heap = GetProcessHeap();
    wchar_t* own = modulePath();
    if (!own)
        return FALSE;
    // The folder part keeps its last separator.
    unsigned long folder = lengthOf(own);
    while (folder > 0 && own[folder - 1] != L'\\' && own[folder - 1] != L'/')
        folder--;
    const wchar_t* args = argumentsOf(GetCommandLineW());
    unsigned long args_length = lengthOf(args);
    wchar_t* program = (wchar_t*)HeapAlloc(heap, 0, (folder + program_length + 1) * sizeof(wchar_t));
    // The command line: the quoted program path, then a blank and the
    // arguments when there are any. CreateProcessW may write into it.
    wchar_t* command = (wchar_t*)HeapAlloc(heap, 0, (folder + program_length + args_length + 4) * sizeof(wchar_t));
    BOOL started = FALSE;
    if (program && command) {
        *append(append(program, own, folder), program_name, program_length) = 0;
        for (int attempt = 1;; attempt++) {
            // Made again for every attempt, since the failed one may have
            // written into it.
            wchar_t* at = command;
            *at++ = L'"';
            at = append(at, program, folder + program_length);
            *at++ = L'"';
            if (args_length) {
                *at++ = L' ';
                at = append(at, args, args_length);
            }
            *at = 0;
            STARTUPINFOW startup;
            PROCESS_INFORMATION process;
            zero(&startup, sizeof(startup));
            zero(&process, sizeof(process));
            startup.cb = sizeof(startup);
            started = CreateProcessW(program, command, 0, 0, FALSE, 0, 0, 0, &startup, &process);
            if (started) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
                break;
            }
            if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == START_TRIES)
                break;
            Sleep(50 * attempt);
        }
    }
    if (program)
        HeapFree(heap, 0, program);
    if (command)
        HeapFree(heap, 0, command);
    HeapFree(heap, 0, own);
    return started;
}

void __stdcall LauncherEntry(void) {
    if (launch())
        ExitProcess(0);
    OutputDebugStringA("CreateProcess failed\n");
    ExitProcess(1);
}
