// The engine's sound. Stand-ins that do nothing until the sound module lands.
#include "TarnSound.h"

void tarnSoundSetVolumeOverride(float, float, float) {}

void tarnSoundOncePerFrame() {}
