// Raw sockets on 127.0.0.1 for the network tests, over the library's socket
// primitives, so the same cases run on Linux and on Windows. Every helper
// starts the socket layer first. What differs between the systems is in
// netTestPlatform.h, one per platform.
#pragma once

#include "TarnNet.h"
#include "TarnNetSocket.h"
#include "netTestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

// The loopback address ip (127.0.0.1 unless given) with port (0: any).
inline sockaddr_in testLoopbackAddress(int port, const char* ip = "127.0.0.1") {
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons((u16)port);
    EXPECT_EQ(inet_pton(AF_INET, ip, &a.sin_addr), 1) << ip;
    return a;
}

// The port a bound socket has, 0 when it cannot be read.
inline int testSocketPort(TarnSocket s) {
    sockaddr_in a;
    socklen_t len = sizeof(a);
    if (getsockname(s, (sockaddr*)&a, &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// A blocking socket listening on 127.0.0.1 at port (0, the default: one the
// system picks); TARN_NO_SOCKET, and a test failure, when it cannot be made.
inline TarnSocket testListen(int backlog, int port = 0) {
    sockStartup();
    TarnSocket s = netSocketOpen();
    sockaddr_in a = testLoopbackAddress(port);
    if (s == TARN_NO_SOCKET || bind(s, (sockaddr*)&a, sizeof(a)) != 0 || listen(s, backlog) != 0) {
        ADD_FAILURE() << "no listening socket on 127.0.0.1:" << port;
        netSocketClose(s);
        return TARN_NO_SOCKET;
    }
    return s;
}

// Tries a blocking connect to ip:port (ip a loopback address, 127.0.0.1
// unless given); the socket, or TARN_NO_SOCKET when the connect failed.
inline TarnSocket testTryConnect(int port, const char* ip = "127.0.0.1") {
    sockStartup();
    TarnSocket s = netSocketOpen();
    sockaddr_in a = testLoopbackAddress(port, ip);
    if (s != TARN_NO_SOCKET && connect(s, (sockaddr*)&a, sizeof(a)) != 0) {
        netSocketClose(s);
        s = TARN_NO_SOCKET;
    }
    return s;
}

// As testTryConnect; a failed connect is a test failure.
inline TarnSocket testConnect(int port) {
    TarnSocket s = testTryConnect(port);
    EXPECT_NE(s, TARN_NO_SOCKET) << "connect to 127.0.0.1:" << port;
    return s;
}

// Takes a connection waiting on the listening socket, as a blocking socket
// that child processes do not inherit; TARN_NO_SOCKET when none could be taken.
inline TarnSocket testAccept(TarnSocket listen_socket) {
    TarnSocket s = netAccept(listen_socket);
    if (s != TARN_NO_SOCKET && !netSetNonBlocking(s, false)) {
        netSocketClose(s);
        s = TARN_NO_SOCKET;
    }
    return s;
}

// Two connected blocking TCP sockets on 127.0.0.1; false when they cannot be made.
inline bool testSocketPair(TarnSocket pair[2]) {
    TarnSocket l = testListen(1);
    if (l == TARN_NO_SOCKET)
        return false;
    pair[0] = testTryConnect(testSocketPort(l));
    pair[1] = pair[0] == TARN_NO_SOCKET ? TARN_NO_SOCKET : testAccept(l);
    netSocketClose(l);
    if (pair[1] == TARN_NO_SOCKET)
        netSocketClose(pair[0]);
    return pair[1] != TARN_NO_SOCKET;
}

// Whether the socket becomes readable (data, a close or an error) within ms.
inline bool testReadable(TarnSocket s, int ms) {
    NetPollItem item = {s, false, false};
    return netPoll(&item, 1, ms) > 0;
}

// Writes n bytes from a blocking socket; what was written, -1 on an error.
inline long testSend(TarnSocket s, const void* bytes, size_t n) {
    return netSend(s, bytes, n, nullptr, 0, true);
}

// Writes n bytes in pieces of a few KiB, each once the socket can take it,
// until all are sent, a send fails or stopping() says so (asked between
// pieces). A peer that stops reading and closes would otherwise leave one
// blocking send of the rest waiting for ever where its reset does not end it
// (wine). What was written.
inline size_t testSendInPieces(TarnSocket s, const char* bytes, size_t n, const std::function<bool()>& stopping) {
    size_t sent = 0;
    while (sent < n && !stopping()) {
        NetPollItem item = {s, true, false};
        int ready = netPoll(&item, 1, 20);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        long w = testSend(s, bytes + sent, std::min<size_t>(4096, n - sent));
        if (w <= 0)
            break;
        sent += (size_t)w;
    }
    return sent;
}

// Reads up to n bytes; 0 when the peer closed, -1 on an error.
inline long testRecv(TarnSocket s, void* buffer, size_t n) {
    return netRecv(s, buffer, n, true);
}

// Bytes received on a non-blocking socket and not yet read (at most 64 KiB).
inline long testPending(TarnSocket s) {
    static char peek[65536];
    long n = (long)recv(s, peek, sizeof(peek), MSG_PEEK);
    return n < 0 ? 0 : n;
}

inline void testClose(TarnSocket s) {
    netSocketClose(s);
}
