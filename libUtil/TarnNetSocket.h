// The socket primitives the TCP links (TarnNet.cpp) and the web client
// (utilFetch.cpp) stand on: the system's socket headers, the socket type, and
// the handful of calls whose form differs between the platforms (the socket
// type, TarnSocket, is in TarnNet.h). The Linux bodies are in
// TarnNetSocketLinux.cpp, the Windows bodies (WinSock 2.2) in
// platform/windows/libUtil/TarnNetSocketWin.cpp. Everything else (bind,
// listen, getsockname, getpeername, getaddrinfo, setsockopt, ...) has the
// same form on both and is called directly; option values are passed as
// (const char*) and lengths as socklen_t, which both accept.
#pragma once

#include "TarnNet.h"

#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

// No socket (a failed open or accept, a closed link).
#define TARN_NO_SOCKET ((TarnSocket)-1)

// What the calling thread's last failed socket call ran into.
enum NetErrorKind {
    NET_ERROR_INTERRUPTED,  // a signal: the call may be repeated at once
    NET_ERROR_WOULD_BLOCK,  // a non-blocking call could not go on now (also a connect under way)
    NET_ERROR_ABORTED,      // the peer gave up a connection before it was accepted
    NET_ERROR_OTHER,
};
// The kind of the calling thread's last socket error (errno, WSAGetLastError).
NetErrorKind netLastError();

// A blocking IPv4 TCP socket that child processes do not inherit;
// TARN_NO_SOCKET when none can be made. sockStartup must have run.
TarnSocket netSocketOpen();
// Prepares a socket for bind and listen: on Linux the port may be taken
// again while connections of an earlier listener wait out their last state
// (SO_REUSEADDR; a port that another socket listens on stays refused); on
// Windows no other socket may bind the port at the same time
// (SO_EXCLUSIVEADDRUSE). False when the system refused the option.
bool netSetListenOptions(TarnSocket s);
// Accepts a connection waiting on the listening socket: the new socket is
// non-blocking and not inherited. TARN_NO_SOCKET with netLastError when none
// could be taken.
TarnSocket netAccept(TarnSocket listen_socket);
// Closes the socket; TARN_NO_SOCKET is ignored.
void netSocketClose(TarnSocket s);
// Switches the socket to non-blocking (on) or blocking mode; false when the
// system refused.
bool netSetNonBlocking(TarnSocket s, bool on);
// Time limit of every blocking read and write of the socket, in milliseconds.
void netSetTimeouts(TarnSocket s, int ms);
// Connects the socket to address, waiting at most timeout_ms milliseconds.
// True when connected. Linux keeps the socket's blocking mode; WinSock cannot
// report a socket's mode, so on Windows the socket comes back blocking (every
// caller hands in a fresh blocking socket).
bool netConnect(TarnSocket s, const sockaddr_in* address, int timeout_ms);

// Writes the bytes of a, then those of b (b may be null when b_len is 0) in
// one call, without raising a signal when the peer is gone. wait false never
// blocks (Linux asks so per call; on Windows every socket that writes without
// waiting is in non-blocking mode). Returns the bytes written (possibly fewer
// than asked), or -1 with netLastError.
long netSend(TarnSocket s, const void* a, size_t a_len, const void* b, size_t b_len, bool wait);
// Reads up to n bytes; wait as for netSend. Returns the bytes read, 0 when the
// peer has closed, -1 with netLastError.
long netRecv(TarnSocket s, void* buffer, size_t n, bool wait);

// One socket netPoll watches: for reading, or for writing when want_write.
// ready is set when it can go on (an error or a hang-up counts as ready).
struct NetPollItem {
    TarnSocket s;
    bool want_write;
    bool ready;
};
// Waits up to timeout_ms (negative: no limit) until at least one of the n
// (at most 4) sockets is ready. Returns how many are, 0 after the time-out,
// -1 with netLastError.
int netPoll(NetPollItem* items, int n, int timeout_ms);

// A way to wake a thread waiting in netPoll from another thread: the waiting
// side watches wait_on for reading.
struct NetWake {
    TarnSocket wait_on = TARN_NO_SOCKET;
    TarnSocket signal_to = TARN_NO_SOCKET;
};
// Makes the wake; false when the system has none to give.
bool netWakeOpen(NetWake* wake);
// Makes wait_on readable (never blocks).
void netWakeSignal(NetWake* wake);
// Closes what netWakeOpen made.
void netWakeClose(NetWake* wake);
