// Markup text over a monospace fixture font (every glyph 11 units wide at
// size 22): the layout table, images through the loader seam, a link click
// through a fake "xdg-open", and lines long enough to fill the segment table.
#include "TarnFont.h"
#include "TarnImageHandler.h"
#include "TarnMarkup.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "renderHarness.h"
#include "testSupport.h"

#include <sys/stat.h>

#ifdef _WIN32
#include "utilWin.h"
#endif
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const float GLYPH = 11;  // advance at size 22

// Writes the fixture font into dir: printable ASCII, each glyph an 11 x 22
// white cell on one RGBA page.
std::string writeMonoFont(const TempDir& dir) {
    std::string desc;
    for (int c = 32; c < 127; c++)
        desc += "CharInfo\n c " + std::to_string(c) +
                "\n x0 0\n y0 0\n yoffs 0\n xpad 0\n sc 1\n w 11\n h 22\n imgIdx 0\nEnd\n";
    desc += "font_size 22\nimageW 16\nimageH 32\nspread 4\nnoFilter 1\nchannels 4\nEnd\n";
    std::string path = dir.write("mono.txt", desc);
    std::vector<u8> white(16 * 32 * 4, 255);
    TarnImage page = {white.data(), {16, 32}, 4, TextureFormat_RGBA};
    EXPECT_TRUE(pngWrite(dir.file("mono.png").c_str(), &page));
    return path;
}

class Markup : public ::testing::Test {
protected:
    static TempDir* dir;
    static TarnFont* font;
    static TarnTile* picture;  // 48 x 24

    static void SetUpTestSuite() {
        ASSERT_TRUE(uiHarnessOpen());
        dir = new TempDir();
        font = new TarnFont();
        ASSERT_TRUE(font->TarnFontCreate(writeMonoFont(*dir).c_str(), false));
        std::vector<u8> pixels(48 * 24 * 4, 200);
        picture = new TarnTile();
        ASSERT_TRUE(picture->CreateTileFromData(48, 24, pixels.data(), TextureFormat_RGBA, Filter_Linear, Filter_Linear,
                                                1, defaultGetShaderFunc));
    }
    static void TearDownTestSuite() {
        delete font;
        delete picture;
        delete dir;
        spriteListFinished();
    }
    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        tarnMarkupSetImageLoader([](const char* path) { return std::string(path) == "pic.png" ? picture : nullptr; });
    }
    void TearDown() override {
        tarnMarkupSetImageLoader(nullptr);
        spriteListFinished();
    }
    static TarnMarkupDisplay display(float size, int flags = 0, float width = 0, float indent = 0) {
        TarnMarkupDisplay d = {};
        d.font = font;
        d.size_x = d.size_y = size;
        d.flags = flags;
        d.width = width;
        d.height = 100;
        d.wrap_indent = indent;
        return d;
    }
};

TempDir* Markup::dir;
TarnFont* Markup::font;
TarnTile* Markup::picture;

