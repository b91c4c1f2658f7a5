// The Linux side of the network tests' system needs (tests/libUtil/netTestSupport.h).
#pragma once

#include "TarnNet.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

// The bytes sent on s that the peer has not yet acknowledged (queued ones
// included); -1 when the system cannot tell.
inline int testUnacknowledgedBytes(TarnSocket s) {
    int unacked = -1;
    return ioctl(s, SIOCOUTQ, &unacked) == 0 ? unacked : -1;
}
