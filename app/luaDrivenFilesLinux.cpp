// The real path of a script's file on Linux (the Linux body of
// scriptRealPath): realpath on the deepest part of the path that exists.
#include "luaDrivenFiles.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

bool scriptRealPath(const char* path, std::string* out) {
    std::string head = path;
    std::string rest;
    for (;;) {
        char real[PATH_MAX];
        if (realpath(head.c_str(), real)) {
            *out = std::string(real) + rest;
            return true;
        }
        // Only a part that is not there may be skipped: a dangling link
        // (lstat finds it) or an unreadable folder is refused.
        struct stat st;
        if (errno != ENOENT || lstat(head.c_str(), &st) == 0)
            return false;
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) {
            rest = "/" + head + rest;
            head = ".";
            continue;
        }
        if (slash == 0)
            return false;
        rest = head.substr(slash) + rest;
        head.erase(slash);
    }
}
