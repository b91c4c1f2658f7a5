// A script's files on Windows: the real path of a name (the final path of
// the deepest part of the path that exists, every symbolic link, junction and
// other reparse point followed), and opening a file checked on its handle.
#include "luaDrivenFiles.h"

#include "utilWin.h"

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <ctype.h>
#include <string.h>

#include <initializer_list>

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The final path of an open handle, "/" between components and without the
// "\\?\" prefix; false when it cannot be told.
static bool handlePath(HANDLE h, std::string* out) {
    wchar_t wide[32768];
    DWORD n = GetFinalPathNameByHandleW(h, wide, (DWORD)(sizeof(wide) / sizeof(wide[0])), FILE_NAME_NORMALIZED);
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

// The final path of an existing file or folder; false when it cannot be
// opened.
static bool finalPath(const std::string& path, std::string* out) {
    // Backup semantics: folders open too; without FILE_FLAG_OPEN_REPARSE_POINT
    // every reparse point on the way is followed.
    HANDLE h = CreateFileW(winToWide(path.c_str()).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = handlePath(h, out);
    CloseHandle(h);
    return ok;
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

// Makes the missing folders of path's folder one by one; each made folder is
// checked where it was made and removed again when a reparse point took it
// outside the game's folders and the folders on the way to them.
static bool makeFoldersInside(const std::string& path, bool* outside) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (folder.back() == ':')
            continue;
        std::wstring wide = winToWide(folder.c_str());
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            errno = EACCES;
            return false;
        }
        std::string real;
        if (!finalPath(folder, &real) || !scriptRealPathInsideGame(real, true)) {
            RemoveDirectoryW(wide.c_str());
            *outside = true;
            return false;
        }
    }
    return true;
}

// Whether the last component of path names one of the system's devices
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, whatever follows a dot or
// trailing blanks), which Windows opens in every folder.
static bool deviceName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == ':'))
        base.pop_back();
    for (char& c : base)
        c = (char)toupper((unsigned char)c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device)
            return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// Refuses an open of something that is not a regular file.
static FILE* refuseIrregular(bool* not_regular) {
    if (not_regular)
        *not_regular = true;
    errno = EINVAL;
    return nullptr;
}

FILE* scriptOpenInsideGame(const char* path, const char* mode, bool make_folders, bool* outside, bool* not_regular) {
    *outside = false;
    if (not_regular)
        *not_regular = false;
    if (script_open_hook)
        script_open_hook(path);
    std::string name = path;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (deviceName(name))
        return refuseIrregular(not_regular);
    if (make_folders && !makeFoldersInside(name, outside))
        return nullptr;
    bool plus = strchr(mode, '+') != nullptr;
    DWORD access = plus ? GENERIC_READ | GENERIC_WRITE : mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
    std::wstring wide = winToWide(name.c_str());
    // An existing file is opened with every reparse point followed and checked
    // on its handle; a new one is made without following a final reparse
    // point, and deleted again through its handle when a folder on the way
    // took it outside.
    HANDLE h = CreateFileW(wide.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    bool created = false;
    if (error == ERROR_FILE_NOT_FOUND && mode[0] != 'r') {
        h = CreateFileW(wide.c_str(), access | DELETE, SHARE_ALL, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        created = h != INVALID_HANDLE_VALUE;
        // The name exists after all: a link whose target is missing.
        if (error == ERROR_FILE_EXISTS) {
            *outside = true;
            return nullptr;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    // A pipe, a console or another device behind the name: refused before
    // anything reads from it or writes to it.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return refuseIrregular(not_regular);
    }
    std::string real;
    if (!handlePath(h, &real) || !scriptRealPathInsideGame(real, false)) {
        if (created) {
            FILE_DISPOSITION_INFO gone = {TRUE};
            SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
        }
        CloseHandle(h);
        *outside = true;
        return nullptr;
    }
    if (mode[0] == 'w' && !created) {
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            CloseHandle(h);
            errno = EACCES;
            return nullptr;
        }
    }
    int flags = (plus             ? _O_RDWR
                 : mode[0] == 'r' ? _O_RDONLY
                                  : _O_WRONLY) |
                (mode[0] == 'a' ? _O_APPEND : 0) | (strchr(mode, 'b') ? _O_BINARY : _O_TEXT);
    int fd = _open_osfhandle((intptr_t)h, flags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return nullptr;
    }
    FILE* f = _fdopen(fd, mode);
    if (!f)
        _close(fd);
    return f;
}
