// The sockets of a run on Linux: a socket is told from a later one with its
// number by its inode, which no two open sockets share.
#include "luaDrivenSockets.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RunSocket {
    int fd;
    dev_t device;
    ino_t inode;
    bool released;
};
RunSocket* sockets;
int socket_count, sockets_size;

// The socket fd is now, in st; false when fd is no open socket.
bool socketNow(long long fd, struct stat* st) {
    return fd >= 0 && fd <= INT_MAX && fstat((int)fd, st) == 0 && S_ISSOCK(st->st_mode);
}

// Notes fd as the run's socket (released or not), replacing what was noted
// for its number.
void note(long long fd, bool released) {
    struct stat st;
    if (!socketNow(fd, &st))
        return;
    for (int i = 0; i < socket_count; i++) {
        if (sockets[i].fd == (int)fd) {
            bool same = sockets[i].device == st.st_dev && sockets[i].inode == st.st_ino;
            sockets[i] = {(int)fd, st.st_dev, st.st_ino, released || (same && sockets[i].released)};
            return;
        }
    }
    if (socket_count == sockets_size) {
        int size = sockets_size ? sockets_size * 2 : 16;
        RunSocket* grown = (RunSocket*)realloc(sockets, sizeof(RunSocket) * (size_t)size);
        if (!grown)
            return;
        sockets = grown;
        sockets_size = size;
    }
    sockets[socket_count++] = {(int)fd, st.st_dev, st.st_ino, released};
}

}  // namespace

void socketNoteHeld(long long fd) {
    note(fd, false);
}

void socketNoteReleased(long long fd) {
    note(fd, true);
}

bool socketOfTheRun(long long fd) {
    struct stat st;
    if (!socketNow(fd, &st))
        return false;
    for (int i = 0; i < socket_count; i++) {
        if (sockets[i].fd == (int)fd)
            return sockets[i].device == st.st_dev && sockets[i].inode == st.st_ino;
    }
    return false;
}

void socketCloseReleased() {
    for (int i = 0; i < socket_count; i++) {
        struct stat st;
        if (sockets[i].released && fstat(sockets[i].fd, &st) == 0 && st.st_dev == sockets[i].device &&
            st.st_ino == sockets[i].inode)
            close(sockets[i].fd);
    }
    free(sockets);
    sockets = nullptr;
    socket_count = sockets_size = 0;
}
