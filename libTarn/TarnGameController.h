// Game controllers and joysticks. So far only the mapping start-up the
// engine's general start-up calls.
#pragma once

// Hands "gamecontrollerdb.txt" to SDL as extra controller mappings. Does
// nothing until the controller module lands.
void tarnGameControllerInit();
