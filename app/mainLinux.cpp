// The Linux program's entry point: the arguments become the option string.
#include "appStartup.h"
#include "main.h"

int main(int argc, char** argv) {
    return appRun(appJoinOptions(argc, argv), nullptr);
}
