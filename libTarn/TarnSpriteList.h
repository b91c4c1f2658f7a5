// The sprite list: the per-frame list of textured polygons of all 2D drawing.
// Drawing calls queue entries during the frame; the frame render sorts them
// once, hands runs of the sorted pass to the back end and then finishes the
// list, which recycles every entry into size-class pools. The list also keeps
// a small stack of clip rectangles and frees textures whose deletion waited
// for the frame's sprites to be drawn. Main thread only.
#pragma once

#include "TarnCamera.h"
#include "utilTypes.h"

// Blend mode of a sprite-list entry or an immediate quad.
enum DrawMode : int {
    DRAWMODE_REGULAR = 0,         // source alpha, one minus source alpha, add
    DRAWMODE_ADDITIVE = 1,        // source alpha, one, add
    DRAWMODE_SUBTRACTIVE = 2,     // source alpha, one, reverse subtract
    DRAWMODE_COLOR_AS_ALPHA = 3,  // source colour, one minus source colour, add
};

class TarnShader;
struct TarnTexture;

// One vertex, handed to GL as interleaved data (20 bytes). Callers fill x, y
// in camera units and color as 0xRRGGBBAA; once queued, x, y are window pixels
// and color's bytes in memory read R, G, B, A.
struct SpritePoint {
    float x, y;
    float u, v;
    u32 color;
};
static_assert(sizeof(SpritePoint) == 20, "SpritePoint is handed to GL as 20-byte vertices");

// Shader state of an entry, copied whole (padding included) into it.
struct SpriteParameters {
    float alphaRef;             // alpha-test reference; 0 on the OpenGL 3.1 renderer
    float shader_params[4][4];  // parameter vectors 0-3 for the entry's shader
    DrawMode draw_mode;
    int triangles;  // 0: quads of four points; else triangles of three
};

// The batching state: back ends compare it byte for byte.
struct SpriteEntryState {
    TarnShader* shader;      // for an effect entry, the callback's data
    TarnTexture** textures;  // the caller's growable list, kept by pointer
    SpriteParameters params;
};

// One queued polygon or effect; allocated zero-filled with calloc, recycled
// through the pools of the engine state. points has room for 4, 16, 64 or 256
// points, following num_points through spriteListPoolIndex.
struct SpriteListEntry {
    void (*effect)(void*);  // null for a polygon
    float z;
    u64 key;
    SpriteEntryState state;
    int num_points;
    SpritePoint points[1];
};

// Sprite passes per frame.
#define MAX_PASSES 3
// Buckets per pass.
#define SPRITE_BUCKETS 8
// Pools of free entries, by point capacity 4, 16, 64 and 256.
#define SPRITE_POOLS 4
// Depth of the clip-rectangle stack.
#define SPRITE_CLIPPER_DEPTH 4

// One entry of a bucket: its sort key and the entry.
struct SpriteKeyItem {
    u64 key;
    SpriteListEntry* entry;
};

// Entries queued into one bucket during the frame.
struct SpriteBucket {
    SpriteKeyItem* items;  // heap array of capacity slots (malloc)
    int count;             // slots in use
    int capacity;          // slots allocated
    bool unchecked;        // skip the order check
};

// One pass: its buckets, then the pass in draw order after sorting.
struct SpritePass {
    SpriteBucket bucket[SPRITE_BUCKETS];
    SpriteListEntry** sorted;  // growable array
};

// A clip rectangle in the camera units of the camera current at its push.
struct ClipperEntry {
    float x, y, w, h;
    TarnCamera2D camera;
};

// True when the point (camera units of the current camera) lies inside the
// current clip rectangle, or when no clip rectangle is pushed.
bool spriteListClipperTest(float x, float y);

// The pool (0-3) of an entry of num_points points: capacity 4, 16, 64 or 256;
// num_points <= 0 maps to pool 1.
int spriteListPoolIndex(int num_points);
// The 64-bit sort key: z's top 24 bits, (sort + 32768) * 256 in 24 bits (sort
// clamped to the range an int holds first), then order.
u64 spriteListKey(float z, float sort, u16 order);
// Queues one polygon of num_points (at most 256) points into pass (0-2); null
// shader means the default sprite shader on OpenGL 3.1 (none on 1.4), null
// params all zero. textures must live until the end of the frame. The points
// are copied, clipped against the current clip rectangle (a 4-point entry
// wholly outside is dropped) and moved into window pixels. The camera must be valid.
void spriteListQueue(TarnShader* shader, float z, float sort, u16 order, TarnTexture** textures, int num_points,
                     SpritePoint* points, int pass, SpriteParameters* params);
// Queues a callback that the back end calls with data at this z of pass
// (0-2). Only while queueing into bucket 0.
void spriteListQueueEffect(float z, int pass, void (*effect)(void*), void* data);
// Sorts every pass into its sorted array; nothing when nothing was queued
// since the last sort. Equal keys keep their queue order.
void spriteListSort();
// Returns every queued entry (sorted or queued after the sort) to its pool,
// empties the buckets and sorted arrays and frees the deferred textures and
// texture lists.
void spriteListFinished();
// Takes back the last entry queued into pass's current bucket; the bucket
// must not be empty (check).
void spriteListPop(int pass);
// Pushes a clip rectangle (camera units) intersected with the current one;
// at most four (check).
void spriteListClipperPush(float x, float y, float w, float h);
// Pops the innermost clip rectangle; the stack must not be empty (check).
void spriteListClipperPop();
// The number of clip rectangles pushed now, 0 to SPRITE_CLIPPER_DEPTH.
int spriteListClipperCount();
// Clips a 4-point entry (points top-left, top-right, bottom-right,
// bottom-left, camera units) against the current clip rectangle, moving
// corners onto its edges with u, v and colours interpolated. False when the
// entry lies wholly outside; other entries are kept whole (true).
bool spriteListClip(SpriteListEntry* entry);
// Clamps the point into the current clip rectangle, or into the camera's
// applied view when none is pushed. False when it moved.
bool spriteListClipPoint(float& x, float& y);
// Deleter of deferred textures: kills the texture.
void freeTexture(TarnTexture* texture);
// Deleter of deferred texture lists: destroys the list, not its textures.
void freeTextureList(TarnTexture** list);
