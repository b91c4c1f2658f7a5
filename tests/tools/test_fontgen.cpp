// The generated default font, read the way the engine reads it: the description
// through the search folders with the font loader's field tables and checks,
// the page as an 8-bit grey PNG. Checks the glyph set and order, the page layout, the
// distance field against plain FreeType coverage, and that generating again
// gives the same bytes.
#include "testPaths.h"
#include "TarnFont.h"
#include "fontRaster.h"
#include "fontgen.h"
#include "toolsTestSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

const char* const FONT_DESC = "data/fonts/palanquin32.txt";
const int SPREAD = 8;
// FreeType pixels per em of the pages: the size the reference is rendered at.
const int PIXEL_SIZE = 27;

std::filesystem::path generatedFonts() {
    return std::filesystem::path(testBinaryPath("/generated")) / "data/fonts";
}

// The generated description parsed through the search folders, its glyphs by
// code point, and its page.
class GeneratedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fileSearchDirsClear();
        fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
        last_error[0] = 0;
        loaded = parserLoad(FONT_DESC, &info, parse_FontInfo, 0);
        load_error = last_error;
        int n = _arrayGetSize(&info.CharInfo);
        for (int i = 0; i < n; i++)
            glyphs.push_back(*info.CharInfo[i]);
        page = readPng(generatedFonts() / "palanquin32.png");
    }
    static void TearDownTestSuite() {
        parserDestroy(&info, parse_FontInfo, false);
        fileSearchDirsClear();
    }
    static const FontCharInfo* glyph(int c) {
        for (const FontCharInfo& g : glyphs)
            if (g.c == c)
                return &g;
        return nullptr;
    }

    static FontInfo info;
    static bool loaded;
    static std::string load_error;
    static std::vector<FontCharInfo> glyphs;
    static PngFile page;
};

FontInfo GeneratedFont::info = {};
bool GeneratedFont::loaded = false;
std::string GeneratedFont::load_error;
std::vector<FontCharInfo> GeneratedFont::glyphs;
PngFile GeneratedFont::page;

// The code points the font must hold, in ascending order.
std::vector<int> expectedCodes() {
    std::vector<int> codes;
    for (int c = 32; c <= 126; c++)
        codes.push_back(c);
    for (int c = 0xA0; c <= 0xFF; c++)
        codes.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0xFFFD})
        codes.push_back(c);
    return codes;
}

bool hasArea(const FontCharInfo& g) {
    return g.w > 0 && g.h > 0;
}

// Texels between two rectangles along the axis where they are apart (negative
// when they overlap).
int rectGap(const FontCharInfo& a, const FontCharInfo& b) {
    int dx = std::max((int)b.x0 - ((int)a.x0 + a.w), (int)a.x0 - ((int)b.x0 + b.w));
    int dy = std::max((int)b.y0 - ((int)a.y0 + a.h), (int)a.y0 - ((int)b.y0 + b.h));
    return std::max(dx, dy);
}

}  // namespace

TEST_F(GeneratedFont, DescriptionLoadsThroughTheSearchFoldersWithTheLoadersTables) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(load_error, "");
    EXPECT_EQ(info.font_size, 32);
    EXPECT_EQ(info.spread, SPREAD);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.noFilter, 0);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(info.imageW, page.width);
    EXPECT_EQ(info.imageH, page.height);
    for (const FontCharInfo& g : glyphs) {
        EXPECT_EQ(g.sc, 1.0f) << g.c;
        EXPECT_EQ(g.imgIdx, 0) << g.c;
    }
    // The engine's glyph checks keep every glyph, and the lookups find them.
    FontInfo* own = (FontInfo*)calloc(1, sizeof(FontInfo));
    ASSERT_TRUE(parserLoad(FONT_DESC, own, parse_FontInfo, 0));
    TarnFont font;
    ASSERT_TRUE(font.TarnFontCreateFromInfo(own, {{page.width, page.height}}, FONT_DESC));
    EXPECT_EQ(_arrayGetSize(&font.font_info->CharInfo), (int)glyphs.size());
    for (const FontCharInfo& g : glyphs)
        EXPECT_EQ(font.infoFromChar((unsigned)g.c), font.infoFromCharUnicode((unsigned)g.c)) << g.c;
    ASSERT_NE(font.missing_info, nullptr);
    EXPECT_EQ(font.missing_info->c, 0xFFFD);
}

TEST_F(GeneratedFont, PageIsOneGreyChannelOfAtMost1024ASide) {
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.colour_type, 0);  // grey: loads as one channel
    EXPECT_EQ(page.bit_depth, 8);
    EXPECT_LE(page.width, 1024);
    EXPECT_LE(page.height, 1024);
}

TEST_F(GeneratedFont, GlyphsAscendAndCoverTheSetWithTheirAdvances) {
    std::vector<int> codes;
    for (const FontCharInfo& g : glyphs)
        codes.push_back(g.c);
    EXPECT_EQ(codes, expectedCodes());

    // xpad is the advance beyond the rectangle; w + xpad gives the face's advance.
    FontFace face;
    ASSERT_TRUE(face.open(PICKWELL_FONT_FACE));
    for (const FontCharInfo& g : glyphs) {
        GlyphCoverage ref;
        ASSERT_TRUE(face.render((unsigned)g.c, PIXEL_SIZE, &ref)) << g.c;
        EXPECT_NEAR(g.w + g.xpad, ref.advance, 1e-3) << g.c;
    }
    const FontCharInfo* space = glyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->w, 0);
    EXPECT_EQ(space->h, 0);
    EXPECT_GT(space->xpad, 0.0f);
}

