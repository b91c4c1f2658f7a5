// The generated UI skin as the engine finds it: every file the widgets load under
// "data/graphics/ui/" through the search folders, stored as RGBA, at the sizes
// the widgets' layout assumes, with stretched pieces that stretch cleanly and
// end pieces that join their middle piece; and generating again gives the same
// bytes.
#include "testPaths.h"
#include "skinPieces.h"
#include "toolsTestSupport.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The skin's files in the UI's load order, then markup's missing-picture mark.
// clang-format off
const char* const SKIN_FILES[] = {
    "MenuLeft", "MenuMid", "MenuRight", "MenuRightExpandable", "ButtonLeft", "ButtonMid", "ButtonRight",
    "MenuEntryLeft", "MenuEntryMid", "MenuEntryRight", "MenuSelectedLeft", "MenuSelectedMid",
    "MenuSelectedRight", "MenuRolloverLeft", "MenuRolloverMid", "MenuRolloverRight", "MenuHeaderLeft",
    "MenuHeaderMid", "MenuHeaderDrop", "Check0", "Check1", "ScrollBarTop", "ScrollBarBottom",
    "ScrollBarTrough", "ScrollBarHandleTop", "ScrollBarHandleBottom", "ScrollBarHandleMid",
    "ScrollBarHandleMidBase", "SliderLeftKnob", "SliderTrough", "SliderRightKnob", "SliderHandle",
    "SliderNotch", "BrokenImage",
};
// clang-format on

std::string skinPath(const std::string& name) {
    return "data/graphics/ui/" + name + ".png";
}

// Every skin image, read from the file the search folders give for its name.
class GeneratedSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fileSearchDirsClear();
        fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
        for (const char* name : SKIN_FILES) {
            char path[FILE_PATH_MAX];
            fileLocate_s(path, skinPath(name).c_str());
            images[name] = readPng(path);
        }
    }
    static void TearDownTestSuite() { fileSearchDirsClear(); }
    static const PngFile& image(const std::string& name) { return images.at(name); }

    static std::map<std::string, PngFile> images;
};

std::map<std::string, PngFile> GeneratedSkin::images;

// One pixel's four bytes.
std::string pixel(const PngFile& img, int x, int y) {
    return std::string((const char*)&img.pixels[((size_t)y * img.width + x) * 4], 4);
}

std::string column(const PngFile& img, int x) {
    std::string out;
    for (int y = 0; y < img.height; y++)
        out += pixel(img, x, y);
    return out;
}

std::string row(const PngFile& img, int y) {
    std::string out;
    for (int x = 0; x < img.width; x++)
        out += pixel(img, x, y);
    return out;
}

}  // namespace

TEST_F(GeneratedSkin, EveryFileIsFoundAndStoredAsEightBitRgba) {
    std::vector<std::string> drawn;
    for (const SkinPiece& piece : skinPieces())
        drawn.push_back(piece.name);
    EXPECT_EQ(drawn, std::vector<std::string>(std::begin(SKIN_FILES), std::end(SKIN_FILES)));
    for (const char* name : SKIN_FILES) {
        EXPECT_TRUE(fileExists(skinPath(name).c_str())) << name;
        const PngFile& img = image(name);
        ASSERT_TRUE(img.ok) << name;
        // A grey image would load as one channel and draw red on the GL 3.1 back end.
        EXPECT_EQ(img.colour_type, 6) << name;
        EXPECT_EQ(img.bit_depth, 8) << name;
    }
}

TEST_F(GeneratedSkin, SizesFitTheWidgetsLayout) {
    struct Size {
        const char* name;
        int w, h;
    } sizes[] = {
        {"MenuLeft", 8, 32},
        {"MenuMid", 4, 32},
        {"MenuRight", 8, 32},
        {"MenuRightExpandable", 24, 32},
        {"ButtonLeft", 6, 24},
        {"ButtonMid", 4, 24},
        {"ButtonRight", 6, 24},
        {"MenuEntryLeft", 4, 24},
        {"MenuEntryMid", 4, 24},
        {"MenuEntryRight", 4, 24},
        {"MenuSelectedLeft", 4, 24},
        {"MenuSelectedMid", 4, 24},
        {"MenuSelectedRight", 4, 24},
        {"MenuRolloverLeft", 4, 24},
        {"MenuRolloverMid", 4, 24},
        {"MenuRolloverRight", 4, 24},
        {"MenuHeaderLeft", 6, 24},
        {"MenuHeaderMid", 4, 24},
        {"MenuHeaderDrop", 24, 24},
        {"Check0", 20, 20},
        {"Check1", 20, 20},
        {"ScrollBarTop", 16, 16},
        {"ScrollBarBottom", 16, 16},
        {"ScrollBarTrough", 16, 16},
        {"ScrollBarHandleTop", 16, 4},
        {"ScrollBarHandleBottom", 16, 4},
        {"ScrollBarHandleMid", 16, 8},
        {"ScrollBarHandleMidBase", 16, 4},
        {"SliderLeftKnob", 8, 16},
        {"SliderTrough", 4, 16},
        {"SliderRightKnob", 8, 16},
        {"SliderHandle", 12, 20},
        {"SliderNotch", 2, 8},
        {"BrokenImage", 24, 24},
    };
    for (const Size& s : sizes) {
        const PngFile& img = image(s.name);
        ASSERT_TRUE(img.ok) << s.name;
        EXPECT_EQ(img.width, s.w) << s.name;
        EXPECT_EQ(img.height, s.h) << s.name;
    }
    // The layout rules behind those sizes: a check box at most the 22-pixel row,
    // and a minimal scroll handle (both caps and the grip) no taller than an arrow.
    EXPECT_LE(image("Check0").height, 22);
    EXPECT_LE(
        image("ScrollBarHandleTop").height + image("ScrollBarHandleBottom").height + image("ScrollBarHandleMid").height,
        image("ScrollBarTop").height);
}

