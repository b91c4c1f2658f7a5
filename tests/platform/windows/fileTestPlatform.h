// The Windows side of the file tests' system needs (tests/libUtil/fileTestSupport.h).
// A test that needs what Windows lacks skips, naming the reason below.
#pragma once

#include "libUtil/fileTestNeeds.h"

#include <sys/utime.h>

#include <string>

inline const char* fileTestMissing(FileTestNeed need) {
    switch (need) {
    case NEED_SIZE_LIMIT: return "Windows has no per-process file size limit, so no write can be made to fail midway";
    case NEED_LINKS:
        return "symbolic links need a privilege on Windows, and the file layer replaces a link there "
               "instead of writing through it";
    case NEED_DEVICES: return "Windows has no device that reports a full disk (/dev/full)";
    case NEED_PERMISSIONS: return "Windows files carry no POSIX permission bits";
    case NEED_TOOLS: return "Windows has no touch program on the search path";
    case NEED_SPECIAL_FILES: return "Windows makes no FIFO or socket in a folder";
    case NEED_EXACT_CASE:
        return "Windows names ignore case: a name in another case opens the file without any fallback";
    }
    return "unknown need";
}

// Never called: every test that makes special files skips first
// (NEED_SPECIAL_FILES). They exist so those tests compile unchanged.
inline bool makeFifo(const std::string&) {
    return false;
}
inline bool makeSocketFile(const std::string&) {
    return false;
}
inline void releaseFifo(const std::string&) {}

// Sets the access and modification times of the file at path to t (seconds
// since 1970); false when they cannot be set. The 64-bit call by name: the C
// runtime's utime, which a call the compiler does not inline reaches on
// 32-bit Windows, takes 32-bit times and would read t's upper half as the
// modification time.
inline bool setFileTime(const std::string& path, long long t) {
    struct __utimbuf64 times = {t, t};
    return _utime64(path.c_str(), &times) == 0;
}

// Whether names such as CON.txt or nul.txt open the system's devices in
// every folder: they do on Windows.
inline bool fileTestDeviceNames() {
    return true;
}

// Never constructed: every test that limits file sizes skips first
// (NEED_SIZE_LIMIT). It exists so those tests compile unchanged.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes) { (void)bytes; }
};
