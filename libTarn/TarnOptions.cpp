// Engine option variables and their defaults.
#include "TarnOptions.h"

int g_gl_debug = 0;
int g_texture_binning = 0;
int g_texopts = 0;
int g_sprite_draw = 1;
int g_particles_draw = 1;
int g_sprite_queue = 1;
int g_particles_update = 1;
int g_transitions = 1;
