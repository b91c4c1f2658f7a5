// Reads cached image-set payloads: a damaged entry must be refused, and an
// accepted one must write back and read back to the same set.
#include "TarnTextureData.h"
#include "fuzzSupport.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    TarnTextureSet* set = texBinPayloadRead(data, (int)size);
    if (!set)
        return 0;
    u8* payload = nullptr;
    int payload_size = 0;
    if (!texBinPayloadWrite(set, payload, payload_size))
        abort();
    TarnTextureSet* again = texBinPayloadRead(payload, payload_size);
    size_t bytes = (size_t)set->base_size[0] * set->total_height * bytesFromFormat(set->format);
    if (!again || again->num_levels != set->num_levels || memcmp(again->data, set->data, bytes) != 0)
        abort();
    textureSetDestroy(again);
    textureSetDestroy(set);
    free(payload);
    return 0;
}
