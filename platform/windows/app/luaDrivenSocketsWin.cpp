// The sockets scripts let go of on Windows: a socket there is a handle that
// the C runtime's fstat does not tell from a later one with its number, and
// closing a handle that another part of the program holds by then would be
// worse than the socket left: none is noted, and a socket that a script lets
// go of stays open until the program ends.
#include "luaDrivenSockets.h"

void socketNoteReleased(long long) {}

void socketCloseReleased() {}
