// The update journal's system steps (the Linux bodies): the existence and link
// checks, the removal of one entry, the replacing rename and the working
// folder's update lock.
#include "scriptUpdateApply.h"

#include "utilFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A running program's file can be renamed over like any other.
bool updateReplaceFile(const char*, const char* from, const char* to) {
    return fileRename(from, to);
}

static int lock_fd = -1;

bool updateLockTake() {
    if (lock_fd >= 0)
        return true;
    // A link at the lock's name is not followed: it goes, and the lock file
    // is made in its place.
    if (updatePathIsLink(UPDATE_LOCK_FILE))
        unlink(UPDATE_LOCK_FILE);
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
