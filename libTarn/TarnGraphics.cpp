// Graphics core globals. The rest of the module comes later.
#include "TarnGraphics.h"
#include "TarnState.h"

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

// --- The engine's shaders and tile sheet; the graphics start-up creates them. ---
TarnShader* SpriteShader;
TarnShader* SpriteTintedShader;
TarnShader* SpriteTintedShaderDual;
TarnShader* SpriteTintedShaderAuto;
TarnShader* SpriteSpecialShader;
TarnShader* FontAAShader;
TarnShader* FontAAOutlineShader;
TarnShader* FontAAGlowShader;
TarnShader* FontAAOutlineGlowShader;
TarnShader* MatSingleTexShader;
TarnShader* MatDualTexShader;
TarnTile* TarnTiles;

// --- The 3D look-at. PLACEHOLDER until the 3D camera lands: the state's
// look-at as it stands. ---
float* tarnGraphicsGet3DLookAt() {
    return tarn_state.look_at;
}
