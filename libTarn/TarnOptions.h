// The engine's options: console commands and variables registered before main,
// which the command line sets during the general start-up, and the plain
// globals the engine modules read. Each variable's console name, flags and
// default stand in its row of the options table (TarnOptions.cpp).
#pragma once

// OpenGL debug output when the renderer starts.
extern int g_gl_debug;
// Image sets load through the bin cache.
extern int g_texture_binning;
// Per-image ".texopt" option files are read.
extern int g_texopts;
// The renderer back ends draw the queued sprites.
extern int g_sprite_draw;
// The renderer back ends draw particles.
extern int g_particles_draw;
// Tile draws queue sprites.
extern int g_sprite_queue;
// Particle systems are updated.
extern int g_particles_update;
// Screen transitions are allowed.
extern int g_transitions;
// Milliseconds slept at every frame start.
extern int g_per_frame_sleep;
// Frame-rate cap; 0 and 1 mean none.
extern int g_max_fps;
// Read by nothing.
extern int g_spine_queue;
// The window title shows the frame rate only when exactly 1.
extern int g_window_title_fps;
// Read by nothing.
extern int g_per_frame_memcheck;
// Font description files load through the bin cache.
extern int g_font_binning;
// Controller disconnections are acted on only while the window has focus.
extern int g_controllers_disconnect_in_focus_only;
// Milliseconds of that guard.
extern int g_controllers_disconnected_timeout;
// File name of a data pack to mount at start-up; null for none.
extern char* g_pack_only;
// The reduced-resolution frame is magnified with linear filtering when not 0.
extern int g_render_scale_filter;

// Runs command_line (null does nothing) as console commands: names no table
// knows are skipped without a word, a command's output is printed, and a
// failing command's output is reported as "Error parsing command line: ...".
void tarnParseArgs(const char* command_line);
// The same for a program's arguments read whole (cmdParseArguments): no option
// is looked for inside another argument.
void tarnParseArguments(int argc, const char* const* argv);
