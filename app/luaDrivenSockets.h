// The socket descriptors that scripts' network objects let go of with setfd,
// which replaces an object's descriptor without closing it: each is noted,
// and closed after the run when it still is the socket it was (one body per
// platform: luaDrivenSocketsLinux.cpp, platform/windows/app/luaDrivenSocketsWin.cpp).
// Main thread only.
#pragma once

// Notes descriptor fd, which a network object of the run let go of; nothing
// when fd is no open socket.
void socketNoteReleased(long long fd);
// Closes every noted descriptor that is still the very socket it was when
// noted (no object that took it over has closed it since, and no later
// socket or file has its number), and forgets them all. Called after the
// script's state has closed, when no object of the run holds one any more.
void socketCloseReleased();
