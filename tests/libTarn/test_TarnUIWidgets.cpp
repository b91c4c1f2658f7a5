// The UI core in the harness window: the generated skin through the engine's
// loaders, a missing skin image, image-set geometry, button and check-box
// clicks, and the window list. The X pointer stays away from these widgets;
// hover looks are tested in test_TarnUIPointer.
#include "testPaths.h"
#include "TarnFont.h"
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

class UIWidgets : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(uiHarnessOpen()); }
    void TearDown() override { spriteListFinished(); }
};

struct Rect {
    float x, y, w, h;
};

struct Size {
    int w, h;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

Size sizeOf(TarnTile* t) {
    return {t->GetTileWidth(), t->GetTileHeight()};
}

TEST_F(UIWidgets, SkinLoadsAsRgbaAtTheSizesTheLayoutNeeds) {
    tarnUIInitTextures();
    // clang-format off
    TarnTile* all[] = {
        tarn_ui_menu.left, tarn_ui_menu.middle, tarn_ui_menu.right, tarn_ui_menu_right_expandable,
        tarn_ui_buttons.left, tarn_ui_buttons.middle, tarn_ui_buttons.right, tarn_ui_menu_entry.left,
        tarn_ui_menu_entry.middle, tarn_ui_menu_entry.right, tarn_ui_menu_selected.left, tarn_ui_menu_selected.middle,
        tarn_ui_menu_selected.right, tarn_ui_menu_rollover.left, tarn_ui_menu_rollover.middle,
        tarn_ui_menu_rollover.right, tarn_ui_menu_header.left, tarn_ui_menu_header.middle, tarn_ui_menu_header.right,
        tarn_ui_check[0], tarn_ui_check[1], tarn_ui_scrollbar_top, tarn_ui_scrollbar_bottom,
        tarn_ui_scrollbar_trough, tarn_ui_scrollbar_handle_top, tarn_ui_scrollbar_handle_bottom,
        tarn_ui_scrollbar_handle_mid, tarn_ui_scrollbar_handle_mid_base, tarn_ui_slider.left, tarn_ui_slider.middle,
        tarn_ui_slider.right, tarn_ui_slider_handle, tarn_ui_slider_notch,
    };
    // clang-format on
    for (size_t i = 0; i < ARRAY_SIZE(all); i++) {
        ASSERT_NE(all[i], nullptr) << "row " << i;
        ASSERT_NE(all[i]->GetTexture(0), nullptr) << "row " << i;
        EXPECT_EQ(all[i]->GetTexture(0)->m_format, TextureFormat_RGBA) << "row " << i;
        EXPECT_GT(all[i]->GetTileWidth(), 1) << "row " << i << " is a placeholder";
    }
    for (TarnTile* t : {tarn_ui_buttons.left, tarn_ui_buttons.right, tarn_ui_menu_entry.left, tarn_ui_menu_entry.middle,
                        tarn_ui_menu_selected.middle, tarn_ui_menu_header.left, tarn_ui_menu_header.middle,
                        tarn_ui_menu_header.right})
        EXPECT_EQ(t->GetTileHeight(), 24);
    EXPECT_EQ(tarn_ui_buttons.middle->GetTileHeight(), 24) << "the button height";
    EXPECT_EQ(sizeOf(tarn_ui_scrollbar_top), (Size{16, 16}));
    EXPECT_EQ(sizeOf(tarn_ui_scrollbar_bottom), (Size{16, 16}));
    for (TarnTile* t : {tarn_ui_scrollbar_trough, tarn_ui_scrollbar_handle_top, tarn_ui_scrollbar_handle_bottom,
                        tarn_ui_scrollbar_handle_mid, tarn_ui_scrollbar_handle_mid_base})
        EXPECT_EQ(t->GetTileWidth(), 16);
    EXPECT_EQ(sizeOf(tarn_ui_check[0]), sizeOf(tarn_ui_check[1]));
    EXPECT_EQ(tarnUICheckBoxGetHeight(1), 22) << "a 20-high box in the 22-unit row";
    EXPECT_EQ(tarnUICheckBoxGetHeight(1.5f), 33);
    EXPECT_EQ(getMenuEntryHeight(), tarn_ui_menu.left->GetTileHeight());
}

// Its own process, whose search folders hold the skin without ButtonMid.png.
TEST(UIMissingSkin, MissingSkinImageIsReportedOnceAndAPlaceholderTakesItsSlot) {
    IN_FRESH_PROCESS({
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
        TempDir skin;
        std::filesystem::create_directories(skin.file("data/graphics/ui"));
        std::filesystem::path generated = testBinaryPath("/generated/data/graphics/ui");
        for (const auto& entry : std::filesystem::directory_iterator(generated))
            if (entry.path().filename() != "ButtonMid.png")
                std::filesystem::copy(entry.path(), skin.file("data/graphics/ui/") + entry.path().filename().string(),
                                      std::filesystem::copy_options::none);
        fileAddSearchDir(skin.path.c_str(), false);
        renderHarnessPixelCamera();
        tarnUIInitTextures();
        tarnUIInitTextures();
        std::vector<std::string> reports;
        for (const char* line : printf_history)
            if (strstr(line, "Could not load UI image"))
                reports.push_back(line);
        ASSERT_EQ(reports.size(), 1u) << "reported once";
        EXPECT_NE(reports[0].find("ButtonMid.png"), std::string::npos) << reports[0];
        ASSERT_NE(tarn_ui_buttons.middle, nullptr);
        EXPECT_EQ(tarn_ui_buttons.middle->GetTileHeight(), 1);
        EXPECT_FALSE(tarnUIButtonText(10, 10, 0, 50, (int)0xFFFFFFFF, "ok", 0));
        spriteListFinished();
    });
}

TEST_F(UIWidgets, ImageSetPiecesScaleStretchAndAdvance) {
    tarnUIInitTextures();
    const TarnImageSet* set = &tarn_ui_buttons;  // ends 6 wide, all 24 high
    struct Row {
        const char* name;
        float w, height;
        int pieces;
        std::vector<Rect> quads;
    } rows[] = {
        {"own size", 100, -1, 7, {{10, 20, 6, 24}, {16, 20, 88, 24}, {104, 20, 6, 24}}},
        {"twice the height scales the ends", 100, 48, 7, {{10, 20, 12, 48}, {22, 20, 76, 48}, {98, 20, 12, 48}}},
        {"narrower than both ends: no middle", 8, -1, 7, {{10, 20, 6, 24}, {16, 20, 6, 24}}},
        {"ends only: the pen still crosses the middle", 50, -1, 5, {{10, 20, 6, 24}, {54, 20, 6, 24}}},
        {"middle only", 50, -1, 2, {{16, 20, 38, 24}}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        uiHarnessFrame([&] {
            tarnImageSetDraw(10, 20, 0, row.w, set, (int)0xFFFFFFFF, row.height, row.pieces);
            std::vector<QueuedQuad> got = harnessQueuedQuads();
            ASSERT_EQ(got.size(), row.quads.size());
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_FLOAT_EQ(got[i].x, row.quads[i].x) << i;
                EXPECT_FLOAT_EQ(got[i].y, row.quads[i].y) << i;
                EXPECT_FLOAT_EQ(got[i].w, row.quads[i].w) << i;
                EXPECT_FLOAT_EQ(got[i].h, row.quads[i].h) << i;
            }
        });
    }
}

TEST_F(UIWidgets, ButtonsReportClicksAndADisabledButtonSwallowsThePress) {
    struct Row {
        const char* name;
        int flags;
        bool click;
        bool first, second;  // results of the button and of one drawn after it at the same place
        unsigned colour;     // of the button's middle piece
    } rows[] = {
        {"no click", 0, false, false, false, 0xC0C0C0FF},
        {"click", 0, true, true, false, 0x303030FF},
        {"disabled under a click", TARN_UI_DISABLED, true, false, false, 0x606060FF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.click)
            harnessClick(40, 30);
        uiHarnessFrame([&] {
            EXPECT_EQ(tarnUIButtonText(20, 20, 0, 80, (int)0xC0C0C0FF, "Press", row.flags), row.first);
            std::vector<QueuedQuad> quads = harnessQueuedQuads();
            ASSERT_GE(quads.size(), 3u);
            EXPECT_EQ(quads[1].colour, row.colour);
            EXPECT_EQ(tarnUIButtonText(20, 20, 0, 80, (int)0xC0C0C0FF, "Again", 0), row.second);
        });
    }
    harnessClick(40, 30);
    uiHarnessFrame([] { EXPECT_TRUE(tarnUIButtonText(20, 20, 0, 80, 1.0f, (int)0xFFFFFFFF, "Once", 0)); });
    uiHarnessFrame([] { EXPECT_FALSE(tarnUIButtonText(20, 20, 0, 80, 1.0f, (int)0xFFFFFFFF, "Once", 0)); });
}

TEST_F(UIWidgets, CheckBoxFlipsOnAClickAndReturnsBoxGapAndLabel) {
    bool value = false;
    const char* label = "Sound";
    int label_w = 0;
    auto draw = [&] {
        label_w = (int)tarnDefaultFont()->GetStringWidth(nullptr, 22, label);
        EXPECT_EQ(tarnUICheckBox(10, 40, 0, (int)0xFFFFFFFF, label, &value), 20 + 2 + label_w);
    };
    uiHarnessFrame(draw);
    EXPECT_FALSE(value);
    EXPECT_GT(label_w, 0) << "the default font measures text";
    harnessClick(10 + 22 + label_w - 1, 45);  // on the label's end
    uiHarnessFrame([&] {
        draw();
        std::vector<QueuedQuad> quads = harnessQueuedQuads();
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads[0].colour, 0x999999FFu) << "the box at 0.6 in the click frame";
        EXPECT_FLOAT_EQ(quads[0].y, 41) << "the 20-high box centred in the 22-unit row";
        for (size_t i = 1; i < quads.size(); i++)
            EXPECT_EQ(quads[i].colour, 0xFFFFFFFFu) << "the label keeps the caller's colour";
    });
    EXPECT_TRUE(value);
    harnessClick(9, 45);
    uiHarnessFrame(draw);
    EXPECT_TRUE(value) << "left of the box";
}

