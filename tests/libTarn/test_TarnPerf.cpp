// The performance overlays in the harness window: F11 and Shift+F11 through
// their states with one snapshot per pause, profiler rows over a timer tree
// with hand-set history, the FPS box and its graph in pixels, the third line
// while automatic vsync runs, and nothing queued while hidden.
#include "TarnPerf.h"
#include "TarnPrimitives.h"
#include "TarnState.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilPerf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

class PerfOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        tarn_perf_state.profiler_shown = tarn_perf_state.profiler_paused = false;
        tarn_perf_state.metrics_shown = tarn_perf_state.fps_this_frame = tarn_perf_state.fps_graph = false;
        AutoTimer::paused = false;
        tarnFPSMetricUpdateAutoVsync(false, false);
    }
    void TearDown() override {
        spriteListFinished();
        tarn_perf_state.profiler_shown = tarn_perf_state.metrics_shown = tarn_perf_state.fps_graph = false;
        AutoTimer::paused = false;
    }
    // One frame running the overlays last (they leave the camera invalid);
    // before draws something under them first. Returns the quads queued.
    std::vector<QueuedQuad> frame(const std::function<void()>& before = {}) {
        std::vector<QueuedQuad> quads;
        uiHarnessFrame([&] {
            if (before)
                before();
            tarnPerfOncePerFrame();
            quads = harnessQueuedQuads();
        });
        AutoTimer::beginNewFrame();
        return quads;
    }
};

std::vector<std::string> snapshots() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("perf", ec))
        names.push_back("./perf/" + e.path().filename().string());
    return names;
}

TEST_F(PerfOverlay, F11AndShiftF11StepThroughTheStatesWithOneSnapshotPerPause) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Press {
        bool shift;
        bool shown, paused;
        int snapshots;  // files in ./perf after the press
    };
    struct Sequence {
        const char* name;
        std::vector<Press> presses;
    } sequences[] = {
        {"F11", {{false, true, true, 1}, {false, true, false, 1}, {false, false, false, 1}}},
        {"Shift+F11", {{true, true, false, 0}, {true, true, true, 1}, {true, false, false, 1}}},
    };
    const std::regex name(R"(^\./perf/perf_[A-Z][a-z]{2}_[A-Z][a-z]{2}_{1,2}\d{1,2}_\d\d_\d\d_\d\d_\d{4}\.txt$)");
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        TempDir dir(TempDir::ENTER);
        for (const Press& p : seq.presses) {
            // Shift is asked while the overlays run, so it stays down for the frame.
            if (p.shift)
                pushKey(SDLK_LSHIFT, true);
            harnessKey(SDLK_F11);
            frame();
            if (p.shift)
                pushKey(SDLK_LSHIFT, false);
            EXPECT_EQ(tarn_perf_state.profiler_shown, p.shown);
            EXPECT_EQ(tarn_perf_state.profiler_paused, p.paused);
            EXPECT_EQ(AutoTimer::paused, p.shown && p.paused) << "the timer history freezes while paused";
            std::vector<std::string> files = snapshots();
            ASSERT_EQ((int)files.size(), p.snapshots);
            for (const std::string& f : files) {
                EXPECT_TRUE(std::regex_match(f, name)) << f;
                // The report is a text file: the Windows build writes CR LF line ends.
                std::string text = dir.read(f.substr(2));
                text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
                EXPECT_EQ(text.rfind("\n\n    ############## TIMER RESULTS ##############\n", 0), 0u);
            }
        }
    }
}

// Opens nested scopes so their nodes exist in the real tree, then gives them
// hand-made histories.
const char* const PARENT = "fake_parent";
const char* const CHILD = "fake_child";
const char* const IDLE = "fake_idle";
const char* const IDLE_CHILD = "fake_idle_child";

AutoTimer::AutoTimerEntry* entryNamed(AutoTimer::AutoTimerEntry* from, const char* name) {
    for (AutoTimer::AutoTimerEntry* e = from->childEntry; e; e = e->next)
        if (e->name == name)
            return e;
    return nullptr;
}

