// The Linux side of the file tests' system needs (tests/libUtil/fileTestSupport.h):
// this system offers every one, and limits file sizes per process.
#pragma once

#include "libUtil/fileTestNeeds.h"

#include <sys/resource.h>

#include <csignal>

inline const char* fileTestMissing(FileTestNeed need) {
    (void)need;
    return nullptr;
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
