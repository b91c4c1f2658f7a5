// The sprite list: the per-frame list of textured polygons of all 2D drawing.
// Only the records that the engine state holds are declared so far; the
// entries, their queuing, sorting and drawing come with the rest of this
// module.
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

// One queued polygon or effect; allocated zero-filled with calloc, recycled
// through the pools of the engine state.
struct SpriteListEntry;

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
