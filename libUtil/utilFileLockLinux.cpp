// The Linux body of the save locks: flock on the folder the file really lies
// in (its links followed), which no other part of the program locks. flock
// takes no time limit, so a wait for a lock another process holds runs on a
// thread of its own that the taker leaves when its time is up.
#include "utilFileLock.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

struct FileLock {
    int fd;
};

namespace {

// A blocking flock on its own thread. Blocking, not polling: a copy that
// saves again at once would take the lock back before each look of a poll,
// while the kernel hands it to the waiter it wakes.
struct LockWait {
    std::mutex mutex;
    std::condition_variable ended;
    int fd = -1;
    bool done = false;      // flock returned
    bool locked = false;    // ... holding the lock
    bool given_up = false;  // the taker left: the thread closes fd, which lets the lock go
};

// The folder that holds the file path names, its links followed, so that
// every name of one file gives one folder. A file not there yet gives the
// folder of path as written (opening it follows its links).
std::string lockFolder(const char* path) {
    char real[PATH_MAX];
    std::string file = realpath(path, real) ? real : path;
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

FileLock* fileLockTake(const char* path, int wait_ms, bool* busy) {
    if (busy)
        *busy = false;
    int fd = open(lockFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return new FileLock{fd};
    if (errno != EWOULDBLOCK || wait_ms <= 0) {
        if (busy)
            *busy = errno == EWOULDBLOCK;
        close(fd);
        return nullptr;
    }
    auto wait = std::make_shared<LockWait>();
    wait->fd = fd;
    try {
        std::thread([wait] {
            int locked;
            while ((locked = flock(wait->fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            std::lock_guard<std::mutex> hold(wait->mutex);
            wait->done = true;
            wait->locked = locked == 0;
            if (wait->given_up)
                close(wait->fd);
            else
                wait->ended.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        close(fd);
        return nullptr;
    }
    std::unique_lock<std::mutex> hold(wait->mutex);
    if (!wait->ended.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return wait->done; })) {
        wait->given_up = true;
        if (busy)
            *busy = true;
        return nullptr;
    }
    if (!wait->locked) {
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
