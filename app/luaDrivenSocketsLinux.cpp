// The sockets scripts let go of on Linux: a socket is told from a later one
// with its number by its inode, which no two open sockets share.
#include "luaDrivenSockets.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ReleasedSocket {
    int fd;
    dev_t device;
    ino_t inode;
};
ReleasedSocket* released;
int released_count, released_size;

}  // namespace

void socketNoteReleased(long long fd) {
    struct stat st;
    if (fd < 0 || fd > INT_MAX || fstat((int)fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return;
    if (released_count == released_size) {
        int size = released_size ? released_size * 2 : 16;
        ReleasedSocket* grown = (ReleasedSocket*)realloc(released, sizeof(ReleasedSocket) * (size_t)size);
        if (!grown)
            return;
        released = grown;
        released_size = size;
    }
    released[released_count++] = {(int)fd, st.st_dev, st.st_ino};
}

void socketCloseReleased() {
    for (int i = 0; i < released_count; i++) {
        struct stat st;
        if (fstat(released[i].fd, &st) == 0 && st.st_dev == released[i].device && st.st_ino == released[i].inode)
            close(released[i].fd);
    }
    free(released);
    released = nullptr;
    released_count = released_size = 0;
}
