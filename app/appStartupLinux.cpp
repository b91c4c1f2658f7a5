// The Linux part of the program's start-up: the X11 video driver.
#include "appStartup.h"

#include <SDL_hints.h>

void appChooseVideoDriver() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}
