// Tiles: loading a sheet and its extra layers, frame lookup and texture
// coordinates, and the draw calls that queue quads into the sprite list.
#include "TarnTile.h"

#include "TarnCamera.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Longest file name and extension an extra layer's name is built from.
#define TILE_MAX_NAME 4095
#define TILE_MAX_EXT 15
// Most layers a tile loads from files.
#define TILE_MAX_LAYERS 8

TarnShader* defaultGetShaderFunc(TarnTile*, int, int*) {
    return nullptr;
}

namespace {

const float SORT_BOTTOM = -1e20f;

// Hands a layer list to the end-of-frame list (queued sprites may point at it).
void deferList(TarnTexture**& list) {
    if (list)
        _arrayAdd((void***)&tarn_state.sprite_list.texture_lists_to_free, list);
    list = nullptr;
}

u16 orderOf(float right) {
    return (u16)(int)right;
}

}  // namespace

TarnTile::~TarnTile() {
    free(filename);
    filename = nullptr;
    releaseLayers();
}

void TarnTile::setSizes(int tw, int th) {
    TarnTexture* t = layers[0];
    tex_alloc_width = t->alloc_width;
    tex_alloc_height = t->alloc_height;
    tile_width = tw == -1 ? t->width : tw;
    tile_height = th == -1 ? t->height : th;
    tiles_per_row = tile_width > 0 ? t->width / tile_width : 0;
    totalTiles = tile_height > 0 ? tiles_per_row * tex_alloc_height / tile_height : 0;
}

bool TarnTile::CreateTileEx(const char* name, const TarnTileCreateOptions* options) {
    TarnTileCreateOptions defaults;
    const TarnTileCreateOptions* o = options ? options : &defaults;
    releaseLayers();
    if (o->tile_width == 0 || o->tile_height == 0) {
        Errorf("Tile size 0 refused for %s", name ? name : "");
        return false;
    }
    TarnTextureLoadOptions lo;
    lo.format = o->alpha_only ? TextureFormat_OneChannel : TextureFormat_None;
    lo.mag_filter = o->mag_filter;
    lo.min_filter = o->min_filter;
    lo.clamp_s = o->clamp_s;
    lo.clamp_t = o->clamp_t;
    lo.oversized = o->oversized;
    lo.load_markers = o->load_markers;
    lo.no_copy = true;
    lo.tile_width = o->tile_width;
    lo.tile_height = o->tile_height;
    int tw = o->tile_width, th = o->tile_height;
    if (o->load_markers) {
        if (tw > 0)
            tw--;
        if (th > 0)
            th--;
    }
    TarnTexture* tex = TarnTextures::loadtex(name, &lo);
    if (!tex)
        return false;
    // Extra layers' names: the name with "_n" before its last extension.
    std::string base = name, ext;
    bool names_ok = true;
    if (o->num_layers > 1) {
        size_t dot = base.rfind('.');
        if (dot == std::string::npos || base.size() > TILE_MAX_NAME || base.size() - dot > TILE_MAX_EXT) {
            names_ok = false;
        } else {
            ext = base.substr(dot);
            base.resize(dot);
        }
    }
    if (!names_ok)
        return false;
    free(filename);
    filename = strdup(name);
    get_shader = o->get_shader ? o->get_shader : defaultGetShaderFunc;
    exact_uvs = o->exact_uvs;
    _arrayCreate((void***)&layers);
    _arrayAdd((void***)&layers, tex);
    owns_texture = false;
    setSizes(tw, th);
    if (tex->owned_render_texture) {
        int n_layers = o->num_layers < TILE_MAX_LAYERS ? o->num_layers : TILE_MAX_LAYERS;
        for (int n = 1; n < n_layers; n++) {
            std::string layer = base + "_" + std::to_string(n) + ext;
            if (!fileExists(layer.c_str()))
                layer = base + "_" + std::to_string(n) + ".png";
            if (!fileExists(layer.c_str()))
                break;
            TarnTexture* extra = TarnTextures::loadtex(layer.c_str(), &lo);
            if (!extra)
                break;
            _arrayAdd((void***)&layers, extra);
        }
    }
    return true;
}

TarnTile* TarnTile::CreateAndReturnTileEx(const char* name, const TarnTileCreateOptions* options) {
    TarnTile* t = new TarnTile();
    if (t->CreateTileEx(name, options))
        return t;
    delete t;
    return nullptr;
}

bool TarnTile::CreateTile(const char* name, int tw, int th, bool, TarnTextureFilter min_filter,
                          TarnTextureFilter mag_filter, int num_layers, GetShaderFunc shader, bool alpha_only) {
    TarnTileCreateOptions o;
    o.tile_width = tw;
    o.tile_height = th;
    o.min_filter = min_filter;
    o.mag_filter = mag_filter;
    o.num_layers = num_layers;
    o.get_shader = shader;
    o.alpha_only = alpha_only;
    return CreateTileEx(name, &o);
}

