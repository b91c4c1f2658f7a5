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
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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
    dev_t dev = 0;          // the folder locked
    ino_t ino = 0;
};

// The waits given up that have not ended (each ends once the holder it waited
// for lets go). A take of a lock one of them waits for, while that holder
// still holds it, is told busy at once, without a second wait (its caller
// already waited its time for that holder), so that neither threads nor
// descriptors pile up while one holder is stopped.
std::mutex given_up_mutex;
std::vector<std::shared_ptr<LockWait>> given_up;

// Whether a wait given up still waits for the lock of the folder (dev, ino)
// because its holder still holds it; the waits that ended are dropped.
bool givenUpWaitPending(dev_t dev, ino_t ino) {
    std::lock_guard<std::mutex> hold(given_up_mutex);
    bool pending = false;
    for (size_t i = 0; i < given_up.size();) {
        LockWait& wait = *given_up[i];
        bool done;
        {
            std::lock_guard<std::mutex> wait_hold(wait.mutex);
            done = wait.done;
            // Its descriptor is open until done. A take on it succeeds once
            // the holder let go, also before the wait's own flock returned,
            // and is then the wait's own lock, which it lets go at once.
            pending |= !done && wait.dev == dev && wait.ino == ino && flock(wait.fd, LOCK_EX | LOCK_NB) != 0;
        }
        // Dropped once its mutex is let go: the list may hold the last
        // reference.
        if (done)
            given_up.erase(given_up.begin() + (long)i);
        else
            i++;
    }
    return pending;
}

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
    struct stat folder = {};
    if (fstat(fd, &folder) == 0 && givenUpWaitPending(folder.st_dev, folder.st_ino)) {
        if (busy)
            *busy = true;
        close(fd);
        return nullptr;
    }
    auto wait = std::make_shared<LockWait>();
    wait->fd = fd;
    wait->dev = folder.st_dev;
    wait->ino = folder.st_ino;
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
        hold.unlock();
        std::lock_guard<std::mutex> list_hold(given_up_mutex);
        given_up.push_back(wait);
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
