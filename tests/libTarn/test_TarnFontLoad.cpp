// Font loading on a real GL context: which page files make a font, which
// descriptions are refused or lose glyphs, the glyph lookup with its
// fall-backs, and the shader each style selects.
#include "TarnFont.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "fontFixture.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The glyphs of the lookup fixture: no U+FFFD, so '?' stands for what is missing.
std::vector<FixtureGlyph> lookupGlyphs() {
    return {{'\'', ""}, {'-', ""}, {'?', ""}, {'T', ""}, {'e', ""}};
}

bool consoleSaid(const char* needle) {
    for (int i = 0; i < 128; i++)
        if (strstr(printf_history[i], needle))
            return true;
    return false;
}

void clearConsoleHistory() {
    memset(printf_history, 0, sizeof(printf_history));
}

int codeOf(const FontCharInfo* g) {
    return g ? g->c : -1;
}

class FontLoad : public FontRenderTest {
protected:
    TempDir dir;
};

struct PageRow {
    const char* name;
    std::vector<const char*> good;     // page files written as valid PNGs
    std::vector<const char*> corrupt;  // page files that are not PNGs
    bool loads;
    int pages;
};

TEST_F(FontLoad, PageFilesDecideTheFont) {
    const PageRow rows[] = {
        {"single page", {"f.png"}, {}, true, 1},
        {"single page wins over _00", {"f.png", "f_00.png", "f_01.png"}, {}, true, 1},
        {"corrupt single falls back to numbered pages", {"f_00.png", "f_01.png"}, {"f.png"}, true, 2},
        {"numbering stops at the first gap", {"f_00.png", "f_01.png", "f_03.png"}, {}, true, 2},
        {"no page", {}, {}, false, 0},
        {"corrupt numbered page refuses the font", {"f_00.png"}, {"f_01.png"}, false, 0},
    };
    for (const PageRow& row : rows) {
        TempDir font_dir;
        font_dir.write("f.txt", fixtureDescription(lookupGlyphs()));
        for (const char* name : row.good)
            ASSERT_TRUE(writeFixturePage(font_dir.file(name))) << name;
        for (const char* name : row.corrupt)
            font_dir.write(name, "not a png");
        TarnFont font;
        EXPECT_EQ(font.TarnFontCreate(font_dir.file("f.txt").c_str(), false), row.loads) << row.name;
        EXPECT_EQ(_arrayGetSize(&font.tiles), row.pages) << row.name;
        EXPECT_EQ(_array32GetSize(&font.tiles_state), row.pages) << row.name;
        EXPECT_EQ(font.font_info != nullptr, row.loads) << row.name;
        EXPECT_EQ(codeOf(font.infoFromChar('e')), row.loads ? 'e' : -1) << row.name;
        EXPECT_EQ(codeOf(font.missing_info), row.loads ? '?' : -1) << row.name;
        // A font that failed draws and measures nothing.
        if (!row.loads) {
            EXPECT_EQ(font.DrawScaled(nullptr, 0, 0, 0, 1, 1, 0, "eT"), 0.0f);
            EXPECT_EQ(font.GetStringWidth(nullptr, 32, "eT"), 0.0f);
            EXPECT_EQ(tarn_state.sprite_list.sprites[0].bucket[0].count, 0);
        }
    }
}

struct DescriptionRow {
    const char* name;
    std::string text;
    bool loads;
    std::vector<int> present;  // codes the font must have
    std::vector<int> dropped;  // codes it must not have
    const char* warning;       // console text expected, or null
};

