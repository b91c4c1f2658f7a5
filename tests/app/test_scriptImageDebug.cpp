// srShowImageDebug in the render harness: the cached image drawn upright at
// its scale (4 when 0 is given), and srMakeImage replacing both the image and
// the tile drawn from it.
#include "luaDrivenRun.h"
#include "renderHarness.h"
#include "scriptImageCache.h"

#include "apiHarness.h"
#include "scriptStateFixture.h"

namespace {

class ImageDebug : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
        renderHarnessPixelCamera();
        srtest::Scene s = apiharness::scene();
        texttest::Scene capture(s.w, s.h);
        capture.px = s.px;
        texttest::setCapture(capture);
    }
    void TearDown() override { resetScreenReaderGlobals(); }
    // Runs script in a fresh state, then draws what it queued.
    void show(const std::string& script) {
        ScriptStateFixture state;
        lua_State* L = state.open();
        EXPECT_EQ(luaL_dostring(L, script.c_str()), LUA_OK) << lua_tostring(L, -1);
        state.close();
        renderHarnessDrawQueued();
    }
    static u32 windowPixel(int x, int y) {
        u8 rgb[3];
        renderHarnessRgbAt(x, y, rgb);
        return (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2];
    }
};

TEST_F(ImageDebug, DrawsTheMadeImageUprightAndFollowsReplacement) {
    using namespace apiharness;
    std::string make =
        "srMakeImage('dbg.png', " + std::to_string(exact_x) + ", " + std::to_string(exact_y) + ", 5, 4)\n";
    // At scale 8 the centre of each drawn pixel samples its own texel (the
    // tile's coordinates stay half a texel inside the edges).
    show(make + "srShowImageDebug('dbg.png', 10, 20, 0, 8)");
    ASSERT_NE(scriptImageDebugTile("dbg.png"), nullptr);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(windowPixel(10 + 8 * i + 4, 20 + 8 * j + 4), needlePixel(i, j)) << i << "," << j;
    // Scale 0 draws at four times the size.
    show("srShowImageDebug('dbg.png', 30, 40, 0, 0)");
    EXPECT_EQ(windowPixel(30 + 4 * 4 + 2, 40 + 4 * 3 + 2), needlePixel(4, 3));
    EXPECT_EQ(windowPixel(30 + 4 * 5 + 2, 40 + 2), 0u) << "drawn past its width";
    // A new image under the name drops the old tile; the next show draws it.
    show("srMakeImage('dbg.png', " + std::to_string(red_x) + ", " + std::to_string(red_y) + ", 1, 1)");
    EXPECT_EQ(scriptImageDebugTile("dbg.png"), nullptr);
    show("srShowImageDebug('dbg.png', 10, 20, 0, 2)");
    EXPECT_EQ(windowPixel(11, 21), 0xFF0000u);
    EXPECT_EQ(windowPixel(13, 21), 0u) << "the old, wider tile is gone";
}

}  // namespace
