// The socket primitives on Windows: WinSock 2.2 started once, ioctlsocket for
// the blocking mode, WSAPoll, WSASend's gather write, WSAGetLastError, and a
// UDP socket that sends to itself to wake the accept loop. Sockets are made
// not inheritable, so a started program never holds a link open.
#include "TarnNetSocket.h"

#include "utilAssert.h"
#include "utilSystem.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace {

SOCKET sys(TarnSocket s) {
    return (SOCKET)s;
}

// Child processes do not inherit the socket (Windows has no SOCK_CLOEXEC).
TarnSocket keepFromChildren(SOCKET s) {
    if (s == INVALID_SOCKET)
        return TARN_NO_SOCKET;
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (TarnSocket)s;
}

// WinSock takes lengths as int or ULONG: larger requests are cut, and the
// caller goes on with what was done.
ULONG chunk(size_t n) {
    return n > (size_t)INT_MAX ? (ULONG)INT_MAX : (ULONG)n;
}

// The outcome of a connect under way: 0 while it is pending or once it has
// succeeded, else the error.
int connectError(SOCKET s) {
    int err = 0;
    int len = sizeof(err);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&err, &len) != 0)
        return WSAGetLastError();
    return err;
}

// Waits for a non-blocking connect. WSAPoll before Windows 10 2004 never
// reports a failed connect (it waits out its time), so it waits in slices of
// at most 100 ms and reads SO_ERROR after every slice that reported nothing:
// a refused connect ends within a slice instead of after the whole limit.
bool connectWait(SOCKET s, int timeout_ms) {
    u64 deadline = timeGetMS() + (u64)(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        u64 now = timeGetMS();
        if (now >= deadline)
            return false;
        u64 left = deadline - now;
        WSAPOLLFD p;
        p.fd = s;
        p.events = POLLOUT;
        p.revents = 0;
        int r = WSAPoll(&p, 1, left < 100 ? (INT)left : 100);
        if (r < 0)
            return false;
        if (r > 0)
            return !(p.revents & (POLLERR | POLLHUP)) && connectError(s) == 0;
        if (connectError(s) != 0)
            return false;
    }
}

}  // namespace

void sockStartup() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA info;
        bool started = WSAStartup(MAKEWORD(2, 2), &info) == 0;
        assertf_util(started, "WSAStartup failed");
    });
}

NetErrorKind netLastError() {
    switch (WSAGetLastError()) {
    case WSAEINTR: return NET_ERROR_INTERRUPTED;
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS: return NET_ERROR_WOULD_BLOCK;
    case WSAECONNRESET:  // accept: the peer reset the connection while it waited
    case WSAECONNABORTED: return NET_ERROR_ABORTED;
    default: return NET_ERROR_OTHER;
    }
}

TarnSocket netSocketOpen() {
    return keepFromChildren(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

bool netSetListenOptions(TarnSocket s) {
    BOOL one = TRUE;
    return setsockopt(sys(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&one, sizeof(one)) == 0;
}

TarnSocket netAccept(TarnSocket listen_socket) {
    TarnSocket s = keepFromChildren(accept(sys(listen_socket), nullptr, nullptr));
    if (s != TARN_NO_SOCKET)
        netSetNonBlocking(s, true);
    return s;
}

void netSocketClose(TarnSocket s) {
    if (s != TARN_NO_SOCKET)
        closesocket(sys(s));
}

bool netSetNonBlocking(TarnSocket s, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(sys(s), FIONBIO, &mode) == 0;
}

void netSetTimeouts(TarnSocket s, int ms) {
    DWORD value = ms > 0 ? (DWORD)ms : 0;
    setsockopt(sys(s), SOL_SOCKET, SO_RCVTIMEO, (const char*)&value, sizeof(value));
    setsockopt(sys(s), SOL_SOCKET, SO_SNDTIMEO, (const char*)&value, sizeof(value));
}

bool netConnect(TarnSocket s, const sockaddr_in* address, int timeout_ms) {
    if (!netSetNonBlocking(s, true))
        return false;
    bool ok = false;
    if (connect(sys(s), (const sockaddr*)address, sizeof(*address)) == 0)
        ok = true;
    else if (WSAGetLastError() == WSAEWOULDBLOCK)
        ok = connectWait(sys(s), timeout_ms);
    netSetNonBlocking(s, false);
    return ok;
}

long netSend(TarnSocket s, const void* a, size_t a_len, const void* b, size_t b_len, bool wait) {
    (void)wait;  // the socket's mode decides
    WSABUF bufs[2];
    bufs[0].len = chunk(a_len);
    bufs[0].buf = (CHAR*)a;
    bufs[1].len = a_len > INT_MAX ? 0 : chunk(b_len);
    bufs[1].buf = (CHAR*)b;
    DWORD sent = 0;
    if (WSASend(sys(s), bufs, bufs[1].len ? 2 : 1, &sent, 0, nullptr, nullptr) != 0)
        return -1;
    return (long)sent;
}

long netRecv(TarnSocket s, void* buffer, size_t n, bool wait) {
    (void)wait;  // the socket's mode decides
    int r = recv(sys(s), (char*)buffer, (int)chunk(n), 0);
    return r == SOCKET_ERROR ? -1 : (long)r;
}

int netPoll(NetPollItem* items, int n, int timeout_ms) {
    assert_util(n >= 0 && n <= 4);
    WSAPOLLFD fds[4];
    for (int i = 0; i < n; i++) {
        fds[i].fd = sys(items[i].s);
        fds[i].events = items[i].want_write ? POLLOUT : POLLIN;
        fds[i].revents = 0;
    }
    int r = WSAPoll(fds, (ULONG)n, timeout_ms < 0 ? -1 : timeout_ms);
    for (int i = 0; i < n; i++)
        items[i].ready = r > 0 && fds[i].revents != 0;
    return r == SOCKET_ERROR ? -1 : r;
}

// A UDP socket bound to 127.0.0.1 and connected to itself: a datagram it
// sends to itself makes it readable. Windows has no pipe WSAPoll can watch.
bool netWakeOpen(NetWake* wake) {
    sockStartup();
    TarnSocket s = keepFromChildren(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (s == TARN_NO_SOCKET)
        return false;
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(a);
    if (bind(sys(s), (sockaddr*)&a, sizeof(a)) != 0 || getsockname(sys(s), (sockaddr*)&a, &len) != 0 ||
        connect(sys(s), (sockaddr*)&a, sizeof(a)) != 0 || !netSetNonBlocking(s, true)) {
        closesocket(sys(s));
        return false;
    }
    wake->wait_on = wake->signal_to = s;
    return true;
}

void netWakeSignal(NetWake* wake) {
    char b = 1;
    send(sys(wake->signal_to), &b, 1, 0);
}

void netWakeClose(NetWake* wake) {
    netSocketClose(wake->wait_on);
    wake->wait_on = wake->signal_to = TARN_NO_SOCKET;
}
