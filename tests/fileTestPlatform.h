// The Linux side of the file tests' system needs (tests/libUtil/fileTestSupport.h):
// this system offers every one, and limits file sizes per process.
#pragma once

#include "libUtil/fileTestNeeds.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <cstring>
#include <string>

inline const char* fileTestMissing(FileTestNeed need) {
    (void)need;
    return nullptr;
}

// Makes a FIFO at path; false when it cannot be made.
inline bool makeFifo(const std::string& path) {
    return mkfifo(path.c_str(), 0666) == 0;
}

// Makes a local socket's entry at path (bound, then its descriptor closed: the
// entry stays, and opening it fails as for a socket nobody serves); false
// when it cannot be made.
inline bool makeSocketFile(const std::string& path) {
    sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    bool made = bind(fd, (const sockaddr*)&address, sizeof(address)) == 0;
    close(fd);
    return made;
}

// Releases whoever waits to open the FIFO at path (for reading or for
// writing): opens its other ends without waiting and closes them again.
inline void releaseFifo(const std::string& path) {
    for (int flags : {O_WRONLY, O_RDONLY}) {
        int fd = open(path.c_str(), flags | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
}

// Sets the access and modification times of the file at path to t (seconds
// since 1970); false when they cannot be set.
inline bool setFileTime(const std::string& path, long long t) {
    struct timespec times[2] = {{(time_t)t, 0}, {(time_t)t, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Whether names such as CON.txt or nul.txt open the system's devices in
// every folder: not here, they are plain names.
inline bool fileTestDeviceNames() {
    return false;
}

// Limits the size of files this process may write (writes beyond it fail with
// EFBIG, as on a full disk) for one scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = saved;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, old_handler);
    }

private:
    struct rlimit saved;
    void (*old_handler)(int);
};
