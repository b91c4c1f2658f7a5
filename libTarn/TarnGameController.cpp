// Game controllers and joysticks. A stand-in that does nothing until the
// controller module lands.
#include "TarnGameController.h"

void tarnGameControllerInit() {}
