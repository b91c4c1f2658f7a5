// The Linux program's entry point: the program reads its arguments as given.
#include "appHelp.h"
#include "main.h"

int main(int argc, char** argv) {
    // --help needs no display and writes no file: it is answered first.
    if (appHelpAsked(argc, argv)) {
        appShowHelp("PickwellLinux");
        return 0;
    }
    return appRun(argc, argv, nullptr);
}
