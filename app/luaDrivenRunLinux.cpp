// The window-system round trip of a script run on X11 (the Linux body of
// waitForWindowInput).
#include "luaDrivenRun.h"

// Last: Xlib's macros clash with the engine's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

void waitForWindowInput(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}
