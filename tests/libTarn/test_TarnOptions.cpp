// The engine options: each option's clamp or encoding from a real command
// line, what the parse prints, which names are visible outside the command
// line, the variables' names and defaults, render_info before a renderer and
// the exact help text.
#include "TarnOptions.h"

#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "utilCmd.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a command line and returns what it printed; the settings record, the
// wanted window size, the render caps and the renderer cap are restored after.
class Options : public ::testing::Test {
protected:
    TarnSettings saved_settings = *tarn_settings;
    RenderCaps saved_caps = rdr_caps;
    TarnRenderer saved_max = max_renderer;
    int saved_w = screen_x_physical, saved_h = screen_y_physical;
    bool saved_scale = scale_initial_resolution;

    void restore() {
        *tarn_settings = saved_settings;
        rdr_caps = saved_caps;
        max_renderer = saved_max;
        tarnGraphicsSetInitialResolution(saved_w, saved_h, saved_scale);
    }
    void TearDown() override { restore(); }

    static std::string parse(const char* line) {
        testing::internal::CaptureStdout();
        tarnParseArgs(line);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Options, ClampsAndEncodings) {
    const struct Case {
        const char* line;
        std::function<bool()> holds;
    } cases[] = {
        {"-screen 100 100",
         [] { return screen_x_physical == 256 && screen_y_physical == 256 && !scale_initial_resolution; }},
        {"-screen 800 600", [] { return screen_x_physical == 800 && screen_y_physical == 600; }},
        {"-safe_area 0.1", [] { return tarn_settings->safe_area == 0.2f; }},
        {"-safe_area 3", [] { return tarn_settings->safe_area == 1.0f; }},
        {"-safe_area 0.7", [] { return tarn_settings->safe_area == 0.7f; }},
        {"-render_scale 0", [] { return tarn_settings->render_scale == 1.0f; }},
        {"-render_scale 2", [] { return tarn_settings->render_scale == 1.0f; }},
        {"-render_scale -1", [] { return tarn_settings->render_scale == 1.0f; }},
        {"-render_scale nan", [] { return tarn_settings->render_scale == 1.0f; }},
        {"-render_scale 0.5", [] { return tarn_settings->render_scale == 0.5f; }},
        {"-np2 -1", [] { return rdr_caps.np2_override == 0; }},
        {"-np2 0", [] { return rdr_caps.np2_override == 1; }},
        {"-np2 1", [] { return rdr_caps.np2_override == 2; }},
        {"-np2 2", [] { return rdr_caps.np2_override == 3; }},
        {"-subtractive 0", [] { return rdr_caps.subtractive_override == 1; }},
        {"-multiTexture 1", [] { return rdr_caps.multitexture_override == 2; }},
        {"-renderer GL31", [] { return max_renderer == GR_OPENGL31; }},
        {"-renderer gl14", [] { return max_renderer == GR_OPENGL14; }},
        {"-fullscreen", [] { return tarn_settings->fullscreen == 1; }},
        {"-fullscreen 0", [] { return tarn_settings->fullscreen == 0; }},
        {"-music 7", [] { return tarn_settings->music == 7; }},
        {"-vsync 2", [] { return tarn_settings->vsync == 2; }},
        {"-specialEffects 0", [] { return !tarn_settings->special_effects; }},
        {"-max_fps 30 -per_frame_sleep 5", [] { return g_max_fps == 30 && g_per_frame_sleep == 5; }},
        {"-center_right", [] { return g_screen_center_mode == 1; }},
        {"-center_left", [] { return g_screen_center_mode == -1; }},
    };
    for (const Case& c : cases) {
        tarn_settings->fullscreen = 2;
        EXPECT_EQ(parse(c.line), "") << c.line;
        EXPECT_TRUE(c.holds()) << c.line;
        restore();
    }
    g_max_fps = 0;
    g_per_frame_sleep = 0;
    g_screen_center_mode = 0;
}

TEST_F(Options, WhatTheParsePrints) {
    // An unknown renderer is reported, yet the command succeeds.
    EXPECT_EQ(parse("-renderer foo"), "Error: Unknown renderer passed to -renderer: foo\n");
    // Names no table knows, such as the application's own, are skipped silently.
    EXPECT_EQ(parse("-thistle ATITD -run Game/script -elevatebase 3"), "");
    // A failing command is reported with its output.
    EXPECT_EQ(parse("-screen 800"), "Error: Error parsing command line: Insufficient parameters for command screen\n");
    // Output of a successful command is printed as it stands.
    EXPECT_EQ(parse("-render_info"), "Renderer: ERROR (Hardware:  , Ver: )");
    EXPECT_EQ(parse(nullptr), "");
}

TEST_F(Options, HelpTextIsExact) {
    const char* usage =
        "TARN Command line parameters:\r\n"
        "  -console     - creates a debug console\r\n"
        "  -fullscreen  - enables full screen mode\r\n"
        "  -screen X Y  - sets the desired screen resolution\r\n"
        "  -vsync 0     - disables vsync\r\n"
        "  -specialEffects 0 - disables special effects\r\n"
        "  -multiTexture 0 - disables multitexturing\r\n"
        "  -netdelay    - enables artificial network delay\r\n"
        "  -notimeout   - disables network timeout\r\n"
        "  -renderer (gl14|gl31) - limits maximum OpenGL version\r\n";
    std::string expected = std::string("Command line parameters: ") + usage + "\n";
    EXPECT_EQ(parse("-help"), expected);
    EXPECT_EQ(parse("-?"), expected);
}

TEST_F(Options, VariablesByNameWithTheirDefaults) {
    const struct {
        const char* name;
        int* data;
        int initial;
    } vars[] = {
        {"render_scale_filter", &g_render_scale_filter, 1},
        {"gl_debug", &g_gl_debug, 0},
        {"per_frame_sleep", &g_per_frame_sleep, 0},
        {"max_fps", &g_max_fps, 0},
        {"particles_update", &g_particles_update, 1},
        {"particles_draw", &g_particles_draw, 1},
        {"sprite_queue", &g_sprite_queue, 1},
        {"spine_queue", &g_spine_queue, 1},
        {"sprite_draw", &g_sprite_draw, 1},
        {"window_title_fps", &g_window_title_fps, 2},
        {"effects_debug", &g_effects_debug, 0},
        {"per_frame_memcheck", &g_per_frame_memcheck, 0},
        {"tex_bin", &g_texture_binning, 0},
        {"tex_opts", &g_texopts, 0},
        {"font_bin", &g_font_binning, 0},
        {"controller_disconnect_guard", &g_controllers_disconnect_in_focus_only, 1},
        {"controller_disconnect_timeout", &g_controllers_disconnected_timeout, 5000},
        {"transitions", &g_transitions, 1},
    };
    for (const auto& v : vars) {
        Cmd* cmd = cmdFind(v.name);
        ASSERT_NE(cmd, nullptr) << v.name;
        EXPECT_EQ(cmd->type, CMDTYPE_INT) << v.name;
        EXPECT_EQ(cmd->data, v.data) << v.name;
        EXPECT_EQ(*v.data, v.initial) << v.name;
    }
    Cmd* pack = cmdFind("pack_only");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->data, &g_pack_only);

