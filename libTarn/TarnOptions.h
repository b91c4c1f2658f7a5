// Engine option variables: plain globals set from the command line and read
// by the modules named beside each.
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
