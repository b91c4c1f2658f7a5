// The window-system round trip of a script run on Windows (the Windows body
// of waitForWindowInput: input sent to the window is already in the thread's
// message queue, which SDL_PumpEvents reads).
#include "luaDrivenRun.h"

void waitForWindowInput(SDL_Window*) {}
