#include "fontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>

FontFace::~FontFace() {
    if (face_)
        FT_Done_Face(face_);
    if (library_)
        FT_Done_FreeType(library_);
}

bool FontFace::open(const char* path) {
    if (FT_Init_FreeType(&library_)) {
        fprintf(stderr, "FreeType could not start\n");
        library_ = nullptr;
        return false;
    }
    if (FT_New_Face(library_, path, 0, &face_)) {
        fprintf(stderr, "%s: FreeType cannot read this font\n", path);
        face_ = nullptr;
        return false;
    }
    return true;
}

bool FontFace::hasChar(unsigned code) const {
    return face_ && FT_Get_Char_Index(face_, code) != 0;
}

double FontFace::ascender(int pixel_size) const {
    return (double)face_->ascender * pixel_size / face_->units_per_EM;
}

double FontFace::descender(int pixel_size) const {
    return (double)face_->descender * pixel_size / face_->units_per_EM;
}

bool FontFace::render(unsigned code, int pixel_size, GlyphCoverage* out, double shift_x) const {
    FT_UInt index = face_ ? FT_Get_Char_Index(face_, code) : 0;
    if (!index)
        return false;
    if (FT_Set_Pixel_Sizes(face_, 0, (FT_UInt)pixel_size) ||
        FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return false;
    if (shift_x != 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Translate(&face_->glyph->outline, (FT_Pos)std::lround(shift_x * 64), 0);
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL))
        return false;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows && bm.width)
        return false;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = (int)bm.width;
    out->rows = (int)bm.rows;
    // The linear advance is 16.16 pixels and never rounded to whole pixels.
    out->advance = (double)slot->linearHoriAdvance / 65536.0;
    out->pixels.assign((size_t)out->width * (size_t)out->rows, 0);
    for (int j = 0; j < out->rows; j++) {
        const unsigned char* src = bm.buffer + (ptrdiff_t)j * bm.pitch;
        for (int i = 0; i < out->width; i++)
            out->pixels[(size_t)j * (size_t)out->width + (size_t)i] = src[i];
    }
    return true;
}
