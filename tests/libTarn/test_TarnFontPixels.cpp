// The generated default font drawn as pixels in every GL lane: "HIl|" at 64
// pixels against FreeType's own rendering of the face it was made from
// (coverage overlap, baseline and stems), the button label's drop shadow, an
// outline, and the alpha-tested path without fragment programs.
#include "TarnFont.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "fontFixture.h"
#include "fontRaster.h"
#include "renderHarness.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const int S = RENDER_HARNESS_SIZE;
// FreeType pixels per em of the generated pages (font_size 32) and the
// baseline's depth below the line's top at that size.
const int PAGE_PIXEL_SIZE = 27;
const int PAGE_BASELINE = 25;

// One channel of the window as coverage 0..1, row-major from the top.
std::vector<float> windowCoverage() {
    std::vector<float> out((size_t)S * S);
    for (int y = 0; y < S; y++) {
        for (int x = 0; x < S; x++) {
            u8 rgb[3];
            renderHarnessRgbAt(x, y, rgb);
            out[(size_t)y * S + x] = rgb[0] / 255.0f;
        }
    }
    return out;
}

// FreeType's coverage of text at scale times the pages' pixel size, pens
// placed as the font places them: origin x, baseline y, advances summed.
std::vector<float> referenceCoverage(const FontFace& face, const char* text, float x, float baseline, int scale,
                                     std::vector<float>* pens) {
    std::vector<float> out((size_t)S * S, 0);
    double pen = x;
    for (const char* c = text; *c; c++) {
        pens->push_back((float)pen);
        double whole = std::floor(pen);
        GlyphCoverage g;
        EXPECT_TRUE(face.render((unsigned char)*c, PAGE_PIXEL_SIZE * scale, &g, pen - whole));
        for (int j = 0; j < g.rows; j++) {
            for (int i = 0; i < g.width; i++) {
                int px = (int)whole + g.left + i, py = (int)baseline - g.top + j;
                if (px >= 0 && py >= 0 && px < S && py < S)
                    out[(size_t)py * S + px] += g.pixels[(size_t)j * g.width + i] / 255.0f;
            }
        }
        pen += g.advance;
    }
    return out;
}

// Intersection over union of the two coverages thresholded at one half.
double overlap(const std::vector<float>& a, const std::vector<float>& b) {
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size(); i++) {
        bool in_a = a[i] >= 0.5f, in_b = b[i] >= 0.5f;
        both += in_a && in_b;
        either += in_a || in_b;
    }
    return either ? (double)both / either : 0;
}

// Centre of the ink between columns x0 and x1 (coverage-weighted).
double inkCentreX(const std::vector<float>& cov, int x0, int x1) {
    double sum = 0, weight = 0;
    for (int y = 0; y < S; y++)
        for (int x = std::max(0, x0); x < std::min(S, x1); x++) {
            sum += cov[(size_t)y * S + x] * x;
            weight += cov[(size_t)y * S + x];
        }
    return weight > 0 ? sum / weight : -1;
}

// Lowest row with ink at least one half between columns x0 and x1.
int lowestInkRow(const std::vector<float>& cov, int x0, int x1) {
    for (int y = S - 1; y >= 0; y--)
        for (int x = std::max(0, x0); x < std::min(S, x1); x++)
            if (cov[(size_t)y * S + x] >= 0.5f)
                return y;
    return -1;
}

class FontPixels : public FontRenderTest {
protected:
    static void SetUpTestSuite() {
        FontRenderTest::SetUpTestSuite();
        font = new TarnFont();
        ASSERT_TRUE(font->TarnFontCreate("data/fonts/palanquin32.txt", false));
        ASSERT_TRUE(face.open(PICKWELL_FONT_FACE));
    }
    static void TearDownTestSuite() {
        delete font;
        font = nullptr;
    }
    u8 channel(int x, int y, int c) {
        u8 rgb[3];
        renderHarnessRgbAt(x, y, rgb);
        return rgb[c];
    }
    static TarnFont* font;
    static FontFace face;
};

TarnFont* FontPixels::font = nullptr;
FontFace FontPixels::face;

