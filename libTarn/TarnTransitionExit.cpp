// The exit animation: the last picture collapses into a bright horizontal
// line that widens and then shrinks, in 240 ms of frames of its own.
#include "TarnTransition.h"

#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTimer.h"
#include "utilSystem.h"

#include <cmath>

static const unsigned EXIT_DURATION_MS = 240;
static const unsigned EXIT_FRAME_MS = 16;

static double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void exitAnimationPass(float t, int pass, float W, float H, float rect[4], float* brightness, float* flash) {
    const double pi = 3.14159265358979323846;
    float f = (float)clamp01(t * (1 + 0.1 * pass));
    *brightness = 0.333333f + f;
    // Vertical squeeze, kept just below the full height.
    float a = f * 1.2f;
    double angle = a < 0 ? 0 : a > 1 ? pi / 2 : a * pi / 2;
    float v = (float)sin(angle);
    if (v > 0.8f)
        v = (v - 0.8f) / 0.2f * 0.199f + 0.8f;
    // Horizontal stretch: up to 1 at r = 0.4, back to 0 at r = 0.8.
    float r = (float)clamp01(t * (1 + 0.01 * pass));
    float s = (float)sin(r * 1.25 * pi);
    rect[0] = W * (0 - s / 2);
    rect[1] = H * (0 + v / 2);
    rect[2] = W * (1 + s / 2);
    rect[3] = H * (1 - v / 2);
    *flash = r * r * 0.333333f;
}

void animateShutdownCallback(void* data) {
    const ExitAnimationState* state = (const ExitAnimationState*)data;
    TarnTexture* picture = state->picture;
    float umax = (float)picture->width / (float)picture->alloc_width;
    float vmax = (float)picture->height / (float)picture->alloc_height;
    tarnDrawModeSetImmediate(DRAWMODE_ADDITIVE);
    for (int pass = 0; pass < 3; pass++) {
        float rect[4], g, w;
        exitAnimationPass(state->t, pass, (float)screen_x_physical, (float)screen_y_physical, rect, &g, &w);
        tarnColorImmediate(g, g, g, 1);
        tarnDrawQuadImmediate2(TarnTextures::array(picture), nullptr, rect[0], rect[1], rect[2], rect[3], 0, 0, umax,
                               vmax, 0, 0, 1, 1);
        tarnColorImmediate(w, w, w, 1);
        tarnDrawQuadImmediate2(TarnTextures::array(TarnTextures::getWhite()), nullptr, rect[0], rect[1], rect[2],
                               rect[3], 0, 0, 1, 1, 0, 0, 1, 1);
    }
    tarnDrawModeSetImmediate(DRAWMODE_REGULAR);
    tarnColorImmediate(1, 1, 1, 1);
}

void exitAnimationRun(ExitAnimationState& state, const std::function<void()>& frame, void (*sleep_ms)(unsigned)) {
    unsigned elapsed = 0;
    TarnTimer timer;
    do {
        timer.Reset();
        state.t = (float)elapsed / (float)EXIT_DURATION_MS;
        frame();
        unsigned spent = timer.GetValue();
        if (spent < EXIT_FRAME_MS)
            sleep_ms(EXIT_FRAME_MS - spent);
        elapsed += timer.GetValue();
    } while (state.t < 1);
}

void tarnAnimateShutdown() {
    if (!tarnUseSpecialEffects())
        return;
    TarnTexture* picture = nullptr;
    tarnCaptureTextureImmediate(picture, 0, 0);
    if (!picture)
        return;
    picture->setFilterOptions(Filter_Linear, Filter_Linear, true, true);
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    ExitAnimationState state = {picture, 0};
    exitAnimationRun(
        state,
        [&state] {
            tarnOncePerFrame();
            tarnGraphicsTopOfFrame();
            tarnGraphicsSetClearColor(0, 0, 0);
            spriteListQueueEffect(1.0f, 0, animateShutdownCallback, &state);
            tarnRenderFrame(true);
        },
        utilSleep);
    tarnStatePop();
    TarnTextures::killTex(picture);
}
