// Small fixture fonts for the font tests: a monospace description whose every
// glyph is the same 10 x 20 texel rectangle with 2 texels of padding (advance
// 12 at scale 1, font_size 32, spread 4), and one-channel page images.
#pragma once

#include "TarnFont.h"
#include "TarnImageHandler.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "renderHarness.h"
#include "utilParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

struct FixtureGlyph {
    int c;
    std::string extra;  // more "key value" lines for this block, e.g. "sc 2"
};

// The description text: font_size and spread as given, one CharInfo block
// per glyph (x0 4, y0 4, yoffs 6, xpad 2, w 10, h 20, page 0 unless extra says
// otherwise; later keys win).
inline std::string fixtureDescription(const std::vector<FixtureGlyph>& glyphs, int font_size = 32, int spread = 4) {
    std::string text;
    for (const FixtureGlyph& g : glyphs) {
        text += "CharInfo\n\tc " + std::to_string(g.c) +
                "\n\tx0 4\n\ty0 4\n\tyoffs 6\n\txpad 2\n\tsc 1\n\tw 10\n\th 20\n\timgIdx 0\n";
        if (!g.extra.empty())
            text += "\t" + g.extra + "\n";
        text += "End\n";
    }
    text += "font_size " + std::to_string(font_size) + "\nspread " + std::to_string(spread) +
            "\nchannels 1\nnoFilter 0\nEnd\n";
    return text;
}

// Glyphs for the codes from first to last, each with no extra lines.
inline std::vector<FixtureGlyph> fixtureRange(int first, int last) {
    std::vector<FixtureGlyph> glyphs;
    for (int c = first; c <= last; c++)
        glyphs.push_back({c, ""});
    return glyphs;
}

// Writes a one-channel size x size page whose glyph rectangle (4, 4, 10, 20)
// is 255 and the rest 0. False when the file cannot be written.
inline bool writeFixturePage(const std::string& path, int size = 32) {
    std::vector<u8> px((size_t)size * size, 0);
    for (int y = 4; y < 24 && y < size; y++)
        for (int x = 4; x < 14 && x < size; x++)
            px[(size_t)y * size + x] = 255;
    TarnImage image = {px.data(), {size, size}, 1, TextureFormat_OneChannel};
    return pngWrite(path.c_str(), &image);
}

// A font made from description text without textures, as if its one page
// were 32 x 32. Glyph lookups, measuring and wrapping work; drawing queues nothing.
inline bool fixtureFontWithoutPages(TarnFont& font, const std::string& text) {
    FontInfo* info = (FontInfo*)calloc(1, sizeof(FontInfo));
    std::string copy = text;
    if (!parserLoadFromMem(&copy[0], info, parse_FontInfo, 0)) {
        parserDestroy(info, parse_FontInfo, true);
        return false;
    }
    return font.TarnFontCreateFromInfo(info, {{32, 32}}, "fixture");
}

// Tests on the render harness with the engine data, the generated data and
// the font shaders, a pixel camera per test, the sprite queue emptied after
// each, and the program flags restored after each.
class FontRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
        renderHarnessUseFontData();
    }
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessPixelCamera();
        saved_fragment = rdr_caps.supports_fragment_program;
        saved_programs = rdr_caps.supports_programs;
    }
    void TearDown() override {
        rdr_caps.supports_fragment_program = saved_fragment;
        rdr_caps.supports_programs = saved_programs;
        spriteListFinished();
    }
    u16 saved_fragment = 0;
    u16 saved_programs = 0;
};
