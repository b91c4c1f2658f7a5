// The platform's side of the engine window, Linux bodies: no DPI is detected,
// the window needs no hooks, the display alone limits it, and its icon is an
// image.
#include "TarnGraphicsNative.h"

#include "TarnGraphics.h"

void tarnGraphicsGetDetectedDPIScale(float* x, float* y) {
    *x = 1.0f;
    *y = 1.0f;
}

void tarnGraphicsNativeWindowCreated(SDL_Window*) {}

void tarnGraphicsNativeWindowClosing(SDL_Window*) {}

bool tarnGraphicsNativeWindowLimits(const int*, TarnWindowLimits*) {
    return false;
}

bool tarnGraphicsNativeSetIcon(SDL_Window*, const char*, void*) {
    return false;
}

int eventWatch(void*, SDL_Event*) {
    return 0;
}
