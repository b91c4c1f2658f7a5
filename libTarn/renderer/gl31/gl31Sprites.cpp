// Sprite and particle drawing of the OpenGL 3.1 back end.
//
// PLACEHOLDER until the batch drawing lands: ranges draw nothing.
#include "gl31.h"

void gl31SpritesDrawRange(SpriteListEntry**, int) {}

void gl31SpritesDrawDone() {}

void gl31ParticlesDrawRange(int, int, int) {}

void gl31ParticlesDrawDone() {}
