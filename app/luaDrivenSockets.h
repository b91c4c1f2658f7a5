// The socket descriptors of a run's network objects, as the run's sandbox
// sees them through getfd and setfd (one body per platform:
// luaDrivenSocketsLinux.cpp, platform/windows/app/luaDrivenSocketsWin.cpp).
// An object's setfd takes only a socket of the run, so that a script never
// makes an object hold (and close, or write to) a descriptor of the program.
// The sockets an object let go of with setfd, which replaces its descriptor
// without closing it, are closed after the run when they still are the
// socket they were. Main thread only.
#pragma once

// Notes descriptor fd, which a network object of the run reported with
// getfd, as the run's; nothing when fd is no open socket.
void socketNoteHeld(long long fd);
// Notes descriptor fd, which a network object of the run let go of, as the
// run's and to be closed after it; nothing when fd is no open socket.
void socketNoteReleased(long long fd);
// Whether fd was noted (held or let go of) and still is the very socket it
// was then: no later socket or file of the program has its number.
bool socketOfTheRun(long long fd);
// Closes every descriptor noted as let go of that is still the very socket
// it was when noted (no object that took it over has closed it since), and
// forgets every noted one. Called after the script's state has closed, when
// no object of the run holds one any more.
void socketCloseReleased();
