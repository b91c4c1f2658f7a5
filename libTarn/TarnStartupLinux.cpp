// Engine start-up and shutdown, the platform's part: Linux bodies.
#include "TarnStartup.h"

#include <cstdio>
#include <unistd.h>

void checkForSillyProgrammers() {}

void tarnPlatformStartup() {}

void tarnFastExit() {
    // _exit skips stdio's buffers: write out what is still pending first.
    fflush(nullptr);
    _exit(0);
}
