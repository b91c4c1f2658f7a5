// Image sets: marker stripping, colour bleeding, size limit, mip chain,
// option files and the bin cache of processed sets.
#include "TarnTextureData.h"

#include "TarnOptions.h"
#include "TarnRenderer.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilBinLoader.h"
#include "utilFileWrap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

ParseInfo parse_TarnTextureMarkerData[] = {
    {"offs", PARSER_INT, offsetof(TarnTextureMarkerData, offs), 0, nullptr, 0, {}},
    {"length", PARSER_INT, offsetof(TarnTextureMarkerData, length), 0, nullptr, 0, {}},
    {"color", PARSER_INT, offsetof(TarnTextureMarkerData, color), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_TarnTexturePerTileMarkerData[] = {
    {"marker_corner", PARSER_INT, offsetof(TarnTexturePerTileMarkerData, marker_corner), 0, nullptr, 0, {}},
    {"markers_horiz",
     PARSER_STRUCTARRAY,
     offsetof(TarnTexturePerTileMarkerData, markers_horiz),
     sizeof(TarnTextureMarkerData),
     parse_TarnTextureMarkerData,
     0,
     {}},
    {"markers_vert",
     PARSER_STRUCTARRAY,
     offsetof(TarnTexturePerTileMarkerData, markers_vert),
     sizeof(TarnTextureMarkerData),
     parse_TarnTextureMarkerData,
     0,
     {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_TarnTextureMarkers[] = {
    {"per_tile",
     PARSER_STRUCTARRAY,
     offsetof(TarnTextureMarkers, per_tile),
     sizeof(TarnTexturePerTileMarkerData),
     parse_TarnTexturePerTileMarkerData,
     0,
     {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_TarnTexOpt[] = {
    {"nomip", PARSER_U8, offsetof(TarnTexOpt, nomip), 0, nullptr, 0, {}},
    {"alpha", PARSER_U8, offsetof(TarnTexOpt, alpha), 0, nullptr, 0, {}},
    {"oversized", PARSER_U8, offsetof(TarnTexOpt, oversized), 0, nullptr, 0, {}},
    {"load_markers", PARSER_U8, offsetof(TarnTexOpt, load_markers), 0, nullptr, 0, {}},
    {"tile_width", PARSER_INT, offsetof(TarnTexOpt, tile_width), 0, nullptr, 0, {}},
    {"tile_height", PARSER_INT, offsetof(TarnTexOpt, tile_height), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// ---------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------

static void destroyRuns(TarnTextureMarkerData**& runs) {
    for (int i = 0; i < _arrayGetSize(&runs); i++)
        free(runs[i]);
    _arrayDestroy(&runs);
}

void textureMarkersDestroy(TarnTextureMarkers*& markers) {
    if (!markers)
        return;
    for (int i = 0; i < _arrayGetSize(&markers->per_tile); i++) {
        TarnTexturePerTileMarkerData* tile = markers->per_tile[i];
        if (!tile)
            continue;
        destroyRuns(tile->markers_horiz);
        destroyRuns(tile->markers_vert);
        free(tile);
    }
    _arrayDestroy(&markers->per_tile);
    free(markers);
    markers = nullptr;
}

static TarnTexturePerTileMarkerData* tileMarkers(TarnTextureMarkers* markers, int tile) {
    while (_arrayGetSize(&markers->per_tile) <= tile)
        _arrayAdd(&markers->per_tile, nullptr);
    if (!markers->per_tile[tile]) {
        markers->per_tile[tile] = (TarnTexturePerTileMarkerData*)calloc(1, sizeof(TarnTexturePerTileMarkerData));
    }
    return markers->per_tile[tile];
}

// Adds a marker pixel at border position pos (1 = first after the corner):
// it extends the last run when it has its colour and follows it directly.
static void addMarkerRun(TarnTextureMarkerData**& runs, int pos, u32 color) {
    int n = _arrayGetSize(&runs);
    TarnTextureMarkerData* last = n ? runs[n - 1] : nullptr;
    if (last && last->color == color && last->offs + last->length == pos - 1) {
        last->length++;
        return;
    }
    TarnTextureMarkerData* run = (TarnTextureMarkerData*)calloc(1, sizeof(TarnTextureMarkerData));
    run->offs = pos - 1;
    run->length = 1;
    run->color = color;
    _arrayAdd(&runs, run);
}

// Reads and strips the border of every tile; false (image untouched) when the
// grid does not fit the image.
static bool stripMarkers(const char* name, TarnImage* image, int tile_w, int tile_h, TarnTextureMarkers** out) {
    int w = image->size[0], h = image->size[1];
    if (tile_w == -1)
        tile_w = w;
    if (tile_h == -1)
        tile_h = h;
    if (image->bytesPerPixel != 4 || tile_w <= 1 || tile_h <= 1 || w % tile_w || h % tile_h) {
        printf_wrapped("%s: marker tiles of %dx%d do not fit a %dx%d image of %d bytes per pixel\n",
                       name ? name : "image", tile_w, tile_h, w, h, image->bytesPerPixel);
        return false;
    }
    UTIL_CHECK(image->data);
    TarnTextureMarkers* markers = (TarnTextureMarkers*)calloc(1, sizeof(TarnTextureMarkers));
    int tiles_per_row = w / tile_w;
    const u8* walk_in = image->data;
    u8* walk_out = image->data;
    for (int y = 0; y < h; y++) {
        int ty = y % tile_h;
        for (int x = 0; x < w; x++, walk_in += 4) {
            int tx = x % tile_w;
            if (tx && ty) {
                memmove(walk_out, walk_in, 4);
                walk_out += 4;
                continue;
            }
            const u8* p = walk_in;
            if (!p[3] || !(p[0] | p[1] | p[2]))
                continue;
            u32 color = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
            TarnTexturePerTileMarkerData* tile = tileMarkers(markers, (y / tile_h) * tiles_per_row + x / tile_w);
            if (!tx && !ty) {
                tile->marker_corner = color;
            } else if (!ty) {
                addMarkerRun(tile->markers_horiz, tx, color);
            } else {
                addMarkerRun(tile->markers_vert, ty, color);
            }
        }
    }
    image->size[0] = w - tiles_per_row;
    image->size[1] = h - h / tile_h;
    UTIL_CHECK((size_t)image->size[0] * image->size[1] * 4 == (size_t)(walk_out - image->data));
    *out = markers;
    return true;
}

// ---------------------------------------------------------------------------
// Colour bleeding
// ---------------------------------------------------------------------------

// Gives every fully transparent texel the average colour of its opaque
// direct neighbours (black without any), so filtering pulls in no dark
// fringe. Alpha is left alone, so a bled texel never counts as opaque.
static void bleedColours(TarnImage* image) {
    if (image->bytesPerPixel != 4)
        return;
    int w = image->size[0], h = image->size[1];
    u8* data = image->data;
    auto at = [&](int x, int y) { return data + ((size_t)y * w + x) * 4; };
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            u8* p = at(x, y);
            if (p[3])
                continue;
            int sum[3] = {0, 0, 0};
            int count = 0;
            const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int i = 0; i < 4; i++) {
                int nx = x + dx[i], ny = y + dy[i];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const u8* n = at(nx, ny);
                if (!n[3])
                    continue;
                for (int c = 0; c < 3; c++)
                    sum[c] += n[c];
                count++;
            }
            for (int c = 0; c < 3; c++)
                p[c] = count ? (u8)(sum[c] / count) : 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Mip chain
// ---------------------------------------------------------------------------

// Mitchell-Netravali weight with B = C = 1/3.
static float mitchell(float d) {
    UTIL_CHECK(d >= 0);
    if (d < 1)
        return 7.0f / 6.0f * d * d * d - 2.0f * d * d + 8.0f / 9.0f;
    if (d < 2)
        return -7.0f / 18.0f * d * d * d + 2.0f * d * d - 10.0f / 3.0f * d + 16.0f / 9.0f;
    return 0;
}

// Source coordinate of target texel t when n texels shrink to n2 (centres onto centres).
static float sourceCoord(int t, int n, int n2) {
    return (float)t / (float)n2 * (float)n + ((float)n * 0.5f / (float)n2 - 0.5f);
}

static void mipBicubic(const u8* src, int w, int h, u8* dst, int w2, int h2, int bpp) {
    for (int y = 0; y < h2; y++) {
        float sy = sourceCoord(y, h, h2);
        int j = (int)floorf(sy);
        float fy = sy - (float)j;
        float wy[4] = {mitchell(1 + fy), mitchell(fy), mitchell(1 - fy), mitchell(2 - fy)};
        for (int x = 0; x < w2; x++) {
            float sx = sourceCoord(x, w, w2);
            int i = (int)floorf(sx);
            float fx = sx - (float)i;
            float wx[4] = {mitchell(1 + fx), mitchell(fx), mitchell(1 - fx), mitchell(2 - fx)};
            for (int c = 0; c < bpp; c++) {
                float value = 0;
                for (int r = 0; r < 4; r++) {
                    int row = std::min(std::max(j - 1 + r, 0), h - 1);
                    float row_value = 0;
                    for (int k = 0; k < 4; k++) {
                        int col = std::min(std::max(i - 1 + k, 0), w - 1);
                        row_value += wx[k] * (float)src[((size_t)row * w + col) * bpp + c] / 255.0f;
                    }
                    value += wy[r] * row_value;
                }
                float v = std::min(std::max(value * 255.0f, 0.0f), 255.0f);
                dst[((size_t)y * w2 + x) * bpp + c] = (u8)v;
            }
        }
    }
}

// Rounded box average of the block at (2x, 2y) over the sides that halve.
static void mipBox(const u8* src, int w, int h, u8* dst, int w2, int h2, int bpp) {
    int bw = w > 1 ? 2 : 1, bh = h > 1 ? 2 : 1;
    int n = bw * bh;
    for (int y = 0; y < h2; y++) {
        for (int x = 0; x < w2; x++) {
            for (int c = 0; c < bpp; c++) {
                int sum = 0;
                for (int by = 0; by < bh; by++) {
                    for (int bx = 0; bx < bw; bx++)
                        sum += src[((size_t)(2 * y + by) * w + 2 * x + bx) * bpp + c];
                }
                dst[((size_t)y * w2 + x) * bpp + c] = (u8)((sum + n / 2) / n);
            }
        }
    }
}

static void mipLevel(const u8* src, int w, int h, u8* dst, int bpp, bool box_only) {
    int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1);
    bool even = w % 2 == 0 && h % 2 == 0;
    bool one_and_even = (w == 1 && h % 2 == 0) || (h == 1 && w % 2 == 0);
    if (even || box_only || one_and_even) {
        mipBox(src, w, h, dst, w2, h2, bpp);
    } else {
        mipBicubic(src, w, h, dst, w2, h2, bpp);
    }
}

// True when the file name part of name ends in "_2" before its first '.'.
static bool isBoxOnlyName(const char* name) {
    if (!name)
        return false;
    const char* base = name;
    for (const char* p = name; *p; p++) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    const char* dot = strchr(base, '.');
    return dot && dot - base >= 2 && strncasecmp(dot - 2, "_2", 2) == 0;
}

TarnTextureSet* getImageSet(const char* name, TarnImage* image, bool mips, bool copy) {
    int w = image->size[0], h = image->size[1];
    int bpp = bytesFromFormat(image->format);
    TarnTextureSet* set = (TarnTextureSet*)calloc(1, sizeof(TarnTextureSet));
    set->base_size[0] = w;
    set->base_size[1] = h;
    set->format = image->format;
    size_t base_bytes = (size_t)w * h * bpp;
    if (!mips) {
        set->num_levels = 1;
        set->total_height = h;
        if (copy) {
            set->data = (u8*)malloc(base_bytes);
            memcpy(set->data, image->data, base_bytes);
        } else {
            set->data = image->data;
            image->data = nullptr;
        }
        return set;
    }
    int below = 0;
    set->num_levels = TarnTextures::calcMipLevels(w, h, &below);
    set->total_height = h + (below + w - 1) / w;
    size_t size = (size_t)w * set->total_height * bpp;
    set->data = (u8*)calloc(1, size);
    memcpy(set->data, image->data, base_bytes);
    if (!copy) {
        free(image->data);
        image->data = nullptr;
    }
    bool box_only = isBoxOnlyName(name);
    u8* level = set->data;
    u8* out = set->data + base_bytes;
    for (int i = 1; i < set->num_levels; i++) {
        mipLevel(level, w, h, out, bpp, box_only);
        level = out;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        out += (size_t)w * h * bpp;
    }
    UTIL_CHECK(out <= set->data + size);
    UTIL_CHECK(out > set->data + size - (size_t)set->base_size[0] * bpp);
    return set;
}

void textureSetDestroy(TarnTextureSet*& set) {
    if (!set)
        return;
    textureMarkersDestroy(set->markers);
    free(set->data);
    free(set);
    set = nullptr;
}

// ---------------------------------------------------------------------------
// Pipeline
// ---------------------------------------------------------------------------

TarnTextureSet* textureDataFromImage(const char* name, TarnImage*& image, bool mips, bool oversized, bool load_markers,
                                     int tile_width, int tile_height) {
    if (!image)
        return nullptr;
    TarnTextureMarkers* markers = nullptr;
    if (load_markers && !stripMarkers(name, image, tile_width, tile_height, &markers))
        return nullptr;
    bleedColours(image);
    if (TarnTexture::global_filter_function)
        TarnTexture::global_filter_function(name, image);
    int w = image->size[0], h = image->size[1];
    if (w > 1024 || h > 1024) {
        if (!oversized || w > rdr_caps.max_texture_size || h > rdr_caps.max_texture_size) {
            Errorf("%s: texture size exceeds 1024x1024 - not allowed", name ? name : "");
            textureMarkersDestroy(markers);
            return nullptr;
        }
    }
    TarnTextureSet* set = getImageSet(name, image, mips, false);
    tarnImageFree(image);
    set->markers = markers;
    return set;
}

// ---------------------------------------------------------------------------
// Choosing the options
// ---------------------------------------------------------------------------

struct ImageSetChoice {
    TarnTextureFormat format;
    bool mips;
    bool oversized;
    bool markers;
    int tile_width;
    int tile_height;
};

static ImageSetChoice choiceFromOptions(const TarnTextureLoadOptions& options) {
    return {options.format,     options.min_filter == Filter_AutogenMipmap,
            options.oversized,  options.load_markers,
            options.tile_width, options.tile_height};
}

// An option file's choice over base; a missing file (null) means mips on,
// nothing oversized and no markers. The file's own format rule: one channel
// when alpha, else the image's.
static ImageSetChoice applyTexOpt(ImageSetChoice base, const TarnTexOpt* opt) {
    ImageSetChoice c = base;
    c.format = TextureFormat_None;
    if (!opt) {
        c.mips = true;
        c.oversized = false;
        c.markers = false;
        return c;
    }
    if (opt->alpha)
        c.format = TextureFormat_OneChannel;
    c.mips = !opt->nomip;
    c.oversized = opt->oversized;
    c.markers = opt->load_markers;
    if (opt->tile_width)
        c.tile_width = opt->tile_width;
    if (opt->tile_height)
        c.tile_height = opt->tile_height;
    return c;
}

// Reads "<path>.texopt"; false when it is missing or does not parse.
static bool texOptLoad(const char* path, TarnTexOpt* opt) {
    memset(opt, 0, sizeof(*opt));
    char name[4096];
    snprintf(name, sizeof(name), "%s%s", path, ".texopt");
    if (!fileWrapSize(name))
        return false;
    bool ok = parserLoad(name, opt, parse_TarnTexOpt, 0);
    if (!ok)
        memset(opt, 0, sizeof(*opt));
    return ok;
}

static TarnTextureSet* loadImageSet(const char* path, ImageSetChoice c) {
    // Markers are read from RGBA pixels.
    if (c.markers && c.format == TextureFormat_None)
        c.format = TextureFormat_RGBA;
    TarnTextureFormat format = c.format;
    TarnImage* image = getImage(path, format);
    if (!image)
        return nullptr;
    TarnTextureSet* set =
        textureDataFromImage(path, image, c.mips, c.oversized, c.markers, c.tile_width, c.tile_height);
    tarnImageFree(image);
    return set;
}

// ---------------------------------------------------------------------------
// Bin cache
// ---------------------------------------------------------------------------

#define TEX_BIN_HEADER 28

static void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; i++)
        p[i] = (u8)(v >> (8 * i));
}

static u32 get32(const u8* p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

bool texBinPayloadWrite(const TarnTextureSet* set, u8*& out, int& out_size) {
    out = nullptr;
    out_size = 0;
    if (!set || set->markers)
        return false;
    TarnImage packed = {set->data, {set->base_size[0], set->total_height}, bytesFromFormat(set->format), set->format};
    u8* png;
    int png_size;
    if (!pngWriteToMem(png, png_size, &packed))
        return false;
    out_size = TEX_BIN_HEADER + png_size;
    out = (u8*)malloc(out_size);
    const u32 header[7] = {(u32)set->base_size[0], (u32)set->base_size[1], (u32)set->total_height,
                           (u32)set->num_levels,   (u32)set->format,       0,
                           (u32)png_size};
    for (int i = 0; i < 7; i++)
        put32(out + 4 * i, header[i]);
    memcpy(out + TEX_BIN_HEADER, png, png_size);
    free(png);
    return true;
}

// True when the header's level count and total height are what a set of that
// size has, so an upload never reads past the pixels.
static bool consistentLevels(int w, int h, int total_height, int levels) {
    if (levels == 1)
        return total_height == h;
    int below = 0;
    return levels == TarnTextures::calcMipLevels(w, h, &below) && total_height == h + (below + w - 1) / w;
}

TarnTextureSet* texBinPayloadRead(const u8* data, int size) {
    if (!data || size < TEX_BIN_HEADER)
        return nullptr;
    int w = (int)get32(data), h = (int)get32(data + 4), total_height = (int)get32(data + 8);
    int levels = (int)get32(data + 12);
    // The format word is checked before it becomes an enum value: a stored
    // word outside the enum's values is not a value of the type.
    u32 format_word = get32(data + 16);
    u32 png_size = get32(data + 24);
    bool known_format = format_word == (u32)TextureFormat_OneChannel || format_word == (u32)TextureFormat_RGB ||
                        format_word == (u32)TextureFormat_RGBA;
    TarnTextureFormat format = known_format ? (TarnTextureFormat)format_word : TextureFormat_RGBA;
    if (png_size != (u32)(size - TEX_BIN_HEADER) || !known_format || w <= 0 || h <= 0 || w > TARN_IMAGE_MAX_SIDE ||
        h > TARN_IMAGE_MAX_SIDE || !consistentLevels(w, h, total_height, levels)) {
        return nullptr;
    }
    TarnImage* image = pngReadFromMem(data + TEX_BIN_HEADER, (int)png_size);
    if (!image || image->size[0] != w || image->size[1] != total_height || image->format != format) {
        tarnImageFree(image);
        return nullptr;
    }
    TarnTextureSet* set = (TarnTextureSet*)calloc(1, sizeof(TarnTextureSet));
    set->base_size[0] = w;
    set->base_size[1] = h;
    set->total_height = total_height;
    set->num_levels = levels;
    set->format = format;
    set->data = image->data;
    image->data = nullptr;
    tarnImageFree(image);
    return set;
}

// Create step of the bin loader: the image and its option file in, the payload out.
static void texBinCreate(BinFileData** files, BinDoneCallback done) {
    UTIL_CHECK(_arrayGetSize(&files) == 2);
    BinFileData* image_file = files[0];
    BinFileData* opt_file = files[1];
    TarnTexOpt opt = {};
    bool has_opt = opt_file->data && opt_file->data_size;
    if (has_opt) {
        char* text = (char*)malloc(opt_file->data_size + 1);
        memcpy(text, opt_file->data, opt_file->data_size);
        text[opt_file->data_size] = 0;
        bool ok = parserLoadFromMem(text, &opt, parse_TarnTexOpt, 0);
        free(text);
        if (!ok) {
            done("Error loading .texopt file", nullptr, 0);
            return;
        }
    }
    ImageSetChoice c = applyTexOpt({TextureFormat_None, true, false, false, 0, 0}, has_opt ? &opt : nullptr);
    TarnTextureFormat format = c.format;
    TarnImage* image = getImageEx(image_file->filename, (const u8*)image_file->data, image_file->data_size, format);
    TarnTextureSet* set =
        image ? textureDataFromImage(image_file->filename, image, c.mips, c.oversized, false, 0, 0) : nullptr;
    tarnImageFree(image);
    if (!set) {
        done("Error loading image", nullptr, 0);
        return;
    }
    UTIL_CHECK(set->format == format);
    u8* payload;
    int payload_size;
    bool ret = texBinPayloadWrite(set, payload, payload_size);
    UTIL_CHECK(ret);
    double raw = (double)set->base_size[0] * set->total_height * bytesFromFormat(set->format);
    double source = image_file->data_size;
    double png = payload_size - TEX_BIN_HEADER;
    loadupdatef("Binning texture %s %.1fKB(%.0fKB)->%.1fKB(%.1f%%)\n", image_file->filename, source / 1024, raw / 1024,
                png / 1024, source > 0 ? png * 100 / source : 0.0);
    textureSetDestroy(set);
    done(nullptr, payload, payload_size);
}

static BinLoader* tex_bin_loader;

static TarnTextureSet* loadBinned(const char* path) {
    if (!tex_bin_loader) {
        tex_bin_loader = binLoaderCreate(1, texBinCreate);
        binLoaderSetCompanionExt(tex_bin_loader, "texopt");
    }
    TarnTextureSet* result = nullptr;
    bool damaged = false;
    auto done = [&](const char* err, void* data, int data_size) {
        if (err) {
            Errorf("Error loading %s: %s", path, err);
            return;
        }
        result = texBinPayloadRead((const u8*)data, data_size);
        damaged = !result;
    };
    binLoad(tex_bin_loader, path, done);
    if (damaged)
        binLoadRebuild(tex_bin_loader, path, "damaged texture entry", done);
    return result;
}

// Option files ask for markers through the companion, which the cache
// cannot hold: such images load uncached.
static bool texOptWantsMarkers(const char* path) {
    TarnTexOpt opt;
    return texOptLoad(path, &opt) && opt.load_markers;
}

TarnTextureSet* getImageSetFromFile(const char* path, const TarnTextureLoadOptions& options) {
    ImageSetChoice c = choiceFromOptions(options);
    // The bin cache takes relative names only, and holds no markers.
    bool binned = g_texture_binning && path[0] != '/' && !options.load_markers;
    if (binned && !texOptWantsMarkers(path))
        return loadBinned(path);
    if (g_texopts || binned) {
        TarnTexOpt opt;
        bool have = texOptLoad(path, &opt);
        c = applyTexOpt(c, have ? &opt : nullptr);
    }
    return loadImageSet(path, c);
}
