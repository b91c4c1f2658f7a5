// Placeholder until script runs land: says which script would run and returns.
#include "luaDrivenRun.h"

#include <cstdio>

void luaDrivenRunScript(const char* script) {
    printf("luaDrivenRunScript: %s (script runs are not built yet)\n", script);
    fflush(stdout);
}
