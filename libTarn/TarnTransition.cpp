// Screen transitions: the queue, the capture of the old screen and the five
// effects that draw it over the new one.
#include "TarnTransition.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnOptions.h"
#include "TarnPrimitives.h"
#include "TarnSettings.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilMath.h"

#include <cmath>

TarnTransition** tarn_transitions;

// The transition that an immediate capture moves to.
static const float CAPTURE_NOW_Z = 20000.0f;

// --- The queue ---

// Special effects are off by setting, option or renderer, rather than paused
// for a few frames after a window size change.
static bool effectsOffForGood() {
    return !tarnUseSpecialEffects() && tarn_auto_disable_special_effects == 0;
}

// Copies the frame buffer into *texture; the filters go only onto a capture
// that exists (paused special effects give none).
static void captureInto(TarnTexture*& texture) {
    tarnCaptureTextureImmediate(texture, 0, 0);
    if (texture)
        texture->setFilterOptions(Filter_Nearest, Filter_Nearest, true, true);
}

static void captureTransition(void* data) {
    TarnTransition* trans = (TarnTransition*)data;
    UTIL_CHECKF(!trans->capture, "!trans->capture");
    captureInto(trans->capture);
}

bool tarnTransitionQueue(float z, TarnTransitionFunc func) {
    if (!tarnUseSpecialEffects() || g_transitions == 0)
        return false;
    bool capture_now = z == TRANSITION_CAPTURE_NOW;
    if (capture_now)
        z = CAPTURE_NOW_Z;
    for (int i = _arrayGetSize(&tarn_transitions) - 1; i >= 0; i--) {
        TarnTransition* trans = tarn_transitions[i];
        if (trans->z != z || trans->capture)
            continue;
        UTIL_DEVCHECKF(trans->capture, "trans->capture");
        return false;
    }
    TarnTransition* trans = new TarnTransition();
    trans->z = z;
    trans->func = std::move(func);
    _arrayAdd(&tarn_transitions, trans);
    if (capture_now)
        captureTransition(trans);
    return true;
}

void tarnTransitionRender() {
    unsigned ms = tarnGetThisFrameTime();
    for (int i = 0; i < _arrayGetSize(&tarn_transitions);) {
        TarnTransition* trans = tarn_transitions[i];
        trans->elapsed += ms;
        bool retire = false;
        if (!trans->capture) {
            if (effectsOffForGood())
                retire = true;
            else
                spriteListQueueEffect(trans->z + 10, 0, captureTransition, trans);
        } else {
            bool finish_now = i != _arrayGetSize(&tarn_transitions) - 1;
            if (trans->func(trans->z, trans->capture, trans->elapsed, finish_now) == TRANSITION_FINISHED) {
                _arrayAdd(&tarn_state.sprite_list.textures_to_free, trans->capture);
                retire = true;
            }
        }
        if (!retire) {
            i++;
            continue;
        }
        _arrayRemoveIdxSlow(&tarn_transitions, i);
        delete trans;
    }
}

// --- Shared by the effects ---

float tarnTransitionProgress(unsigned elapsed_ms, unsigned duration_ms) {
    if (duration_ms == 0)
        return 1;
    float t = (float)elapsed_ms / (float)duration_ms;
    return t > 1 ? 1 : t;
}

static TarnTransitionReturn answer(float t, bool finish_now) {
    return finish_now || t == 1 ? TRANSITION_FINISHED : TRANSITION_RUNNING;
}

// The capture's texture coordinates; v_top belongs to the top of the screen.
struct CaptureUVs {
    float u_max, v_top, v_bottom;
};

static CaptureUVs captureUVs(const TarnTexture* capture) {
    CaptureUVs uv;
    uv.u_max = (float)capture->width / (float)capture->alloc_width;
    uv.v_top = 0;
    uv.v_bottom = (float)capture->height / (float)capture->alloc_height;
    if (capture->flipped) {
        uv.v_top = uv.v_bottom;
        uv.v_bottom = 0;
    }
    return uv;
}

// The tile the fade, wipe and split draw the capture with, re-made over each
// call's capture.
static TarnTile* sharedTile(TarnTexture* capture) {
    static TarnTile* tile;
    if (!tile)
        tile = new TarnTile();
    TarnTileCreateOptions options;
    tile->CreateTileFromTextures(TarnTextures::array(capture), &options);
    return tile;
}

static void unitCamera() {
    tarnCameraSet2D(tarnCameraGet2D(), 0, 0, 1, 1, true);
}

// --- Fade ---

int tarnTransitionFadeAlpha(float t) {
    float e = easeInOut(0.5f + t / 2, 2);
    return (int)((1 - (2 * e - 1)) * 255);
}

TarnTransitionReturn tarnTransitionFadeFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                            unsigned duration) {
    float t = tarnTransitionProgress(elapsed, duration);
    unitCamera();
    u32 color = 0xFFFFFF00u | (u32)tarnTransitionFadeAlpha(t);
    sharedTile(capture)->DrawStretchedColor(0, 0, z, 1, 1, 0, color, -1e20f);
    tarnCameraInvalidate(tarnCameraGet2D());
    return answer(t, finish_now);
}