TEST_F(PerfOverlay, ProfilerRowsFromAFakeTimerTree) {
    {
        AutoTimer parent(PARENT);
        AutoTimer child(CHILD);
    }
    {
        AutoTimer idle(IDLE);
        AutoTimer idle_child(IDLE_CHILD);
    }
    AutoTimer::beginNewFrame();
    AutoTimer::AutoTimerEntry* parent = entryNamed(&AutoTimer::root, PARENT);
    AutoTimer::AutoTimerEntry* idle = entryNamed(&AutoTimer::root, IDLE);
    ASSERT_TRUE(parent && idle);
    AutoTimer::AutoTimerEntry* child = entryNamed(parent, CHILD);
    ASSERT_TRUE(child);
    // The row figures come from the history alone: every other node is made
    // silent, the parent ran in earlier frames but not in the last one, the
    // child ran in the last frame with one spike, the idle branch never ran.
    for (AutoTimer::AutoTimerEntry* e = AutoTimer::root.childEntry; e; e = e->next)
        memset(e->history, 0, sizeof(e->history));
    memset(child->history, 0, sizeof(child->history));
    memset(entryNamed(idle, IDLE_CHILD)->history, 0, sizeof(idle->history));
    int last = (AutoTimer::history_index + 63) % 64;
    parent->history[(last + 63) % 64] = {1000, 1, 0};
    for (int i = 0; i < 64; i++)
        child->history[i] = {100, 2, 0};
    child->history[last] = {100000, 2, 0};
    parent->expanded = true;
    idle->expanded = true;
    AutoTimer::paused = true;  // the view walks the frozen history

    std::vector<QueuedQuad> quads;
    uiHarnessFrame([&] {
        tarnPerfRun();
        quads = harnessQueuedQuads();
    });
    AutoTimer::paused = false;
    int row_backgrounds = 0, percent_glyphs_row1 = 0, red = 0;
    for (const QueuedQuad& q : quads) {
        if (q.z == 3000)
            row_backgrounds++;
        // The child's row (y 16..32): its share right-aligned in 22..42.
        if (q.z == 3001 && q.y >= 16 && q.y < 32 && q.x >= 18 && q.x + q.w <= 46)
            percent_glyphs_row1++;
        if (q.colour == 0xFF7F7FFF)
            red++;
    }
    EXPECT_EQ(row_backgrounds, 2) << "the parent and its child; the idle entry and its child have no row";
    EXPECT_EQ(percent_glyphs_row1, 1) << "a parent without cycles in the last frame shows 0, not nan";
    EXPECT_GT(red, 0) << "the child's Max is far above four times its average";
}

u32 pixel(int x, int y) {
    u8 rgb[3];
    renderHarnessRgbAt(x, y, rgb);
    return (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8 | 0xFF;
}

void whiteUnder() {
    drawRect(0, 0, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE, 0, (int)0xFFFFFFFF);
}

// The FPS box: the black rectangle at depth 10000 narrower than the graph.
const QueuedQuad* fpsBox(const std::vector<QueuedQuad>& quads) {
    for (const QueuedQuad& q : quads)
        if (q.z == 10000 && q.w < 200 && (q.colour & 0xFFFFFF00) == 0)
            return &q;
    return nullptr;
}

TEST_F(PerfOverlay, MetricsBoxGraphAndClickInPixels) {
    for (auto& slot : tarn_perf_state.fps_history) {
        slot[0] = 20;
        slot[1] = 5;
    }
    tarn_perf_state.fps_history_index = 300;
    tarnMetricsShow(true);
    pushMouseMotion(5, 120);  // away from the box: no hover
    std::vector<QueuedQuad> quads = frame(whiteUnder);
    const QueuedQuad* box = fpsBox(quads);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->h, 2 + 2 * 18 + 2) << "two lines";
    EXPECT_EQ(box->x + box->w, 128.0f) << "at the top right";
    u8 rgb[3];
    renderHarnessRgbAt(127, 3, rgb);
    EXPECT_NEAR(rgb[0], 127, 8) << "half-transparent black over white";

    harnessClick(110, 20);
    frame(whiteUnder);
    EXPECT_TRUE(tarn_perf_state.fps_graph) << "a click on the box shows the graph";
    quads = frame(whiteUnder);
    int green = 0, yellow = 0;
    for (const QueuedQuad& q : quads) {
        green += q.colour == 0x00FF00FF;
        yellow += q.colour == 0xFFFF00FF;
    }
    EXPECT_EQ(green, 127);
    EXPECT_EQ(yellow, 127);
    // The newest column is 3 wide at x 125..127: frame time 20 as green from
    // 5 to 20 (scaled by 128 / 50), swap time 5 as yellow below it.
    EXPECT_EQ(pixel(126, 127 - 30), 0x00FF00FFu);
    EXPECT_EQ(pixel(126, 127 - 6), 0xFFFF00FFu);
    EXPECT_NE(pixel(124, 127 - 30), 0x00FF00FFu) << "a gap between columns";

    harnessClick(110, 20);
    frame(whiteUnder);
    EXPECT_FALSE(tarn_perf_state.fps_graph) << "a second click hides it";

    tarnFPSMetricUpdateAutoVsync(true, true);
    box = fpsBox(quads = frame());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->h, 2 + 3 * 18 + 2) << "the vsync line while automatic vsync runs";
    tarnFPSMetricUpdateAutoVsync(false, true);
    box = fpsBox(quads = frame());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->h, 2 + 2 * 18 + 2);
}

TEST_F(PerfOverlay, HiddenOverlaysQueueNothingAndOneFrameRequestsAreOneFrame) {
    EXPECT_TRUE(frame().empty());
    tarnMetricsShowFPSThisFrame();
    EXPECT_TRUE(fpsBox(frame()));
    EXPECT_TRUE(frame().empty());
    tarnFPSGraphShow(true);
    EXPECT_TRUE(tarn_perf_state.metrics_shown);
    tarnMetricsShowGraph("fps", false);
    EXPECT_FALSE(tarn_perf_state.fps_graph);
}

TEST(PerfOverlayDeath, UnknownMetricIsAFailedCheck) {
    ProductionModeOff off;
    EXPECT_CHECK_FAILS(tarnMetricsShowGraph("no such metric", true), "Metric no such metric not found");
}

}  // namespace
