// Engine start-up and shutdown, the platform's part: Linux bodies.
#include "TarnStartup.h"

#include <cstdio>
#include <unistd.h>

void checkForSillyProgrammers() {}

void tarnPlatformStartup() {}

// A Linux executable carries no pack.
bool tarnHasPackResource() {
    return false;
}

char* tarnCopyPackResource(int* size) {
    *size = 0;
    return nullptr;
}

void tarnFastExit() {
    // _exit skips stdio's buffers: write out what is still pending first.
    fflush(nullptr);
    _exit(0);
}
