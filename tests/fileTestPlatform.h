// The Linux side of the file tests' system needs (tests/libUtil/fileTestSupport.h):
// this system offers every one, and limits file sizes per process.
#pragma once

#include <sys/resource.h>

#include <csignal>

// What a file test needs from the system beyond plain files and folders.
enum FileTestNeed {
    NEED_SIZE_LIMIT,   // a per-process file size limit, so a write fails midway
    NEED_LINKS,        // symbolic links made by the test
    NEED_DEVICES,      // /dev/full, /dev/null and the like
    NEED_PERMISSIONS,  // POSIX permission bits
    NEED_TOOLS,        // POSIX programs on the search path (touch)
    NEED_EXACT_CASE,   // names that differ only in case name different files
};

// Null when this system offers need; otherwise why not (the test then skips).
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
