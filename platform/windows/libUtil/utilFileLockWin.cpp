// The Windows body of the save locks: a mutex of the session named after the
// file's full path (letter case ignored, as the file system does), so no file
// is made. A mutex its holder left by ending is taken over as released.
#include "utilFileLock.h"

#include "utilWin.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>

struct FileLock {
    HANDLE mutex;
};

FileLock* fileLockTake(const char* path) {
    std::wstring wide = winToWide(path);
    wchar_t full[32768];
    DWORD n = GetFullPathNameW(wide.c_str(), sizeof(full) / sizeof(full[0]), full, nullptr);
    if (n == 0 || n >= sizeof(full) / sizeof(full[0]))
        return nullptr;
    // The name holds a hash of the path: a path may be longer than a name
    // may be, and hold the backslashes a name may not.
    unsigned long long hash = 14695981039346656037ull;
    for (DWORD i = 0; i < n; i++) {
        wchar_t c = full[i] == L'/' ? L'\\' : (wchar_t)towlower(full[i]);
        hash = (hash ^ (unsigned long long)c) * 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, sizeof(name) / sizeof(name[0]), L"Local\\PickwellSave-%016llx", hash);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return nullptr;
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return new FileLock{mutex};
}

void fileLockRelease(FileLock* lock) {
    if (!lock)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}
