// Text reading over captures set up in memory (no display): the strip with its
// colour ranges and bounds, lines of the test font stripped and parsed to
// exact texts and positions, the reader against the plain reference on
// random scenes, and regions that reach past the buffers.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderText.h"
#include "TarnImageHandler.h"
#include "testSupport.h"
#include "textReaderRef.h"
#include "textTestFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace texttest;

namespace {

// Chooses a character file written from the test font (or from text) in a
// temporary folder, and makes sure the next parse loads it.
struct FontFile {
    TempDir dir;
    std::string path;
    explicit FontFile(const std::string& text = templateFile(), const char* name = "charTemplate.txt") {
        path = dir.path + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        atitdSetCharacterFile(path.c_str());
    }
};

struct Line {
    int x, y;
    std::string text;
    bool operator==(const Line& o) const { return x == o.x && y == o.y && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "(" << l.x << ", " << l.y << ", \"" << l.text << "\")";
}

std::vector<Line> parse(int x, int y, int w, int h) {
    int count = -1;
    char** texts = nullptr;
    location* locations = nullptr;
    parseTextRegion(x, y, w, h, &count, &texts, &locations);
    std::vector<Line> out;
    for (int i = 0; i < count; i++)
        out.push_back(Line{locations[i].x, locations[i].y, texts[i]});
    freeParsedText(count, texts, locations);
    return out;
}

// parseTextLine from column x: the text ("" for none) and where it starts.
Line readOne(int x, int top, int width) {
    char* text = parseTextLine(&x, top, width);
    Line l{x, top, text ? text : ""};
    free(text);
    return l;
}

u32 strippedAt(int x, int y) {
    CaptureView v = strippedView();
    return v.at(x, y);
}

}  // namespace

// ---- Strip --------------------------------------------------------------------

TEST(ScreenReaderTextStrip, BackgroundRangeIsInclusivePerChannelAndWhiteIsNotBackground) {
    // Default background 0xE7D2AB..0xFFFFF2: each bound is in, one beyond is out.
    struct Case {
        u32 colour;
        bool background;
    } cases[] = {
        {0xE7D2AB, true},  {0xFFFFF2, true},  {0xF0E0C0, true},  {0xE6D2AB, false}, {0xE7D1AB, false},
        {0xE7D2AA, false}, {0xFFFFF3, false}, {0xFFFFFF, false}, {0x000000, false},
    };
    Scene s(20, 20);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        s.at((int)i, 10) = cases[i].colour;
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    EXPECT_TRUE(stripped_image_valid);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        u32 want = cases[i].background ? 0xFFFFFFFFu : 0xF0000000u | cases[i].colour;
        EXPECT_EQ(strippedAt((int)i, 10), want) << std::hex << cases[i].colour;
    }
    // A changed range takes effect at once, and is put back for the other tests.
    setWindowBackgroundColorRange(0x000000, 0x000000);
    ASSERT_TRUE(stripScreen());
    EXPECT_EQ(strippedAt(8, 10), 0xFFFFFFFFu);
    EXPECT_EQ(strippedAt(0, 0), 0xF0F0E0C0u);
    setWindowBackgroundColorRange(0xE7D2AB, 0xFFFFF2);
}

