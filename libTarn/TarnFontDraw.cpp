// Font drawing and measuring: one textured quad per glyph, queued on the page
// tiles with the shader parameters that turn the distance field into crisp
// edges, outlines and glows at the current screen scale.
#include "TarnCamera.h"
#include "TarnFont.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnTile.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilColor.h"
#include "utilStrSafe.h"
#include "utilUTF8.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

namespace {

// Glow ramp slope used when the glow's inner and outer edges (nearly) meet:
// a hard but finite edge instead of an infinite shader parameter.
const float GLOW_STEEPEST = 1e4f;
// Alpha-test reference of glyphs drawn without fragment programs: the field's
// edge value (0.5) less a little, so that the glyph keeps its full weight.
const float ALPHA_TEST_EDGE = 121.0f / 255.0f;
// Formatted text up to this many bytes (with its NUL) is formatted on the stack.
const int FORMAT_STACK_BYTES = 2048;

int arrayF32Size(float** arr) {
    return _array32GetSize(arr);
}

// Tab stops lie every four font sizes from origin.
float nextTabStop(float pen, float origin, float tab) {
    if (!(tab > 0))
        return pen;
    return origin + (std::trunc((pen - origin) / tab) + 1) * tab;
}

// Alpha-test drawing has no blending: a translucent colour becomes the opaque
// colour it would look like over black.
u32 opaqueOverBlack(u32 c) {
    u32 alpha = c & 0xFF;
    if (alpha == 0xFF)
        return c;
    return colorIntDarken(c, 1.0f - (float)alpha / 255.0f) | 0xFF;
}

// The formatted text of format and args: in stack_buf when it fits, else in a
// heap block that *heap receives (freed by the caller).
const char* formatText(char (&stack_buf)[FORMAT_STACK_BYTES], char** heap, const char* format, va_list args)
    UTIL_PRINTF(3, 0);
const char* formatText(char (&stack_buf)[FORMAT_STACK_BYTES], char** heap, const char* format, va_list args) {
    *heap = nullptr;
    va_list measure;
    va_copy(measure, args);
    int len = _vscprintf_p(format, measure);
    va_end(measure);
    if (len < 0)
        return "";
    char* out = stack_buf;
    if (len >= FORMAT_STACK_BYTES)
        out = *heap = (char*)malloc((size_t)len + 1);
    if (!out)
        return "";
    vsnprintf(out, (size_t)len + 1, format, args);
    return out;
}

}  // namespace

