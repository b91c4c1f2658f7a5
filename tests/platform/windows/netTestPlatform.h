// The Windows side of the network tests' system needs (tests/libUtil/netTestSupport.h).
#pragma once

#include "TarnNet.h"

// The bytes sent on s that the peer has not yet acknowledged; -1 when the
// system cannot tell. Windows reports them only through SIO_TCP_INFO
// (Windows 10 1703 and later), which wine 8 answers with WSAEOPNOTSUPP
// (measured), so the tests that need the figure skip here.
inline int testUnacknowledgedBytes(TarnSocket s) {
    (void)s;
    return -1;
}
