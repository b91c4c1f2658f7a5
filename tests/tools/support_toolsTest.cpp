#include "toolsTestSupport.h"

#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    if (in.is_open())
        data << in.rdbuf();
    return data.str();
}

namespace {

// Fills out from an open file; false when libpng reports an error. No C++
// objects with destructors live here, since libpng leaves through longjmp.
bool readInto(FILE* f, PngFile* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out->width = (int)png_get_image_width(png, info);
    out->height = (int)png_get_image_height(png, info);
    out->colour_type = png_get_color_type(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    out->pixels.resize(row_bytes * (size_t)out->height);
    for (int y = 0; y < out->height; y++)
        std::copy(rows[y], rows[y] + row_bytes, out->pixels.begin() + (ptrdiff_t)(row_bytes * (size_t)y));
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngFile readPng(const std::filesystem::path& path) {
    PngFile out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    out.ok = readInto(f, &out);
    fclose(f);
    return out;
}
