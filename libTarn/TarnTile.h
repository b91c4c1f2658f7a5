// Tiles: a sprite sheet (one image plus optional extra layers) cut into equal
// frames, with the 2D draw calls that queue a frame, a stretched frame or a
// textured quad into the sprite list once per shader pass of the tile.
#pragma once

#include "TarnSpriteList.h"
#include "TarnTextures.h"
#include "utilTypes.h"

#include <functional>

struct TarnTile;

// Shader of one pass of a draw; the count starts at 1 and may be changed at
// any call (at most MAX_PASSES).
typedef std::function<TarnShader*(TarnTile* tile, int pass, int* num_passes)> GetShaderFunc;

// Leaves the count at 1 and returns null (the default sprite shader).
TarnShader* defaultGetShaderFunc(TarnTile* tile, int pass, int* num_passes);

struct TarnTileCreateOptions {
    int tile_width = -1, tile_height = -1;  // -1 = whole texture
    TarnTextureFilter min_filter = Filter_Linear;
    TarnTextureFilter mag_filter = Filter_Linear;
    int num_layers = 1;
    GetShaderFunc get_shader = defaultGetShaderFunc;
    bool alpha_only = false;
    bool load_markers = false;
    bool clamp_s = false, clamp_t = false;
    bool oversized = false;
    bool exact_uvs = false;
};

struct TarnFrameRect {
    int x, y, w, h;
};

struct TarnTile {
    char* filename = nullptr;        // copy of the image file name; null from data or lists
    TarnTexture** layers = nullptr;  // layer 0 decides the size
    bool owns_texture = false;       // layer 0 came from CreateTileFromData
    int tile_width = 0, tile_height = 0;
    int tiles_per_row = 0;
    int totalTiles = 0;
    int tex_alloc_width = 0, tex_alloc_height = 0;
    bool exact_uvs = false;
    TarnFrameRect frame_rect = {0, 0, 0, 0};
    GetShaderFunc get_shader;
    SpriteParameters params = {};
    bool marker_error_reported = false;

    TarnTile() = default;
    TarnTile(const TarnTile&) = delete;
    TarnTile& operator=(const TarnTile&) = delete;
    // Frees the name; the owned texture and the layer list are handed to the
    // end-of-frame lists, since sprites queued this frame still use them.
    ~TarnTile();

    // Loads the tile from an image file (null options: defaults). False, with
    // no layers, when the image cannot be loaded or a name does not fit.
    bool CreateTileEx(const char* filename, const TarnTileCreateOptions* options);
    // A new tile loaded by CreateTileEx; null on failure.
    static TarnTile* CreateAndReturnTileEx(const char* filename, const TarnTileCreateOptions* options);
    // CreateTileEx with these options and every other flag false; ignored is unused.
    bool CreateTile(const char* filename, int tile_width, int tile_height, bool ignored, TarnTextureFilter min_filter,
                    TarnTextureFilter mag_filter, int num_layers, GetShaderFunc get_shader, bool alpha_only);
    // A new tile loaded by CreateTile; null on failure.
    static TarnTile* CreateAndReturnTile(const char* filename, int tile_width, int tile_height, bool ignored,
                                         TarnTextureFilter min_filter, TarnTextureFilter mag_filter, int num_layers,
                                         GetShaderFunc get_shader, bool alpha_only);
    // One owned texture of w x h pixels (data non-null, format chosen: checks);
    // tile size = whole texture. ignored is unused. False when the texture fails.
    bool CreateTileFromData(int w, int h, u8* data, TarnTextureFormat format, TarnTextureFilter min_filter,
                            TarnTextureFilter mag_filter, int ignored, GetShaderFunc get_shader);
    // Tile over a copy of a texture list it never owns.
    void CreateTileFromTextures(TarnTexture** list, const TarnTileCreateOptions* options);
    // A new tile over a copy of the list.
    static TarnTile* CreateAndReturnTileFromTextures(TarnTexture** list, const TarnTileCreateOptions* options);
    // Replaces the layers by a copy of list; size fields are kept.
    void UpdateTextures(TarnTexture** list);
    // Recomputes the size fields from layer 0 (-1 = whole texture).
    void SetTileDims(int tile_width, int tile_height);
    // Sets parameter vector index (0-3, check) of params.
    void SetShaderParameter(int index, const float v[4]);
    int GetTileWidth() const { return tile_width; }
    int GetTileHeight() const { return tile_height; }
    int GetNumTiles() const { return totalTiles; }
    int GetNumLayers();
    // The texture of layer index (its width and height are the image's size);
    // null when the tile has no such layer.
    TarnTexture* GetTexture(int index);
    // frame_rect after looking frame up (origin kept when tiles_per_row is 0).
    const TarnFrameRect* GetFrameRect(int frame);
    // Texture coordinates of frame drawn at w x h camera units: uv[0] = {u0,
    // v0}, uv[1] = {u1, v1}, inset against bleeding unless exact_uvs.
    void GetUVs(float uv[2][2], int frame, float w, float h);
    // The same coordinates written into four points (p0 u0 v0 .. p3 u0 v1).
    void fillUVs(SpritePoint pts[4], int frame, float w, float h);

