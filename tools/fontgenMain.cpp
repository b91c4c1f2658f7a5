// fontgen FACE LICENCE OUT_DIR: writes the default font generated from the
// face file, and a copy of the face's licence, into OUT_DIR.
#include "fontgen.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: fontgen FACE.ttf LICENCE OUT_DIR\n");
        return 2;
    }
    return fontgenRun(argv[1], argv[2], argv[3]) ? 0 : 1;
}
