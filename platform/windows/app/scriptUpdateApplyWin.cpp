// The update journal's system steps (the Windows bodies): the existence check
// (the attributes of the entry itself, a link or junction included), the link
// check and the removal of one entry, the replacing rename (which moves a
// running program's image aside) and the working folder's update lock.
#include "scriptUpdateApply.h"

#include "utilWin.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

bool updatePathExists(const char* path) {
    return GetFileAttributesW(winToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool updatePathIsLink(const char* path) {
    // The find data carries the entry's own attributes and its reparse tag.
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(winToWide(path).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    // Other reparse points (a file kept by a cloud service, say) are the file
    // itself; a symbolic link or a junction stands for another name.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(data.dwReserved0);
}

bool updateRemoveEntry(const char* path) {
    std::wstring wpath = winToWide(path);
    DWORD attributes = GetFileAttributesW(wpath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // A folder link or junction goes as a folder, a file link as a file: the
    // link itself, never its target.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(wpath.c_str()) != 0;
    if (DeleteFileW(wpath.c_str()))
        return true;
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    SetFileAttributesW(wpath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(wpath.c_str()) != 0;
}

bool updateReplaceFile(const char* root, const char* from, const char* to) {
    std::wstring wfrom = winToWide(from), wto = winToWide(to);
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // A running program's image refuses to be replaced (access denied) but
    // may be renamed: it moves aside under a name of its own, and the new
    // file takes its place.
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    static std::atomic<unsigned> counter{0};
    std::string folder = std::string(root) + UPDATE_REPLACED_FOLDER;
    CreateDirectoryW(winToWide(folder.c_str()).c_str(), nullptr);
    char name[64];
    snprintf(name, sizeof(name), "/%lu-%u", (unsigned long)GetCurrentProcessId(), counter.fetch_add(1));
    std::wstring aside = winToWide((folder + name).c_str());
    if (!MoveFileExW(wto.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), 0))
        return true;
    DWORD error = GetLastError();
    MoveFileExW(aside.c_str(), wto.c_str(), 0);
    SetLastError(error);
    return false;
}

static HANDLE lock_handle = INVALID_HANDLE_VALUE;

bool updateLockTake() {
    if (lock_handle != INVALID_HANDLE_VALUE)
        return true;
    // A link at the lock's name is not followed: it goes, and the lock file
    // is made in its place (a link made meanwhile is opened as itself).
    if (updatePathIsLink(UPDATE_LOCK_FILE))
        updateRemoveEntry(UPDATE_LOCK_FILE);
    HANDLE h = CreateFileW(winToWide(UPDATE_LOCK_FILE).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