TEST(ScreenReaderTextStrip, DarkRegionIsInvertedByItsPixelAtFiveFive) {
    Scene s(40, 20, 0x222F33);  // inside the invert range 0x1E2E31..0x263539
    s.at(10, 10) = 0xF0E0C0;
    s.at(11, 10) = 0x1E2E31;
    s.at(12, 10) = 0x263539;
    s.at(13, 10) = 0x263639;  // green one beyond
    s.at(25, 5) = 0xF0E0C0;   // (x + 5, y + 5) of the second region: not dark
    setCapture(s);
    ASSERT_TRUE(stripRegion(0, 0, 20, 20));
    EXPECT_EQ(strippedAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(strippedAt(10, 10), 0xFF0F1F3Fu);
    EXPECT_EQ(strippedAt(11, 10), 0xFFFFFFFFu);
    EXPECT_EQ(strippedAt(12, 10), 0xFFFFFFFFu);
    EXPECT_EQ(strippedAt(13, 10), 0xFFD9C9C6u);
    // A region whose test pixel is not dark keeps its pixels (none is background).
    ASSERT_TRUE(stripRegion(20, 0, 20, 20));
    EXPECT_EQ(strippedAt(20, 0), 0xF0222F33u);
    EXPECT_EQ(strippedAt(25, 5), 0xFFFFFFFFu);
}

TEST(ScreenReaderTextStrip, BoundsCaptureAndRestripAfterCapture) {
    resetScreenReaderGlobals();
    EXPECT_FALSE(stripScreen());
    EXPECT_FALSE(stripRegion(0, 0, 1, 1));
    EXPECT_FALSE(stripped_image_valid);

    Scene s(30, 20);
    setCapture(s);
    struct Case {
        int x, y, w, h;
        bool ok;
        // clang-format off
    } cases[] = {
        {0, 0, 30, 20, true}, {29, 19, 1, 1, true}, {0, 0, 0, 0, true},     {-1, 0, 5, 5, false},
        {0, -1, 5, 5, false}, {0, 0, 31, 5, false}, {0, 0, 5, 21, false},   {5, 5, -1, 2, false},
        {5, 5, 2, -1, false}, {25, 0, 6, 5, false}, {1, 1, 0x7FFFFFFF, 1, false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(stripRegion(c.x, c.y, c.w, c.h), c.ok) << c.x << "," << c.y << " " << c.w << "x" << c.h;

    // Only the stripped region is written; the rest of the buffer stays 0,
    // and a new capture starts the next strip from zero again.
    setCapture(s);
    ASSERT_TRUE(stripRegion(0, 0, 10, 10));
    EXPECT_EQ(strippedAt(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(strippedAt(15, 15), 0u);
    setCapture(s);
    EXPECT_FALSE(stripped_image_valid);
    ASSERT_TRUE(stripRegion(10, 10, 10, 10));
    EXPECT_EQ(strippedAt(5, 5), 0u);
    EXPECT_EQ(strippedAt(15, 15), 0xFFFFFFFFu);
    // makeImage reads the stripped buffer.
    TarnImage* img = makeImage(14, 14, 2, 2, true);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->data[0], 255);
    EXPECT_EQ(img->data[3], 255);
    free(img->data);
    free(img);
}

// ---- Reading lines ---------------------------------------------------------------

TEST(ScreenReaderTextParse, LinesOfTheTestFontReadExactly) {
    FontFile file;
    struct Case {
        std::vector<std::string> items;
        const char* text;
    } cases[] = {
        {{"L", " 4", "L"}, "L L"},              // four blank columns: a space
        {{"L", " 8", "L"}, "L  L"},             // eight: two
        {{"L", " 7", "L"}, "L L"},              // seven: still one
        {{"L", " 3", "L"}, "LL"},               // three, then a full column: none
        {{"L", " 3", ".", "L"}, "L .L"},        // three, then at most two ink pixels: a space
        {{"A", "L"}, "AL"},                     // shares three columns with B, ended by a blank column
        {{"B", "L"}, "BL"},                     // its fourth column decides
        {{"L", "A", " 5", "L"}, "LA L"},        //
        {{"O", "L"}, "OL"},                     // O and 0 are the same grid: the earlier template wins
        {{"th", "L", ","}, "thL,"},             // a text of two characters, and the "," text
        {{"L", "L", "j", "L"}, "LLjL"},         // a descender
        {{"E", "l", "f", " 4", "L"}, "Elf L"},  //
    };
    for (const Case& c : cases) {
        Scene s(120, 40);
        s.write(c.items, 7, 12);
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        std::vector<Line> want = {Line{7, 12, c.text}};
        EXPECT_EQ(parse(0, 0, 120, 40), want) << c.text;
    }
}

TEST(ScreenReaderTextParse, EarlyAcceptTakesTheLastColumnOnTrust) {
    FontFile file;
    Scene s(60, 30);
    int end = s.write({"E", "L"}, 5, 8);
    // E is the only candidate after its third column: its fourth is not read.
    s.at(8, 9) = SOLID;
    s.at(8, 15) = EDGE;
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    EXPECT_EQ(parse(0, 0, 60, 30), (std::vector<Line>{{5, 8, "EL"}}));
    EXPECT_EQ(end, 14);
}

TEST(ScreenReaderTextParse, GlyphStartingWithFCutsItsOverhang) {
    FontFile file;
    Scene s(60, 30);
    int after = s.write({"f"}, 5, 8);
    s.at(after, 8) = SOLID;  // the hook reaching into the next column's top row
    s.write({" 5", "L"}, after, 8);
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    EXPECT_EQ(strippedAt(after, 8), 0xF0000000u);
    // With the overhang cut the gap is four blank columns: a space.
    EXPECT_EQ(parse(0, 0, 60, 30), (std::vector<Line>{{5, 8, "f L"}}));
    EXPECT_EQ(strippedAt(after, 8), 0xFFFFFFFFu);
}

TEST(ScreenReaderTextParse, FirstGlyphRightOfTheRegionMovesTheScan) {
    FontFile file;
    Scene s(120, 30);
    for (int x = 30; x + 4 <= 120; x += 5)
        s.draw(glyph("L"), x, 8);
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    // The region is 36 wide from 0: the line starts at 30 and its scan covers
    // 36 columns from there, so the L drawn at 65 is cut off mid-glyph.
    EXPECT_EQ(parse(0, 0, 36, 30), (std::vector<Line>{{30, 8, "LLLLLLL"}}));
}

TEST(ScreenReaderTextParse, LinesFourteenRowsApartAndRegionsPastTheBuffer) {
    FontFile file;
    Scene s(50, 44);
    s.write({"L", "E"}, 3, 3);
    s.write({"E", "L"}, 3, 17);
    // A third line whose glyphs run into the right edge and whose region ends
    // at the bottom edge: its last L is cut by the edge.
    s.write({"l", "L", "L"}, 40, 31);
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    std::vector<Line> want = {{3, 3, "LE"}, {3, 17, "EL"}, {40, 31, "lL"}};
    EXPECT_EQ(parse(0, 0, 50, 44), want);
    // Regions reaching past the buffer read the same lines: outside is blank.
    EXPECT_EQ(parse(-20, -30, 500, 5000), want);
    EXPECT_EQ(parse(0, 0, 0x7FFFFFFF, 0x7FFFFFFF), want);
    EXPECT_EQ(parse(0, 17, 50, 27), (std::vector<Line>{{3, 17, "EL"}, {40, 31, "lL"}}));
    EXPECT_TRUE(parse(60, 0, 10, 44).empty());
    EXPECT_TRUE(parse(0, 0, 50, -5).empty());
}

TEST(ScreenReaderTextParse, BaselineRuleAtItsBoundaries) {
    // Each case draws a line with its top at row 3 (baseline row 12) in a
    // 60 x 30 scene, adds single ink pixels (column, rows below the baseline)
    // and a run of ink on the baseline from column 20, then parses the region
    // (0, y, w, h). A row is a baseline when the row four below it is blank,
    // it holds no run of 16, and its ink exceeds twice the columns inked on
    // the three rows below it plus 2; rows run from y + 9 while below
    // y + h - 3, over the region's first w - 1 columns.
    FontFile file;
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::vector<std::pair<int, int>> ink;
        int run;
        int y, w, h;
        const char* text;  // null: no line
    } cases[] = {
        {"plain line", {"L"}, {}, 0, 0, 60, 30, "L"},
        {"ink equal to twice the columns below plus 2", {"L"}, {{40, 3}}, 0, 0, 60, 30, nullptr},
        {"ink one more", {"L", "."}, {{40, 3}}, 0, 0, 60, 30, "L."},
        {"a column inked twice below counts once", {"L", "."}, {{40, 1}, {40, 3}}, 0, 0, 60, 30, "L."},
        {"ink four rows below", {"L"}, {{40, 4}}, 0, 0, 60, 30, nullptr},
        {"ink five rows below", {"L"}, {{40, 5}}, 0, 0, 60, 30, "L"},
        {"a run of 16 is a rule", {"L"}, {}, 16, 0, 60, 30, nullptr},
        {"a run of 15 is not", {"L"}, {}, 15, 0, 60, 30, "L"},
        {"the run's 16th pixel in the region's last column", {"L"}, {}, 16, 0, 36, 30, "L"},
        {"the run's 16th pixel one column inside", {"L"}, {}, 16, 0, 37, 30, nullptr},
        {"baseline at y + 9", {"L"}, {}, 0, 3, 60, 27, "L"},
        {"baseline at y + 8", {"L"}, {}, 0, 4, 60, 26, nullptr},
        {"baseline at y + h - 4", {"L"}, {}, 0, 0, 60, 16, "L"},
        {"baseline at y + h - 3", {"L"}, {}, 0, 0, 60, 15, nullptr},
    };
    for (const Case& c : cases) {
        Scene s(60, 30);
        s.write(c.items, 5, 3);
        for (const std::pair<int, int>& p : c.ink)
            s.at(p.first, 12 + p.second) = SOLID;
        for (int i = 0; i < c.run; i++)
            s.at(20 + i, 12) = SOLID;
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        std::vector<Line> want;
        if (c.text)
            want.push_back(Line{5, 3, c.text});
        EXPECT_EQ(parse(0, c.y, c.w, c.h), want) << c.name;
    }
}

TEST(ScreenReaderTextParse, UnstrippedAreaReadsAsSolidInk) {
    FontFile file;
    Scene s(50, 30);
    s.write({"L", "E"}, 3, 3);
    setCapture(s);
    ASSERT_TRUE(stripRegion(0, 0, 1, 1));
    // Everything but one pixel is 0 (solid): every row is one long run.
    EXPECT_TRUE(parse(0, 0, 50, 30).empty());
    EXPECT_EQ(readOne(3, 3, 20).text, "");
}

TEST(ScreenReaderTextParse, MatchesTheReferenceOnRandomScenes) {
    FontFile file;
    std::vector<CharTemplate> templates;
    int n = 0;
    std::mt19937 rng(33);
    size_t total = 0;
    const std::vector<Glyph>& glyphs = texttest::font();
    for (int round = 0; round < 30; round++) {
        Scene s(260, 140, round % 3 ? BACKGROUND : 0x222F33);
        for (int top = 2 + (int)(rng() % 4); top + 13 < 140; top += 14 + (int)(rng() % 6)) {
            int x = (int)(rng() % 20);
            while (x < 240) {
                const Glyph& g = glyphs[rng() % glyphs.size()];
                if (x + glyphWidth(g) >= 260)
                    break;
                s.draw(g, x, top);
                x += glyphWidth(g) + 1 + (rng() % 4 ? 0 : (int)(rng() % 6));
            }
            if (rng() % 5 == 0)
                s.at((int)(rng() % 260), top + (int)(rng() % 13)) = rng() % 2 ? SOLID : EDGE;
        }
        if (round % 3 == 0)
            for (u32& p : s.px)
                p = p == 0x222F33 ? p : (~p & 0xFFFFFF);  // light text on a dark window
        setCapture(s);
        int rx = (int)(rng() % 12), ry = (int)(rng() % 12);
        int rw = 260 - rx - (int)(rng() % 12), rh = 140 - ry - (int)(rng() % 12);
        ASSERT_TRUE(stripRegion(rx, ry, rw, rh));
        ref::StripBuffer buf;
        ASSERT_TRUE(ref::stripRegion(captureView(), &buf, rx, ry, rw, rh, 0x1E2E31, 0x263539, 0xE7D2AB, 0xFFFFF2));
        CaptureView sv = strippedView();
        ASSERT_EQ(std::vector<u32>(sv.px, sv.px + (size_t)sv.w * sv.h), buf.px);

        if (templates.empty()) {
            (void)parse(0, 0, 1, 1);  // loads the file
            const CharTemplate* t = textTemplates(&n);
            templates.assign(t, t + n);
            ASSERT_EQ(n, (int)glyphs.size());
        }
        // Parse inside the stripped region: the unstripped rest reads as
        // solid ink, whose long runs hide every line.
        int px = rx + (int)(rng() % 10), py = ry + (int)(rng() % 10);
        int pw = rx + rw - px, ph = ry + rh - py;
        std::vector<Line> got = parse(px, py, pw, ph);
        std::vector<Line> want;
        for (const ref::TextLine& l : ref::parseTextRegion(&buf, templates, px, py, pw, ph))
            want.push_back(Line{l.x, l.y, l.text});
        ASSERT_EQ(got, want) << "round " << round;
        total += got.size();
        ASSERT_EQ(std::vector<u32>(sv.px, sv.px + (size_t)sv.w * sv.h), buf.px) << "f cuts differ";
    }
    EXPECT_GT(total, 100u);
}

TEST(ScreenReaderTextParse, NoCharacterFileChosenReadsNothingAndSaysSoOnce) {
    IN_FRESH_PROCESS({
        Scene s(50, 30);
        s.write({"L", "E"}, 3, 3);
        setCapture(s);
        EXPECT_TRUE(stripScreen());
        int before = printf_history_idx;
        EXPECT_TRUE(parse(0, 0, 50, 30).empty());
        EXPECT_TRUE(parse(0, 0, 50, 30).empty());
        EXPECT_EQ((printf_history_idx - before + 128) % 128, 1);
        EXPECT_STREQ(printf_history[before], "No character file chosen\n");
        int count = -1;
        char** texts = (char**)1;
        location* locations = (location*)1;
        parseTextRegion(0, 0, 50, 30, &count, &texts, &locations);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(texts, nullptr);
        EXPECT_EQ(locations, nullptr);
    });
}

TEST(ScreenReaderTextParse, SmallTablesGlyphInProgressAndCandidateLimits) {
    // A glyph is in progress while k > 0, even when every loaded template is
    // still a candidate: with only A and B loaded, A followed by a blank column
    // reads as A.
    {
        FontFile file(templateLine(glyph("A")) + "\n" + templateLine(glyph("B")) + "\n");
        Scene s(60, 30);
        s.write({"A", " 2", "B", "A"}, 5, 8);
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        EXPECT_EQ(parse(0, 0, 60, 30), (std::vector<Line>{{5, 8, "ABA"}}));
    }
    // More than 250 candidates: each one beyond is reported and dropped, so
    // the earliest 250 stay and the first of them wins.
    {
        std::string text;
        for (int i = 0; i < 252; i++)
            text += templateLine(glyph("L")).substr(0, templateLine(glyph("L")).size() - 1) + std::to_string(i) + "\n";
        FontFile file(text);
        Scene s(60, 30);
        s.write({"L", "L"}, 5, 8);
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        last_error[0] = 0;
        EXPECT_EQ(parse(0, 0, 60, 30), (std::vector<Line>{{5, 8, "00"}}));
        EXPECT_STREQ(last_error, "curPotential overrun");
    }
    // Two templates that share all 20 columns: a glyph still in progress at a
    // 21st inked column ends the line with the text read so far.
    {
        std::string bar = "20,";
        for (int i = 0; i < 20; i++)
            bar += "1023,";
        for (int i = 0; i < 20; i++)
            bar += "0,";
        FontFile file(templateLine(glyph("L")) + "\n" + bar + "x\n" + bar + "y\n");
        Scene s(80, 30);
        int x = s.write({"L"}, 5, 8) + 1;
        for (int c = x; c < x + 21; c++)
            for (int j = 0; j < 10; j++)
                s.at(c, 8 + j) = SOLID;
        s.write({"L"}, x + 22, 8);
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        (void)parse(0, 0, 0, 0);  // loads the file; parseTextLine loads none
        EXPECT_EQ(readOne(0, 8, 80), (Line{5, 8, "L"}));
        // Twenty columns and a blank one read as the earlier bar.
        for (int j = 0; j < 10; j++)
            s.at(x + 20, 8 + j) = BACKGROUND;
        setCapture(s);
        ASSERT_TRUE(stripScreen());
        EXPECT_EQ(readOne(0, 8, 80), (Line{5, 8, "LxL"}));
    }
}

TEST(ScreenReaderTextParse, FCutAtTheRightEdgeStaysInsideTheBuffer) {
    // The glyph ends on the capture's last column and its top row is the
    // buffer's last row in memory: the cut would land one word past the end.
    FontFile file;
    Scene s(20, 16);
    s.write({"L", "f"}, 12, 0);
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    (void)parse(0, 0, 0, 0);
    CaptureView v = strippedView();
    std::vector<u32> before(v.px, v.px + (size_t)v.w * v.h);
    EXPECT_EQ(readOne(0, 0, 20), (Line{12, 0, "Lf"}));
    EXPECT_EQ(std::vector<u32>(v.px, v.px + (size_t)v.w * v.h), before);
}
