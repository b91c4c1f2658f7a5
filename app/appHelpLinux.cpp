// The Linux program's help goes to standard output.
#include "appHelp.h"

void appShowHelp(const char* program) {
    appPrintHelp(stdout, program);
}

const char* appDataPlaceText() {
    return "The program's own data is read from\n"
           "<prefix>/share/pickwell beside an installed program, or from the build tree.";
}
