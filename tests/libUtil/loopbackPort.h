// A loopback port nobody listens on, for the tests of failed connections.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

// Binds a socket to a free port on 127.0.0.1 and closes it again, so that a
// connect to the port is refused. Returns the port, or -1 when no socket could be
// bound.
inline int closedLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, (sockaddr*)&a, sizeof(a)) != 0) {
        if (s >= 0) {
            close(s);
        }
        return -1;
    }
    socklen_t len = sizeof(a);
    getsockname(s, (sockaddr*)&a, &len);
    close(s);
    return ntohs(a.sin_port);
}