// Draws "HIl|" white on black at 64 pixels and compares with FreeType.
void expectMatchesFreeType(TarnFont* font, const FontFace& face, double min_overlap) {
    const float x = 8, y = 14;
    font->DrawSized(nullptr, x, y, 1, 64, 64, "HIl|");
    renderHarnessDrawQueued();
    std::vector<float> got = windowCoverage();
    std::vector<float> pens;
    std::vector<float> want = referenceCoverage(face, "HIl|", x, y + PAGE_BASELINE * 2, 2, &pens);
    EXPECT_GE(overlap(got, want), min_overlap);
    // Each glyph's ink centre (the stems) and the baseline within a pixel.
    pens.push_back((float)S);
    for (size_t i = 0; i + 1 < pens.size(); i++) {
        int x0 = (int)pens[i], x1 = (int)pens[i + 1];
        EXPECT_NEAR(inkCentreX(got, x0, x1), inkCentreX(want, x0, x1), 1.0) << "glyph " << i;
    }
    EXPECT_NEAR(lowestInkRow(got, (int)pens[0], (int)pens[1]), lowestInkRow(want, (int)pens[0], (int)pens[1]), 1);
}

TEST_F(FontPixels, TextMatchesFreeTypesRenderingOfTheFace) {
    expectMatchesFreeType(font, face, 0.85);
}

TEST_F(FontPixels, ButtonShadowDarkensBelowRightAndStopsWithinReach) {
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    TarnFontStyle shadow = tarn_font_default_style;
    tarnFontStyleSetGlow(shadow, 3.25f, 3.25f, -2.5f, 5.0f);
    shadow.glow_color = 0x000000FF;
    // 'I' at 64 pixels: one vertical stem.
    font->DrawSized(&shadow, 40, 14, 1, 64, 64, "I");
    renderHarnessDrawQueuedOver(grey);
    std::vector<float> cov = windowCoverage();
    // The stem's right edge on the row through the glyph's middle.
    const int row = 14 + 40;
    int right = -1;
    for (int x = 40; x < S; x++)
        if (cov[(size_t)row * S + x] >= 0.9f)
            right = x;
    ASSERT_GT(right, 40);
    EXPECT_LT(channel(right + 4, row + 4, 0), 110);  // in the shadow: darker than the grey (127)
    // At 64 pixels the shadow reaches (3.25 + 5) x 2 pixels right of the edge,
    // limited to the field's spread of 8 texels (16 pixels).
    EXPECT_NEAR(channel(right + 22, row, 0), 127, 3);  // beyond its reach: untouched
    EXPECT_NEAR(channel(20, row, 0), 127, 3);          // above-left: no shadow there
    EXPECT_GT(channel(right - 2, row, 0), 240);        // the stem itself stays white
}

TEST_F(FontPixels, OutlineSurroundsTheStemInItsColour) {
    TarnFontStyle outlined = tarn_font_default_style;
    tarnFontStyleSetOutline(outlined, 4, (int)0xFF0000FF);
    font->DrawSized(&outlined, 40, 14, 1, 64, 64, "I");
    renderHarnessDrawQueued();
    const int row = 14 + 40;
    int right = -1;
    for (int x = 40; x < S; x++)
        if (channel(x, row, 1) >= 230)  // white: the stem, not the red outline
            right = x;
    ASSERT_GT(right, 40);
    EXPECT_GT(channel(right + 2, row, 0), 200);
    EXPECT_LT(channel(right + 2, row, 1), 60);
    EXPECT_LT(channel(right + 20, row, 0), 5);  // well outside: background
}

TEST_F(FontPixels, WithoutFragmentProgramsGlyphsAreAlphaTested) {
    if (rdr_caps.renderer != GR_OPENGL14)
        GTEST_SKIP() << "only the 1.4 back end draws without fragment programs";
    rdr_caps.supports_fragment_program = 0;
    font->FontApplyStyle(nullptr);
    // Without the shader's sharpening the coverage is the field itself, a
    // little softer than FreeType's, but stems and baseline stay in place.
    expectMatchesFreeType(font, face, 0.7);
    // The alpha test drops the faint outer half of every edge.
    std::vector<float> cov = windowCoverage();
    int faint = 0;
    for (float c : cov)
        faint += c > 0.05f && c < 0.4f;
    EXPECT_LT(faint, 10);
}

}  // namespace
