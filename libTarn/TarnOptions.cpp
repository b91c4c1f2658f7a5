// The engine's options table and the command-line parse.
#include "TarnOptions.h"

#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnPerf.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "utilAssert.h"
#include "utilCmd.h"
#include "utilString.h"
#include "utilSystem.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

int g_gl_debug = 0;
int g_texture_binning = 0;
int g_texopts = 0;
int g_sprite_draw = 1;
int g_particles_draw = 1;
int g_sprite_queue = 1;
int g_particles_update = 1;
int g_transitions = 1;
int g_per_frame_sleep = 0;
int g_max_fps = 0;
int g_spine_queue = 1;
int g_window_title_fps = 2;
int g_per_frame_memcheck = 0;
int g_font_binning = 0;
int g_controllers_disconnect_in_focus_only = 1;
int g_controllers_disconnected_timeout = 5000;
char* g_pack_only = nullptr;
int g_render_scale_filter = 1;

static const char usage_text[] =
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

static void optConsole() {
    newConsoleWindow();
}

static void optFullscreen(int on) {
    tarn_settings->fullscreen = on ? 1 : 0;
}

static void optScreen(int w, int h) {
    tarnGraphicsSetInitialResolution(std::max(w, 256), std::max(h, 256), false);
}

static void optMusic(int on) {
    tarn_settings->music = on;
}

static void optVsync(int mode) {
    tarn_settings->vsync = mode;
    if (!cmdIsCommandLine())
        tarnGraphicsApplyVsync();
}

// A scale that is 0, above 1, negative or not a number means full resolution.
static void optRenderScale(float scale) {
    tarn_settings->render_scale = std::isfinite(scale) && scale > 0 && scale <= 1 ? scale : 1.0f;
}

static void optSafeArea(float area) {
    tarn_settings->safe_area = std::min(1.0f, std::max(0.2f, area));
}

static const char* textOrEmpty(const char* text) {
    return text ? text : "";
}

static void optRenderInfo() {
    cmdPrintf("Renderer: %s (Hardware: %s %s, Ver: %s)", tarnRendererName(tarnRenderer()),
              textOrEmpty(rdr_caps.gl_vendor), textOrEmpty(rdr_caps.gl_renderer), textOrEmpty(rdr_caps.gl_version));
    if (tarnRenderer() == GR_OPENGL14)
        cmdPrintf("  Extensions: %s%s%s", rdr_caps.supports_fragment_program ? "FP, " : "",
                  rdr_caps.supports_blend_minmax ? "Subtractive, " : "", rdr_caps.supports_np2 ? "NP2" : "");
}

static void optSpecialEffects(int on) {
    tarnSetSpecialEffects(on != 0);
}

static void optRenderer(const char* name) {
    if (strcasecmp(name, "gl14") == 0)
        tarnSetMaxRenderer(GR_OPENGL14);
    else if (strcasecmp(name, "gl31") == 0)
        tarnSetMaxRenderer(GR_OPENGL31);
    else
        Errorf("Unknown renderer passed to -renderer: %s", name);
}

static void optHelp() {
    msgBox("Command line parameters", usage_text, 0);
}

// Capability overrides: -1 leaves detection (0), 0 forces off (1), 1 forces on (2).
static unsigned capOverride(int arg) {
    return (unsigned)(arg + 1) & 3;
}

static void optSubtractive(int arg) {
    rdr_caps.subtractive_override = capOverride(arg) & 3;
}

static void optMultiTexture(int arg) {
    rdr_caps.multitexture_override = capOverride(arg) & 3;
}

static void optNp2(int arg) {
    rdr_caps.np2_override = capOverride(arg) & 3;
}

static void optCenterLeft() {
    g_screen_center_mode = -1;
}

static void optCenterRight() {
    g_screen_center_mode = 1;
}

static void optShowMetrics(int on) {
    tarnMetricsShow(on != 0);
}

static void optFpsGraph(int on) {
    tarnMetricsShowGraph("fps", on != 0);
}

static void optQuit() {
    tarnNotifyShouldQuit();
}

