// The Windows body of the save locks: a mutex of the session named after the
// file's final path (every link and junction on the way followed, letter case
// ignored, as the file system does), so no file is made. A mutex its holder
// left by ending is taken over as released. A wait given up leaves nothing
// behind; the names whose wait was given up are kept until a take has them,
// and are not waited for meanwhile.
#include "utilFileLock.h"

#include "utilWin.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>

struct FileLock {
    HANDLE mutex;
};

// The mutex names whose last wait was given up.
static std::mutex given_up_mutex;
static std::set<std::wstring> given_up;

// The final path of an existing file or folder; false when it cannot be
// opened. Backup semantics open folders too.
static bool finalPath(const std::wstring& path, std::wstring* out) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    wchar_t buf[32768];
    DWORD n = GetFinalPathNameByHandleW(h, buf, sizeof(buf) / sizeof(buf[0]), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof(buf) / sizeof(buf[0]))
        return false;
    out->assign(buf, n);
    return true;
}

FileLock* fileLockTake(const char* path, int wait_ms, bool* busy) {
    if (busy)
        *busy = false;
    std::wstring wide = winToWide(path);
    wchar_t full[32768];
    DWORD n = GetFullPathNameW(wide.c_str(), sizeof(full) / sizeof(full[0]), full, nullptr);
    if (n == 0 || n >= sizeof(full) / sizeof(full[0]))
        return nullptr;
    // The file where it really is; one not there yet, in the folder where it
    // really is, so that every name of the file gives one mutex.
    std::wstring named(full, n), real;
    if (!finalPath(named, &real)) {
        size_t slash = named.find_last_of(L"\\/");
        if (slash != std::wstring::npos && finalPath(named.substr(0, slash + 1), &real))
            real += (real.back() == L'\\' ? L"" : L"\\") + named.substr(slash + 1);
        else
            real = named;
    }
    // The name holds a hash of the path: a path may be longer than a name
    // may be, and hold the backslashes a name may not.
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t c : real) {
        c = c == L'/' ? L'\\' : (wchar_t)towlower(c);
        hash = (hash ^ (unsigned long long)c) * 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, sizeof(name) / sizeof(name[0]), L"Local\\PickwellSave-%016llx", hash);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return nullptr;
    bool waited_before;
    {
        std::lock_guard<std::mutex> hold(given_up_mutex);
        waited_before = given_up.count(name) != 0;
    }
    DWORD wait = wait_ms > 0 && !waited_before ? (DWORD)wait_ms : 0;
    DWORD waited = WaitForSingleObject(mutex, wait);
    std::lock_guard<std::mutex> hold(given_up_mutex);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        if (busy)
            *busy = waited == WAIT_TIMEOUT;
        if (waited == WAIT_TIMEOUT && wait > 0)
            given_up.insert(name);
        CloseHandle(mutex);
        return nullptr;
    }
    given_up.erase(name);
    return new FileLock{mutex};
}

void fileLockRelease(FileLock* lock) {
    if (!lock)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}