    // Draw calls: colours 0xRRGGBBAA, camera units, a sort of -1e20 means the
    // bottom edge. Nothing is queued without layers.
    void DrawStretched4Color(float x, float y, float z, float w, float h, int frame, float slant, u32 c0, u32 c1,
                             u32 c2, u32 c3, float sort);
    void DrawStretchedColor(float x, float y, float z, float w, float h, int frame, u32 color, float sort);
    void DrawStretched(float x, float y, float z, float w, float h, int frame, u8 alpha, float sort);
    void Draw(float x, float y, float z, int frame);
    void DrawScaled(float x, float y, float z, float sx, float sy, int frame);
    void DrawScaledColor(float x, float y, float z, float sx, float sy, u32 color, int frame);
    void DrawAlpha(float x, float y, float z, int frame, u8 alpha);
    // w x h centred on (x, y), rotated by angle radians.
    void DrawStretched4ColorRotated(float x, float y, float z, float w, float h, int frame, float angle, u32 c0, u32 c1,
                                    u32 c2, u32 c3, float sort);
    // Rectangle with exactly the given coordinates.
    void DrawUVs(float x, float y, float z, float w, float h, float u0, float v0, float u1, float v1, u32 color,
                 float sort);
    void DrawUVs4Color(float x, float y, float z, float w, float h, float u0, float v0, float u1, float v1, u32 c0,
                       u32 c1, u32 c2, u32 c3, float sort);
    // The four given corners (top-left, top-right, bottom-right, bottom-left).
    void DrawXY4Color(float corners[4][2], float z, int frame, u32 c0, u32 c1, u32 c2, u32 c3, float sort);
    // The caller's points as they are, once per pass; order's low 16 bits.
    void QueuePoints(float z, float sort, u32 order, int num_points, SpritePoint* points);

    // Nine-slice boxes on a one-frame skin cut by its border markers (the tile
    // must have one frame: check). On a marker problem (reported once per
    // tile) or without marker data, frame 0 is stretched over (x, y, w, h).
    // Box of width w and at least height h at (x, y), s camera units per
    // texel; returns the height drawn.
    float DrawBox(float x, float y, float z, float w, float h, int color, float s);
    // Box around the content (x, y, w, h) plus a surround filling the outer
    // rectangle (ox, oy, ow, oh); returns the box height.
    float DrawBox2(float ox, float oy, float ow, float oh, float x, float y, float z, float w, float h, int color,
                   float s);
    // Horizontal bar of three cells around content starting at (x, y), w wide;
    // nothing on a marker problem.
    void DrawHBox(float x, float y, float z, float w, int color, float s);

private:
    void queueCell(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, u32 color, float z);
    // The single tile's markers; null without marker data (silent) or after
    // reporting a missing record for op.
    struct TarnTexturePerTileMarkerData* boxMarkers(const char* op);
    void reportMarkerError(const char* op, const char* message);
    void setSizes(int tw, int th);
    // Hands the layer list (and an owned layer 0) to the end-of-frame lists.
    void releaseLayers();
    void queueQuad(SpritePoint pts[4], float z, float sort);
    bool skipDraw() const;
};