TEST_F(GeneratedSkin, StretchedPiecesAreUniformAlongTheirStretch) {
    struct Stretch {
        const char* name;
        bool sideways;  // identical columns; else identical rows
        // clang-format off
    } pieces[] = {
        {"MenuMid", true},         {"ButtonMid", true},       {"MenuEntryMid", true},
        {"MenuSelectedMid", true}, {"MenuRolloverMid", true}, {"MenuHeaderMid", true},
        {"SliderTrough", true},    {"ScrollBarTrough", false}, {"ScrollBarHandleMidBase", false},
    };
    // clang-format on
    for (const Stretch& p : pieces) {
        const PngFile& img = image(p.name);
        ASSERT_TRUE(img.ok) << p.name;
        if (p.sideways) {
            for (int x = 1; x < img.width; x++)
                EXPECT_EQ(column(img, x), column(img, 0)) << p.name << " column " << x;
        } else {
            for (int y = 1; y < img.height; y++)
                EXPECT_EQ(row(img, y), row(img, 0)) << p.name << " row " << y;
        }
    }
}

// Where an end piece meets its middle piece the columns match, so a bar shows
// no seam; the open sides of the scroll handle's caps match its body's rows.
TEST_F(GeneratedSkin, EndPiecesJoinTheirMiddlePieces) {
    struct Bar {
        const char* left;
        const char* mid;
        const char* right;
    } bars[] = {
        {"MenuLeft", "MenuMid", "MenuRight"},
        {"MenuLeft", "MenuMid", "MenuRightExpandable"},
        {"ButtonLeft", "ButtonMid", "ButtonRight"},
        {"MenuEntryLeft", "MenuEntryMid", "MenuEntryRight"},
        {"MenuSelectedLeft", "MenuSelectedMid", "MenuSelectedRight"},
        {"MenuRolloverLeft", "MenuRolloverMid", "MenuRolloverRight"},
        {"SliderLeftKnob", "SliderTrough", "SliderRightKnob"},
    };
    for (const Bar& b : bars) {
        const PngFile &left = image(b.left), &mid = image(b.mid), &right = image(b.right);
        ASSERT_TRUE(left.ok && mid.ok && right.ok) << b.mid;
        EXPECT_EQ(column(left, left.width - 1), column(mid, 0)) << b.left;
        EXPECT_EQ(column(right, 0), column(mid, 0)) << b.right;
    }
    const PngFile& header = image("MenuHeaderLeft");
    EXPECT_EQ(column(header, header.width - 1), column(image("MenuHeaderMid"), 0));
    const PngFile &top = image("ScrollBarHandleTop"), &bottom = image("ScrollBarHandleBottom");
    const PngFile& body = image("ScrollBarHandleMidBase");
    EXPECT_EQ(row(top, top.height - 1), row(body, 0));
    EXPECT_EQ(row(bottom, 0), row(body, 0));
}

TEST_F(GeneratedSkin, DropDownRowsAreOpaqueAndItsHeaderIsLight) {
    for (const char* name : {"MenuEntryLeft", "MenuEntryMid", "MenuEntryRight", "MenuSelectedLeft", "MenuSelectedMid",
                             "MenuSelectedRight"}) {
        const PngFile& img = image(name);
        ASSERT_TRUE(img.ok) << name;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++)
                EXPECT_EQ(img.at(x, y, 3), 255) << name << " at " << x << "," << y;
    }
    // The header's selected text is drawn black: its body must be light.
    const PngFile& header = image("MenuHeaderMid");
    ASSERT_TRUE(header.ok);
    for (int y = 2; y < header.height - 2; y++)
        for (int c = 0; c < 3; c++)
            EXPECT_GE(header.at(0, y, c), 180) << "row " << y;
}

TEST_F(GeneratedSkin, GeneratingAgainGivesTheSameBytes) {
    TempDir again;
    ASSERT_TRUE(skingenRun(again.path.c_str()));
    for (const char* name : SKIN_FILES) {
        std::string file = std::string(name) + ".png";
        std::string built =
            readWholeFile(std::filesystem::path(testBinaryPath("/generated")) / "data/graphics/ui" / file);
        EXPECT_FALSE(built.empty()) << name;
        EXPECT_TRUE(built == readWholeFile(again.file(file))) << name;
    }
}
