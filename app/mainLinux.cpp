// The Linux program's entry point: the arguments become the option string.
#include "appHelp.h"
#include "appStartup.h"
#include "main.h"

int main(int argc, char** argv) {
    // --help needs no display and writes no file: it is answered first.
    if (appHelpAsked(argc, argv)) {
        appShowHelp("PickwellLinux");
        return 0;
    }
    return appRun(appJoinOptions(argc, argv), nullptr);
}