// --- Wipe ---

TarnTransitionReturn tarnTransitionWipeFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                            unsigned duration, float a) {
    const float pi = 3.14159265f, two_pi = 6.2831855f;
    float t = tarnTransitionProgress(elapsed, duration);
    while (a > pi)
        a -= two_pi;
    while (a < -pi)
        a += two_pi;
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    float s = sqrtf(2.0f) * sinf(fabsf(a)), c = sqrtf(2.0f) * cosf(a);
    if (a >= -pi / 4 && a <= pi / 4) {
        x[1] = x[2] = 2;
        x[0] = a < 0 ? 2 * t - s : 2 * t;
        x[3] = a < 0 ? 2 * t : 2 * t - s;
    } else if (a >= 3 * pi / 4 || a <= -3 * pi / 4) {
        x[0] = x[3] = -1;
        x[1] = a < 0 ? 1 - 2 * t + s : 1 - 2 * t;
        x[2] = a < 0 ? 1 - 2 * t : 1 - 2 * t + s;
    } else if (a > pi / 4) {
        y[2] = y[3] = 2;
        y[0] = c > 0 ? 2 * t : 2 * t - fabsf(c);
        y[1] = c > 0 ? 2 * t - fabsf(c) : 2 * t;
    } else {
        y[0] = y[1] = -1;
        y[2] = c > 0 ? fabsf(c) + 1 - 2 * t : 1 - 2 * t;
        y[3] = c > 0 ? 1 - 2 * t : fabsf(c) + 1 - 2 * t;
    }
    CaptureUVs uv = captureUVs(capture);
    SpritePoint points[4];
    for (int k = 0; k < 4; k++) {
        points[k].x = x[k];
        points[k].y = y[k];
        points[k].u = x[k] * uv.u_max;
        points[k].v = (1 - y[k]) * uv.v_top + y[k] * uv.v_bottom;
        points[k].color = 0xFFFFFFFFu;
    }
    unitCamera();
    sharedTile(capture)->QueuePoints(z, 0, 0, 4, points);
    tarnCameraInvalidate(tarnCameraGet2D());
    return answer(t, finish_now);
}

// --- Split screen ---

TarnTransitionReturn tarnTransitionSplitScreenFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                   unsigned duration, float border) {
    float t = tarnTransitionProgress(elapsed, duration);
    int W = screen_x_physical, H = screen_y_physical;
    tarnCameraSet2D(tarnCameraGet2D(), 0, 0, (float)W, (float)H, false);
    float p = 2 * easeInOut(0.5f + t / 2, 2) - 1;
    float m = (float)W * p;
    float half = (float)(H / 2);
    CaptureUVs uv = captureUVs(capture);
    float v_mid = uv.v_top + (uv.v_bottom - uv.v_top) / 2;
    TarnTile* tile = sharedTile(capture);
    tile->DrawUVs(0, 0, z, (float)W - m, half, 0, uv.v_top, uv.u_max * (1 - p), v_mid, 0xFFFFFFFFu, -1e20f);
    tile->DrawUVs(m, half, z, (float)W - m, half, uv.u_max * p, v_mid, uv.u_max, uv.v_bottom, 0xFFFFFFFFu, -1e20f);
    float f = fminf(4 * p, 1);
    int color = (int)(0xFFFFFF00u | (u32)(int)(255 * f));
    float width = border * f;
    drawHollowRect(-width, 0, (float)W - m - width, half - width, z + 1, width, color);
    drawHollowRect(m + width, half + width, (float)W + width, (float)H, z + 1, width, color);
    tarnCameraInvalidate(tarnCameraGet2D());
    return answer(t, finish_now);
}

// --- Pixelate and logo zoom: shader effects ---

// The shader of file, made on first use; null when it failed to load.
static TarnShader* effectShader(TarnShader*& shader, const char* file) {
    if (!shader)
        shader = new TarnShader(file);
    return shader->error ? nullptr : shader;
}

static void shaderTile(TarnTile*& tile, TarnTexture** list, TarnShader* shader) {
    if (!tile)
        tile = new TarnTile();
    TarnTileCreateOptions options;
    options.exact_uvs = true;
    options.get_shader = [shader](TarnTile*, int, int* num_passes) {
        *num_passes = 1;
        return shader;
    };
    tile->CreateTileFromTextures(list, &options);
}

static TarnShader* pixelate_shader;
static TarnTile* pixelate_tile;
static TarnTexture* pixelate_second_capture;
static TarnTexture** transition_pixelate_texture_array;

// Captures the new screen for the second half of the pixelate effect.
static void capturePixelateSecond(void*) {
    captureInto(pixelate_second_capture);
    if (!pixelate_second_capture)
        return;
    UTIL_CHECKF(_arrayGetSize(&transition_pixelate_texture_array) == 1,
                "arraySize(&transition_pixelate_texture_array) == 1");
    transition_pixelate_texture_array[0] = pixelate_second_capture;
    pixelate_tile->UpdateTextures(transition_pixelate_texture_array);
}

