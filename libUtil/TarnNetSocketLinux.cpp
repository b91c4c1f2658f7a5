// The socket primitives on Linux: BSD sockets, errno, poll, and a pipe to
// wake the accept loop.
#include "TarnNetSocket.h"

#include "utilAssert.h"
#include "utilSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

NetErrorKind netLastError() {
    switch (errno) {
    case EINTR: return NET_ERROR_INTERRUPTED;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS: return NET_ERROR_WOULD_BLOCK;
    case ECONNABORTED: return NET_ERROR_ABORTED;
    default: return NET_ERROR_OTHER;
    }
}

TarnSocket netSocketOpen() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? TARN_NO_SOCKET : s;
}

bool netSetListenOptions(TarnSocket s) {
    int one = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
}

TarnSocket netAccept(TarnSocket listen_socket) {
    int s = accept4(listen_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return s < 0 ? TARN_NO_SOCKET : s;
}

void netSocketClose(TarnSocket s) {
    if (s != TARN_NO_SOCKET)
        close(s);
}

bool netSetNonBlocking(TarnSocket s, bool on) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

void netSetTimeouts(TarnSocket s, int ms) {
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool netConnect(TarnSocket s, const sockaddr_in* address, int timeout_ms) {
    int flags = fcntl(s, F_GETFL, 0);
    bool was_blocking = flags >= 0 && !(flags & O_NONBLOCK);
    if (was_blocking)
        netSetNonBlocking(s, true);
    bool ok = false;
    int r = connect(s, (const sockaddr*)address, sizeof(*address));
    if (r == 0) {
        ok = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        u64 deadline = timeGetMS() + (u64)(timeout_ms > 0 ? timeout_ms : 0);
        for (;;) {
            u64 now = timeGetMS();
            if (now >= deadline)
                break;
            pollfd p = {s, POLLOUT, 0};
            int pr = poll(&p, 1, (int)(deadline - now));
            if (pr < 0 && errno == EINTR)
                continue;
            if (pr <= 0)
                break;
            int err = 0;
            socklen_t len = sizeof(err);
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                ok = true;
            break;
        }
    }
    if (was_blocking)
        netSetNonBlocking(s, false);
    return ok;
}

long netSend(TarnSocket s, const void* a, size_t a_len, const void* b, size_t b_len, bool wait) {
    iovec iov[2];
    iov[0].iov_base = (void*)a;
    iov[0].iov_len = a_len;
    iov[1].iov_base = (void*)b;
    iov[1].iov_len = b_len;
    msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_iov = iov;
    msg.msg_iovlen = b_len ? 2 : 1;
    return (long)sendmsg(s, &msg, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
}

long netRecv(TarnSocket s, void* buffer, size_t n, bool wait) {
    return (long)recv(s, buffer, n, wait ? 0 : MSG_DONTWAIT);
}

int netPoll(NetPollItem* items, int n, int timeout_ms) {
    assert_util(n >= 0 && n <= 4);
    pollfd fds[4];
    for (int i = 0; i < n; i++) {
        fds[i].fd = items[i].s;
        fds[i].events = items[i].want_write ? POLLOUT : POLLIN;
        fds[i].revents = 0;
    }
    int r = poll(fds, (nfds_t)n, timeout_ms < 0 ? -1 : timeout_ms);
    for (int i = 0; i < n; i++)
        items[i].ready = r > 0 && fds[i].revents != 0;
    return r;
}

bool netWakeOpen(NetWake* wake) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wake->wait_on = fds[0];
    wake->signal_to = fds[1];
    return true;
}

void netWakeSignal(NetWake* wake) {
    char b = 1;
    ssize_t ignored = write(wake->signal_to, &b, 1);
    (void)ignored;
}

void netWakeClose(NetWake* wake) {
    netSocketClose(wake->wait_on);
    netSocketClose(wake->signal_to);
    wake->wait_on = wake->signal_to = TARN_NO_SOCKET;
}

// BSD sockets need no start-up.
void sockStartup() {}
