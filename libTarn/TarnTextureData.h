// Image sets: the processing between an image file (or pixels) and a texture
// upload. Strips the per-tile marker border, bleeds colour into transparent
// texels, refuses oversized images and builds the packed mip chain. Per-image
// ".texopt" files may override the loading options, and with the tex_bin
// option the processed set is cached in the bin cache. Main thread only.
#pragma once

#include "TarnImageHandler.h"
#include "utilParser.h"
#include "utilTypes.h"

struct TarnTextureLoadOptions;

// One run of same-coloured marker pixels along a tile border.
struct TarnTextureMarkerData {
    int offs;    // first pixel within the tile's content (0 = right after the corner)
    int length;  // pixels
    u32 color;   // 0xRRGGBBAA
};

struct TarnTexturePerTileMarkerData {
    u32 marker_corner;                      // colour of the top-left border pixel; 0 = no marker
    TarnTextureMarkerData** markers_horiz;  // growable array: runs along the top border row
    TarnTextureMarkerData** markers_vert;   // growable array: runs along the left border column
};

struct TarnTextureMarkers {
    // Growable array indexed by tile number (row-major); null for a tile
    // without markers; as long as the highest tile with a marker plus one.
    TarnTexturePerTileMarkerData** per_tile;
};

extern ParseInfo parse_TarnTextureMarkers[];
extern ParseInfo parse_TarnTexturePerTileMarkerData[];
extern ParseInfo parse_TarnTextureMarkerData[];

// Pixels with their packed mip chain, ready for upload.
struct TarnTextureSet {
    u8* data;          // base level, then each smaller level, tightly packed
    int base_size[2];  // base width and height
    int total_height;  // rows of the base width the buffer spans
    int num_levels;    // mip levels including the base
    TarnTextureFormat format;
    TarnTextureMarkers* markers;  // owned; null when markers were not read
};

// A per-image option file: "<image file>.texopt".
struct TarnTexOpt {
    u8 nomip;
    u8 alpha;
    u8 oversized;
    u8 load_markers;
    int tile_width;  // 0: keep the loading options' value
    int tile_height;
};

extern ParseInfo parse_TarnTexOpt[];

// The texture loader's entry: reads the image file path (options chosen from
// the loading options, the option file and tex_bin) and processes it. Null on
// failure, after a message.
TarnTextureSet* getImageSetFromFile(const char* path, const TarnTextureLoadOptions& options);
// Builds the set from image, with the mip chain when mips is set. With copy
// the pixels are copied; without it the set takes image->data over and the
// image's pointer is cleared. The image record stays the caller's. name
// (may be null) selects box-only mip filtering when its file name ends in
// "_2" before the first '.'.
TarnTextureSet* getImageSet(const char* name, TarnImage* image, bool mips, bool copy);
// The pipeline: markers (tile size -1 = the whole image), colour bleeding,
// the global filter hook, the size limit, then the set. On success the image
// is consumed (freed, pointer nulled); on failure (null) it stays the caller's.
TarnTextureSet* textureDataFromImage(const char* name, TarnImage*& image, bool mips, bool oversized, bool load_markers,
                                     int tile_width, int tile_height);
// Frees markers, pixels and the set and nulls the pointer; nothing for null.
void textureSetDestroy(TarnTextureSet*& set);
// Frees every per-tile record with its runs, the array and the record; nulls
// the pointer; nothing for null.
void textureMarkersDestroy(TarnTextureMarkers*& markers);

// Bin-cache payload of a set without markers: a 28-byte header (width,
// height, total height, levels, format, 0, PNG size; 32-bit little-endian)
// and a PNG of the packed buffer. A new malloc'd buffer; false when the set
// has markers or cannot be encoded.
bool texBinPayloadWrite(const TarnTextureSet* set, u8*& out, int& out_size);
// Reads a payload back into a new set; null for any inconsistency (sizes,
// level count, format, PNG), so a damaged cache entry is detected.
TarnTextureSet* texBinPayloadRead(const u8* data, int size);