TarnTransitionReturn tarnTransitionPixelateFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                unsigned duration) {
    TarnShader* shader = effectShader(pixelate_shader, "data/shaders/transition_pixelate.fp");
    if (!shader)
        return TRANSITION_FINISHED;
    float t = tarnTransitionProgress(elapsed, duration);
    unitCamera();
    if (!transition_pixelate_texture_array)
        _arrayAdd(&transition_pixelate_texture_array, (TarnTexture*)nullptr);
    // The second half shows the new screen once it has been captured.
    bool second = t > 0.5f && pixelate_second_capture;
    transition_pixelate_texture_array[0] = second ? pixelate_second_capture : capture;
    shaderTile(pixelate_tile, transition_pixelate_texture_array, shader);
    if (t > 0.5f)
        spriteListQueueEffect(z, 0, capturePixelateSecond, nullptr);
    float k = t <= 0.5f ? t * 2 : (1 - t) * 2;
    int n = (int)floorf(k * 8.9f);
    float e = tarn_settings->render_scale * ((float)(1 << n) / 1024.0f) * (float)screen_x_physical;
    float aw = (float)capture->alloc_width, ah = (float)capture->alloc_height;
    const float p0[4] = {aw / e, ah / e, e / aw, e / ah};
    const float p1[4] = {0.5f / aw, 0.5f / ah, ((float)capture->width - 1) / aw, ((float)capture->height - 1) / ah};
    pixelate_tile->SetShaderParameter(0, p0);
    pixelate_tile->SetShaderParameter(1, p1);
    pixelate_tile->DrawStretchedColor(0, 0, z + 1, 1, 1, 0, 0xFFFFFFFFu, -1e20f);
    tarnCameraInvalidate(tarnCameraGet2D());
    TarnTransitionReturn result = answer(t, finish_now);
    if (result == TRANSITION_FINISHED && pixelate_second_capture) {
        _arrayAdd(&tarn_state.sprite_list.textures_to_free, pixelate_second_capture);
        pixelate_second_capture = nullptr;
    }
    return result;
}

static TarnShader* logo_shader;
static TarnTile* logo_tile;
static TarnTexture** logo_texture_array;

TarnTransitionReturn tarnTransitionLogoZoomFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                unsigned duration, TarnTexture* logo) {
    TarnShader* shader = effectShader(logo_shader, "data/shaders/transition_logozoom.fp");
    if (!shader)
        return TRANSITION_FINISHED;
    float t = tarnTransitionProgress(elapsed, duration);
    unitCamera();
    _arraySetSize(&logo_texture_array, 2);
    logo_texture_array[0] = capture;
    logo_texture_array[1] = logo;
    shaderTile(logo_tile, logo_texture_array, shader);
    CaptureUVs uv = captureUVs(capture);
    float l = 1.5f * t;
    float x0 = uv.u_max * (0.5f - l), xs = 2 * l * uv.u_max;
    float ly = l * (float)screen_x_physical / (float)screen_y_physical;
    float y0 = uv.v_top + (uv.v_bottom - uv.v_top) * (0.5f - ly), ys = 2 * ly * (uv.v_bottom - uv.v_top);
    const float p0[4] = {t, 0, 0, 0};
    const float p1[4] = {1 / xs, 1 / ys, -x0 / xs, -y0 / ys};
    logo_tile->SetShaderParameter(0, p0);
    logo_tile->SetShaderParameter(1, p1);
    logo_tile->DrawStretchedColor(0, 0, z, 1, 1, 0, 0xFFFFFFFFu, -1e20f);
    tarnCameraInvalidate(tarnCameraGet2D());
    return answer(t, finish_now);
}

// --- Factories ---

TarnTransitionFunc tarnTransitionFade(unsigned ms) {
    return [ms](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        return tarnTransitionFadeFunc(z, capture, elapsed, finish_now, ms);
    };
}

TarnTransitionFunc tarnTransitionWipe(unsigned ms, float angle) {
    return [ms, angle](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        return tarnTransitionWipeFunc(z, capture, elapsed, finish_now, ms, angle);
    };
}

TarnTransitionFunc tarnTransitionSplitScreen(unsigned ms, float border) {
    float pixels = border * tarnCameraGet2D()->scale_x;
    return [ms, pixels](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        return tarnTransitionSplitScreenFunc(z, capture, elapsed, finish_now, ms, pixels);
    };
}

TarnTransitionFunc tarnTransitionPixelate(unsigned ms) {
    return [ms](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        return tarnTransitionPixelateFunc(z, capture, elapsed, finish_now, ms);
    };
}

TarnTransitionFunc tarnTransitionLogoZoom(unsigned ms, TarnTexture* logo) {
    return [ms, logo](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        return tarnTransitionLogoZoomFunc(z, capture, elapsed, finish_now, ms, logo);
    };
}
