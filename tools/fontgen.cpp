#include "fontgen.h"

#include "fontDistance.h"
#include "fontPack.h"
#include "fontRaster.h"
#include "toolFiles.h"
#include "toolPng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// One rendered glyph before packing. The rectangle (w x h texels) runs from the
// pen column, or the ink's left edge when that lies left of the pen, to the
// ink's right edge, and from the ink's top (top texels above the baseline) to
// its bottom. field covers the rectangle plus pad texels on every side.
struct RenderedGlyph {
    unsigned code = 0;
    int top = 0;
    int w = 0;
    int h = 0;
    double advance = 0;
    int pad = 0;
    std::vector<uint8_t> field;  // (w + 2 pad) x (h + 2 pad)
};

int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int ceilDiv(int a, int b) {
    return -floorDiv(-a, b);
}

// The glyph's distance field: its supersampled coverage thresholded at one half
// into a mask aligned on texel boundaries, then transformed and reduced.
bool renderGlyph(const FontFace& face, unsigned code, const FontgenSettings& s, RenderedGlyph* out) {
    const int ss = s.supersample;
    GlyphCoverage cov;
    if (!face.render(code, s.pixel_size * ss, &cov))
        return false;
    out->code = code;
    out->advance = cov.advance / ss;
    if (!cov.width || !cov.rows)
        return true;
    int left = std::min(0, floorDiv(cov.left, ss));
    int right = ceilDiv(cov.left + cov.width, ss);
    int top = ceilDiv(cov.top, ss);
    int bottom = floorDiv(cov.top - cov.rows, ss);
    // One texel beyond the reach, so the field fades to 0 inside the stored area.
    out->pad = s.spread + 1;
    out->top = top;
    out->w = right - left;
    out->h = top - bottom;
    int mask_w = (out->w + 2 * out->pad) * ss;
    int mask_h = (out->h + 2 * out->pad) * ss;
    std::vector<uint8_t> mask((size_t)mask_w * (size_t)mask_h, 0);
    int origin_x = cov.left - (left - out->pad) * ss;
    int origin_y = (top + out->pad) * ss - cov.top;
    for (int j = 0; j < cov.rows; j++)
        for (int i = 0; i < cov.width; i++)
            mask[(size_t)(origin_y + j) * mask_w + (size_t)(origin_x + i)] =
                cov.pixels[(size_t)j * cov.width + i] >= 128;
    out->field = distanceFieldReduced(mask, mask_w, mask_h, ss, s.spread);
    return true;
}

void blitField(const RenderedGlyph& g, int x0, int y0, int page_w, std::vector<uint8_t>& page) {
    int fw = g.w + 2 * g.pad, fh = g.h + 2 * g.pad;
    for (int j = 0; j < fh; j++)
        for (int i = 0; i < fw; i++)
            page[(size_t)(y0 - g.pad + j) * page_w + (size_t)(x0 - g.pad + i)] = g.field[(size_t)j * fw + i];
}

std::vector<RenderedGlyph> renderAll(const FontFace& face, const std::vector<unsigned>& codes,
                                     const FontgenSettings& s) {
    std::vector<RenderedGlyph> glyphs;
    for (unsigned code : codes) {
        RenderedGlyph g;
        if (renderGlyph(face, code, s, &g)) {
            glyphs.push_back(std::move(g));
        } else if (code == ' ') {
            // Text layout needs a space; a face without one gets a blank advance.
            g.code = code;
            g.advance = std::round(s.pixel_size * 0.3);
            glyphs.push_back(std::move(g));
        } else {
            fprintf(stderr, "fontgen: the face has no glyph for U+%04X; skipped\n", code);
        }
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const RenderedGlyph& a, const RenderedGlyph& b) { return a.code < b.code; });
    return glyphs;
}

}  // namespace

std::vector<unsigned> fontgenCodePoints() {
    std::vector<unsigned> codes;
    for (unsigned c = 32; c <= 126; c++)
        codes.push_back(c);
    for (unsigned c = 0xA0; c <= 0xFF; c++)
        codes.push_back(c);
    for (unsigned c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0xFFFDu})
        codes.push_back(c);
    return codes;
}

bool fontgenBuild(const FontFace& face, const std::vector<unsigned>& codes, const FontgenSettings& s,
                  FontgenResult* out) {
    std::vector<RenderedGlyph> rendered = renderAll(face, codes, s);
    std::vector<PackRect> rects(rendered.size());
    for (size_t i = 0; i < rendered.size(); i++) {
        rects[i].w = rendered[i].w;
        rects[i].h = rendered[i].h;
    }
    int page_w = 0, page_h = 0;
    if (!packSmallestPage(rects, s.gap, s.margin, s.max_page, &page_w, &page_h)) {
        fprintf(stderr, "fontgen: %zu glyphs do not fit a %dx%d page\n", rendered.size(), s.max_page, s.max_page);
        return false;
    }
    out->header = FontDescHeader();
    out->header.font_size = s.font_size;
    out->header.imageW = page_w;
    out->header.imageH = page_h;
    out->header.spread = s.spread;
    out->header.noFilter = 0;
    out->header.channels = 1;
    out->page.assign((size_t)page_w * (size_t)page_h, 0);
    out->glyphs.clear();
    // The line's top lies this many texels above the baseline.
    int baseline = (int)std::lround(face.ascender(s.pixel_size));
    for (size_t i = 0; i < rendered.size(); i++) {
        const RenderedGlyph& g = rendered[i];
        FontDescGlyph d;
        d.c = g.code;
        d.x0 = (float)rects[i].x;
        d.y0 = (float)rects[i].y;
        d.w = g.w;
        d.h = g.h;
        d.yoffs = g.w ? (float)(baseline - g.top) : 0.0f;
        d.xpad = (float)(g.advance - g.w);
        d.sc = 1;
        d.imgIdx = 0;
        if (g.w)
            blitField(g, rects[i].x, rects[i].y, page_w, out->page);
        out->glyphs.push_back(d);
    }
    return true;
}

bool fontgenRun(const char* face_path, const char* licence_path, const char* out_dir) {
    FontFace face;
    if (!face.open(face_path))
        return false;
    FontgenResult result;
    if (!fontgenBuild(face, fontgenCodePoints(), FontgenSettings(), &result))
        return false;
    std::filesystem::path dir(out_dir);
    std::string face_name = std::filesystem::path(face_path).filename().string();
    std::string stem = std::filesystem::path(face_path).stem().string();
    std::vector<std::string> comment = {"generated by tools/fontgen from " + face_name + "; do not edit"};
    std::string text = fontDescText(result.header, result.glyphs, comment);
    std::string licence;
    return toolMakeDir(dir) && toolReadFile(licence_path, &licence) && toolWriteFile(dir / "palanquin32.txt", text) &&
           pngWrite((dir / "palanquin32.png").string(), result.header.imageW, result.header.imageH, 1, result.page) &&
           toolWriteFile(dir / ("LICENSE-" + stem + ".txt"), licence);
}
