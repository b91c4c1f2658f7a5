// skingen OUT_DIR: draws the UI skin images into OUT_DIR.
#include "skinPieces.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: skingen OUT_DIR\n");
        return 2;
    }
    return skingenRun(argv[1]) ? 0 : 1;
}
