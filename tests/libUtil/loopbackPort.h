// A loopback port nobody listens on, for the tests of failed connections.
#pragma once

#include "netTestSupport.h"

// Binds a socket to a free port on 127.0.0.1 and closes it again, so that a
// connect to the port is refused. Returns the port, or -1 when no socket could be
// bound.
inline int closedLoopbackPort() {
    sockStartup();
    TarnSocket s = netSocketOpen();
    sockaddr_in a = testLoopbackAddress(0);
    if (s == TARN_NO_SOCKET || bind(s, (sockaddr*)&a, sizeof(a)) != 0) {
        netSocketClose(s);
        return -1;
    }
    int port = testSocketPort(s);
    netSocketClose(s);
    return port;
}
