// The Linux body of the link check: lstat, then stat through the link.
#include "utilFileLink.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

bool fileLinkLeadsNowhere(const char* path, std::string* target) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    errno = 0;
    if (stat(path, &st) == 0 || errno != ENOENT)
        return false;
    char buf[PATH_MAX];
    ssize_t n = readlink(path, buf, sizeof(buf));
    target->assign(buf, n > 0 ? (size_t)n : 0);
    return true;
}
