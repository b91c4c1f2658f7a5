// The update journal's system steps (the Windows bodies): the existence check
// (the attributes of the entry itself, a link or junction included) and the
// working folder's update lock.
#include "scriptUpdateApply.h"

#include "utilWin.h"

#include <windows.h>

bool updatePathExists(const char* path) {
    return GetFileAttributesW(winToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

static HANDLE lock_handle = INVALID_HANDLE_VALUE;

bool updateLockTake() {
    if (lock_handle != INVALID_HANDLE_VALUE)
        return true;
    HANDLE h = CreateFileW(L".pickwell-update.lock", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        return false;
    }
    lock_handle = h;
    return true;
}

void updateLockRelease() {
    if (lock_handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at = {};
    UnlockFileEx(lock_handle, 0, 1, 0, &at);
    CloseHandle(lock_handle);
    lock_handle = INVALID_HANDLE_VALUE;
}
