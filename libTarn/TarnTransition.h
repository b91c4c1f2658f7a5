// Screen transitions and the exit animation. So far only the exit animation's
// entry point, which the shutdown calls.
#pragma once

// Plays the exit animation and returns when it is over. Does nothing until
// the animation lands.
void tarnAnimateShutdown();
// Draws the running screen transition, if any, before the frame. Does nothing
// until transitions land.
void tarnTransitionRender();
