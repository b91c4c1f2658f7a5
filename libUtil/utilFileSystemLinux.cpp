// The Linux bodies of the file system calls.
#include "utilFileSystem.h"

#include "utilFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Writes every byte; false on any error (a full disk included).
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size) {
        ssize_t w = write(fd, p, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        size -= (size_t)w;
    }
    return true;
}

// Writes the size bytes of data that the disk has room for, every byte unless
// a test limits the room (fsTestDiskRoom); a shortfall fails with ENOSPC.
bool writeWithRoom(int fd, const char* path, const void* data, size_t size) {
    size_t room = fsTestDiskRoom ? fsTestDiskRoom(path, size) : size;
    if (room >= size)
        return writeAll(fd, data, size);
    if (!writeAll(fd, data, room))
        return false;
    errno = ENOSPC;
    return false;
}

bool entryIsFolder(const char* dir_path, const struct dirent* entry) {
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    char full[FILE_PATH_MAX];
    int n = snprintf(full, sizeof(full), "%s/%s", dir_path, entry->d_name);
    if (n < 0 || (size_t)n >= sizeof(full))
        return false;
    return fsKind(full) == FS_FOLDER;
}

}  // namespace

FILE* fsOpen(const char* path, const char* mode) {
    return fopen(path, mode);
}

FILE* fsOpenForReading(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

bool fsStat(const char* path, struct stat* st) {
    return stat(path, st) == 0;
}

FsKind fsKind(const char* path, s64* time_out, s64* size_out) {
    struct stat st;
    if (stat(path, &st) != 0)
        return FS_MISSING;
    if (time_out)
        *time_out = (s64)st.st_mtime;
    if (size_out)
        *size_out = (s64)st.st_size;
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: return FS_FILE;
    case S_IFDIR: return FS_FOLDER;
    default: return FS_OTHER;
    }
}

bool fsIsReadableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

bool fsMakeDir(const char* path) {
    return mkdir(path, 0777) == 0;
}

bool fsDelete(const char* path) {
    return unlink(path) == 0;
}

bool fsRename(const char* from, const char* to) {
    return rename(from, to) == 0;
}

bool fsWriteAtomic(const char* path, const void* data, size_t size) {
    static std::atomic<unsigned> s_counter{0};
    // A link is written through: the file it points to is replaced, the link stays.
    char target[PATH_MAX];
    struct stat link_st;
    if (lstat(path, &link_st) == 0 && S_ISLNK(link_st.st_mode) && realpath(path, target))
        path = target;
    struct stat target_st;
    if (stat(path, &target_st) == 0 && !S_ISREG(target_st.st_mode)) {
        // A folder is never replaced; a device or pipe cannot be replaced by a
        // file, so it is written in place.
        if (S_ISDIR(target_st.st_mode))
            return false;
        int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = writeWithRoom(fd, path, data, size);
        if (close(fd) != 0)
            ok = false;
        return ok;
    }
    char tmp[FILE_PATH_MAX];
    int n = snprintf(tmp, sizeof(tmp), "%s.%d-%u.tmp", path, (int)getpid(), s_counter.fetch_add(1));
    if (n < 0 || (size_t)n >= sizeof(tmp))
        return false;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    struct stat old;
    if (stat(path, &old) == 0 && (old.st_mode & S_IFMT) == S_IFREG) {
        if (fchmod(fd, old.st_mode & 07777) != 0)
            ok = false;
    }
    if (ok)
        ok = writeWithRoom(fd, tmp, data, size);
    if (ok && fsync(fd) != 0) {
        // Devices and some file systems cannot sync; only a real I/O error counts.
        if (errno != EINVAL && errno != EROFS)
            ok = false;
    }
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(tmp, path) != 0)
        ok = false;
    if (!ok)
        unlink(tmp);
    return ok;
}

bool fsListFolder(const char* folder, FsListCallback callback, void* user) {
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        callback(name, entryIsFolder(folder, entry), user);
    }
    closedir(dir);
    return true;
}

bool fsRunAndWait(char** argv) {
    // The program begins with SIGPIPE at its default, though this process
    // ignores it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int started = posix_spawnp(&pid, argv[0], nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (started != 0)
        return false;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool fsTryExclusive(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool locked = flock(fd, LOCK_EX) == 0;
    if (locked)
        flock(fd, LOCK_UN);
    close(fd);
    return locked;
}

void fileOpenWithEditor(const char* path) {
    (void)path;
}
