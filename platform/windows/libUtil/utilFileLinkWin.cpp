// The Windows body of the link check: a reparse point of the symbolic-link or
// junction kind that cannot be opened through because its target is missing.
// What it names is not read (empty).
#include "utilFileLink.h"

#include "utilWin.h"

#include <windows.h>

bool fileLinkLeadsNowhere(const char* path, std::string* target) {
    std::wstring wide = winToWide(path);
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW(wide.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    if (!link)
        return false;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_NOT_READY &&
        error != ERROR_INVALID_DRIVE)
        return false;
    target->clear();
    return true;
}