TEST_F(GeneratedFont, RectanglesKeepTheirGapsAndNothingLiesBeyondTheFieldsReach) {
    ASSERT_TRUE(page.ok);
    std::vector<const FontCharInfo*> placed;
    for (const FontCharInfo& g : glyphs)
        if (hasArea(g))
            placed.push_back(&g);
    ASSERT_GT(placed.size(), 150u);
    for (size_t i = 0; i < placed.size(); i++) {
        const FontCharInfo& a = *placed[i];
        EXPECT_EQ(a.x0, std::floor(a.x0)) << a.c;
        EXPECT_EQ(a.y0, std::floor(a.y0)) << a.c;
        EXPECT_GE(a.x0, 12) << a.c;
        EXPECT_GE(a.y0, 12) << a.c;
        EXPECT_LE(a.x0 + a.w, page.width - 12) << a.c;
        EXPECT_LE(a.y0 + a.h, page.height - 12) << a.c;
        for (size_t j = i + 1; j < placed.size(); j++)
            EXPECT_GE(rectGap(a, *placed[j]), 20) << a.c << " and " << placed[j]->c;
    }
    // Every texel farther than the reach from all rectangles is empty.
    std::vector<bool> near((size_t)page.width * page.height, false);
    for (const FontCharInfo* g : placed)
        for (int y = (int)g->y0 - SPREAD; y < (int)g->y0 + g->h + SPREAD; y++)
            for (int x = (int)g->x0 - SPREAD; x < (int)g->x0 + g->w + SPREAD; x++)
                near[(size_t)y * page.width + x] = true;
    int stray = 0;
    for (int y = 0; y < page.height; y++)
        for (int x = 0; x < page.width; x++)
            stray += !near[(size_t)y * page.width + x] && page.at(x, y) != 0;
    EXPECT_EQ(stray, 0);
}

// The field crosses one half where FreeType's own anti-aliased rendering of the
// glyph is half covered: inside is brighter, outside darker, and a half-covered
// texel lies within a texel of the edge. The reference is placed by the
// description alone: the pen at the rectangle's left (or the ink's left when
// that lies left of the pen), the ink's top yoffs below the line's top.
TEST_F(GeneratedFont, FieldIsOneHalfOnTheGlyphEdgesOfFreeTypesRendering) {
    ASSERT_TRUE(page.ok);
    FontFace face;
    ASSERT_TRUE(face.open(PICKWELL_FONT_FACE));
    int baseline = (int)std::lround(face.ascender(PIXEL_SIZE));
    int edge = 0;
    for (int c : {(int)'H', (int)'I', (int)'l', (int)'|', (int)'O', (int)'e', (int)'g', (int)'j', (int)'@', 0xE9,
                  0x20AC, 0xFFFD}) {
        const FontCharInfo* g = glyph(c);
        ASSERT_NE(g, nullptr) << c;
        GlyphCoverage ref;
        ASSERT_TRUE(face.render((unsigned)c, PIXEL_SIZE, &ref)) << c;
        int pen_x = (int)g->x0 - std::min(0, ref.left);
        int baseline_y = (int)g->y0 - (int)g->yoffs + baseline;
        int inside = 0, outside = 0;
        // A one-texel ring of empty reference around the bitmap is checked too.
        for (int j = -1; j <= ref.rows; j++) {
            for (int i = -1; i <= ref.width; i++) {
                bool in_bitmap = i >= 0 && j >= 0 && i < ref.width && j < ref.rows;
                double cover = in_bitmap ? ref.pixels[(size_t)j * ref.width + i] / 255.0 : 0.0;
                int value = page.at(pen_x + ref.left + i, baseline_y - ref.top + j);
                if (cover >= 0.8) {
                    EXPECT_GE(value, 128) << c << " at " << i << "," << j;
                    inside++;
                } else if (cover <= 0.2) {
                    EXPECT_LE(value, 127) << c << " at " << i << "," << j;
                    outside++;
                } else if (cover >= 0.35 && cover <= 0.65) {
                    // One texel of distance is 127.5 / spread steps.
                    EXPECT_NEAR(value, 127.5, 127.5 / SPREAD) << c << " at " << i << "," << j;
                    edge++;
                }
            }
        }
        EXPECT_GT(inside, 0) << c;
        EXPECT_GT(outside, 0) << c;
    }
    EXPECT_GT(edge, 50);
}

TEST(Fontgen, CodePointsTheFaceLacksAreSkipped) {
    FontFace face;
    ASSERT_TRUE(face.open(PICKWELL_FONT_FACE));
    // U+0378 is unassigned, so no face has it.
    ASSERT_FALSE(face.hasChar(0x378));
    FontgenResult result;
    ASSERT_TRUE(fontgenBuild(face, {' ', 'A', 0x378, 0x20AC}, FontgenSettings(), &result));
    std::vector<unsigned> codes;
    for (const FontDescGlyph& g : result.glyphs)
        codes.push_back(g.c);
    EXPECT_EQ(codes, (std::vector<unsigned>{' ', 'A', 0x20AC}));
    EXPECT_EQ(result.page.size(), (size_t)result.header.imageW * result.header.imageH);
}

TEST_F(GeneratedFont, GeneratingAgainGivesTheSameBytes) {
    TempDir again;
    ASSERT_TRUE(fontgenRun(PICKWELL_FONT_FACE, PICKWELL_FONT_LICENCE, again.path.c_str()));
    for (const char* name : {"palanquin32.txt", "palanquin32.png", "LICENSE-DejaVuSans.txt"}) {
        std::string built = readWholeFile(generatedFonts() / name);
        EXPECT_FALSE(built.empty()) << name;
        EXPECT_TRUE(built == readWholeFile(again.file(name))) << name;
    }
    EXPECT_EQ(readWholeFile(generatedFonts() / "LICENSE-DejaVuSans.txt"), readWholeFile(PICKWELL_FONT_LICENCE));
}
