// The Linux body of the lock files: flock on the open file, which the system
// releases too when the process ends.
#include "utilFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct FileLock {
    int fd;
};

FileLock* fileLockTake(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        close(fd);
        return nullptr;
    }
    return new FileLock{fd};
}

void fileLockRelease(FileLock* lock) {
    if (!lock)
        return;
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    delete lock;
}
