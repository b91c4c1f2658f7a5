// Start-up shared by the fuzz targets that run with development checks on:
// including this header defines the target's LLVMFuzzerInitialize, so include it
// from the target's one source file only.
#pragma once

#include "utilAssert.h"

#include <cstdio>

// Turns development checks on (the application runs with them, and no input may
// reach one) and sends standard output to /dev/null: every rejected or skipped
// input prints a line, which would slow the run down.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    g_is_production_mode = 0;
    if (!freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    return 0;
}
