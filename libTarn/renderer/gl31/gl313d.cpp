// 3D drawing of the OpenGL 3.1 back end.
//
// Stand-in: no 3D object is drawn, released or loaded here.
#include "gl31.h"

void gl313dDraw() {}

void gl313dObjectRelease(TarnRender3DObject*) {}

void gl313dLoadShaders() {}
