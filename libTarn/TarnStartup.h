// Engine start-up, shutdown and the frame driver. So far only the speed scale of
// the frame time is here.
#pragma once

// Frame time runs 1.5 times faster.
void tarnSpeedScaleInc();
// Frame time runs at 0.6667 of its speed.
void tarnSpeedScaleDec();
// The factor from raw to scaled frame time (1 at start).
float tarnSpeedScaleGet();
