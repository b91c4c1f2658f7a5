// 3D drawing of the OpenGL 1.4 back end.
//
// Stand-in: no 3D object is drawn, released or loaded here.
#include "gl14.h"

void gl143dDraw() {}

void gl143dObjectRelease(TarnRender3DObject*) {}

void gl14LoadShaders() {}
