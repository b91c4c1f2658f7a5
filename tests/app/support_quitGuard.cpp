// The test programs' end of the quit path. A script run inside a test program
// that reaches the quit path would end it with status 0 mid-way, its failures
// unreported and ctest counting a pass. Only the children that the quit
// tables start (PICKWELL_FRAME_LOOP_CHILD set) expect the quit; any other
// program ends with a failure status and says why.
#include "luaDrivenQuit.h"

#include <cstdio>
#include <cstdlib>

void scriptQuitTestEnd() {
    if (getenv("PICKWELL_FRAME_LOOP_CHILD"))
        _Exit(0);
    fputs("The quit path ended this test program before its tests ended\n", stderr);
    fflush(stderr);
    _Exit(70);
}
