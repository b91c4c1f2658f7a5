// The Windows bodies of the file layer's platform functions: the case checks
// (Windows names ignore case, so a name that works here can break on Linux)
// and the folder watchers that make the reload callbacks fire.
#include "utilFile.h"
#include "utilFileWin.h"

#include "utilAssert.h"
#include "utilFileSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Case checks

std::atomic<bool> s_case_check_on{false};
std::mutex s_case_lock;
std::unordered_set<std::string>* s_case_checked = nullptr;  // names already tested

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// ---------------------------------------------------------------------------
// Folder watchers

// File and folder names, attributes, size, last write, creation and security.
const DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                           FILE_NOTIFY_CHANGE_SECURITY;
const u32 kWatchBufferSize = 65536;

bool realWatchRead(uintptr_t handle, void* buffer, u32 size, u32* bytes) {
    DWORD got = 0;
    BOOL ok = ReadDirectoryChangesW((HANDLE)handle, buffer, size, TRUE, kWatchFilter, &got, nullptr, nullptr);
    *bytes = ok ? got : 0;
    return ok != 0;
}

std::atomic<DirWatchReadFunction> s_watch_read{realWatchRead};
std::atomic<bool> s_watch_started{false};
std::atomic<int> s_watch_running{0};
// The changed names the watchers have read and the main thread has not yet
// handed out. The watcher threads live until the process ends, and one may
// wake while the process exits and destroys its static objects: the list and
// its lock are made once and never destroyed.
struct PendingNames {
    std::mutex lock;
    std::vector<std::string> names;  // guarded by lock
};
PendingNames& pendingNames() {
    static PendingNames* pending = new PendingNames;
    return *pending;
}

}  // namespace

// ---------------------------------------------------------------------------
// Case checks

bool fileExistsExactCase(const char* path) {
    const char* last = path;
    for (const char* p = path; *p; p++)
        if (isSeparator(*p))
            last = p + 1;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(winToWide(path).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool match = false;
    do {
        match = winToUTF8(found.cFileName) == last;
    } while (!match && FindNextFileW(h, &found));
    FindClose(h);
    return match;
}

bool fileExistsRawCS(const char* path) {
    if (!fileExistsRaw(path))
        return false;
    char copy[FILE_PATH_MAX];
    size_t len = strlen(path);
    if (len >= sizeof(copy))
        return false;  // a cut copy would test another name
    memcpy(copy, path, len + 1);
    while (fileExistsExactCase(copy)) {
        char* cut = nullptr;
        for (char* p = copy; *p; p++)
            if (isSeparator(*p))
                cut = p;
        // The name's own components are all checked once only "./", "../", a
        // drive ("C:/") or the root remains.
        if (!cut || cut == copy || cut[-1] == '.' || cut[-1] == ':')
            return true;
        *cut = 0;
    }
    return false;
}

FILE* fopenCS(const char* path, const char* mode) {
    if (!fileExistsRawCS(path)) {
        if (mode[0] == 'r')
            return nullptr;
        if (fileExistsRaw(path)) {
            fprintf(stderr, "Error trying to open %s, file exists on disk with a different case\n", path);
            assert_util(0);
            return nullptr;
        }
    }
    return fsOpen(path, mode);
}

void fileCheckCaseEnable(bool enable) {
    s_case_check_on = enable;
}

void fileCheckCase(const char* path) {
    if (!s_case_check_on)
        return;
    {
        std::lock_guard<std::mutex> hold(s_case_lock);
        if (!s_case_checked)
            s_case_checked = new std::unordered_set<std::string>(64);
        if (s_case_checked->count(path))
            return;
    }
    // Tested outside the lock: the listing can take a while.
    bool mismatch = fileExistsRaw(path) && !fileExistsRawCS(path);
    assertf_util(!mismatch, "Win32 File error: Mismatched case on disk! (%s)", path);
    std::lock_guard<std::mutex> hold(s_case_lock);
    s_case_checked->insert(path);
}

// ---------------------------------------------------------------------------
// Folder watchers

DirWatchReadFunction dirWatchSetReadFunction(DirWatchReadFunction fn) {
    return s_watch_read.exchange(fn ? fn : realWatchRead);
}

int dirWatchRunningCount() {
    return s_watch_running;
}

std::string dirWatchNextName(const void* record, size_t bytes_left) {
    const size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    if (bytes_left < header)
        return std::string();
    DWORD name_bytes;
    memcpy(&name_bytes, (const char*)record + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength), sizeof(name_bytes));
    if (name_bytes > bytes_left - header)
        return std::string();
    // The units are copied out: a record's name need not be aligned for wchar_t.
    std::wstring units(name_bytes / sizeof(wchar_t), L'\0');
    if (!units.empty())
        memcpy(&units[0], (const char*)record + header, units.size() * sizeof(wchar_t));
    std::string name = winToUTF8(units.c_str(), (int)units.size());
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

bool dirWatchReadChanges(void* buffer, u32 size, uintptr_t handle) {
    u32 filled = 0;
    if (!s_watch_read.load()(handle, buffer, size, &filled))
        return false;
    if (filled > size)
        filled = size;
    std::vector<std::string> names;
    size_t offset = 0;
    while (offset < filled) {
        const char* record = (const char*)buffer + offset;
        std::string name = dirWatchNextName(record, filled - offset);
        if (!name.empty())
            names.push_back(std::move(name));
        DWORD next;
        memcpy(&next, record + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), sizeof(next));
        if (next == 0)
            break;
        offset += next;
    }
    PendingNames& pending = pendingNames();
    std::lock_guard<std::mutex> hold(pending.lock);
    for (std::string& name : names)
        pending.names.push_back(std::move(name));
    return true;
}

void dirWatchThread(uintptr_t handle, const std::string& folder) {
    std::vector<char> buffer(kWatchBufferSize, 0);
    while (dirWatchReadChanges(buffer.data(), (u32)buffer.size(), handle)) {
    }
    // A read that fails would fail again at once (the folder or its drive is
    // gone): the watcher ends instead of spinning.
    printf_wrapped("Folder watch on %s stopped: reading its changes failed (error %lu)\n", folder.c_str(),
                   (unsigned long)GetLastError());
    CloseHandle((HANDLE)handle);
    s_watch_running--;
}

uintptr_t dirWatchStart(const char* folder) {
    HANDLE h = CreateFileW(winToWide(folder).c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    uintptr_t handle = (uintptr_t)h;
    s_watch_running++;
    // A thread of its own, not a pool worker: a watcher waits for good.
    std::thread(dirWatchThread, handle, std::string(folder)).detach();
    return handle;
}

void dirWatchStartOnce() {
    if (s_watch_started.exchange(true))
        return;
    dirWatchStart(".");
}

void dirWatchProcessChanges() {
    if (!s_watch_started)
        return;
    std::vector<std::string> names;
    {
        PendingNames& pending = pendingNames();
        std::lock_guard<std::mutex> hold(pending.lock);
        names.swap(pending.names);
    }
    for (const std::string& name : names)
        fireReloadCallbacks(name.c_str());
}
