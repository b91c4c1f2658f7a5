// The 3D draw list and materials. A stand-in that does nothing until
// materials land.
#include "TarnDrawList.h"

void materialUpdateAll(unsigned) {}

void drawListDraw() {}

void drawListFinished() {}
