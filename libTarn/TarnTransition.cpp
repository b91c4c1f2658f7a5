// Screen transitions and the exit animation. A stand-in that does nothing
// until the animation lands.
#include "TarnTransition.h"

void tarnAnimateShutdown() {}

void tarnTransitionRender() {}
