// The Linux bodies of the file layer's platform functions: names on Linux are
// exact, so the case checks are the plain calls, and no folder is watched.
#include "utilFile.h"

#include "utilFileSystem.h"

FILE* fopenCS(const char* path, const char* mode) {
    return fsOpen(path, mode);
}

bool fileExistsRawCS(const char* path) {
    return fileExistsRaw(path);
}

void fileCheckCase(const char* path) {
    (void)path;
}

uintptr_t dirWatchStart(const char* folder) {
    (void)folder;
    return 0;
}

void dirWatchStartOnce() {}

void dirWatchProcessChanges() {}
