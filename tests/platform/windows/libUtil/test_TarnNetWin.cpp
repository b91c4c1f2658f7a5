// What the WinSock body of the socket layer adds to the shared TCP suite
// (test_TarnNet, test_utilFetch): WinSock started once from racing threads,
// sockets kept from child processes, a refused connect noticed without
// waiting out the limit, and the blocking mode a connect leaves behind.
#include "TarnNet.h"
#include "TarnNetSocket.h"
#include "utilSystem.h"
#include "loopbackPort.h"
#include "netTestSupport.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Whether a child process started with handle inheritance would get s.
bool inheritable(TarnSocket s) {
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation((HANDLE)s, &flags)) << GetLastError();
    return (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(TarnNetWin, WinSockStartsOnceForThreadsThatRace) {
    // In a fresh process nothing has started WinSock yet: eight threads let
    // go together each start it and make a socket at once. A thread that saw
    // "started" before the start had finished would get WSANOTINITIALISED.
    IN_FRESH_PROCESS({
        std::atomic<bool> go{false};
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; i++) {
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                sockStartup();
                TarnSocket s = netSocketOpen();
                if (s != TARN_NO_SOCKET)
                    made++;
                else
                    ADD_FAILURE() << "socket failed: " << WSAGetLastError();
                netSocketClose(s);
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(made.load(), 8);
    });
}

TEST(TarnNetWin, SocketsAreKeptFromChildProcesses) {
    sockStartup();
    // A socket made the plain way is inheritable: the check below can fail.
    SOCKET plain = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(plain, INVALID_SOCKET);
    EXPECT_TRUE(inheritable((TarnSocket)plain));
    closesocket(plain);

    TarnNetServer srv;
    srv.loopback_only = true;
    ASSERT_EQ(srv.startListening(0), 0);
    TarnNetError error = TNET_ERROR_NONE;
    TarnNetLink* client = tarnNetLinkConnect("127.0.0.1", srv.getPort(), 0, nullptr, nullptr, error);
    ASSERT_NE(client, nullptr);
    TarnNetEvent* ev = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ev = srv.getNextEvent(0)) != nullptr; }));
    ASSERT_EQ(ev->type, TNET_EVENT_CONNECT);
    EXPECT_FALSE(inheritable(client->getSocket())) << "client link";
    EXPECT_FALSE(inheritable(ev->link->getSocket())) << "accepted link";
    tarnNetEventDestroy(ev);
    TarnSocket opened = netSocketOpen();
    EXPECT_FALSE(inheritable(opened)) << "a socket of the web client";
    netSocketClose(opened);
    delete client;
}

TEST(TarnNetWin, RefusedConnectEndsWithoutWaitingOutItsLimit) {
    int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    sockaddr_in addr = testLoopbackAddress(port);
    TarnSocket s = netSocketOpen();
    ASSERT_NE(s, TARN_NO_SOCKET);
    u64 start = timeGetMS();
    EXPECT_FALSE(tarnNetSocketConnectTimeout(s, &addr, 60000));
    // Far below the limit: the refusal is seen by WSAPoll or, on Windows
    // before 10 2004, by SO_ERROR after the next 100 ms slice.
    EXPECT_LT(timeGetMS() - start, 30000u);
    netSocketClose(s);
}

TEST(TarnNetWin, ConnectLeavesTheSocketBlocking) {
    TarnSocket listener = testListen(1);
    ASSERT_NE(listener, TARN_NO_SOCKET);
    sockaddr_in addr = testLoopbackAddress(testSocketPort(listener));
    TarnSocket s = netSocketOpen();
    ASSERT_TRUE(tarnNetSocketConnectTimeout(s, &addr, 5000));
    // With nothing to read, a blocking socket waits out its receive time
    // limit; a non-blocking one would fail at once with WSAEWOULDBLOCK.
    netSetTimeouts(s, 50);
    char b;
    EXPECT_EQ(netRecv(s, &b, 1, true), -1);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    netSocketClose(s);
    testClose(listener);
}

}  // namespace
