// The real path of a script's file on Windows (the Windows body of
// scriptRealPath): the final path of the deepest part of the path that
// exists, every symbolic link, junction and other reparse point followed.
#include "luaDrivenFiles.h"

#include "utilWin.h"

#include <windows.h>

// The final path of an existing file or folder, "/" between components and
// without the "\\?\" prefix; false when it cannot be opened.
static bool finalPath(const std::string& path, std::string* out) {
    // Backup semantics: folders open too; without FILE_FLAG_OPEN_REPARSE_POINT
    // every reparse point on the way is followed.
    HANDLE h = CreateFileW(winToWide(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    wchar_t wide[32768];
    DWORD n = GetFinalPathNameByHandleW(h, wide, (DWORD)(sizeof(wide) / sizeof(wide[0])), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof(wide) / sizeof(wide[0]))
        return false;
    std::string text = winToUTF8(wide);
    if (text.compare(0, 4, "\\\\?\\") == 0)
        text.erase(0, 4);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    *out = text;
    return true;
}

bool scriptRealPath(const char* path, std::string* out) {
    std::string head = path;
    for (char& c : head)
        if (c == '\\')
            c = '/';
    std::string rest;
    for (;;) {
        if (finalPath(head, out)) {
            *out += rest;
            return true;
        }
        // Only a part that is not there may be skipped: a link whose target is
        // gone (its own entry exists) or an unreadable folder is refused.
        DWORD error = GetLastError();
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ||
            GetFileAttributesW(winToWide(head.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) {
            rest = "/" + head + rest;
            head = ".";
            continue;
        }
        if (slash == 0 || head[slash - 1] == ':')
            return false;
        rest = head.substr(slash) + rest;
        head.erase(slash);
    }
}
