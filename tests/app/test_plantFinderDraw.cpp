// The plant finder's working image drawn over the window: the region of
// interest's columns span the window's width and the used rows its height,
// with the allocated padding rows above the window (the stretch divides in
// float; whole-number quotients would push the image down by the padding).
#include "ScreenReaderCapture.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "plantFinder.h"
#include "renderHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PlantFinderDraw, WorkingImageSpansTheWindow) {
    ASSERT_TRUE(renderHarnessOpen());
    renderHarnessUseEngineData();
    renderHarnessPixelCamera();
    // 1920 x 1080 works at 440 x 247 in a 512 x 256 image; region of interest
    // columns 48..392. Papyrus fills the capture's top 108 rows (a tenth)
    // and the columns right of 1440 (working columns 330 and up).
    const int w = 1920, h = 1080;
    std::vector<u32> px((size_t)w * h, 0xF0808080u);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (y < 108 || x >= 1440)
                px[(size_t)(h - 1 - y) * w + x] = 0xF0F5F53Cu;
    findInterestingIn(CaptureView{px.data(), w, h}, PLANT_MODE_PAPYRUS);
    ASSERT_EQ(int_texh - int_h, 9);
    plantDebugFromWorkingImage();
    // The projection is the harness window, as after a rendered frame.
    tarn_state.viewport.ortho_size[0] = tarn_state.viewport.ortho_size[1] = RENDER_HARNESS_SIZE;
    displayPlantDebug();
    ASSERT_NE(debug_tex, nullptr);
    renderHarnessDrawQueued();
    spriteListFinished();
    // Window rows 0..12 show the papyrus band; below it the ground. Working
    // column 330 lands at (330 - 48) / 344 of the width: window column 105.
    struct Probe {
        int x, y;
        bool marked;
    } probes[] = {
        {64, 2, true},    {64, 10, true},  {64, 16, false},  {64, 64, false},
        {100, 64, false}, {110, 64, true}, {127, 120, true}, {2, 120, false},
    };
    for (const Probe& p : probes) {
        u8 rgb[3];
        renderHarnessRgbAt(p.x, p.y, rgb);
        if (p.marked)
            EXPECT_GE(rgb[0], 200) << p.x << "," << p.y;
        else
            EXPECT_LE(rgb[0], 40) << p.x << "," << p.y;
    }
    plantFinderFree();
}

}  // namespace