TEST_F(FontLoad, FaultyDescriptionsAreRefusedOrLoseTheirFaultyGlyphs) {
    // clang-format off
    const DescriptionRow rows[] = {
        {"font_size 0", fixtureDescription(lookupGlyphs(), 0, 4), false, {}, {}, "font_size and spread"},
        {"spread 0", fixtureDescription(lookupGlyphs(), 32, 0), false, {}, {}, "font_size and spread"},
        {"negative font_size", fixtureDescription(lookupGlyphs(), -32, 4), false, {}, {}, nullptr},
        {"not a description", "End\n", false, {}, {}, nullptr},
        {"page index out of range", fixtureDescription({{'a', ""}, {'b', "imgIdx 5"}, {'c', "imgIdx -1"}}), true,
         {'a'}, {'b', 'c'}, "glyph 98 dropped: page index out of range"},
        {"rectangle outside the page", fixtureDescription({{'a', ""}, {'b', "x0 30"}, {'c', "y0 -1"}}), true, {'a'},
         {'b', 'c'}, "glyph 98 dropped: rectangle outside its page"},
        {"sizes and floats out of range",
         fixtureDescription({{'a', ""}, {'b', "w -3"}, {'c', "h 100000"}, {'d', "yoffs nan"}, {'f', "xpad 1e30"},
                             {'g', "sc 1e-30"}}),
         true, {'a'}, {'b', 'c', 'd', 'f', 'g'}, "dropped: value out of range"},
        {"code points out of range", fixtureDescription({{-1, ""}, {'a', ""}, {0x110000, ""}}), true, {'a'}, {},
         "glyph 1114112 dropped: code point out of range"},
        {"unsorted blocks miss a glyph", fixtureDescription({{'c', ""}, {'a', ""}, {'b', ""}}), true, {'a'}, {'c'},
         "not in ascending order of c"},
    };
    // clang-format on
    for (const DescriptionRow& row : rows) {
        dir.write("g.txt", row.text);
        ASSERT_TRUE(writeFixturePage(dir.file("g.png")));
        clearConsoleHistory();
        TarnFont font;
        EXPECT_EQ(font.TarnFontCreate(dir.file("g.txt").c_str(), false), row.loads) << row.name;
        for (int c : row.present)
            EXPECT_EQ(codeOf(font.infoFromCharUnicode((unsigned)c)), c) << row.name << " " << c;
        for (int c : row.dropped)
            EXPECT_EQ(font.infoFromCharUnicode((unsigned)c), nullptr) << row.name << " " << c;
        if (row.warning) {
            EXPECT_TRUE(consoleSaid(row.warning)) << row.name;
        }
    }
}

TEST_F(FontLoad, PathsWithoutExtensionOrFileAreRefused) {
    dir.write("nodot", fixtureDescription(lookupGlyphs()));
    ASSERT_TRUE(writeFixturePage(dir.file("nodot.png")));
    TarnFont font;
    EXPECT_FALSE(font.TarnFontCreate(dir.file("nodot").c_str(), false));
    EXPECT_EQ(font.font_info, nullptr);
    EXPECT_FALSE(font.TarnFontCreate(dir.file("absent.txt").c_str(), false));
    EXPECT_FALSE(font.TarnFontCreate(nullptr, false));
    // Creating again over a loaded font replaces it.
    dir.write("f.txt", fixtureDescription(lookupGlyphs()));
    ASSERT_TRUE(writeFixturePage(dir.file("f.png")));
    ASSERT_TRUE(font.TarnFontCreate(dir.file("f.txt").c_str(), false));
    dir.write("h.txt", fixtureDescription({{'h', ""}}));
    ASSERT_TRUE(writeFixturePage(dir.file("h_00.png")));
    ASSERT_TRUE(font.TarnFontCreate(dir.file("h.txt").c_str(), false));
    EXPECT_EQ(font.infoFromChar('e'), nullptr);
    EXPECT_EQ(codeOf(font.infoFromChar('h')), 'h');
    EXPECT_EQ(_arrayGetSize(&font.tiles), 1);
}

TEST_F(FontLoad, ScalesAreInvertedWithZeroAsOne) {
    dir.write("s.txt", fixtureDescription({{'a', "sc 0"}, {'b', "sc 2"}, {'c', "sc 0.5"}}));
    ASSERT_TRUE(writeFixturePage(dir.file("s.png")));
    TarnFont font;
    ASSERT_TRUE(font.TarnFontCreate(dir.file("s.txt").c_str(), false));
    EXPECT_EQ(font.infoFromChar('a')->sc, 1.0f);
    EXPECT_EQ(font.infoFromChar('b')->sc, 0.5f);
    EXPECT_EQ(font.infoFromChar('c')->sc, 2.0f);
    // sc 2 draws the glyph at half its texel size and advances half as far.
    EXPECT_EQ(font.GetStringWidth(nullptr, 32, "b"), 6.0f);
}