TEST_F(Markup, LayoutTable) {
    struct Row {
        const char* name;
        const char* text;
        TarnMarkupDisplay d;
        float width, height;
        std::vector<float> xs;  // left edges of the drawn quads
        std::vector<float> ys;  // their tops (checked when given)
    } rows[] = {
        {"plain", "abc", display(22), 3 * GLYPH, 22, {0, 11, 22}, {}},
        {"bracket tag between two letters", "a[bracket]b", display(22), 3 * GLYPH, 22, {0, 11, 22}, {}},
        {"unclosed tags are text", "[img]x", display(22), 6 * GLYPH, 22, {0, 11, 22, 33, 44, 55}, {}},
        {"size 24 by 12 at text size 24", "[img=24x12]pic.png[/img]", display(24), 24, 24, {0}, {6}},
        {"star width keeps the aspect", "[img=*x24]pic.png[/img]", display(24), 48, 24, {0}, {0}},
        {"star height keeps the aspect", "[img=12x*]pic.png[/img]", display(24), 12, 24, {0}, {9}},
        {"no size part: the image's own", "a[img]pic.png[/img]", display(24), 12 + 48, 24, {0, 12}, {}},
        {"two newlines make two lines", "a\n\nb", display(22), GLYPH, 44, {0, 0}, {0, 22}},
        {"a tab after two letters", "ab\tc", display(22), 88 + GLYPH, 22, {0, 11, 88}, {}},
        {"two tabs", "ab\t\tc", display(22), 176 + GLYPH, 22, {0, 11, 176}, {}},
        {"shrunk to half width at full height",
         "abcdef",
         display(22, MARKUP_SHRINK, 33),
         33,
         22,
         {0, 5.5f, 11, 16.5f, 22, 27.5f},
         {}},
        {"wrapped lines after the first at the indent",
         "aaa bbb ccc",
         display(22, MARKUP_WRAP, 55, 10),
         44,
         66,
         {0, 11, 22, 33, 10, 21, 32, 43, 10, 21, 32},
         {0, 0, 0, 0, 22, 22, 22, 22, 44, 44, 44}},
        {"centred", "ab", display(22, MARKUP_ALIGN_HCENTER, 100), 22, 22, {39, 50}, {}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        TarnMarkupDims dims;
        tarnMarkupGetDims(&dims, &row.d, row.text);
        EXPECT_FLOAT_EQ(dims.width, row.width);
        EXPECT_FLOAT_EQ(dims.total_height, row.height);
        uiHarnessFrame([&] {
            EXPECT_FLOAT_EQ(tarnMarkupPrint(&row.d, 0, 0, 0, row.text), row.height);
            std::vector<QueuedQuad> quads = harnessQueuedQuads();
            ASSERT_EQ(quads.size(), row.xs.size());
            for (size_t i = 0; i < quads.size(); i++) {
                EXPECT_NEAR(quads[i].x, row.xs[i], 0.01) << i;
                if (!row.ys.empty()) {
                    EXPECT_NEAR(quads[i].y, row.ys[i], 0.01) << i;
                }
            }
        });
    }
}

TEST_F(Markup, MissingImageShowsTheBrokenImageMark) {
    tarnMarkupSetImageLoader(nullptr);
    TarnMarkupDisplay d = display(24);
    uiHarnessFrame([&] {
        tarnMarkupPrint(&d, 0, 0, 0, "[img]no/such.png[/img]");
        std::vector<QueuedQuad> quads = harnessQueuedQuads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].w, 24) << "BrokenImage.png is 24 x 24";
        EXPECT_FLOAT_EQ(quads[0].h, 24);
    });
}

#ifdef _WIN32
// The Windows build opens the address through the shell's "open" verb (its
// seam records the call instead of starting a browser).
static std::string shell_opened;

TEST_F(Markup, ClickingALinkOpensItsTextAsAnAddress) {
    shell_opened.clear();
    shellRunSetFunction([](const char* verb, const char* file, const char* params) {
        shell_opened = std::string(verb) + " " + file + (params ? " +params" : "");
        return true;
    });
    TarnMarkupDisplay d = display(22);
    // "see " is 44 units wide; the link follows.
    harnessClick(44 + 5, 5);
    uiHarnessFrame([&] { tarnMarkupPrintf(&d, 0, 0, 0, "see [url]%s[/url]", "example.com"); });
    shellRunSetFunction(nullptr);
    EXPECT_EQ(shell_opened, "open http://example.com");
}
#else
TEST_F(Markup, ClickingALinkOpensItsTextAsAnAddress) {
    TempDir bin;
    std::string exe = bin.write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.url\"\n");
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    std::string old_path = getenv("PATH");
    setenv("PATH", (bin.path + ":" + old_path).c_str(), 1);
    TarnMarkupDisplay d = display(22);
    // "see " is 44 units wide; the link follows.
    harnessClick(44 + 5, 5);
    uiHarnessFrame([&] { tarnMarkupPrintf(&d, 0, 0, 0, "see [url]%s[/url]", "example.com"); });
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(waitUntil([&] { return bin.read("xdg-open.url") != "<missing>"; }));
    EXPECT_EQ(bin.read("xdg-open.url"), "http://example.com");
}
#endif

TEST_F(Markup, LinesBeyondTheSegmentTableStopSplitting) {
    std::string tabs, words;
    for (int i = 0; i < 2000; i++) {
        tabs += "a\t";
        words += "w ";
    }
    TarnMarkupDims dims;
    TarnMarkupDisplay plain = display(22);
    tarnMarkupGetDims(&dims, &plain, tabs.c_str());
    EXPECT_GT(dims.width, 1000 * 88) << "the first thousand tab stops are kept";
    EXPECT_FLOAT_EQ(dims.total_height, 22);
    TarnMarkupDisplay wrapped = display(22, MARKUP_WRAP, 120);
    tarnMarkupGetDims(&dims, &wrapped, words.c_str());
    EXPECT_LE(dims.width, 120 + GLYPH);
    EXPECT_GT(dims.total_height, 22 * 100) << "the words wrap over many lines";
    uiHarnessFrame([&] {
        tarnMarkupPrint(&plain, 0, 0, 0, tabs.c_str());
        tarnMarkupPrint(&wrapped, 0, 0, 0, words.c_str());
    });
}

}  // namespace