bool window_answer;
std::vector<std::string> window_log;

bool logWindow(TarnWindow* w, TarnWindowAction action) {
    window_log.push_back(std::to_string(w->x) + (action == TARN_WINDOW_RUN ? " run" : " destroy"));
    return window_answer;
}

TEST_F(UIWidgets, WindowsRunTakeKeysAndAreDestroyedInOrder) {
    window_log.clear();
    TarnWindow* a = tarnUIWindowAddGeneric(1, 0, 0, 10, 10, logWindow);
    TarnWindow* b = tarnUIWindowAddGeneric(2, 0, 0, 60, 40, logWindow);
    TarnWindow* c = tarnUIWindowAddGeneric(3, 0, 0, 10, 10, logWindow);
    tarnUIWindowCenter(b);
    EXPECT_EQ(b->x, 34);
    EXPECT_EQ(b->y, 44);
    harnessKey(SDLK_x);
    uiHarnessFrame([&] {
        window_answer = false;
        EXPECT_FALSE(tarnUIWindowRun(c));
        EXPECT_EQ(tarnInputQueuePeek(), SDLK_x);
        window_answer = true;
        EXPECT_TRUE(tarnUIWindowRun(a));
        EXPECT_EQ(tarnInputQueuePeek(), 0) << "keys under a window that took them are dropped";
        EXPECT_FALSE(tarnInputKeyDownHit(SDLK_x));
    });
    tarnUIWindowDestroy(a);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(_arrayGetSize(&tarn_state.ui.ui_windows), 2);
    EXPECT_EQ(tarn_state.ui.ui_windows[0], b);
    EXPECT_EQ(tarn_state.ui.ui_windows[1], c);
    tarnUIDestroyAllWindows();
    EXPECT_EQ(_arrayGetSize(&tarn_state.ui.ui_windows), 0);
    EXPECT_EQ(window_log, (std::vector<std::string>{"3 run", "1 run", "1 destroy", "34 destroy", "3 destroy"}));
    _arrayDestroy(&tarn_state.ui.ui_windows);
}

}  // namespace