#define ONLY CMDFLAG_COMMAND_LINE_ONLY
static Cmd engine_options[] = {
    {"console", CMDTYPE_COMMAND, 0, 0, CMD_FN(optConsole), 0, nullptr},
    {"fullscreen", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optFullscreen), CMDARG_INT, nullptr},
    {"screen", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optScreen), CMDARG_INT | CMDARG_INT << 4, nullptr},
    {"music", CMDTYPE_COMMAND, 0, 0, CMD_FN(optMusic), CMDARG_INT, nullptr},
    {"vsync", CMDTYPE_COMMAND, 0, 0, CMD_FN(optVsync), CMDARG_INT, nullptr},
    {"render_scale", CMDTYPE_COMMAND, 0, 0, CMD_FN(optRenderScale), CMDARG_FLOAT, nullptr},
    {"render_scale_filter", CMDTYPE_INT, 0, 0, nullptr, 0, &g_render_scale_filter},
    {"safe_area", CMDTYPE_COMMAND, 0, 0, CMD_FN(optSafeArea), CMDARG_FLOAT, nullptr},
    {"render_info", CMDTYPE_COMMAND, 0, 0, CMD_FN(optRenderInfo), 0, nullptr},
    {"special_effects", CMDTYPE_COMMAND, 0, 0, CMD_FN(optSpecialEffects), CMDARG_INT, nullptr},
    {"renderer", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optRenderer), CMDARG_STRING, nullptr},
    {"help", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optHelp), 0, nullptr},
    {"?", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optHelp), 0, nullptr},
    {"subtractive", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optSubtractive), CMDARG_INT, nullptr},
    {"multi_texture", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optMultiTexture), CMDARG_INT, nullptr},
    {"np2", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optNp2), CMDARG_INT, nullptr},
    {"center_left", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optCenterLeft), 0, nullptr},
    {"center_right", CMDTYPE_COMMAND, ONLY, 0, CMD_FN(optCenterRight), 0, nullptr},
    {"show_metrics", CMDTYPE_COMMAND, 0, 0, CMD_FN(optShowMetrics), CMDARG_INT, nullptr},
    {"fps_graph", CMDTYPE_COMMAND, 0, 0, CMD_FN(optFpsGraph), CMDARG_INT, nullptr},
    {"quit", CMDTYPE_COMMAND, 0, 0, CMD_FN(optQuit), 0, nullptr},
    {"gl_debug", CMDTYPE_INT, 0, 0, nullptr, 0, &g_gl_debug},
    {"per_frame_sleep", CMDTYPE_INT, 0, 0, nullptr, 0, &g_per_frame_sleep},
    {"max_fps", CMDTYPE_INT, 0, 0, nullptr, 0, &g_max_fps},
    {"particles_update", CMDTYPE_INT, 0, 0, nullptr, 0, &g_particles_update},
    {"particles_draw", CMDTYPE_INT, 0, 0, nullptr, 0, &g_particles_draw},
    {"sprite_queue", CMDTYPE_INT, 0, 0, nullptr, 0, &g_sprite_queue},
    {"spine_queue", CMDTYPE_INT, 0, 0, nullptr, 0, &g_spine_queue},
    {"sprite_draw", CMDTYPE_INT, 0, 0, nullptr, 0, &g_sprite_draw},
    {"window_title_fps", CMDTYPE_INT, 0, 0, nullptr, 0, &g_window_title_fps},
    {"effects_debug", CMDTYPE_INT, 0, 0, nullptr, 0, &g_effects_debug},
    {"per_frame_memcheck", CMDTYPE_INT, 0, 0, nullptr, 0, &g_per_frame_memcheck},
    {"tex_bin", CMDTYPE_INT, 0, 0, nullptr, 0, &g_texture_binning},
    {"tex_opts", CMDTYPE_INT, 0, 0, nullptr, 0, &g_texopts},
    {"font_bin", CMDTYPE_INT, 0, 0, nullptr, 0, &g_font_binning},
    {"controller_disconnect_guard", CMDTYPE_INT, 0, 0, nullptr, 0, &g_controllers_disconnect_in_focus_only},
    {"controller_disconnect_timeout", CMDTYPE_INT, 0, 0, nullptr, 0, &g_controllers_disconnected_timeout},
    {"transitions", CMDTYPE_INT, 0, 0, nullptr, 0, &g_transitions},
    {"pack_only", CMDTYPE_STRING, 0, 0, nullptr, 0, &g_pack_only},
};
#undef ONLY

static struct EngineOptionsRegistration {
    EngineOptionsRegistration() { cmdAddList(engine_options, ARRAY_SIZE(engine_options), -1); }
} engine_options_registration;

void tarnParseArgs(const char* command_line) {
    if (!command_line)
        return;
    CmdParseOptions options = {};
    options.fail_silently = true;
    cmdParseCommandLine(command_line, &options, [](bool success, const char* output) {
        if (!output[0])
            return;
        if (success)
            printf_wrapped("%s", output);
        else
            Errorf("Error parsing command line: %s", output);
    });
}
