// The analysis functions as scripts call them, against the fake game on a
// private X server: blobs of the papyrus and custom colours found as window
// points in their size ranges, the centre mask, a failed capture, and the
// capture check of way out and pixel art.
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "scriptApiLua.h"
#include "screenAnalysis.h"

#include "screenReaderFixture.h"
#include "scriptStateFixture.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace srtest;

namespace {

// A 400 x 300 grey window: a 5 x 5 papyrus blob (about 30 working pixels), a
// 10 x 10 one (about 120) and a 4 x 4 blob of a custom colour at the centre.
constexpr int blob_x = 100, blob_y = 100, big_x = 250, big_y = 60;
constexpr u32 papyrus = 0xF5F53C, custom = 0x14283C;

Scene analysisScene() {
    Scene s(400, 300, 0x808080);
    s.fill(blob_x, blob_y, 5, 5, papyrus);
    s.fill(big_x, big_y, 10, 10, papyrus);
    s.fill(198, 148, 4, 4, custom);
    return s;
}

class AnalysisLua : public DisplayTest {
protected:
    TempDir work{TempDir::ENTER};
    FakeGame game;
    std::map<std::string, std::string> results;

    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(game.start(700, 300, analysisScene()));
        pointerTo(700 + 150, 300 + 120);
        pixelArtReset();
    }

    // Runs a script in a fresh state with the capture dropped; its table R
    // becomes results (values as text). Returns the error raised, "" if none.
    std::string run(const std::string& script) {
        ScriptStateFixture state;
        lua_State* L = state.open();
        resetScreenReaderGlobals();
        std::string error;
        const char* helpers = R"(
function pts(list)
  if list == nil then return "nil" end
  local out = {}
  for i, p in ipairs(list) do out[i] = p[0] .. "," .. p[1] end
  return table.concat(out, " ")
end
function err(f, ...) local ok, e = pcall(f, ...) if ok then return "no error" end return e end
R = {}
)";
        if (luaL_dostring(L, (helpers + script).c_str()) != LUA_OK)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<error>";
        results = luaGlobalTableText(L, "R");
        state.close();
        return error;
    }
    std::string at(const char* key) { return results.count(key) ? results[key] : "<absent>"; }
};

// The window point of the blob at (x, y) of side n, as the finder reports it:
// within a pixel or two of the blob's centre.
void expectPointNear(const std::string& text, int x, int y, int n) {
    int px = 0, py = 0;
    ASSERT_EQ(sscanf(text.c_str(), "%d,%d", &px, &py), 2) << text;
    EXPECT_NEAR(px, x + n / 2, 2) << text;
    EXPECT_NEAR(py, y + n / 2, 2) << text;
}

TEST_F(AnalysisLua, PlantFunctionsReturnWindowPointsInTheirSizeRange) {
    std::string error = run(R"(
lsSetCaptureWindow()
R.default = pts(lsAnalyzePapyrus())
local all = lsAnalyzePapyrus(1, 1000)
R.count = #all
R.all = pts(all)
R.big = pts(lsAnalyzePapyrus(100, 1000))
R.silt = pts(lsAnalyzeSilt())
R.maskOn = pts(lsAnalyzeCustom(1, 1000, 0, 0, 0x102030FF, 0x203040FF, true))
R.maskOff = pts(lsAnalyzeCustom(1, 1000, 0, 0, 0x102030FF, 0x203040FF, false))
R.narrow = pts(lsAnalyzeCustom(1, 1000, 0, 0, 0x142840FF, 0x142840FF, false))
)");
    ASSERT_EQ(error, "");
    expectPointNear(at("default"), blob_x, blob_y, 5);
    EXPECT_EQ(at("count"), "2");
    std::string all = at("all");
    size_t space = all.find(' ');
    ASSERT_NE(space, std::string::npos) << all;
    // Clusters come in label order: columns from the left.
    expectPointNear(all.substr(0, space), blob_x, blob_y, 5);
    expectPointNear(all.substr(space + 1), big_x, big_y, 10);
    expectPointNear(at("big"), big_x, big_y, 10);
    EXPECT_EQ(at("silt"), "nil");
    EXPECT_EQ(at("maskOn"), "nil");
    expectPointNear(at("maskOff"), 198, 148, 4);
    EXPECT_EQ(at("narrow"), "nil") << "blue 0x3C lies below the bounds' 0x40";
}

TEST_F(AnalysisLua, PlantSizeRangeIncludesBothEnds) {
    // The two papyrus blobs as the finder counts them; the range is then set
    // around the small one's count n.
    ASSERT_TRUE(targetGame(game, 850, 420));
    static int points[ANALYZE_PLANTS_MAX_POINTS][2];
    bool captured = false;
    ASSERT_EQ(analyzePlants(PLANT_MODE_PAPYRUS, 1, 1000, 0, points, ANALYZE_PLANTS_MAX_POINTS, &captured), 2);
    ASSERT_TRUE(captured);
    ASSERT_EQ(num_clusters, 2);
    const int n = std::min(clusters[0].count, clusters[1].count);
    ASSERT_LT(n + 1, std::max(clusters[0].count, clusters[1].count));
    struct Blob {
        int x, y, side;
    };
    const Blob small{blob_x, blob_y, 5}, big{big_x, big_y, 10};
    struct Row {
        const char* name;
        int min_size, max_size;
        std::vector<Blob> want;  // in cluster order
    } rows[] = {
        {"max one below", 1, n - 1, {}},
        {"max at the count", 1, n, {small}},
        {"max one above", 1, n + 1, {small}},
        {"min one below", n - 1, 1000, {small, big}},
        {"min at the count", n, 1000, {small, big}},
        {"min one above", n + 1, 1000, {big}},
        {"min and max at the count", n, n, {small}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int got =
            analyzePlants(PLANT_MODE_PAPYRUS, r.min_size, r.max_size, 0, points, ANALYZE_PLANTS_MAX_POINTS, &captured);
        ASSERT_EQ(got, (int)r.want.size());
        for (int i = 0; i < got; i++)
            expectPointNear(std::to_string(points[i][0]) + "," + std::to_string(points[i][1]), r.want[(size_t)i].x,
                            r.want[(size_t)i].y, r.want[(size_t)i].side);
    }
}

TEST_F(AnalysisLua, WayOutAndPixelArtNeedACapture) {
    std::string error = run(R"(
R.plantsNoWindow = err(lsAnalyzePapyrus)
R.wayOut = err(lsAnalyzeWayOut, 10, 10, 5, 5)
R.pixelArt = err(lsAnalyzePixelArt, 0, 0, 10, 10)
lsSetCaptureWindow()
srReadScreen()
R.wayOutAfter = tostring(lsAnalyzeWayOut(100, 100, 5, 5))
local now, recent = lsAnalyzePixelArt(0, 0, 400, 300)
R.pixelArt2 = now .. "," .. recent
)");
    ASSERT_EQ(error, "");
    EXPECT_EQ(at("plantsNoWindow"), ":lsAnalyzePapyrus: the capture failed; call lsSetCaptureWindow first")
        << "a failed capture is not reported as no plants";
    EXPECT_EQ(at("wayOut"), ":srReadScreen must be called before using lsAnalyzeWayOut");
    EXPECT_EQ(at("pixelArt"), ":srReadScreen must be called before using lsAnalyzePixelArt");
    EXPECT_EQ(at("wayOutAfter"), "nil") << "no dark edge on the grey ground";
    EXPECT_EQ(at("pixelArt2"), "3,3") << "grey, papyrus and the custom colour form blocks";
}

}  // namespace
