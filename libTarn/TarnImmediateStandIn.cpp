// Stand-ins for the frame render, immediate quads and frame captures until
// the graphics frame code lands: each does nothing.
#include "TarnGraphics.h"

void tarnGraphicsTopOfFrame() {}
void tarnGraphicsSetClearColor(float, float, float) {}
void tarnRenderFrame(bool) {}
void tarnDrawModeSetImmediate(DrawMode) {}
void tarnColorImmediate(float, float, float, float) {}
void tarnDrawQuadImmediate2(TarnTexture**, TarnShader*, float, float, float, float, float, float, float, float, float,
                            float, float, float) {}
void tarnCaptureTextureImmediate(TarnTexture*&, int, int) {}
