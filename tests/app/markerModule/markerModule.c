/* A native Lua module for the sandbox tests: loading it at all writes the
   file that PICKWELL_MARKER_FILE names, so a test sees whether a script
   managed to load native code. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void markerLoaded(void) {
    const char* path = getenv("PICKWELL_MARKER_FILE");
    if (path) {
        FILE* f = fopen(path, "w");
        if (f) {
            fputs("loaded\n", f);
            fclose(f);
        }
    }
}

int luaopen_markerModule(void* L) {
    (void)L;
    return 0;
}