// Declares var: the wide text converted to UTF-8 in scratch memory of the
// calling function (its stack when short); release with _freea(var).
#define WIDE_TO_SCRATCH(var, wide)               \
    size_t var##_len_ = utf8WideToUTF8Len(wide); \
    char* var = _malloca(var##_len_ + 1);        \
    if (var)                                     \
    utf8WideToUTF8(var, var##_len_ + 1, wide)

// Runs body with the formatted text of the variadic arguments after format.
#define WITH_FORMATTED_TEXT(format, text, body)                           \
    do {                                                                  \
        char stack_buf_[FORMAT_STACK_BYTES];                              \
        char* heap_ = nullptr;                                            \
        va_list args_;                                                    \
        va_start(args_, format);                                          \
        const char* text = formatText(stack_buf_, &heap_, format, args_); \
        va_end(args_);                                                    \
        body;                                                             \
        free(heap_);                                                      \
    } while (0)

FontCharInfo* TarnFont::glyphForText(unsigned code) {
    FontCharInfo* g = infoFromChar(code);
    return g ? g : ascii_infos[13];
}

float TarnFont::calcXAdvance(float xscale) {
    if (!font_info)
        return 0;
    const TarnFontStyle& st = applied_style;
    float fs = (float)font_info->font_size / 32.0f;
    float extra = std::max({st.outline_width - 2.0f, st.glow_outer - st.glow_xoffs - 3.0f, 0.0f});
    return extra * fs * xscale;
}

float TarnFont::DrawScaled(const TarnFontStyle* style, float x, float y, float z, float xscale, float yscale,
                           float sort, const char* text) {
    if (!font_info || !text)
        return 0;
    if (sort == TARN_FONT_SORT_LINE_BOTTOM)
        sort = (float)font_info->font_size * yscale + y;
    if (yscale == 0 || xscale == 0)
        return 0;
    FontApplyStyle(style);
    const TarnFontStyle& st = applied_style;
    const float S = (float)font_info->spread;
    const float fs = (float)font_info->font_size / 32.0f;
    const float avg = (xscale + yscale) / 2;
    const float pad_adv = calcXAdvance(xscale);
    const int num_tiles = _arrayGetSize(&tiles);
    u32 c0 = st.color, c1 = st.colorUR, c2 = st.colorLR, c3 = st.colorLL;

    // Quad margins beyond the glyph rectangle, in camera units (pad_*) and in
    // texels of a glyph at scale 1 (t_*).
    float pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
    float t_left = 0, t_right = 0, t_top = 0, t_bottom = 0;
    float p0[4] = {0, 0, 0, 0};
    float glow_z = 0, glow_w = 0;
    const bool programs = rdr_caps.supports_fragment_program;
    if (!programs) {
        c0 = opaqueOverBlack(c0);
        c1 = opaqueOverBlack(c1);
        c2 = opaqueOverBlack(c2);
        c3 = opaqueOverBlack(c3);
    }
    for (int i = 0; i < num_tiles; i++)
        tiles[i]->params.alphaRef = 0;
    if (programs) {
        assert_util(arrayF32Size(&tiles_state) == num_tiles);
        for (int i = 0; i < num_tiles; i++)
            tiles_state[i] = 0;
        const TarnCamera2D* cam = tarnCameraGet2D();
        float render_scale = tarn_settings->render_scale > 0 ? tarn_settings->render_scale : 1.0f;
        float sp = (cam->scale_x * xscale + cam->scale_y * yscale) / 2 * render_scale;
        p0[0] = 2 * S * sp;
        p0[1] = 0.5f - S * sp;
        p0[2] = std::min(sp * st.outline_width * fs + 0.5f - S * sp, 0.0f);
        const float F = 0.5f / S;
        float ramp = (st.glow_outer - st.glow_inner) * F * fs;
        glow_z = std::fabs(ramp) < 1.0f / GLOW_STEEPEST ? (ramp < 0 ? -GLOW_STEEPEST : GLOW_STEEPEST) : 1.0f / ramp;
        glow_w = std::min(-(0.5f - F * st.glow_outer * fs) * glow_z, 0.0f);
        if (avg != 0) {
            float D = std::max(st.outline_width * fs * avg, 0.0f);
            pad_left = std::max(xscale * fs * (st.glow_outer - st.glow_xoffs), D);
            pad_right = std::max(xscale * fs * (st.glow_outer + st.glow_xoffs), D);
            pad_top = std::max(yscale * fs * (st.glow_outer - st.glow_yoffs), D);
            pad_bottom = std::max(yscale * fs * (st.glow_outer + st.glow_yoffs), D);
            // A side reaches at most the field's spread beyond the rectangle.
            auto limit = [&](float& pad, float& t) {
                t = pad / avg;
                if (t > S) {
                    pad = pad * S / t;
                    t = S;
                }
            };
            limit(pad_left, t_left);
            limit(pad_right, t_right);
            limit(pad_top, t_top);
            limit(pad_bottom, t_bottom);
        }
    } else if (rdr_caps.supports_alpha_test) {
        // Alpha testing stands in for the shader's edge where the back end has it.
        for (int i = 0; i < num_tiles; i++)
            tiles[i]->params.alphaRef = ALPHA_TEST_EDGE;
    }
    const float mx = avg != 0 ? xscale / avg : 0, my = avg != 0 ? yscale / avg : 0;
    const float tab = (float)font_info->font_size * xscale * 4;

    float pen = x;
    const char* s = text;
    while (*s) {
        unsigned code = utf8GetChar(s);
        if (code == '\t') {
            pen = nextTabStop(pen, x, tab);
            continue;
        }
        const FontCharInfo* g = glyphForText(code);
        if (!g)
            continue;
        if (g->imgIdx >= num_tiles) {
            // A font made without textures only measures.
            pen += glyphAdvance(g, xscale, pad_adv);
            continue;
        }
        TarnTile* page = tiles[g->imgIdx];
        const float texW = (float)page->tex_alloc_width, texH = (float)page->tex_alloc_height;
        if (programs && tiles_state[g->imgIdx] != g->sc) {
            if (tiles_state[g->imgIdx] == 0)
                page->SetShaderParameter(0, p0);
            tiles_state[g->imgIdx] = g->sc;
            float p3[4] = {-st.glow_xoffs * fs / g->sc / texW, -st.glow_yoffs * fs / g->sc / texH, glow_z, glow_w};
            page->SetShaderParameter(3, p3);
        }
        // A glyph without a rectangle (a blank) has nothing to show.
        if (g->w > 0 && g->h > 0 && texW > 0 && texH > 0) {
            page->DrawUVs4Color(pen - pad_left * mx, y + g->yoffs * yscale * g->sc - pad_top * my, z,
                                (float)g->w * xscale * g->sc + (pad_left + pad_right) * mx,
                                (float)g->h * yscale * g->sc + (pad_top + pad_bottom) * my,
                                (g->x0 - t_left / g->sc) / texW, (g->y0 - t_top / g->sc) / texH,
                                (g->x0 + (float)g->w + t_right / g->sc) / texW,
                                (g->y0 + (float)g->h + t_bottom / g->sc) / texH, c0, c1, c2, c3, sort);
        }
        pen += glyphAdvance(g, xscale, pad_adv);
    }
    return pen - x;
}

int TarnFont::DrawSized(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                        const char* text, float sort) {
    if (!font_info)
        return 0;
    float fsz = (float)font_info->font_size;
    return (int)DrawScaled(style, x, y, z, size_x / fsz, size_y / fsz, sort, text);
}

float TarnFont::DrawScaledW(const TarnFontStyle* style, float x, float y, float z, float xscale, float yscale,
                            float sort, const wchar_t* text) {
    if (!text)
        return 0;
    WIDE_TO_SCRATCH(utf8, text);
    float w = DrawScaled(style, x, y, z, xscale, yscale, sort, utf8);
    _freea(utf8);
    return w;
}

int TarnFont::DrawSizedColor(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                             int color, const char* text, float sort) {
    return DrawSized(tarnFontStyleColored(style, color), x, y, z, size_x, size_y, text, sort);
}

int TarnFont::DrawSizedColorW(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                              int color, const wchar_t* text, float sort) {
    if (!font_info || !text)
        return 0;
    float fsz = (float)font_info->font_size;
    return (int)DrawScaledW(tarnFontStyleColored(style, color), x, y, z, size_x / fsz, size_y / fsz, sort, text);
}

int TarnFont::DrawSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                         const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = DrawSized(style, x, y, z, size_x, size_y, text));
    return w;
}

