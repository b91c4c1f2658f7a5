// Builds image sets from small images with arbitrary pixels (so arbitrary
// border markers), tile sizes and options: grids that do not fit must be
// refused, and every set must have a consistent mip chain and markers.
#include "TarnImageHandler.h"
#include "TarnTextureData.h"
#include "TarnTextures.h"
#include "fuzzSupport.h"
#include "utilArray.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    int w = data[0] % 40 + 1, h = data[1] % 40 + 1;
    int tile_w = (int)(data[2] % 12) - 1, tile_h = (int)(data[3] % 12) - 1;
    static const TarnTextureFormat formats[] = {TextureFormat_RGBA, TextureFormat_RGB, TextureFormat_OneChannel};
    TarnTextureFormat format = formats[data[4] % 3];
    bool mips = data[5] & 1, markers = data[5] & 2, box_name = data[5] & 4;
    TarnImage* image = tarnImageCreate(w, h, format);
    size_t bytes = (size_t)w * h * image->bytesPerPixel;
    memset(image->data, 0, bytes);
    memcpy(image->data, data + 6, std::min(bytes, size - 6));
    TarnTextureSet* set =
        textureDataFromImage(box_name ? "fuzz_2.png" : "fuzz.png", image, mips, false, markers, tile_w, tile_h);
    if (!set) {
        tarnImageFree(image);
        return 0;
    }
    if (image)
        abort();  // consumed on success
    int below = 0;
    int levels = TarnTextures::calcMipLevels(set->base_size[0], set->base_size[1], &below);
    if (set->num_levels != (mips ? levels : 1))
        abort();
    if (set->base_size[0] > w || set->base_size[1] > h || set->base_size[0] <= 0 || set->base_size[1] <= 0)
        abort();
    if (set->markers) {
        for (int i = 0; i < _arrayGetSize(&set->markers->per_tile); i++) {
            TarnTexturePerTileMarkerData* tile = set->markers->per_tile[i];
            if (!tile)
                continue;
            for (int k = 0; k < _arrayGetSize(&tile->markers_horiz); k++) {
                TarnTextureMarkerData* run = tile->markers_horiz[k];
                if (run->offs < 0 || run->length < 1 || run->offs + run->length > w)
                    abort();
            }
        }
    }
    textureSetDestroy(set);
    return 0;
}
