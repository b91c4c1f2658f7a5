// A script's files on Linux: the real path of a name (realpath on the deepest
// part of the path that exists), and opening a file checked where it was
// opened (folders opened through /proc/self/fd's view of the descriptor, the
// file itself opened in its folder without following a link out).
#include "luaDrivenFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

bool scriptRealPath(const char* path, std::string* out) {
    std::string head = path;
    std::string rest;
    for (;;) {
        char real[PATH_MAX];
        if (realpath(head.c_str(), real)) {
            *out = std::string(real) + rest;
            return true;
        }
        // Only a part that is not there may be skipped: a dangling link
        // (lstat finds it) or an unreadable folder is refused.
        struct stat st;
        if (errno != ENOENT || lstat(head.c_str(), &st) == 0)
            return false;
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) {
            rest = "/" + head + rest;
            head = ".";
            continue;
        }
        if (slash == 0)
            return false;
        rest = head.substr(slash) + rest;
        head.erase(slash);
    }
}

namespace {

// The path the open descriptor fd leads to, as the kernel holds it.
bool descriptorPath(int fd, std::string* out) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t n = readlink(link, target, sizeof(target));
    if (n <= 0 || (size_t)n >= sizeof(target))
        return false;
    out->assign(target, (size_t)n);
    return true;
}

// Whether the entry name of the open folder dir lies inside the game's
// folders (with or_above: may be a folder on the way to them).
bool entryInside(int dir, const std::string& name, bool or_above) {
    std::string real;
    if (!descriptorPath(dir, &real))
        return false;
    if (real.empty() || real.back() != '/')
        real += '/';
    return scriptRealPathInsideGame(real + name, or_above);
}

// Opens the folder path (links followed) for the *at calls. With make, a
// missing folder is made inside its opened parent when it lies inside the
// game's folders or on the way to them, and opened there without following a
// link, so that nothing is made where a swapped link points. -1 with errno
// set, or with *outside set when a folder to make lies outside.
int openFolder(const std::string& path, bool make, bool* outside) {
    int fd = open(path.empty() ? "/" : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !make)
        return fd;
    size_t slash = path.find_last_of('/');
    std::string parent_path = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int parent = openFolder(parent_path, true, outside);
    if (parent < 0)
        return -1;
    if (!entryInside(parent, name, true)) {
        close(parent);
        *outside = true;
        return -1;
    }
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        int error = errno;
        close(parent);
        errno = error;
        return -1;
    }
    fd = openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    close(parent);
    errno = error;
    return fd;
}

// open's flags for fopen's mode, without O_TRUNC: a "w" file is emptied only
// after the check.
int openFlags(const char* mode) {
    bool plus = strchr(mode, '+') != nullptr;
    int access = plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w')
        return access | O_CREAT;
    if (mode[0] == 'a')
        return access | O_CREAT | O_APPEND;
    return access;
}

}  // namespace

FILE* scriptOpenInsideGame(const char* path, const char* mode, bool make_folders, bool* outside, bool* not_regular) {
    *outside = false;
    if (not_regular)
        *not_regular = false;
    if (script_open_hook)
        script_open_hook(path);
    std::string whole = path;
    size_t slash = whole.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : whole.substr(0, slash);
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    int dir = openFolder(folder, make_folders, outside);
    if (dir < 0)
        return nullptr;
    if (!entryInside(dir, name, false)) {
        close(dir);
        *outside = true;
        return nullptr;
    }
    // Without blocking: opening a FIFO waits for its other end. The file is
    // checked to be a regular one once it is open.
    int flags = openFlags(mode) | O_NONBLOCK;
    // The entry itself is opened without following a link, so it lies in the
    // checked folder; a link is followed only to a file that exists, which is
    // then checked where it was opened.
    int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) {
        fd = openat(dir, name.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
        std::string real;
        if (fd < 0 && errno == ENOENT) {
            *outside = true;
        } else if (fd >= 0 && !(descriptorPath(fd, &real) && scriptRealPathInsideGame(real, false))) {
            close(fd);
            fd = -1;
            *outside = true;
        }
    }
    int error = errno;
    close(dir);
    struct stat st;
    // ENXIO: a FIFO without a reader opened to write, or a socket.
    bool irregular =
        (fd < 0 && !*outside && error == ENXIO) || (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)));
    if (irregular) {
        if (fd >= 0)
            close(fd);
        if (not_regular)
            *not_regular = true;
        errno = EINVAL;
        return nullptr;
    }
    if (fd < 0) {
        errno = error;
        return nullptr;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (mode[0] == 'w' && ftruncate(fd, 0) != 0)) {
        error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) {
        error = errno;
        close(fd);
        errno = error;
    }
    return f;
}
