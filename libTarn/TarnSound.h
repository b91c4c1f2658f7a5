// The engine's sound: sounds, music and their volumes over the sound layer.
// So far only the calls the frame driver and the shutdown make are here.
#pragma once

// Drives the effects and music volumes towards the given targets (0 .. 1) at
// rate per second. Does nothing until the sound module lands.
void tarnSoundSetVolumeOverride(float effects, float music, float rate);
// Per-frame upkeep of the sound system. Does nothing until the sound module lands.
void tarnSoundOncePerFrame();
