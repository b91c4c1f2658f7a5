// PickwellLinux: the program's entry point.
#include "appStartup.h"
#include "thistle.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <cstdio>

// The option string: the arguments joined with blanks, kept for the process life.
static char* options;

int main(int argc, char** argv)
{
    options = appJoinOptions(argc, argv);
    g_is_production_mode = 0;
    fileAllowCaseInsensitiveSearch(true);

    char data_root[4096];
    appFindDataRoot(data_root, sizeof(data_root));

    AppOptions opts;
    appOptionsParse(options, &opts);
    if (opts.thistle)
        thistleMain(opts.thistle_game);

    // The window, the menu and the script host come with the engine.
    printf("Only the console thistle planner is available in this build of PickwellLinux.\n"
           "Start it with: PickwellLinux -thistle [game]\n");
    fflush(stdout);
    return 2;
}
