// The engine's options: console commands and variables registered before main,
// which the command line sets during the general start-up, and the plain
// globals the engine modules read.
#pragma once

// OpenGL debug output when the renderer starts (0).
extern int g_gl_debug;
// Image sets load through the bin cache (0).
extern int g_texture_binning;
// Per-image ".texopt" option files are read (0).
extern int g_texopts;
// The renderer back ends draw the queued sprites (1).
extern int g_sprite_draw;
// The renderer back ends draw particles (1).
extern int g_particles_draw;
// Tile draws queue sprites (1).
extern int g_sprite_queue;
// Particle systems are updated (1).
extern int g_particles_update;
// Screen transitions are allowed (1).
extern int g_transitions;
// Milliseconds slept at every frame start (0).
extern int g_per_frame_sleep;
// Frame-rate cap; 0 and 1 mean none (0).
extern int g_max_fps;
// Read by nothing (1).
extern int g_spine_queue;
// The window title shows the frame rate only when exactly 1 (2).
extern int g_window_title_fps;
// Read by nothing (0).
extern int g_per_frame_memcheck;
// Font description files load through the bin cache (0).
extern int g_font_binning;
// Controller disconnections are acted on only while the window has focus (1).
extern int g_controllers_disconnect_in_focus_only;
// Milliseconds of that guard (5000).
extern int g_controllers_disconnected_timeout;
// File name of a data pack to mount at start-up; null for none.
extern char* g_pack_only;
// The reduced-resolution frame is magnified with linear filtering when not 0 (1).
extern int g_render_scale_filter;

// Runs command_line (null does nothing) as console commands: names no table
// knows are skipped without a word, a command's output is printed, and a
// failing command's output is reported as "Error parsing command line: ...".
void tarnParseArgs(const char* command_line);
