// 3D drawing of the OpenGL 3.1 back end.
//
// PLACEHOLDER until the 3D drawing lands: nothing is drawn or loaded.
#include "gl31.h"

void gl313dDraw() {}

void gl313dObjectRelease(TarnRender3DObject*) {}

void gl313dLoadShaders() {}
