// The update journal's system steps (the Windows bodies): the existence check
// (the attributes of the entry itself, a link or junction included), the link
// check and the removal of one entry, the updater's paths (its own folders and
// the user's tree alike) held open part by part as themselves and the file
// operations on them (the replacing rename moves a running program's image
// aside), and the working folder's update lock.
#include "scriptUpdateApply.h"
#include "scriptUpdateApplyWin.h"

#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

bool updatePathExists(const char* path) {
    return GetFileAttributesW(winToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system's tag read: from the open handle, or by name from the find data,
// which carries the entry's own attributes and its reparse tag.
static bool readReparseTag(const char* path, void* handle, unsigned long* attributes, unsigned long* tag) {
    *tag = 0;
    if (!(*attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    if (handle) {
        FILE_ATTRIBUTE_TAG_INFO info = {};
        if (!GetFileInformationByHandleEx((HANDLE)handle, FileAttributeTagInfo, &info, sizeof(info)))
            return false;
        *attributes = info.FileAttributes;
        *tag = info.ReparseTag;
        return true;
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(winToWide(path).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    *attributes = data.dwFileAttributes;
    *tag = data.dwReserved0;
    return true;
}

static ReparseTagFunction reparse_tag_read = readReparseTag;

void updateReparseTagSetFunction(ReparseTagFunction fn) {
    reparse_tag_read = fn ? fn : readReparseTag;
}

// Whether the entry at path (open as handle, or null), with the attributes
// read, is a link by updateReparseIsLink; a reparse point whose kind cannot be
// read is not trusted as the entry itself.
static bool entryIsLink(const char* path, void* handle, unsigned long attributes) {
    unsigned long tag = 0;
    if (!reparse_tag_read(path, handle, &attributes, &tag))
        return true;
    return updateReparseIsLink(attributes, tag);
}

bool updatePathIsLink(const char* path) {
    DWORD attributes = GetFileAttributesW(winToWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return entryIsLink(path, nullptr, attributes);
}

bool updateReparseIsLink(unsigned long attributes, unsigned long tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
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

// ": <the system's text>" for a Windows error code.
static std::string because(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, (wchar_t*)&text, 0, nullptr);
    std::string out = n ? winToUTF8(text, (int)n) : "error " + std::to_string((unsigned long)code);
    if (text)
        LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return ": " + out;
}

// Opens the entry at path itself (a link or junction as itself, never what
// it leads to) with access, sharing everything but its removal and renaming.
static HANDLE openEntry(const std::string& path, DWORD access, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(winToWide(path.c_str()).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Reads the entry at path, open as h, into *info; true when the entry is a
// link by updateReparseIsLink (a cloud file's reparse point is the file).
static bool isLinkEntry(HANDLE h, const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    if (!GetFileInformationByHandle(h, info))
        return false;
    return entryIsLink(path.c_str(), h, info->dwFileAttributes);
}

UpdatePath::UpdatePath(const std::string& root_text, const std::string& path_text, bool make)
    : root(root_text), path(path_text) {
    own = updateIsOwnPath(root, path);
    size_t slash = path.find_last_of('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root is the user's folder (it may be a link); below it, every part
    // is opened as itself and held open without sharing its removal, so that
    // no part can be swapped while the object lives. In the updater's own
    // folders a link met is removed; in the user's tree it is the user's entry
    // and stops the walk, so that nothing is read, moved or written through it.
    if (path.compare(0, root.size(), root) != 0) {
        error = ": " + path + " is not below " + root;
        return;
    }
    if (make)
        makeDirsForFile(root.c_str());
    HANDLE top =
        CreateFileW(winToWide(root.empty() ? "." : root.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (top == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        error = because(e);
        return;
    }
    held.push_back(top);
    BY_HANDLE_FILE_INFORMATION top_info = {};
    if (!GetFileInformationByHandle(top, &top_info)) {
        error = because(GetLastError());
        return;
    }
    if (!(top_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = because(ERROR_DIRECTORY);
        return;
    }
    std::string so_far = root;
    size_t start = root.size();
    for (size_t end = path.find('/', start); end != std::string::npos; start = end + 1, end = path.find('/', start)) {
        std::string part = path.substr(start, end - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            error = ": " + path + " leads out of " + (own ? "the updater's folder" : root);
            return;
        }
        std::string at = so_far + part;
        for (int attempt = 0;; attempt++) {
            HANDLE h = openEntry(at, FILE_READ_ATTRIBUTES);
            if (h != INVALID_HANDLE_VALUE) {
                BY_HANDLE_FILE_INFORMATION info = {};
                if (isLinkEntry(h, at, &info)) {
                    CloseHandle(h);
                    if (!own) {
                        error = ": " + path.substr(0, end) + " is a link";
                        return;
                    }
                    if (!updateRemoveEntry(at.c_str())) {
                        error = ": Cannot remove the link " + path.substr(0, end) + because(GetLastError());
                        return;
                    }
                    continue;
                }
                held.push_back(h);
                if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    error = because(ERROR_DIRECTORY);
                    return;
                }
                break;
            }
            DWORD e = GetLastError();
            bool absent = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
            if (!absent || !make || attempt > 3) {
                missing = absent;
                error = because(e);
                return;
            }
            // Made inside the held folder; an entry made there meanwhile (a
            // link included) is opened as itself on the next attempt.
            if (!CreateDirectoryW(winToWide(at.c_str()).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                error = because(GetLastError());
                return;
            }
        }
        so_far = at + "/";
    }
    ok = true;
}

UpdatePath::~UpdatePath() {
    for (void* h : held)
        CloseHandle((HANDLE)h);
}

// Sets at's error from the last Windows error and returns false.
static bool failed(UpdatePath& at) {
    at.error = because(GetLastError());
    return false;
}

// Removes a link or reparse point at the entry itself, so that what is
// written there next is not written through it.
static bool dropLink(UpdatePath& at) {
    if (!updatePathIsLink(at.path.c_str()))
        return true;
    return updateRemoveEntry(at.path.c_str()) || failed(at);
}

bool updatePathRename(UpdatePath& from, UpdatePath& to, bool fresh) {
    if (!from.ok || !to.ok)
        return false;
    // What leaves the updater's own folders is its own: never a reparse
    // point, and a new file has no other name.
    if (from.own && !to.own) {
        HANDLE h = openEntry(from.path, FILE_READ_ATTRIBUTES);
        if (h == INVALID_HANDLE_VALUE)
            return failed(from);
        BY_HANDLE_FILE_INFORMATION info = {};
        bool reparse = isLinkEntry(h, from.path, &info);
        CloseHandle(h);
        if (reparse || (fresh && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
            from.error = ": " + from.path + " is not a plain file";
            return false;
        }
        if (fresh && info.nNumberOfLinks != 1) {
            from.error = ": " + from.path + " has another name (a hard link)";
            return false;
        }
    }
    std::wstring wfrom = winToWide(from.path.c_str()), wto = winToWide(to.path.c_str());
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // A running program's image refuses to be replaced (access denied) but
    // may be renamed: it moves aside under a name of its own, and the new
    // file takes its place.
    if (GetLastError() != ERROR_ACCESS_DENIED || to.own)
        return failed(to);
    static std::atomic<unsigned> counter{0};
    char name[64];
    snprintf(name, sizeof(name), "/%lu-%u", (unsigned long)GetCurrentProcessId(), counter.fetch_add(1));
    UpdatePath aside(to.root, to.root + UPDATE_REPLACED_FOLDER + name, true);
    if (!aside.ok) {
        to.error = aside.error;
        return false;
    }
    std::wstring waside = winToWide(aside.path.c_str());
    if (!MoveFileExW(wto.c_str(), waside.c_str(), MOVEFILE_REPLACE_EXISTING))
        return failed(to);
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), 0))
        return true;
    failed(to);
    MoveFileExW(waside.c_str(), wto.c_str(), 0);
    return false;
}

bool updatePathKeep(UpdatePath& from, UpdatePath& to) {
    if (!from.ok || !to.ok)
        return false;
    if (updatePathExists(to.path.c_str()) && !updateRemoveEntry(to.path.c_str()))
        return failed(to);
    std::wstring wfrom = winToWide(from.path.c_str()), wto = winToWide(to.path.c_str());
    if (CreateHardLinkW(wto.c_str(), wfrom.c_str(), nullptr))
        return true;
    // Where hard links cannot be made: a copy (with the file's attributes).
    return CopyFileW(wfrom.c_str(), wto.c_str(), TRUE) || failed(to);
}

bool updatePathWrite(UpdatePath& to, const std::string& bytes, bool) {
    if (!to.ok || !dropLink(to))
        return false;
    SetLastError(0);
    if (fsWriteAtomic(to.path.c_str(), bytes.data(), bytes.size()))
        return true;
    if (GetLastError() == 0)
        SetLastError(ERROR_WRITE_FAULT);
    return failed(to);
}

bool updatePathAppend(UpdatePath& to, const std::string& bytes) {
    if (!to.ok)
        return false;
    HANDLE h = openEntry(to.path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE)
        return failed(to);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (isLinkEntry(h, to.path, &info)) {
        CloseHandle(h);
        to.error = ": " + to.path + " is not a plain file";
        return false;
    }
    // On the disk before the step it announces follows: a power loss must not
    // keep the step and lose its line.
    DWORD done = 0;
    bool ok =
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr) && done == bytes.size() && FlushFileBuffers(h);
    if (!ok)
        failed(to);
    CloseHandle(h);
    return ok;
}

bool updatePathRead(UpdatePath& from, std::string* out) {
    if (!from.ok)
        return false;
    HANDLE h = openEntry(from.path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE)
        return failed(from);
    BY_HANDLE_FILE_INFORMATION info = {};
    bool ok = !isLinkEntry(h, from.path, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    out->clear();
    char buffer[65536];
    for (DWORD n = 0; ok;) {
        if (!ReadFile(h, buffer, sizeof(buffer), &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out->append(buffer, n);
    }
    CloseHandle(h);
    return ok;
}

bool updatePathEntryIsLink(const UpdatePath& at) {
    return at.ok && updatePathIsLink(at.path.c_str());
}

bool updatePathRemoveEmptyFolder(UpdatePath& at) {
    if (!at.ok)
        return false;
    // Opened as itself and removed through that handle: a link or junction in
    // the folder's place, or one swapped in after the check, is never removed
    // (removal by name would remove the link), nor a folder with entries.
    HANDLE h = openEntry(at.path, DELETE | FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE)
        return failed(at);
    BY_HANDLE_FILE_INFORMATION info = {};
    bool folder = !isLinkEntry(h, at.path, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FILE_DISPOSITION_INFO gone = {TRUE};
    bool ok = folder && SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
    if (!folder)
        at.error = ": " + at.path + " is not a folder";
    else if (!ok)
        failed(at);
    CloseHandle(h);
    return ok;
}

bool updatePathEntryExists(const UpdatePath& at) {
    return at.ok && updatePathExists(at.path.c_str());
}

// Removes path with everything below it: a folder is held open as itself
// while its entries go, and a reparse point anywhere is removed as itself.
static bool removeTreeAt(const std::string& path) {
    HANDLE h = openEntry(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (isLinkEntry(h, path, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return updateRemoveEntry(path.c_str());
    }
    std::vector<std::string> names;
    fsListFolder(
        path.c_str(), [](const char* name, bool, void* user) { ((std::vector<std::string>*)user)->push_back(name); },
        &names);
    bool ok = true;
    for (const std::string& name : names)
        ok = removeTreeAt(path + "/" + name) && ok;
    CloseHandle(h);
    return updateRemoveEntry(path.c_str()) && ok;
}

bool updatePathRemoveTree(UpdatePath& at) {
    if (!at.ok)
        return false;
    return removeTreeAt(at.path) || failed(at);
}

static HANDLE lock_handle = INVALID_HANDLE_VALUE;

bool updateLockTake() {
    if (lock_handle != INVALID_HANDLE_VALUE)
        return true;
    // A link at the lock's name is not followed: it goes, and the lock file
    // is made in its place (a link made meanwhile is opened as itself).
    if (updatePathIsLink(UPDATE_LOCK_FILE))
        updateRemoveEntry(UPDATE_LOCK_FILE);
    if (updateLockTestBetween)
        updateLockTestBetween();
    HANDLE h = CreateFileW(winToWide(UPDATE_LOCK_FILE).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // A link swapped in after the check was opened as itself: it is no lock.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (isLinkEntry(h, UPDATE_LOCK_FILE, &info)) {
        CloseHandle(h);
        return false;
    }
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