TEST_F(FontLoad, LookupFallsBackToLookalikesThenTheMissingGlyph) {
    TarnFont font;
    ASSERT_TRUE(fixtureFontWithoutPages(font, fixtureDescription(lookupGlyphs())));
    struct Row {
        unsigned code;
        int drawn;  // glyph code, or -1 for none
    };
    const Row rows[] = {
        {0xE9, 'e'},    {0x2013, '-'},  {0x2014, '?'}, {0x92, '\''}, {0x1F768, 'T'},
        {0x21FE8, '?'}, {0x1F769, '?'}, {'a', -1},     {'e', 'e'},   {0xFFFD, '?'},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codeOf(font.infoFromChar(row.code)), row.drawn) << std::hex << row.code;
    EXPECT_EQ(codeOf(font.missing_info), '?');
    EXPECT_EQ(font.infoFromCharUnicode(0xE9), nullptr);
    // Malformed UTF-8 decodes to U+FFFD, drawn here as '?'; 'a' adds nothing.
    EXPECT_EQ(font.GetStringWidth(nullptr, 32, "\xC3"), 12.0f);
    EXPECT_EQ(font.GetStringWidth(nullptr, 32, "a\xC3(e"), 24.0f);
    EXPECT_EQ(font.GetCharacterWidth(nullptr, 32, 0xE9), 12.0f);
    EXPECT_EQ(font.GetCharacterWidth(nullptr, 32, 'a'), 0.0f);

    // Without 'e' and '?', U+00E9 has no glyph: it adds no width.
    TarnFont bare;
    ASSERT_TRUE(fixtureFontWithoutPages(bare, fixtureDescription({{'T', ""}})));
    EXPECT_EQ(bare.missing_info, nullptr);
    EXPECT_EQ(bare.infoFromChar(0xE9), nullptr);
    EXPECT_EQ(bare.GetStringWidth(nullptr, 32, "\xC3\xA9"), 0.0f);

    // A font with U+FFFD draws it for what it lacks; code 13 stands in for a
    // missing ASCII glyph in strings but not for a single character.
    TarnFont full;
    ASSERT_TRUE(fixtureFontWithoutPages(full, fixtureDescription({{13, "xpad 10"}, {'?', ""}, {0xFFFD, ""}})));
    EXPECT_EQ(codeOf(full.missing_info), 0xFFFD);
    EXPECT_EQ(codeOf(full.infoFromChar(0x2014)), 0xFFFD);
    EXPECT_EQ(full.GetStringWidth(nullptr, 32, "a"), 20.0f);
    EXPECT_EQ(full.GetCharacterWidth(nullptr, 32, 'a'), 0.0f);
}

using ShaderFunc = TarnShader* (*)(TarnTile*, int, int*);

ShaderFunc pageShaderFunc(TarnFont& font) {
    ShaderFunc* f = font.tiles[0]->get_shader.target<ShaderFunc>();
    return f ? *f : nullptr;
}

