// The update journal's system steps (the Linux bodies): the existence and link
// checks, the removal of one entry, the updater's paths opened part by part
// without following a link and the file operations relative to them, and the
// working folder's update lock.
#include "scriptUpdateApply.h"

#include "utilFile.h"
#include "utilFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

bool updatePathExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

bool updatePathIsLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool updateRemoveEntry(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) ? rmdir(path) == 0 : unlink(path) == 0;
}

// ": <the system's reason>" for errno e.
static std::string because(int e) {
    return std::string(": ") + strerror(e);
}

UpdatePath::UpdatePath(const std::string& root_text, const std::string& path_text, bool make)
    : root(root_text), path(path_text) {
    own = updateIsOwnPath(root, path);
    size_t slash = path.find_last_of('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root is the user's folder (it may be a link); below it, every part
    // is opened without following a link. In the updater's own folders a link
    // met is removed; in the user's tree it is the user's entry and stops the
    // walk, so that nothing is read, moved or written through it.
    if (path.compare(0, root.size(), root) != 0) {
        error = ": " + path + " is not below " + root;
        return;
    }
    if (make)
        makeDirsForFile(root.c_str());
    dir = open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        missing = errno == ENOENT;
        error = because(errno);
        return;
    }
    size_t start = root.size();
    for (size_t end = path.find('/', start); end != std::string::npos; start = end + 1, end = path.find('/', start)) {
        std::string part = path.substr(start, end - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            error = ": " + path + " leads out of " + (own ? "the updater's folder" : root);
            return;
        }
        for (int attempt = 0;; attempt++) {
            int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                close(dir);
                dir = next;
                break;
            }
            int e = errno;
            struct stat st;
            if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                if (!own) {
                    error = ": " + path.substr(0, end) + " is a link";
                    return;
                }
                if (unlinkat(dir, part.c_str(), 0) != 0) {
                    error = ": Cannot remove the link " + path.substr(0, end) + because(errno);
                    return;
                }
                continue;
            }
            if (e != ENOENT || !make || attempt > 3) {
                missing = e == ENOENT;
                error = because(e);
                return;
            }
            if (mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = because(errno);
                return;
            }
        }
    }
    ok = true;
}

UpdatePath::~UpdatePath() {
    if (dir >= 0)
        close(dir);
}

// Sets at's error from errno and returns false.
static bool failed(UpdatePath& at) {
    at.error = because(errno);
    return false;
}

