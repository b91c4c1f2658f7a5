// Font drawing as queued sprites, on the monospace fixture font (glyphs 10 x 20
// texels at (4, 4) of a 32 x 32 page, advance 12, font_size 32, spread 4) and
// a one-to-one pixel camera: quad geometry, texture corners, sort values and
// shader parameters for tabs, outlines, glows, alignment and fitting, the
// wrapped, coloured, formatted and wide calls, and the path without fragment
// programs.
#include "TarnFont.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "fontFixture.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

// One queued glyph quad, read back from the sprite list.
struct Quad {
    float x, y, w, h;
    float u0, v0, u1, v1;
    float sort;
    u32 colors[4];
    const SpriteParameters* params;
    TarnShader* shader;
};

float keySort(u64 key) {
    return (float)((key >> 16) & 0xFFFFFF) / 256.0f - 32768.0f;
}

std::vector<Quad> queuedQuads() {
    std::vector<Quad> out;
    SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
    for (int i = 0; i < b.count; i++) {
        const SpriteListEntry* e = b.items[i].entry;
        const SpritePoint* p = e->points;
        Quad q = {p[0].x,          p[0].y, p[2].x - p[0].x,  p[2].y - p[0].y, p[0].u, p[0].v, p[2].u, p[2].v,
                  keySort(e->key), {},     &e->state.params, e->state.shader};
        for (int c = 0; c < 4; c++)
            q.colors[c] = __builtin_bswap32(p[c].color);
        out.push_back(q);
    }
    return out;
}

std::vector<float> quadXs() {
    std::vector<float> xs;
    for (const Quad& q : queuedQuads())
        xs.push_back(q.x);
    return xs;
}

class FontDraw : public FontRenderTest {
protected:
    void SetUp() override {
        FontRenderTest::SetUp();
        dir.write("mono.txt", fixtureDescription(fixtureRange(32, 126)));
        ASSERT_TRUE(writeFixturePage(dir.file("mono.png")));
        ASSERT_TRUE(font.TarnFontCreate(dir.file("mono.txt").c_str(), false));
    }
    void clearQueue() { spriteListFinished(); }
    TempDir dir;
    TarnFont font;
};

TEST_F(FontDraw, GlyphQuadsTabsAndSortValue) {
    EXPECT_EQ(font.DrawScaled(nullptr, 10, 20, 1, 1, 1, TARN_FONT_SORT_LINE_BOTTOM, "A\tB\tC"), 268.0f);
    std::vector<Quad> q = queuedQuads();
    ASSERT_EQ(q.size(), 3u);
    // B at the first tab stop (x + 128), C at the second (x + 256).
    EXPECT_EQ(quadXs(), (std::vector<float>{10, 138, 266}));
    EXPECT_EQ(q[0].y, 26.0f);
    EXPECT_EQ(q[0].w, 10.0f);
    EXPECT_EQ(q[0].h, 20.0f);
    EXPECT_FLOAT_EQ(q[0].u0, 4.0f / 32);
    EXPECT_FLOAT_EQ(q[0].v0, 4.0f / 32);
    EXPECT_FLOAT_EQ(q[0].u1, 14.0f / 32);
    EXPECT_FLOAT_EQ(q[0].v1, 24.0f / 32);
    EXPECT_EQ(q[0].sort, 52.0f);  // the line's bottom: y + font_size
    EXPECT_EQ(q[0].colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(_array32GetSize(&font.tiles_state), 1);
    EXPECT_EQ(font.tiles_state[0], 1.0f);
    clearQueue();

    // An explicit sort value is kept; half scale halves quads and advances.
    EXPECT_EQ(font.DrawScaled(nullptr, 0, 0, 0, 0.5f, 0.5f, 7, "AB"), 12.0f);
    q = queuedQuads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].x, 6.0f);
    EXPECT_EQ(q[1].y, 3.0f);
    EXPECT_EQ(q[1].w, 5.0f);
    EXPECT_EQ(q[1].sort, 7.0f);
    clearQueue();

    // A zero scale draws nothing.
    EXPECT_EQ(font.DrawSized(nullptr, 0, 0, 0, 32, 0, "AB"), 0);
    EXPECT_EQ(font.DrawScaled(nullptr, 0, 0, 0, 0, 1, 0, "AB"), 0.0f);
    EXPECT_EQ(font.DrawScaled(nullptr, 0, 0, 0, 1, 1, 0, nullptr), 0.0f);
    EXPECT_TRUE(queuedQuads().empty());
    // Measuring ignores the tab that drawing jumps.
    EXPECT_EQ(font.GetStringWidth(nullptr, 32, "A\tB"), 24.0f);
}

