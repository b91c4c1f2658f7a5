// The Windows body of the lock files: LockFileEx on the first byte of the open
// file, which the system releases too when the process ends.
#include "utilFileLock.h"

#include "utilWin.h"

#include <windows.h>

struct FileLock {
    HANDLE handle;
};

FileLock* fileLockTake(const char* path) {
    // A link at path is opened as itself and refused.
    HANDLE h = CreateFileW(winToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info = {};
    OVERLAPPED at = {};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(h);
        return nullptr;
    }
    return new FileLock{h};
}

void fileLockRelease(FileLock* lock) {
    if (!lock)
        return;
    OVERLAPPED at = {};
    UnlockFileEx(lock->handle, 0, 1, 0, &at);
    CloseHandle(lock->handle);
    delete lock;
}
