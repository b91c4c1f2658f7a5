// 3D drawing of the OpenGL 1.4 back end.
//
// PLACEHOLDER until the 3D drawing lands: nothing is drawn or loaded.
#include "gl14.h"

void gl143dDraw() {}

void gl143dObjectRelease(TarnRender3DObject*) {}

void gl14LoadShaders() {}
