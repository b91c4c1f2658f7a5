// The immediate-mode UI. A stand-in that does nothing until the UI lands.
#include "TarnUI.h"

void tarnUIOncePerFrame() {}