TEST_F(FontLoad, StylesChooseThePageShaderAndResolveCornerColours) {
    dir.write("f.txt", fixtureDescription(lookupGlyphs()));
    ASSERT_TRUE(writeFixturePage(dir.file("f.png")));
    TarnFont font;
    ASSERT_TRUE(font.TarnFontCreate(dir.file("f.txt").c_str(), false));
    struct Row {
        float outline_width;
        u32 outline_color;
        float glow_outer;
        u32 glow_color;
        bool fragment, programs;  // the fragment-program flag; both program kinds
        ShaderFunc expected;
    };
    const Row rows[] = {
        {0, 0, 0, 0, true, true, fontAAGetShaderFunc},
        {2, 0xFF000000, 0, 0, true, true, fontAAGetShaderFunc},  // outline alpha 0
        {2, 0xFF0000FF, 0, 0, true, true, fontOutlineGetShaderFunc},
        {-1, 0x000000FF, 0, 0, true, true, fontOutlineGetShaderFunc},
        {0, 0, 0, 0x000000FF, true, true, fontAAGetShaderFunc},  // glow_outer 0
        {0, 0, 5, 0x00000000, true, true, fontAAGetShaderFunc},  // glow alpha 0
        {0, 0, 5, 0x00000001, true, true, fontGlowGetShaderFunc},
        {2, 0xFF0000FF, 5, 0x000000FF, true, true, fontOutlineGlowGetShaderFunc},
        // Font shaders need fragment programs only, not vertex programs too.
        {2, 0xFF0000FF, 5, 0x000000FF, true, false, fontOutlineGlowGetShaderFunc},
        {2, 0xFF0000FF, 5, 0x000000FF, false, true, fontNoShaderFunc},
        {2, 0xFF0000FF, 5, 0x000000FF, false, false, fontNoShaderFunc},
    };
    for (const Row& row : rows) {
        rdr_caps.supports_fragment_program = row.fragment;
        rdr_caps.supports_programs = row.programs;
        TarnFontStyle style = tarn_font_default_style;
        tarnFontStyleSetOutline(style, row.outline_width, (int)row.outline_color);
        tarnFontStyleSetGlow(style, 1, 2, 0, row.glow_outer);
        style.glow_color = row.glow_color;
        font.FontApplyStyle(&style);
        EXPECT_EQ(pageShaderFunc(font), row.expected)
            << row.outline_width << " " << row.glow_outer << " " << row.fragment << row.programs;
    }
    rdr_caps.supports_fragment_program = saved_fragment;
    rdr_caps.supports_programs = saved_programs;

    // Outline and glow colours reach parameters 1 and 2 as floats, red first.
    TarnFontStyle style = tarn_font_default_style;
    style.outline_color = 0xFF8000FF;
    style.glow_color = 0x00FF0033;
    style.colorUR = style.colorLR = style.colorLL = 0x11223344;
    font.FontApplyStyle(&style);
    const float* p1 = font.tiles[0]->params.shader_params[1];
    const float* p2 = font.tiles[0]->params.shader_params[2];
    EXPECT_FLOAT_EQ(p1[0], 1.0f);
    EXPECT_FLOAT_EQ(p1[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p1[2], 0.0f);
    EXPECT_FLOAT_EQ(p1[3], 1.0f);
    EXPECT_FLOAT_EQ(p2[1], 1.0f);
    EXPECT_FLOAT_EQ(p2[3], 0.2f);
    // color_mode 0 puts color on all four corners; another mode keeps them.
    EXPECT_EQ(font.applied_style.colorUR, 0xFFFFFFFFu);
    EXPECT_EQ(font.applied_style.colorLL, 0xFFFFFFFFu);
    style.color_mode = 1;
    font.FontApplyStyle(&style);
    EXPECT_EQ(font.applied_style.colorLR, 0x11223344u);
    // A null style is the font's default style.
    font.FontApplyStyle(nullptr);
    EXPECT_EQ(font.applied_style.color, 0xFFFFFFFFu);
    EXPECT_EQ(pageShaderFunc(font), fontAAGetShaderFunc);
}

TEST(FontStyles, HelpersFillTheirSharedRecords) {
    TarnFontStyle* a = tarnFontStyleColored(0x102030FF);
    EXPECT_EQ(a->color, 0x102030FFu);
    EXPECT_EQ(a->color_mode, 0);
    TarnFontStyle base = tarn_font_default_style;
    base.outline_width = 4;
    base.color_mode = 1;
    TarnFontStyle* b = tarnFontStyleColored(&base, 0x0000FFFF);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->outline_width, 4.0f);
    EXPECT_EQ(b->color, 0x0000FFFFu);
    EXPECT_EQ(b->color_mode, 0);
    b = tarnFontStyleColored(nullptr, 0x0000FFFF);
    EXPECT_EQ(b->outline_width, 0.0f);
    TarnFontStyle* c = tarnFontStyleOutlined(3, 0xFF0000FF);
    EXPECT_EQ(c->outline_width, 3.0f);
    EXPECT_EQ(c->outline_color, 0xFF0000FFu);
    EXPECT_EQ(c->color, 0xFFFFFFFFu);
    TarnFontStyle g = base;
    g.glow_color = 0x123456FF;
    tarnFontStyleSetGlow(g, 1, 2, 3, 4);
    EXPECT_EQ(g.glow_xoffs, 1.0f);
    EXPECT_EQ(g.glow_yoffs, 2.0f);
    EXPECT_EQ(g.glow_inner, 3.0f);
    EXPECT_EQ(g.glow_outer, 4.0f);
    EXPECT_EQ(g.glow_color, 0x123456FFu);
}

}  // namespace