    // Commands usable at any time are visible; command-line-only ones are not.
    for (const char* name : {"console", "music", "vsync", "render_scale", "safe_area", "render_info", "special_effects",
                             "show_metrics", "fps_graph", "quit"})
        EXPECT_NE(cmdFind(name), nullptr) << name;
    for (const char* name : {"fullscreen", "screen", "renderer", "help", "?", "subtractive", "multi_texture", "np2",
                             "center_left", "center_right"})
        EXPECT_EQ(cmdFind(name), nullptr) << name;
}

std::vector<int> swap_intervals;
int recordSwapInterval(int interval) {
    swap_intervals.push_back(interval);
    return 0;
}

TEST_F(Options, VsyncAppliesAtOnceOutsideTheCommandLine) {
    tarn_set_swap_interval = recordSwapInterval;
    tarn_settings->vsync = 0;
    tarnGraphicsApplyVsync();
    swap_intervals.clear();
    parse("-vsync 1");
    EXPECT_TRUE(swap_intervals.empty());
    tarn_settings->vsync = 0;
    cmdParse("vsync 1", nullptr, nullptr);
    EXPECT_EQ(tarn_settings->vsync, 1);
    EXPECT_EQ(swap_intervals, std::vector<int>{1});
    tarn_set_swap_interval = SDL_GL_SetSwapInterval;
}

TEST_F(Options, PackOnlyAndQuit) {
    parse("-pack_only data.pak");
    ASSERT_NE(g_pack_only, nullptr);
    EXPECT_STREQ(g_pack_only, "data.pak");
    parse("-pack_only 0");
    EXPECT_EQ(g_pack_only, nullptr);
    EXPECT_FALSE(tarnShouldQuit());
    parse("-quit");
    EXPECT_TRUE(tarnShouldQuit());
}

}  // namespace