TarnTile* TarnTile::CreateAndReturnTile(const char* name, int tw, int th, bool ignored, TarnTextureFilter min_filter,
                                        TarnTextureFilter mag_filter, int num_layers, GetShaderFunc shader,
                                        bool alpha_only) {
    TarnTile* t = new TarnTile();
    if (t->CreateTile(name, tw, th, ignored, min_filter, mag_filter, num_layers, shader, alpha_only))
        return t;
    delete t;
    return nullptr;
}

bool TarnTile::CreateTileFromData(int w, int h, u8* data, TarnTextureFormat format, TarnTextureFilter min_filter,
                                  TarnTextureFilter mag_filter, int, GetShaderFunc shader) {
    assertf_util(data, "data");
    assertf_util(format, "format");
    releaseLayers();
    TarnTextureLoadOptions lo;
    lo.format = format;
    lo.min_filter = min_filter;
    lo.mag_filter = mag_filter;
    lo.no_copy = true;
    TarnTexture* tex = TarnTextures::newTexFromData(w, h, data, &lo);
    if (!tex)
        return false;
    owns_texture = true;
    free(filename);
    filename = nullptr;
    get_shader = shader ? shader : defaultGetShaderFunc;
    _arrayCreate((void***)&layers);
    _arrayAdd((void***)&layers, tex);
    setSizes(w, h);
    return true;
}

void TarnTile::CreateTileFromTextures(TarnTexture** list, const TarnTileCreateOptions* options) {
    TarnTileCreateOptions defaults;
    const TarnTileCreateOptions* o = options ? options : &defaults;
    free(filename);
    filename = nullptr;
    get_shader = o->get_shader ? o->get_shader : defaultGetShaderFunc;
    exact_uvs = o->exact_uvs;
    UpdateTextures(list);
    if (layers && _arrayGetSize((void***)&layers))
        setSizes(o->tile_width, o->tile_height);
}

TarnTile* TarnTile::CreateAndReturnTileFromTextures(TarnTexture** list, const TarnTileCreateOptions* options) {
    TarnTile* t = new TarnTile();
    t->CreateTileFromTextures(list, options);
    return t;
}

void TarnTile::UpdateTextures(TarnTexture** list) {
    releaseLayers();
    _arrayCreate((void***)&layers);
    _arrayCopy((void***)&layers, (void***)&list);
}

void TarnTile::SetTileDims(int tw, int th) {
    if (layers && _arrayGetSize((void***)&layers))
        setSizes(tw, th);
}

void TarnTile::SetShaderParameter(int index, const float v[4]) {
    assertf_util(index >= 0 && index < 4, "index");
    memcpy(params.shader_params[index], v, sizeof(float) * 4);
}

int TarnTile::GetNumLayers() {
    return layers ? _arrayGetSize((void***)&layers) : 0;
}

TarnTexture* TarnTile::GetTexture(int index) {
    return index >= 0 && index < GetNumLayers() ? layers[index] : nullptr;
}

const TarnFrameRect* TarnTile::GetFrameRect(int frame) {
    if (tiles_per_row > 0) {
        frame_rect.x = (frame % tiles_per_row) * tile_width;
        frame_rect.y = (frame / tiles_per_row) * tile_height;
    }
    frame_rect.w = tile_width;
    frame_rect.h = tile_height;
    return &frame_rect;
}

void TarnTile::GetUVs(float uv[2][2], int frame, float w, float h) {
    GetFrameRect(frame);
    float x = (float)frame_rect.x, y = (float)frame_rect.y;
    float e = 0;
    if (!exact_uvs) {
        TarnCamera2D* cam = tarnCameraGet2D();
        float render_scale = tarn_settings && tarn_settings->render_scale > 0 ? tarn_settings->render_scale : 1.f;
        float dx = tile_width / (w * cam->scale_x);
        float dy = tile_height / (cam->scale_y * h);
        float m = (dx > dy ? dx : dy) / render_scale;
        e = m > 1 ? 0.5f * m + 0.5f : 0.5f;
    }
    uv[0][0] = (x + e) / tex_alloc_width;
    uv[1][0] = (x + tile_width - e) / tex_alloc_width;
    uv[0][1] = (y + e) / tex_alloc_height;
    uv[1][1] = (y + tile_height - e) / tex_alloc_height;
    if (layers && _arrayGetSize((void***)&layers) && layers[0] && layers[0]->flipped) {
        float t = uv[0][1];
        uv[0][1] = uv[1][1];
        uv[1][1] = t;
    }
}

void TarnTile::fillUVs(SpritePoint pts[4], int frame, float w, float h) {
    float uv[2][2];
    GetUVs(uv, frame, w, h);
    pts[0].u = uv[0][0], pts[0].v = uv[0][1];
    pts[1].u = uv[1][0], pts[1].v = uv[0][1];
    pts[2].u = uv[1][0], pts[2].v = uv[1][1];
    pts[3].u = uv[0][0], pts[3].v = uv[1][1];
}

void TarnTile::releaseLayers() {
    // The list keeps pointing at the owned texture: sprites queued this frame
    // still bind it, and both are freed together at the end of the frame.
    if (owns_texture && layers && _arrayGetSize((void***)&layers) && layers[0])
        _arrayAdd((void***)&tarn_state.sprite_list.textures_to_free, layers[0]);
    owns_texture = false;
    deferList(layers);
}

