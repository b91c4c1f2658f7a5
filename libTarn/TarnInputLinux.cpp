// The engine input's platform part, Linux bodies.
#include "TarnInput.h"

// SDL's input-method back ends on Linux give no candidate list.
void tarnInputReadIMECandidates(TarnIMEState*) {}

// Raw mouse interface, Linux bodies: there are no raw mice, so only the system
// mouse exists. Outputs are zeroed so that callers never read garbage.

void tarnRawMouseStartup() {}

void tarnRawMouseShutdown() {}

bool tarnRawMouseFilterEvent(SDL_Event*) {
    return false;
}

int tarnRawMouseNumDevices() {
    return 0;
}

float tarnRawMouseGetSensitivity(int) {
    return 1.0f;
}

void tarnRawMouseSetSensitivity(int, float) {}

static void zeroOutputs(int* a, int* b) {
    if (a)
        *a = 0;
    if (b)
        *b = 0;
}

void tarnRawMouseGetPos(int, int* x, int* y) {
    zeroOutputs(x, y);
}

void tarnRawMouseGetDeltas(int, int* dx, int* dy) {
    zeroOutputs(dx, dy);
}

void tarnRawMouseWarp(int, int, int) {}

void tarnRawMouseClipPos(int) {}

void tarnRawMouseClipPos(int, int, int, int, int) {}

bool tarnRawMouseButtonPressed(int, int) {
    return false;
}
