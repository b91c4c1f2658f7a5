// Engine start-up, shutdown and the frame driver. So far only the speed scale
// is here; the frame time that it scales comes with the frame driver.
#include "TarnStartup.h"

static float speed_scale = 1.0f;

void tarnSpeedScaleInc() {
    speed_scale *= 1.5f;
}

void tarnSpeedScaleDec() {
    speed_scale *= 0.6667f;
}

float tarnSpeedScaleGet() {
    return speed_scale;
}