bool TarnTile::skipDraw() const {
    return !layers || !_arrayGetSize((void***)&layers);
}

void TarnTile::queueQuad(SpritePoint pts[4], float z, float sort) {
    QueuePoints(z, sort, orderOf(pts[2].x), 4, pts);
}

void TarnTile::QueuePoints(float z, float sort, u32 order, int num_points, SpritePoint* points) {
    int count = 1;
    for (int pass = 0; pass < count; pass++) {
        TarnShader* shader = get_shader ? get_shader(this, pass, &count) : nullptr;
        spriteListQueue(shader, z, sort, (u16)order, layers, num_points, points, pass, &params);
    }
}

void TarnTile::DrawStretched4Color(float x, float y, float z, float w, float h, int frame, float slant, u32 c0, u32 c1,
                                   u32 c2, u32 c3, float sort) {
    if (!g_sprite_queue || skipDraw())
        return;
    if (sort == SORT_BOTTOM)
        sort = y + h;
    SpritePoint p[4] = {{x + slant * w, y, 0, 0, c0},
                        {x + w + slant * w, y, 0, 0, c1},
                        {x + w, y + h, 0, 0, c2},
                        {x, y + h, 0, 0, c3}};
    fillUVs(p, frame, w, h);
    queueQuad(p, z, sort);
}

void TarnTile::DrawStretchedColor(float x, float y, float z, float w, float h, int frame, u32 color, float sort) {
    DrawStretched4Color(x, y, z, w, h, frame, 0, color, color, color, color, sort);
}

void TarnTile::DrawStretched(float x, float y, float z, float w, float h, int frame, u8 alpha, float sort) {
    DrawStretchedColor(x, y, z, w, h, frame, 0xFFFFFF00u | alpha, sort);
}

void TarnTile::Draw(float x, float y, float z, int frame) {
    DrawStretchedColor(x, y, z, (float)tile_width, (float)tile_height, frame, 0xFFFFFFFFu, y + tile_height);
}

void TarnTile::DrawScaled(float x, float y, float z, float sx, float sy, int frame) {
    DrawScaledColor(x, y, z, sx, sy, 0xFFFFFFFFu, frame);
}

void TarnTile::DrawScaledColor(float x, float y, float z, float sx, float sy, u32 color, int frame) {
    float w = tile_width * sx, h = tile_height * sy;
    DrawStretchedColor(x, y, z, w, h, frame, color, y + h);
}

void TarnTile::DrawAlpha(float x, float y, float z, int frame, u8 alpha) {
    DrawStretchedColor(x, y, z, (float)tile_width, (float)tile_height, frame, 0xFFFFFF00u | alpha, y + tile_height);
}

void TarnTile::DrawStretched4ColorRotated(float x, float y, float z, float w, float h, int frame, float angle, u32 c0,
                                          u32 c1, u32 c2, u32 c3, float sort) {
    if (skipDraw())
        return;
    if (sort == SORT_BOTTOM)
        sort = y + h;
    float c = cosf(angle), s = sinf(angle);
    float d[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    u32 col[4] = {c0, c1, c2, c3};
    SpritePoint p[4];
    for (int i = 0; i < 4; i++)
        p[i] = {x + d[i][0] * c - d[i][1] * s, y + d[i][0] * s + d[i][1] * c, 0, 0, col[i]};
    fillUVs(p, frame, w, h);
    queueQuad(p, z, sort);
}

void TarnTile::DrawUVs(float x, float y, float z, float w, float h, float u0, float v0, float u1, float v1, u32 color,
                       float sort) {
    DrawUVs4Color(x, y, z, w, h, u0, v0, u1, v1, color, color, color, color, sort);
}

void TarnTile::DrawUVs4Color(float x, float y, float z, float w, float h, float u0, float v0, float u1, float v1,
                             u32 c0, u32 c1, u32 c2, u32 c3, float sort) {
    if (skipDraw())
        return;
    if (sort == SORT_BOTTOM)
        sort = y + h;
    SpritePoint p[4] = {{x, y, u0, v0, c0}, {x + w, y, u1, v0, c1}, {x + w, y + h, u1, v1, c2}, {x, y + h, u0, v1, c3}};
    queueQuad(p, z, sort);
}

void TarnTile::DrawXY4Color(float corners[4][2], float z, int frame, u32 c0, u32 c1, u32 c2, u32 c3, float sort) {
    if (skipDraw())
        return;
    if (sort == SORT_BOTTOM)
        sort = corners[2][1];
    u32 col[4] = {c0, c1, c2, c3};
    SpritePoint p[4];
    for (int i = 0; i < 4; i++)
        p[i] = {corners[i][0], corners[i][1], 0, 0, col[i]};
    float w = hypotf(corners[1][0] - corners[0][0], corners[1][1] - corners[0][1]);
    float h = hypotf(corners[2][0] - corners[1][0], corners[2][1] - corners[1][1]);
    fillUVs(p, frame, w, h);
    queueQuad(p, z, sort);
}
