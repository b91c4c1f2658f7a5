#include "toolPng.h"

#include <png.h>

#include <cstdio>

namespace {

// Writes the image through libpng; false when libpng reports an error. Kept free
// of C++ objects with destructors because libpng leaves through longjmp.
bool writeRows(FILE* f, int w, int h, int colour_type, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool pngWrite(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels) {
    if (w <= 0 || h <= 0 || (channels != 1 && channels != 4) ||
        pixels.size() != (size_t)w * (size_t)h * (size_t)channels) {
        fprintf(stderr, "%s: bad image arguments (%dx%d, %d channels)\n", path.c_str(), w, h, channels);
        return false;
    }
    std::vector<png_bytep> rows((size_t)h);
    for (int y = 0; y < h; y++)
        rows[(size_t)y] = (png_bytep)pixels.data() + (size_t)y * (size_t)w * (size_t)channels;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return false;
    }
    int colour_type = channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA;
    bool ok = writeRows(f, w, h, colour_type, rows.data());
    ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "%s: could not write the PNG\n", path.c_str());
    return ok;
}