TEST_F(FontDraw, OutlineAndGlowWidenQuadsAndAdvances) {
    struct Row {
        const char* name;
        float outline;
        float glow_x, glow_y, glow_inner, glow_outer;
        float advance;                       // per glyph
        float pad_left, pad_top, pad_right;  // quad margins (texels at scale 1 too)
    };
    const Row rows[] = {
        {"plain", 0, 0, 0, 0, 0, 12, 0, 0, 0},
        {"outline 3 adds one to the advance", 3, 0, 0, 0, 0, 13, 3, 3, 3},
        {"outline 6 is limited to the spread", 6, 0, 0, 0, 0, 16, 4, 4, 4},
        {"shadow down and right", 0, 3.25f, 3.25f, -2.5f, 5, 12, 1.75f, 1.75f, 4},
    };
    for (const Row& row : rows) {
        TarnFontStyle style = tarn_font_default_style;
        tarnFontStyleSetOutline(style, row.outline, 0x000000FF);
        tarnFontStyleSetGlow(style, row.glow_x, row.glow_y, row.glow_inner, row.glow_outer);
        style.glow_color = 0x000000FF;
        EXPECT_EQ(font.DrawScaled(&style, 10, 0, 0, 1, 1, 0, "AB"), 2 * row.advance) << row.name;
        std::vector<Quad> q = queuedQuads();
        ASSERT_EQ(q.size(), 2u) << row.name;
        EXPECT_FLOAT_EQ(q[1].x, 10 + row.advance - row.pad_left) << row.name;
        EXPECT_FLOAT_EQ(q[1].y, 6 - row.pad_top) << row.name;
        EXPECT_FLOAT_EQ(q[1].w, 10 + row.pad_left + row.pad_right) << row.name;
        EXPECT_FLOAT_EQ(q[1].u0, (4 - row.pad_left) / 32) << row.name;
        EXPECT_FLOAT_EQ(q[1].u1, (14 + row.pad_right) / 32) << row.name;
        EXPECT_FLOAT_EQ(q[1].v0, (4 - row.pad_top) / 32) << row.name;
        clearQueue();
    }

    // Shader parameters of the shadow: p0 maps the field to one pixel of
    // anti-aliasing; p3 holds the glow's offset in texture units and its ramp.
    TarnFontStyle shadow = tarn_font_default_style;
    tarnFontStyleSetGlow(shadow, 3.25f, 3.25f, -2.5f, 5);
    shadow.glow_color = 0x000000FF;
    font.DrawScaled(&shadow, 0, 0, 0, 1, 1, 0, "A");
    std::vector<Quad> q = queuedQuads();
    ASSERT_EQ(q.size(), 1u);
    const float* p0 = q[0].params->shader_params[0];
    const float* p3 = q[0].params->shader_params[3];
    EXPECT_FLOAT_EQ(p0[0], 8);
    EXPECT_FLOAT_EQ(p0[1], -3.5f);
    EXPECT_FLOAT_EQ(p0[2], -3.5f);
    EXPECT_FLOAT_EQ(p3[0], -3.25f / 32);
    EXPECT_FLOAT_EQ(p3[1], -3.25f / 32);
    EXPECT_FLOAT_EQ(p3[2], 1 / (7.5f * 0.125f));
    EXPECT_FLOAT_EQ(p3[3], 0);
    EXPECT_EQ(q[0].shader, FontAAGlowShader);
    clearQueue();

    // Inner and outer edges that meet give a steep but finite ramp.
    tarnFontStyleSetGlow(shadow, 0, 0, 5, 5);
    font.DrawScaled(&shadow, 0, 0, 0, 1, 1, 0, "A");
    q = queuedQuads();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_TRUE(std::isfinite(q[0].params->shader_params[3][2]));
    EXPECT_TRUE(std::isfinite(q[0].params->shader_params[3][3]));
}

