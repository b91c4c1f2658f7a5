// The termination watch of a script run on Windows, which has no signal for
// it.
#include "luaDrivenQuit.h"

// Windows sends no SIGTERM: the window's close is the request, which the
// script hook sees through SDL.
void scriptWatchTermination() {}

bool scriptTerminationRequested() {
    return false;
}