// Writes bytes to a new file beside leaf in dir (mode bits mode) and renames
// it over leaf; the new file is removed on any failure.
static bool writeAt(UpdatePath& to, const void* data, size_t len, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    std::string tmp = to.leaf + "." + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    int fd = openat(to.dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return failed(to);
    bool ok = mode == 0666 || fchmod(fd, mode) == 0;
    // A test may stand in for a disk with little room (fsTestDiskRoom).
    size_t room = len;
    if (fsTestDiskRoom) {
        size_t slash = to.path.find_last_of('/');
        room = fsTestDiskRoom((to.path.substr(0, slash == std::string::npos ? 0 : slash + 1) + tmp).c_str(), len);
    }
    for (size_t done = 0; ok && done < len;) {
        if (done >= room) {
            errno = ENOSPC;
            ok = false;
            break;
        }
        ssize_t n = write(fd, (const char*)data + done, std::min(len, room) - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += (size_t)n;
        else if (n == 0)
            errno = ENOSPC;
    }
    ok = ok && fsync(fd) == 0;
    int e = errno;
    ok = close(fd) == 0 && ok;
    if (ok && renameat(to.dir, tmp.c_str(), to.dir, to.leaf.c_str()) == 0)
        return true;
    if (!ok && e)
        errno = e;
    failed(to);
    unlinkat(to.dir, tmp.c_str(), 0);
    return false;
}

bool updatePathRename(UpdatePath& from, UpdatePath& to, bool fresh) {
    if (!from.ok || !to.ok)
        return false;
    // What leaves the updater's own folders is its own: never a link, and a
    // new file has no other name (a file kept aside shares its body with the
    // file it was kept from until that is replaced).
    if (from.own && !to.own) {
        struct stat st;
        if (fstatat(from.dir, from.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(from);
        if (S_ISLNK(st.st_mode) || (fresh && !S_ISREG(st.st_mode))) {
            from.error = ": " + from.path + " is not a plain file";
            return false;
        }
        if (fresh && st.st_nlink != 1) {
            from.error = ": " + from.path + " has another name (a hard link)";
            return false;
        }
    }
    if (renameat(from.dir, from.leaf.c_str(), to.dir, to.leaf.c_str()) != 0)
        return failed(to);
    return true;
}

bool updatePathKeep(UpdatePath& from, UpdatePath& to) {
    if (!from.ok || !to.ok)
        return false;
    if (unlinkat(to.dir, to.leaf.c_str(), 0) != 0 && errno != ENOENT)
        return failed(to);
    if (linkat(from.dir, from.leaf.c_str(), to.dir, to.leaf.c_str(), 0) == 0)
        return true;
    // Where hard links cannot be made: a copy.
    int in = openat(from.dir, from.leaf.c_str(), O_RDONLY | O_CLOEXEC | (from.own ? O_NOFOLLOW : 0));
    if (in < 0)
        return failed(from);
    struct stat st;
    std::string bytes;
    bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    for (ssize_t n; ok && (n = read(in, buffer, sizeof(buffer))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            bytes.append(buffer, (size_t)n);
    }
    int e = errno;
    close(in);
    if (!ok) {
        errno = e ? e : EINVAL;
        return failed(from);
    }
    return writeAt(to, bytes.data(), bytes.size(), st.st_mode & 07777);
}

bool updatePathWrite(UpdatePath& to, const std::string& bytes, bool executable) {
    if (!to.ok)
        return false;
    return writeAt(to, bytes.data(), bytes.size(), executable ? 0755 : 0666);
}

bool updatePathAppend(UpdatePath& to, const std::string& bytes) {
    if (!to.ok)
        return false;
    int fd = openat(to.dir, to.leaf.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(to);
    // On the disk before the step it announces follows: a power loss must not
    // keep the step and lose its line. A test may stand in for a disk with
    // little room (fsTestDiskRoom): the line is then cut where the room ends.
    // A short write sets no errno: it is told as a full disk.
    size_t room = fsTestDiskRoom ? fsTestDiskRoom(to.path.c_str(), bytes.size()) : bytes.size();
    errno = 0;
    bool ok = write(fd, bytes.data(), std::min(room, bytes.size())) == (ssize_t)bytes.size() && fsync(fd) == 0;
    int e = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        errno = e ? e : ENOSPC;
        return failed(to);
    }
    return true;
}

bool updatePathRead(UpdatePath& from, std::string* out) {
    if (!from.ok)
        return false;
    int fd = openat(from.dir, from.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(from);
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    out->clear();
    char buffer[65536];
    for (ssize_t n; ok && (n = read(fd, buffer, sizeof(buffer))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            out->append(buffer, (size_t)n);
    }
    close(fd);
    return ok;
}

bool updatePathEntryIsLink(const UpdatePath& at) {
    struct stat st;
    return at.ok && fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool updatePathRemoveEmptyFolder(UpdatePath& at) {
    if (!at.ok)
        return false;
    // A folder removal never removes a link, nor a folder with entries.
    return unlinkat(at.dir, at.leaf.c_str(), AT_REMOVEDIR) == 0 || failed(at);
}

bool updatePathEntryExists(const UpdatePath& at) {
    struct stat st;
    return at.ok && fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes name in the open folder dir with everything below it; a folder is
// opened without following a link, so a link is removed as itself.
static bool removeTreeAt(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        return unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    }
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (struct dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
            ok = removeTreeAt(dirfd(listing), entry->d_name) && ok;
    closedir(listing);
    return unlinkat(dir, name, AT_REMOVEDIR) == 0 && ok;
}

bool updatePathRemoveTree(UpdatePath& at) {
    if (!at.ok)
        return false;
    return removeTreeAt(at.dir, at.leaf.c_str()) || failed(at);
}

static int lock_fd = -1;

bool updateLockTake() {
    if (lock_fd >= 0)
        return true;
    // A link at the lock's name is not followed: it goes, and the lock file
    // is made in its place; a link made after the check is not opened.
    if (updatePathIsLink(UPDATE_LOCK_FILE))
        unlink(UPDATE_LOCK_FILE);
    if (updateLockTestBetween)
        updateLockTestBetween();
    int fd = open(UPDATE_LOCK_FILE, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lock_fd = fd;
    return true;
}

void updateLockRelease() {
    if (lock_fd < 0)
        return;
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    lock_fd = -1;
}