int TarnFont::DrawSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, float sort,
                         const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = DrawSized(style, x, y, z, size_x, size_y, text, sort));
    return w;
}

int TarnFont::DrawSizedColorf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                              int color, const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = DrawSizedColor(style, x, y, z, size_x, size_y, color, text));
    return w;
}

int TarnFont::DrawSizedColorf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                              int color, float sort, const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = DrawSizedColor(style, x, y, z, size_x, size_y, color, text, sort));
    return w;
}

float TarnFont::DrawScaledWrapped(const TarnFontStyle* style, float x, float y, float z, float wrap_width, float indent,
                                  float xscale, float yscale, float sort, const char* text) {
    if (!font_info)
        return 0;
    FontApplyStyle(style);
    const float line_h = (float)font_info->font_size * yscale;
    int lines = WrapLinesScaled(wrap_width, indent, xscale, text, [&](float wx, int line, const char* word) {
        DrawScaled(style, x + wx, y + (float)line * line_h, z, xscale, yscale, sort, word);
    });
    return (float)lines * line_h;
}

int TarnFont::DrawSizedColorWrapped(const TarnFontStyle* style, float x, float y, float z, float wrap_width,
                                    float indent, float size_x, float size_y, int color, const char* text, float sort) {
    if (!font_info)
        return 0;
    float fsz = (float)font_info->font_size;
    return (int)DrawScaledWrapped(tarnFontStyleColored(style, color), x, y, z, wrap_width, indent, size_x / fsz,
                                  size_y / fsz, sort, text);
}