TEST_F(FontDraw, AlignmentAndFitInABox) {
    struct Row {
        const char* name;
        int align;
        int box_w, box_h;
        const char* text;
        int result;
        float first_x, first_y, glyph_w, glyph_h;
    };
    const std::string wide(25, 'x');  // 300 units at size 32
    const Row rows[] = {
        {"left top", FONT_ALIGN_LEFT, 100, 40, "ab", 24, 0, 6, 10, 20},
        {"centre", FONT_ALIGN_HCENTER, 100, 40, "ab", 24, 38, 6, 10, 20},
        {"right", FONT_ALIGN_RIGHT, 100, 40, "ab", 24, 76, 6, 10, 20},
        {"both horizontal bits act as left", FONT_ALIGN_HCENTER | FONT_ALIGN_RIGHT, 100, 40, "ab", 24, 0, 6, 10, 20},
        {"middle", FONT_ALIGN_VCENTER, 100, 40, "ab", 24, 0, 10, 10, 20},
        {"bottom", FONT_ALIGN_BOTTOM, 100, 40, "ab", 24, 0, 14, 10, 20},
        {"both vertical bits act as top", FONT_ALIGN_VCENTER | FONT_ALIGN_BOTTOM, 100, 40, "ab", 24, 0, 6, 10, 20},
        {"fit shrinks a wide text and keeps its line centre", FONT_ALIGN_FIT, 75, 40, wide.c_str(), 75, 0, 11, 2.5f,
         10},
        {"fit with middle does not move the line itself", FONT_ALIGN_FIT | FONT_ALIGN_VCENTER, 75, 40, wide.c_str(), 75,
         0, 15, 2.5f, 10},
        {"fit leaves a narrow text alone", FONT_ALIGN_FIT | FONT_ALIGN_RIGHT, 100, 40, "ab", 24, 76, 6, 10, 20},
        {"a null text reads (null)", FONT_ALIGN_LEFT, 100, 40, nullptr, 72, 0, 6, 10, 20},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(font.DrawAlignedSized(nullptr, 0, 0, 0, 32, 32, row.align, row.box_w, row.box_h, row.text, 0),
                  row.result)
            << row.name;
        std::vector<Quad> q = queuedQuads();
        ASSERT_FALSE(q.empty()) << row.name;
        EXPECT_FLOAT_EQ(q[0].x, row.first_x) << row.name;
        EXPECT_FLOAT_EQ(q[0].y, row.first_y) << row.name;
        EXPECT_FLOAT_EQ(q[0].w, row.glyph_w) << row.name;
        EXPECT_FLOAT_EQ(q[0].h, row.glyph_h) << row.name;
        clearQueue();
    }
    // Fitting into a box without width draws nothing.
    for (int box_w : {0, -5}) {
        EXPECT_EQ(font.DrawAlignedSized(nullptr, 0, 0, 0, 32, 32, FONT_ALIGN_FIT, box_w, 40, "ab"), 0);
        EXPECT_TRUE(queuedQuads().empty()) << box_w;
    }
    EXPECT_EQ(font.DrawAlignedSizedf(nullptr, 0, 0, 0, 32, 32, FONT_ALIGN_RIGHT, 100, 40, "%d", 42), 24);
    EXPECT_EQ(quadXs(), (std::vector<float>{76, 88}));
    clearQueue();
    EXPECT_EQ(font.DrawAlignedSizedf(nullptr, 0, 0, 0, 32, 32, FONT_ALIGN_LEFT, 100, 40, 3.0f, "%s", "ab"), 24);
    EXPECT_EQ(queuedQuads()[0].sort, 3.0f);
}

TEST_F(FontDraw, WrappedColouredFormattedAndWideCalls) {
    // Each word sorts by the bottom of its own line; the height counts lines.
    EXPECT_EQ(font.DrawScaledWrapped(nullptr, 5, 10, 0, 30, 0, 1, 1, TARN_FONT_SORT_LINE_BOTTOM, "ab cd"), 64.0f);
    std::vector<Quad> q = queuedQuads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[2].x, 5.0f);
    EXPECT_EQ(q[2].y, 10 + 32 + 6.0f);
    EXPECT_EQ(q[0].sort, 42.0f);
    EXPECT_EQ(q[2].sort, 74.0f);
    clearQueue();

    EXPECT_EQ(font.DrawSizedColorWrapped(nullptr, 0, 0, 0, 30, 4, 16, 16, 0x00FF00FF, "ab cd ef"), 32);
    q = queuedQuads();
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[2].x, 18.0f);  // "cd" fits the line exactly
    EXPECT_EQ(q[4].x, 4.0f);   // "ef" starts the second line at the indent
    EXPECT_EQ(q[4].y, 16 + 3.0f);
    EXPECT_EQ(q[0].colors[2], 0x00FF00FFu);
    clearQueue();

    TarnFontStyle outlined = tarn_font_default_style;
    tarnFontStyleSetOutline(outlined, 3, 0x000000FF);
    outlined.colorUR = 0x123456FF;
    EXPECT_EQ(font.DrawSizedColor(&outlined, 0, 0, 0, 32, 32, 0xFF0000FF, "A"), 13);
    q = queuedQuads();
    ASSERT_EQ(q.size(), 1u);
    for (u32 c : q[0].colors)
        EXPECT_EQ(c, 0xFF0000FFu);  // colour forced on all corners, outline kept
    EXPECT_EQ(q[0].shader, FontAAOutlineShader);
    clearQueue();

    EXPECT_EQ(font.DrawSizedf(nullptr, 0, 0, 0, 32, 32, "%d-%s", 7, "ab"), 48);
    EXPECT_EQ(font.DrawSizedColorf(nullptr, 0, 0, 0, 32, 32, 0x0000FFFF, 9.0f, "%c", 'q'), 12);
    q = queuedQuads();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[4].sort, 9.0f);
    EXPECT_EQ(q[4].colors[0], 0x0000FFFFu);
    clearQueue();
    // Formatted text up to, at and past the stack buffer's 2,048 bytes (the
    // last that fits with its NUL is 2,047) is measured and drawn whole.
    for (int n : {2046, 2047, 2048, 3001}) {
        const std::string text(n - 1, 'x');
        EXPECT_EQ(font.GetStringWidthf(nullptr, 32, "%s!", text.c_str()), n * 12) << n;
        EXPECT_EQ(font.DrawSizedf(nullptr, 0, 0, 0, 32, 32, "%s!", text.c_str()), n * 12) << n;
        EXPECT_EQ(queuedQuads().size(), (size_t)n) << n;
        clearQueue();
    }

    EXPECT_EQ(font.DrawScaledW(nullptr, 0, 0, 0, 1, 1, 0, L"AB"), 24.0f);
    EXPECT_EQ(font.DrawSizedColorW(nullptr, 0, 0, 0, 32, 32, 0x0000FFFF, L"C"), 12);
    EXPECT_EQ(font.DrawScaledWrappedW(nullptr, 0, 0, 0, 30, 0, 1, 1, 0, L"ab cd"), 64.0f);
    EXPECT_EQ(queuedQuads().size(), 7u);
    EXPECT_EQ(font.GetStringWidthW(nullptr, 32, L"abc"), 36.0f);
    const std::wstring long_wide(2000, L'x');
    EXPECT_EQ(font.GetStringWidthW(nullptr, 32, long_wide.c_str()), 24000.0f);
    EXPECT_EQ(font.WrapLinesW(30, 0, 32, L"ab cd", TarnFontWordCallback()), 2);
}

