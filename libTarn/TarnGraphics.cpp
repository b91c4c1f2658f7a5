// Graphics core globals. The rest of the module comes later.
#include "TarnGraphics.h"

int defaultXRES = 1024;
int defaultYRES = 768;
int tarn_auto_disable_special_effects;
int tarn_auto_disable_special_effects_frames = 5;

// --- Window globals and queries the input module and the camera read, with
// the effects_debug option variable. Until the window code lands, the window
// answers with its start values, the DPI scale is 1 and the vsync reset does
// nothing. ---
SDL_Window* screen;
int screen_x_physical = 1024;
int screen_y_physical = 768;
int g_effects_debug;

SDL_Window* tarnGraphicsGetScreen() {
    return screen;
}

float tarnGraphicsDPIScaleX() {
    return 1.0f;
}

float tarnGraphicsDPIScaleY() {
    return 1.0f;
}

void tarnGraphicsAutoVsyncReset() {}
