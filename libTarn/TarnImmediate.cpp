// Immediate drawing: a textured quad drawn at once instead of in the sprite
// list's order, copies of the frame buffer into textures, and the engine
// state's 3D view values (look-at with its save and restore, UI z).
#include "TarnGraphics.h"

#include "TarnCamera.h"
#include "TarnOptions.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <cmath>
#include <cstring>

void tarnDrawModeSetImmediate(DrawMode mode) {
    tarn_state.immediate.immediate_draw_mode = mode;
}

// 255 x c truncated and cut to its low 8 bits. Values are limited first, since
// converting NaN or a float past the int range is undefined.
static u32 colorByte(float c) {
    float v = c * 255.0f;
    if (std::isnan(v))
        return 0;
    const float limit = 1073741824.0f;  // 2^30
    v = v < -limit ? -limit : (v > limit ? limit : v);
    return (u32)(int)v & 0xFF;
}

void tarnColorImmediate(float r, float g, float b, float a) {
    tarn_state.immediate.immediate_color = colorByte(r) << 24 | colorByte(g) << 16 | colorByte(b) << 8 | colorByte(a);
}

// The OpenGL 3.1 path: one entry queued into the sprite list, drawn alone and
// taken back, with the camera in projection pixels meanwhile.
static void immediateQuadThroughSprites(TarnTexture** textures, TarnShader* shader, const float pos[4],
                                        const float uv[4], const float uvb[4]) {
    UTIL_CHECKF(!tarn_state.sprite_list.clipper_stack_size, "!tarn_state.clipper_stack_size");
    float x0 = pos[0], y0 = pos[1], x1 = pos[2], y1 = pos[3];
    float u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3];
    u32 c = tarn_state.immediate.immediate_color;
    SpritePoint points[4] = {{x0, y0, u0, v0, c}, {x1, y0, u1, v0, c}, {x1, y1, u1, v1, c}, {x0, y1, u0, v1, c}};
    SpriteParameters params;
    memset(&params, 0, sizeof(params));
    params.draw_mode = tarn_state.immediate.immediate_draw_mode;
    float du = u1 - u0, dv = v1 - v0;
    float first[4] = {1 / du, 1 / dv, -u0 / du, -v0 / dv};
    float su = (uvb[2] - uvb[0]) / du, sv = (uvb[3] - uvb[1]) / dv;
    float second[4] = {su, sv, uvb[0] - u0 * su, uvb[1] - v0 * sv};
    memcpy(params.shader_params[0], first, sizeof(first));
    memcpy(params.shader_params[1], second, sizeof(second));
    // A frame-buffer copy holds its rows bottom-up.
    if (_arrayGetSize(&textures) > 0 && textures[0] && textures[0]->flipped) {
        points[0].v = points[1].v = v1;
        points[2].v = points[3].v = v0;
    }

    TarnCamera2D saved_camera = tarn_state.camera_2d;
    TarnCamera2D* saved_ref = tarn_state.last_camera_2d;
    tarnCameraSet2D(&tarn_state.camera_2d, 0, 0, tarn_state.viewport.ortho_size[0], tarn_state.viewport.ortho_size[1],
                    true);
    UTIL_CHECKF(tarn_state.sprite_list.sprite_presort_bucket == 0, "tarn_state.sprite_presort_bucket == 0");
    bool saved_queued = tarn_state.sprite_list.sprites_queued;
    SpriteBucket& bucket = tarn_state.sprite_list.sprites[0].bucket[0];
    int saved_count = bucket.count;

    spriteListQueue(shader, 0, 0, 0, textures, 4, points, 0, &params);
    UTIL_CHECKF(bucket.count == saved_count + 1, "tarn_state.sprites[pass].bucket[0].count == saved_count + 1");
    SpriteListEntry* entry = bucket.items[bucket.count - 1].entry;
    grSpritesDrawRange(&entry, 1);
    grSpritesDrawDone();
    spriteListPop(0);

    tarn_state.sprite_list.sprites_queued = saved_queued;
    tarn_state.camera_2d = saved_camera;
    tarn_state.last_camera_2d = saved_ref;
}

