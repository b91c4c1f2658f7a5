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

// The options table in registration order, one row per option: a command
// (console name, flags, handler, argument types) or a variable (console name,
// flags, type, global, default). The variables' globals are defined from their
// rows, so an option's name, flags and default stand in one place.
#define ONLY CMDFLAG_COMMAND_LINE_ONLY
#define ENGINE_OPTIONS(COMMAND, VARIABLE)                                                       \
    COMMAND("console", 0, optConsole, 0)                                                        \
    COMMAND("fullscreen", ONLY, optFullscreen, CMDARG_INT)                                      \
    COMMAND("screen", ONLY, optScreen, CMDARG_INT | CMDARG_INT << 4)                            \
    COMMAND("music", 0, optMusic, CMDARG_INT)                                                   \
    COMMAND("vsync", 0, optVsync, CMDARG_INT)                                                   \
    COMMAND("render_scale", 0, optRenderScale, CMDARG_FLOAT)                                    \
    VARIABLE("render_scale_filter", 0, int, g_render_scale_filter, 1)                           \
    COMMAND("safe_area", 0, optSafeArea, CMDARG_FLOAT)                                          \
    COMMAND("render_info", 0, optRenderInfo, 0)                                                 \
    COMMAND("special_effects", 0, optSpecialEffects, CMDARG_INT)                                \
    COMMAND("renderer", ONLY, optRenderer, CMDARG_STRING)                                       \
    COMMAND("help", ONLY, optHelp, 0)                                                           \
    COMMAND("?", ONLY, optHelp, 0)                                                              \
    COMMAND("subtractive", ONLY, optSubtractive, CMDARG_INT)                                    \
    COMMAND("multi_texture", ONLY, optMultiTexture, CMDARG_INT)                                 \
    COMMAND("np2", ONLY, optNp2, CMDARG_INT)                                                    \
    COMMAND("center_left", ONLY, optCenterLeft, 0)                                              \
    COMMAND("center_right", ONLY, optCenterRight, 0)                                            \
    COMMAND("show_metrics", 0, optShowMetrics, CMDARG_INT)                                      \
    COMMAND("fps_graph", 0, optFpsGraph, CMDARG_INT)                                            \
    COMMAND("quit", 0, optQuit, 0)                                                              \
    VARIABLE("gl_debug", 0, int, g_gl_debug, 0)                                                 \
    VARIABLE("per_frame_sleep", 0, int, g_per_frame_sleep, 0)                                   \
    VARIABLE("max_fps", 0, int, g_max_fps, 0)                                                   \
    VARIABLE("particles_update", 0, int, g_particles_update, 1)                                 \
    VARIABLE("particles_draw", 0, int, g_particles_draw, 1)                                     \
    VARIABLE("sprite_queue", 0, int, g_sprite_queue, 1)                                         \
    VARIABLE("spine_queue", 0, int, g_spine_queue, 1)                                           \
    VARIABLE("sprite_draw", 0, int, g_sprite_draw, 1)                                           \
    VARIABLE("window_title_fps", 0, int, g_window_title_fps, 2)                                 \
    VARIABLE("effects_debug", 0, int, g_effects_debug, 0)                                       \
    VARIABLE("per_frame_memcheck", 0, int, g_per_frame_memcheck, 0)                             \
    VARIABLE("tex_bin", 0, int, g_texture_binning, 0)                                           \
    VARIABLE("tex_opts", 0, int, g_texopts, 0)                                                  \
    VARIABLE("font_bin", 0, int, g_font_binning, 0)                                             \
    VARIABLE("controller_disconnect_guard", 0, int, g_controllers_disconnect_in_focus_only, 1)  \
    VARIABLE("controller_disconnect_timeout", 0, int, g_controllers_disconnected_timeout, 5000) \
    VARIABLE("transitions", 0, int, g_transitions, 1)                                           \
    VARIABLE("pack_only", 0, char*, g_pack_only, nullptr)

#define NO_COMMAND(name, flags, fn, args)
#define DEFINE_VARIABLE(name, flags, type, global, initial) type global = initial;
ENGINE_OPTIONS(NO_COMMAND, DEFINE_VARIABLE)
#undef NO_COMMAND
#undef DEFINE_VARIABLE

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

// The console type of a variable's global.
static constexpr int cmdTypeOf(int*) {
    return CMDTYPE_INT;
}
static constexpr int cmdTypeOf(char**) {
    return CMDTYPE_STRING;
}

#define COMMAND_ROW(name, flags, fn, args) {name, CMDTYPE_COMMAND, flags, 0, CMD_FN(fn), args, nullptr},
#define VARIABLE_ROW(name, flags, type, global, initial) {name, cmdTypeOf(&global), flags, 0, nullptr, 0, &global},
static Cmd engine_options[] = {ENGINE_OPTIONS(COMMAND_ROW, VARIABLE_ROW)};
#undef COMMAND_ROW
#undef VARIABLE_ROW
#undef ONLY

static struct EngineOptionsRegistration {
    EngineOptionsRegistration() { cmdAddList(engine_options, ARRAY_SIZE(engine_options), -1); }
} engine_options_registration;

// Prints a command's output: a failure's as an error.
static void reportOption(bool success, const char* output) {
    if (!output[0])
        return;
    if (success)
        printf_wrapped("%s", output);
    else
        Errorf("Error parsing command line: %s", output);
}

void tarnParseArgs(const char* command_line) {
    if (!command_line)
        return;
    CmdParseOptions options = {};
    options.fail_silently = true;
    cmdParseCommandLine(command_line, &options, reportOption);
}

void tarnParseArguments(int argc, const char* const* argv) {
    CmdParseOptions options = {};
    options.fail_silently = true;
    cmdParseArguments(argc, argv, &options, reportOption);
}
