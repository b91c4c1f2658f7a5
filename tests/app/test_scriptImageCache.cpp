// The script image cache through the script functions, over a capture
// installed by hand: a file is read once, srMakeImage replaces an entry only
// once it has an image, each game has its own entries, and names or files the
// cache refuses are never cached. Also srGetWindowBorders on a capture too
// small for its inset.
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "utilAssert.h"
#include "utilFile.h"

#include "apiHarness.h"
#include "scriptStateFixture.h"

#include <map>
#include <string>

namespace {

// A PNG whose header claims w by h pixels, with no pixel data.
std::string pngHeaderOnly(u32 w, u32 h) {
    auto crc = [](const std::string& bytes) {
        u32 c = 0xFFFFFFFF;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    auto be32 = [](u32 v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32((u32)data.size()) + type + data + be32(crc(type + data));
    };
    std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

class ImageCache : public ::testing::Test {
protected:
    TempDir work{TempDir::ENTER};

    void SetUp() override {
        ASSERT_TRUE(apiharness::writeGame(work.path));
        luaDrivenInitGame("E2E");
        // The harness scene without its insets, as a capture.
        srtest::Scene s = apiharness::scene();
        texttest::Scene capture(s.w, s.h);
        capture.px = s.px;
        texttest::setCapture(capture);
    }
    void TearDown() override { resetScreenReaderGlobals(); }

    // Runs a script in a fresh state over the capture installed in SetUp
    // (kept across the run's start); the value it returns as text, or the
    // error it raised.
    std::string run(const std::string& script) {
        ScriptStateFixture state;
        lua_State* L = state.open();
        std::string out;
        if (luaL_dostring(L, (std::string(helpers) + script).c_str()) != LUA_OK)
            out = std::string("error ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        state.close();
        return out;
    }
    static constexpr const char* helpers =
        "function pt(p) if p == nil then return 'nil' end return p[0] .. ',' .. p[1] end\n"
        "function err(f, ...) local ok, e = pcall(f, ...) if ok then return 'no error' end return e end\n";
};

TEST_F(ImageCache, AFileIsReadOnce) {
    using namespace apiharness;
    ASSERT_TRUE(writePng(work.file("games/E2E/images/once.png"), needle_side, needle_side, needlePixel));
    std::string at = std::to_string(exact_x) + "," + std::to_string(exact_y);
    EXPECT_EQ(run("return pt(srFindImage('once.png', 1))"), at);
    std::filesystem::remove(work.file("games/E2E/images/once.png"));
    EXPECT_EQ(run("return pt(srFindImage('once.png', 1)) .. ' ' .. pt(srImageSize('once.png'))"), at + " 12,12");
}

// An image file longer than the first block the reader takes (4 KiB) arrives
// whole: a noisy 56 by 56 crop of the capture is found where it was cut.
TEST_F(ImageCache, AFileOverFourKilobytesLoadsWhole) {
    texttest::Scene capture(140, 100);
    u32 seed = 12345;
    for (u32& p : capture.px) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 8) & 0xFFFFFF;
    }
    texttest::setCapture(capture);
    const int x = 70, y = 30, side = 56;
    const std::string file = work.file("games/E2E/images/large.png");
    ASSERT_TRUE(apiharness::writePng(file, side, side, [&](int i, int j) { return capture.at(x + i, y + j); }));
    ASSERT_GT(std::filesystem::file_size(file), 8u * 1024);
    EXPECT_EQ(run("return pt(srImageSize('large.png')) .. ' ' .. pt(srFindImage('large.png', 1))"), "56,56 70,30");
}

TEST_F(ImageCache, MakeImageReplacesTheEntryOnceItHasAnImage) {
    using namespace apiharness;
    ASSERT_TRUE(writePng(work.file("games/E2E/images/made.png"), 4, 4, [](int, int) { return 0x0000FFu; }));
    EXPECT_EQ(run("return pt(srImageSize('made.png'))"), "4,4");
    // Refused sizes raise and leave the entry as it was.
    EXPECT_EQ(run("return err(srMakeImage, 'made.png', 0, 0, -1, 5) .. ' ' .. pt(srImageSize('made.png'))"),
              ":srMakeImage size -1 x 5 is not an image size: width and height of 0 or more, at most 67108864 pixels "
              "4,4");
    // Made from the needle's top-left 6 by 5 pixels: found where the needle is.
    std::string made = run("srMakeImage('made.png', " + std::to_string(exact_x) + ", " + std::to_string(exact_y) +
                           ", 6, 5) return pt(srImageSize('made.png')) .. ' ' .. pt(srFindImage('made.png', 1))");
    EXPECT_EQ(made, "6,5 " + std::to_string(exact_x) + "," + std::to_string(exact_y));
    // The file is not read again while the made entry exists.
    EXPECT_EQ(run("return pt(srImageSize('made.png'))"), "6,5");
}

TEST_F(ImageCache, EachGameHasItsOwnEntries) {
    using namespace apiharness;
    ASSERT_TRUE(writePng(work.file("games/E2E/images/x.png"), 4, 4, [](int, int) { return 0x123456u; }));
    ASSERT_TRUE(writePng(work.file("games/E2F/images/x.png"), 3, 2, [](int, int) { return 0x654321u; }));
    EXPECT_EQ(run("return pt(srImageSize('x.png'))"), "4,4");
    luaDrivenInitGame("E2F");
    EXPECT_EQ(run("return pt(srImageSize('x.png'))"), "3,2");
    luaDrivenInitGame("E2E");
    EXPECT_EQ(run("return pt(srImageSize('x.png'))"), "4,4");
}

TEST_F(ImageCache, RefusedNamesAndFilesAreNotCached) {
    using namespace apiharness;
    ASSERT_TRUE(writePng(work.file("games/x.png"), 2, 2, [](int, int) { return 0u; }));
    struct Row {
        const char* name;  // a Lua string literal
        const char* reported;
        // clang-format off
    } rows[] = {
        {"'0'", "Invalid image specified: 0"},
        {"'../../x.png'", "Invalid image specified: ../../x.png"},
        {"'/x.png'", "Invalid image specified: /x.png"},
        {"'ok.png\\0x'", "Invalid image specified: ok.png"},
        {"nil", "Invalid image specified: (null)"},
        {"'huge.png'", ""},
    };
    // clang-format on
    work.write("games/E2E/images/huge.png", pngHeaderOnly(20000, 20000));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        last_error[0] = 0;
        std::string text = run(std::string("return err(srImageSize, ") + row.name + ")");
        EXPECT_EQ(text.rfind(":Error, failed to load image file '", 0), 0u) << text;
        EXPECT_STREQ(last_error, row.reported);
    }
    // The decode limit refused the huge file without caching anything: a
    // small file of that name loads afterwards.
    ASSERT_TRUE(writePng(work.file("games/E2E/images/huge.png"), 2, 3, [](int, int) { return 0u; }));
    EXPECT_EQ(run("return pt(srImageSize('huge.png'))"), "2,3");
    // Other image functions do nothing with a refused name.
    EXPECT_EQ(run("srMakeImage('../m.png', 0, 0, 2, 2) srShowImageDebug('0') "
                  "return err(srSaveImageDebug, '../../x.png', 'x.png')"),
              "no error");
    EXPECT_FALSE(std::filesystem::exists(work.file("games/E2E/x.png")));
}

TEST_F(ImageCache, BordersOfACaptureTooSmallForTheInset) {
    texttest::Scene tiny(6, 6, apiharness::border_colour);
    texttest::setCapture(tiny);
    EXPECT_EQ(run("local b = srGetWindowBorders(3, 3, 5) return b[0] .. ',' .. b[1] .. ',' .. b[2] .. ',' .. b[3]"),
              "0,0,5,5");
    EXPECT_EQ(run("local b = srGetWindowBorders(-40, 99, 2) return b[0] .. ',' .. b[1] .. ',' .. b[2] .. ',' .. b[3]"),
              "0,0,5,5");
}

// The game list registers the cache's reload callback on "games": a changed
// image is read again after its change is reported, not before.
TEST_F(ImageCache, ReportedChangeDropsTheCachedImage) {
    using namespace apiharness;
    const std::string file = work.file("games/E2E/images/changing.png");
    ASSERT_TRUE(writePng(file, needle_side, needle_side, needlePixel));
    luaDrivenInit();
    luaDrivenInit();
    std::string at = std::to_string(exact_x) + "," + std::to_string(exact_y);
    EXPECT_EQ(run("return pt(srFindImage('changing.png', 1))"), at);
    ASSERT_TRUE(writePng(file, needle_side, needle_side, [](int, int) { return 0x123456u; }));
    EXPECT_EQ(run("return pt(srFindImage('changing.png', 1))"), at);
    fireReloadCallbacks("games/E2E/images/changing.png");
    EXPECT_EQ(run("return pt(srFindImage('changing.png', 1))"), "nil");
}

}  // namespace
