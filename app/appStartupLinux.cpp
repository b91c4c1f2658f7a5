// The Linux part of the program's start-up: where its data lies, the X11
// video driver and the display it needs.
#include "appStartup.h"

#include <SDL.h>
#include <X11/Xlib.h>

// The display check's own connection (null when the display does not open
// or is not X), kept until the engine's window is up.
static Display* check_connection;

const char* appDataPlaceText() {
    return "The program's own data is read from\n"
           "<prefix>/share/pickwell beside an installed program, or from the build tree.";
}

void appChooseVideoDriver() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

bool appDisplayAvailable(FILE* out) {
    // Opened before SDL's check closes its connection, so that the server
    // never goes without a client of this program until the engine's window
    // is up.
    check_connection = XOpenDisplay(nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(out, "Pickwell cannot open its window: %s\n", SDL_GetError());
        appDisplayCheckDone();
        return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

void appDisplayCheckDone() {
    if (check_connection)
        XCloseDisplay(check_connection);
    check_connection = nullptr;
}