void tarnDrawQuadImmediate2(TarnTexture** textures, TarnShader* shader, float x0, float y0, float x1, float y1,
                            float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b, float v1b) {
    // The shader parameters divide by the texture range: an empty range has
    // nothing to show.
    if (u1 == u0 || v1 == v0)
        return;
    if (!rdr_caps.immediate_through_sprites) {
        grImmediateQuad(textures, shader, tarn_state.immediate.immediate_draw_mode,
                        tarn_state.immediate.immediate_color, x0, y0, x1, y1, u0, v0, u1, v1, u0b, v0b, u1b, v1b);
        return;
    }
    const float pos[4] = {x0, y0, x1, y1};
    const float uv[4] = {u0, v0, u1, v1};
    const float uvb[4] = {u0b, v0b, u1b, v1b};
    immediateQuadThroughSprites(textures, shader, pos, uv, uvb);
}

void tarnDrawFullScreenQuadImmediate2(TarnTexture** textures, TarnShader* shader) {
    TarnTexture* t0 = textures[0];
    TarnTexture* t1 = _arrayGetSize(&textures) >= 2 ? textures[1] : nullptr;
    float u1 = (float)t0->width / (float)t0->alloc_width;
    float v1 = (float)t0->height / (float)t0->alloc_height;
    float second[4] = {0, 0, u1, v1};
    if (t1) {
        float aw = (float)t1->alloc_width, ah = (float)t1->alloc_height;
        second[0] = 0.5f / aw;
        second[1] = 0.5f / ah;
        second[2] = ((float)t1->width - 0.5f) / aw;
        second[3] = ((float)t1->height - 0.5f) / ah;
    }
    tarnDrawQuadImmediate2(textures, shader, 0, 0, (float)screen_x_physical, (float)screen_y_physical, 0, 0, u1, v1,
                           second[0], second[1], second[2], second[3]);
}

void tarnCaptureTextureUngated(TarnTexture*& texture, int w, int h) {
    if (w == 0)
        w = (int)tarn_state.viewport.viewport_size[0];
    if (h == 0)
        h = (int)tarn_state.viewport.viewport_size[1];
    if (!texture)
        texture = TarnTextures::newTexFromFrameBuffer(0, 0, w, h);
    else
        texture->fromFrameBuffer(0, 0, w, h);
}

void tarnCaptureTextureImmediate(TarnTexture*& texture, int w, int h) {
    if (!tarnUseSpecialEffects())
        return;
    tarnCaptureTextureUngated(texture, w, h);
    if (g_effects_debug != 0 && texture)
        _arrayAdd(&effects_debug_textures, texture);
}

// --- The 3D view ---

void tarnGraphicsSet3DLookAt(const float eye[3], const float target[3], const float up[3]) {
    memcpy(tarn_state.view_3d.look_at, eye, 3 * sizeof(float));
    memcpy(tarn_state.view_3d.look_at + 3, target, 3 * sizeof(float));
    memcpy(tarn_state.view_3d.look_at + 6, up, 3 * sizeof(float));
}

void tarnGraphicsGet3DLookAt(float eye[3], float target[3], float up[3]) {
    memcpy(eye, tarn_state.view_3d.look_at, 3 * sizeof(float));
    memcpy(target, tarn_state.view_3d.look_at + 3, 3 * sizeof(float));
    memcpy(up, tarn_state.view_3d.look_at + 6, 3 * sizeof(float));
}

void tarnGraphicsPush3DView() {
    memcpy(tarn_state.view_3d.saved_look_at, tarn_state.view_3d.look_at, sizeof(tarn_state.view_3d.look_at));
    memcpy(tarn_state.view_3d.saved_clear_color, tarn_state.viewport.clear_color,
           sizeof(tarn_state.viewport.clear_color));
    tarn_state.view_3d.saved_aspect = tarn_settings->aspect;
}

void tarnGraphicsPop3DView() {
    memcpy(tarn_state.view_3d.look_at, tarn_state.view_3d.saved_look_at, sizeof(tarn_state.view_3d.look_at));
    memcpy(tarn_state.viewport.clear_color, tarn_state.view_3d.saved_clear_color,
           sizeof(tarn_state.viewport.clear_color));
    tarn_settings->aspect = tarn_state.view_3d.saved_aspect;
}

void tarnGraphicsSetUIZ(float z) {
    tarn_state.immediate.ui_z = z;
}

float tarnGraphicsGetUIZ() {
    return tarn_state.immediate.ui_z;
}
