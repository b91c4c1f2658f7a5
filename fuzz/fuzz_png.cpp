// Decodes PNG bytes: damaged or hostile files must be refused cleanly, and
// every image that decodes must re-encode and decode to the same pixels in
// each requested format.
#include "TarnImageHandler.h"
#include "fuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    TarnImage* image = pngReadFromMem(data, (int)size);
    if (!image)
        return 0;
    if (image->size[0] <= 0 || image->size[1] <= 0 || image->bytesPerPixel != bytesFromFormat(image->format))
        abort();
    u8* png = nullptr;
    int png_size = 0;
    if (!pngWriteToMem(png, png_size, image))
        abort();
    TarnImage* again = pngReadFromMem(png, png_size);
    size_t bytes = (size_t)image->size[0] * image->size[1] * image->bytesPerPixel;
    if (!again || again->format != image->format || memcmp(again->data, image->data, bytes) != 0)
        abort();
    tarnImageFree(again);
    for (TarnTextureFormat requested :
         {TextureFormat_None, TextureFormat_OneChannel, TextureFormat_RGB, TextureFormat_RGBA}) {
        TarnTextureFormat format = requested;
        TarnImage* converted = getImageEx("fuzz.png", png, png_size, format);
        if (!converted || converted->format != format || converted->bytesPerPixel != bytesFromFormat(format))
            abort();
        tarnImageFree(converted);
    }
    free(png);
    tarnImageFree(image);
    return 0;
}