TEST_F(FontDraw, WithoutFragmentProgramsTranslucentColoursTurnOpaque) {
    rdr_caps.supports_fragment_program = 0;
    font.DrawSizedColor(nullptr, 0, 0, 0, 32, 32, (int)0xFF000080, "A");
    font.DrawSizedColor(nullptr, 20, 0, 0, 32, 32, (int)0x00FF00FF, "A");
    TarnFontStyle outlined = tarn_font_default_style;
    tarnFontStyleSetOutline(outlined, 3, 0x000000FF);
    font.DrawScaled(&outlined, 40, 0, 0, 1, 1, 0, "AB");
    std::vector<Quad> q = queuedQuads();
    ASSERT_EQ(q.size(), 4u);
    // Red times 1 - 128/255 (about 127), opaque, on every corner.
    for (u32 c : q[0].colors) {
        EXPECT_NEAR((int)(c >> 24), 127, 1);
        EXPECT_EQ(c & 0xFFFFFF, 0x0000FFu);
    }
    EXPECT_EQ(q[1].colors[0], 0x00FF00FFu);
    // The alpha test stands in for the shader where the back end has one.
    float alpha_ref = rdr_caps.renderer == GR_OPENGL14 ? 121.0f / 255.0f : 0.0f;
    // No font shader, and the sprite list gives none in its place.
    for (const Quad& quad : q) {
        EXPECT_FLOAT_EQ(quad.params->alphaRef, alpha_ref);
        EXPECT_EQ(quad.shader, nullptr);
    }
    // No margins, but the outline's extra advance stays.
    EXPECT_EQ(q[2].w, 10.0f);
    EXPECT_EQ(q[3].x, 53.0f);
    spriteListFinished();
    // Fragment programs without vertex programs: the font shader draws, with
    // its margins, the colour as given and no alpha test.
    rdr_caps.supports_fragment_program = 1;
    rdr_caps.supports_programs = 0;
    font.DrawSizedColor(&outlined, 0, 0, 0, 32, 32, (int)0xFF000080, "A");
    ASSERT_EQ(queuedQuads().size(), 1u);
    const Quad outlined_quad = queuedQuads()[0];
    EXPECT_EQ(outlined_quad.shader, FontAAOutlineShader);
    EXPECT_EQ(outlined_quad.params->alphaRef, 0.0f);
    EXPECT_GT(outlined_quad.w, 10.0f);
    EXPECT_EQ(outlined_quad.colors[0], 0xFF000080u);
    spriteListFinished();
    // With both flags back, the alpha test stays off.
    rdr_caps.supports_fragment_program = saved_fragment;
    rdr_caps.supports_programs = saved_programs;
    font.DrawScaled(nullptr, 0, 0, 0, 1, 1, 0, "A");
    ASSERT_EQ(queuedQuads().size(), 1u);
    EXPECT_EQ(queuedQuads()[0].params->alphaRef, 0.0f);
}

}  // namespace
