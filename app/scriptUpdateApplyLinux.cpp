// The update journal's system steps (the Linux bodies): the existence check
// the replacing rename and the working folder's update lock.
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

// A running program's file can be renamed over like any other.
bool updateReplaceFile(const char*, const char* from, const char* to) {
    return fileRename(from, to);
}

static int lock_fd = -1;

bool updateLockTake() {
    if (lock_fd >= 0)
        return true;
    int fd = open(".pickwell-update.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
