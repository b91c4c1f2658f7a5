// The Linux part of the program's start-up: the X11 video driver and the
// display it needs.
#include "appStartup.h"

#include <SDL.h>

void appChooseVideoDriver() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

bool appDisplayAvailable(FILE* out) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(out, "Pickwell cannot open its window: %s\n", SDL_GetError());
        return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}
