// The window-system round trip of a script run on Windows (the Windows body
// of waitForWindowInput: input sent to the window is already in the thread's
// message queue, which SDL_PumpEvents reads), and the termination watch,
// which Windows has no signal for.
#include "luaDrivenRun.h"

void waitForWindowInput(SDL_Window*) {}

// Windows sends no SIGTERM: the window's close is the request, which the
// script hook sees through SDL.
void scriptWatchTermination() {}

bool scriptTerminationRequested() {
    return false;
}