float TarnFont::DrawScaledWrappedW(const TarnFontStyle* style, float x, float y, float z, float wrap_width,
                                   float indent, float xscale, float yscale, float sort, const wchar_t* text) {
    if (!text)
        return DrawScaledWrapped(style, x, y, z, wrap_width, indent, xscale, yscale, sort, nullptr);
    WIDE_TO_SCRATCH(utf8, text);
    float h = DrawScaledWrapped(style, x, y, z, wrap_width, indent, xscale, yscale, sort, utf8);
    _freea(utf8);
    return h;
}

int TarnFont::DrawAlignedSized(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                               int align, int box_w, int box_h, const char* text, float sort) {
    if (!font_info)
        return 0;
    if (!text)
        text = "(null)";
    float width = GetStringWidth(style, size_x, text);
    if (align & FONT_ALIGN_FIT) {
        // Nothing fits a box without width; shrinking to it would mirror the text.
        if (box_w <= 0)
            return 0;
        if (width > (float)box_w) {
            float t = (float)box_w / width;
            size_x *= t;
            width = (float)box_w;
            if (t < 0.5f) {
                float before = size_y;
                size_y *= 2 * t;
                int v = align & (FONT_ALIGN_VCENTER | FONT_ALIGN_BOTTOM);
                if (v != FONT_ALIGN_VCENTER && v != FONT_ALIGN_BOTTOM)
                    y += (before - size_y) / 2;
            }
        }
    }
    switch (align & (FONT_ALIGN_HCENTER | FONT_ALIGN_RIGHT)) {
    case FONT_ALIGN_HCENTER: x += ((float)box_w - width) / 2; break;
    case FONT_ALIGN_RIGHT: x += (float)box_w - width; break;
    default: break;
    }
    switch (align & (FONT_ALIGN_VCENTER | FONT_ALIGN_BOTTOM)) {
    case FONT_ALIGN_VCENTER: y += ((float)box_h - size_y) / 2; break;
    case FONT_ALIGN_BOTTOM: y += (float)box_h - size_y; break;
    default: break;
    }
    float fsz = (float)font_info->font_size;
    return (int)DrawScaled(style, x, y, z, size_x / fsz, size_y / fsz, sort, text);
}

int TarnFont::DrawAlignedSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                                int align, int box_w, int box_h, float sort, const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text,
                        w = DrawAlignedSized(style, x, y, z, size_x, size_y, align, box_w, box_h, text, sort));
    return w;
}

int TarnFont::DrawAlignedSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                                int align, int box_w, int box_h, const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = DrawAlignedSized(style, x, y, z, size_x, size_y, align, box_w, box_h, text));
    return w;
}

float TarnFont::GetStringWidth(const TarnFontStyle* style, float size, const char* text) {
    if (!font_info || !text)
        return 0;
    FontApplyStyle(style);
    float xscale = size / (float)font_info->font_size;
    float pad_adv = calcXAdvance(xscale);
    float width = 0;
    while (*text) {
        if (const FontCharInfo* g = glyphForText(utf8GetChar(text)))
            width += glyphAdvance(g, xscale, pad_adv);
    }
    return width;
}

float TarnFont::GetStringWidthW(const TarnFontStyle* style, float size, const wchar_t* text) {
    if (!text)
        return 0;
    WIDE_TO_SCRATCH(utf8, text);
    float w = GetStringWidth(style, size, utf8);
    _freea(utf8);
    return w;
}

int TarnFont::GetStringWidthf(const TarnFontStyle* style, float size, const char* format, ...) {
    int w = 0;
    WITH_FORMATTED_TEXT(format, text, w = (int)GetStringWidth(style, size, text));
    return w;
}

float TarnFont::GetCharacterWidth(const TarnFontStyle* style, float size, unsigned code) {
    if (!font_info)
        return 0;
    FontApplyStyle(style);
    const FontCharInfo* g = infoFromChar(code);
    if (!g)
        return 0;
    float xscale = size / (float)font_info->font_size;
    return glyphAdvance(g, xscale, calcXAdvance(xscale));
}
