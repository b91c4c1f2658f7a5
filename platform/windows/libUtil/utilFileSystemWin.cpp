// The Windows bodies of the file system calls: every path goes through UTF-16,
// so UTF-8 names reach the file system unchanged (the narrow C runtime calls
// would read them in the ANSI code page).
#include "utilFileSystem.h"

#include "utilFile.h"
#include "utilWin.h"

#include <windows.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

// The widths this layer relies on, on both Windows architectures: the wide
// stat and the file attributes give 64-bit times and sizes, and so does the
// record handed to callers (struct stat is the runtime's _stat64 under the
// _FILE_OFFSET_BITS the build sets, cmake/windows.cmake; its times are 64-bit
// on a 32-bit build only with the macro cmake/mingw-i686.cmake sets).
static_assert(sizeof(_stat64::st_mtime) == 8 && sizeof(_stat64::st_size) == 8, "the wide stat must be 64-bit");
static_assert(sizeof(((struct stat*)nullptr)->st_mtime) == 8 && sizeof(((struct stat*)nullptr)->st_size) == 8,
              "struct stat must carry 64-bit times and sizes");
static_assert(sizeof(FILETIME) == 8 && sizeof(s64) == 8, "file times are 64-bit tick counts");

namespace {

s64 fileTimeToUnix(const FILETIME& ft) {
    u64 ticks = ((u64)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    const u64 unix_epoch = 116444736000000000ull;
    return ticks < unix_epoch ? 0 : (s64)((ticks - unix_epoch) / 10000000u);
}

bool writeAll(HANDLE h, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}

}  // namespace

FILE* fsOpen(const char* path, const char* mode) {
    std::wstring wpath = winToWide(path), wmode = winToWide(mode);
    return _wfopen(wpath.c_str(), wmode.c_str());
}

FILE* fsOpenForReading(const char* path) {
    FILE* f = fsOpen(path, "rb");
    if (!f)
        return nullptr;
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        fclose(f);
        return nullptr;
    }
    return f;
}

bool fsStat(const char* path, struct stat* st) {
    std::wstring wpath = winToWide(path);
    // The C runtime's stat refuses a folder named with a separator at its end,
    // which the Linux call accepts: drop it, but keep a root ("/" or "C:/").
    while (wpath.size() > 1 && (wpath.back() == L'/' || wpath.back() == L'\\') &&
           !(wpath.size() == 3 && wpath[1] == L':'))
        wpath.pop_back();
    struct _stat64 wide_st;
    if (_wstat64(wpath.c_str(), &wide_st) != 0)
        return false;
    memset(st, 0, sizeof(*st));
    st->st_dev = wide_st.st_dev;
    st->st_ino = wide_st.st_ino;
    st->st_mode = wide_st.st_mode;
    st->st_nlink = wide_st.st_nlink;
    st->st_rdev = wide_st.st_rdev;
    st->st_size = wide_st.st_size;
    st->st_atime = (decltype(st->st_atime))wide_st.st_atime;
    st->st_mtime = (decltype(st->st_mtime))wide_st.st_mtime;
    st->st_ctime = (decltype(st->st_ctime))wide_st.st_ctime;
    return true;
}

FsKind fsKind(const char* path, s64* time_out, s64* size_out) {
    std::wstring wpath = winToWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wpath.c_str(), GetFileExInfoStandard, &data))
        return FS_MISSING;
    if (time_out)
        *time_out = fileTimeToUnix(data.ftLastWriteTime);
    if (size_out)
        *size_out = (s64)(((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FS_FOLDER;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return FS_OTHER;
    return FS_FILE;
}

bool fsIsReadableFile(const char* path) {
    if (fsKind(path) != FS_FILE)
        return false;
    HANDLE h =
        CreateFileW(winToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool fsMakeDir(const char* path) {
    return CreateDirectoryW(winToWide(path).c_str(), nullptr) != 0;
}

bool fsDelete(const char* path) {
    return DeleteFileW(winToWide(path).c_str()) != 0;
}

bool fsRename(const char* from, const char* to) {
    return MoveFileExW(winToWide(from).c_str(), winToWide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool fsWriteAtomic(const char* path, const void* data, size_t size) {
    static std::atomic<unsigned> s_counter{0};
    if (fsKind(path) == FS_FOLDER)
        return false;
    char tmp[FILE_PATH_MAX];
    int n = snprintf(tmp, sizeof(tmp), "%s.%u-%u.tmp", path, (unsigned)GetCurrentProcessId(), s_counter.fetch_add(1));
    if (n < 0 || (size_t)n >= sizeof(tmp))
        return false;
    std::wstring wtmp = winToWide(tmp);
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = writeAll(h, data, size);
    if (ok && !FlushFileBuffers(h))
        ok = false;
    if (!CloseHandle(h))
        ok = false;
    if (ok)
        ok =
            MoveFileExW(wtmp.c_str(), winToWide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileW(wtmp.c_str());
    return ok;
}

bool fsListFolder(const char* folder, FsListCallback callback, void* user) {
    std::wstring pattern = winToWide(folder);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\')
        pattern += L'/';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L".."))
            continue;
        std::string name = winToUTF8(found.cFileName);
        callback(name.c_str(), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, user);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

bool fsRunAndWait(char** argv) {
    std::string command;
    for (int i = 0; argv[i]; i++) {
        if (i)
            command += ' ';
        command += winQuoteArgument(argv[i]);
    }
    std::wstring wcommand = winToWide(command.c_str());
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(nullptr, &wcommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool fsTryExclusive(const char* path) {
    // No sharing at all: fails while any other handle has the file open.
    HANDLE h =
        CreateFileW(winToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}
