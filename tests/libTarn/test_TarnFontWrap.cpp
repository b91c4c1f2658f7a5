// Word wrapping on a monospace fixture font (every character and the space
// advance 12 at scale 1): where each word lands, how many lines, what the last
// line measures, and that widths a character cannot fit still end.
#include "TarnFont.h"
#include "fontFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Placed {
    float x;
    int line;
    std::string word;
    bool operator==(const Placed& o) const { return x == o.x && line == o.line && word == o.word; }
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << "(" << p.x << ", " << p.line << ", \"" << p.word << "\")";
}

struct WrapRow {
    const char* name;
    float width, indent;
    const char* text;
    std::vector<Placed> words;
    int lines;
    float last_line_width;
};

// Stops the test program when a wrap does not end: a wrapper that loops would
// otherwise hang the run instead of failing it.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
};

class FontWrap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixtureFontWithoutPages(font, fixtureDescription(fixtureRange(32, 126)))); }
    int wrap(const WrapRow& row, std::vector<Placed>* out) {
        return font.WrapLinesScaled(row.width, row.indent, 1.0f, row.text, [&](float x, int line, const char* word) {
            out->push_back({x, line, word});
        });
    }
    TarnFont font;
};

TEST_F(FontWrap, WordsLandOnTheirLines) {
    // clang-format off
    const WrapRow rows[] = {
        {"second word moves to the indent", 40, 5, "abc def", {{0, 0, "abc"}, {5, 1, "def"}}, 2, 53},
        {"a word that fits exactly stays", 36, 0, "abc def", {{0, 0, "abc"}, {0, 1, "def"}}, 2, 48},
        {"long word splits from the current position", 40, 0, "abcdefgh",
         {{0, 0, "abc"}, {0, 1, "def"}, {0, 2, "gh"}}, 3, 36},
        {"split after a first word", 60, 3, "ab cdefgh",
         {{0, 0, "ab"}, {36, 0, "c"}, {3, 1, "defg"}, {3, 2, "h"}}, 3, 27},
        {"empty text is one empty word", 100, 0, "", {{0, 0, ""}}, 1, 12},
        {"line feed starts the next line at the indent", 100, 7, "a\nb", {{0, 0, "a"}, {7, 1, "b"}}, 2, 31},
        {"trailing space gives an empty last word", 100, 0, "ab ", {{0, 0, "ab"}, {36, 0, ""}}, 1, 48},
        {"repeated spaces give empty words", 100, 0, "a  b", {{0, 0, "a"}, {24, 0, ""}, {36, 0, "b"}}, 1, 60},
        {"tab jumps to the next stop from the left edge", 1000, 0, "a\tb", {{0, 0, "a\tb"}}, 1, 152},
    };
    // clang-format on
    for (const WrapRow& row : rows) {
        std::vector<Placed> got;
        EXPECT_EQ(wrap(row, &got), row.lines) << row.name;
        EXPECT_EQ(got, row.words) << row.name;
        EXPECT_EQ(font.LastLineWidth(), row.last_line_width) << row.name;
    }
}

TEST_F(FontWrap, WidthsNoCharacterFitsStillEndWithACharacterPerLine) {
    Watchdog watchdog(20);
    const WrapRow rows[] = {
        // The piece after a split is one character wider than the width.
        {"width below one advance", 5, 0, "ab", {{0, 0, "a"}, {0, 1, "b"}}, 2, 24},
        {"width 0", 0, 0, "ab cd", {{0, 0, "a"}, {0, 1, "b"}, {24, 1, ""}, {0, 2, "c"}, {0, 3, "d"}}, 4, 24},
        {"width -20", -20, 4, "ab", {{0, 0, "a"}, {4, 1, "b"}}, 2, 28},
        {"width -20, empty text", -20, 0, "", {{0, 0, ""}}, 1, 12},
        {"width -20, a line feed", -20, 0, "a\nb", {{0, 0, "a"}, {0, 1, "b"}}, 2, 24},
    };
    for (const WrapRow& row : rows) {
        std::vector<Placed> got;
        EXPECT_EQ(wrap(row, &got), row.lines) << row.name;
        EXPECT_EQ(got, row.words) << row.name;
        EXPECT_EQ(font.LastLineWidth(), row.last_line_width) << row.name;
    }
    // A long text at a tiny width: one character per line, none lost.
    std::string text(2000, 'x');
    std::string joined;
    int lines = font.WrapLinesScaled(1, 0, 1.0f, text.c_str(), [&](float, int, const char* w) { joined += w; });
    EXPECT_EQ(lines, 2000);
    EXPECT_EQ(joined, text);
}

TEST_F(FontWrap, WrapMeasuresWithTheStyleAppliedLast) {
    // An outline of 3 adds one texel (fs = 1) to every character's advance, so
    // "ab" grows from 24 to 26 and no longer fits 25.
    TarnFontStyle outlined = tarn_font_default_style;
    tarnFontStyleSetOutline(outlined, 3, 0x000000FF);
    WrapRow row = {"", 25, 0, "ab", {}, 0, 0};
    std::vector<Placed> got;
    font.FontApplyStyle(&outlined);
    EXPECT_EQ(wrap(row, &got), 2);
    EXPECT_EQ(got, (std::vector<Placed>{{0, 0, "a"}, {0, 1, "b"}}));
    font.FontApplyStyle(nullptr);
    got.clear();
    EXPECT_EQ(wrap(row, &got), 1);
    EXPECT_EQ(got, (std::vector<Placed>{{0, 0, "ab"}}));
}

TEST_F(FontWrap, EmptyFontWrapsWithoutWidthsAndNullTextIsEmpty) {
    TarnFont empty;
    std::vector<Placed> got;
    EXPECT_EQ(empty.WrapLinesScaled(100, 0, 1, "a b",
                                    [&](float x, int l, const char* w) {
                                        got.push_back({x, l, w});
                                    }),
              1);
    EXPECT_EQ(got, (std::vector<Placed>{{0, 0, "a"}, {0, 0, "b"}}));
    EXPECT_EQ(font.WrapLinesScaled(100, 0, 1, nullptr, TarnFontWordCallback()), 1);
    EXPECT_EQ(font.LastLineWidth(), 12);
    // WrapLines takes a pixel size: 64 on a 32-pixel font doubles every advance.
    got.clear();
    EXPECT_EQ(font.WrapLines(60, 0, 64, "ab cd", [&](float x, int l, const char* w) { got.push_back({x, l, w}); }), 2);
    EXPECT_EQ(got, (std::vector<Placed>{{0, 0, "ab"}, {0, 1, "cd"}}));
}

}  // namespace
