// The test programs' end of the quit path. A script run inside a test program
// that reaches the quit path would end it with status 0 mid-way, its failures
// unreported and ctest counting a pass. Only the children that the quit
// tables start (PICKWELL_FRAME_LOOP_CHILD set) expect the quit; any other
// program ends with a failure status and says why. A child with
// PICKWELL_QUIT_CHILD_TELL_END set first prints which thread took the quit
// path: the main thread (a frame step, the hook) or another (the watchdog).
#include "luaDrivenQuit.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Static initialisation runs on the main thread.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

void scriptQuitTestEnd() {
    if (getenv("PICKWELL_FRAME_LOOP_CHILD")) {
        // Only a child whose script holds no stream's lock asks for the line.
        if (getenv("PICKWELL_QUIT_CHILD_TELL_END")) {
            fputs(
                std::this_thread::get_id() == main_thread ? "ended on the main thread\n" : "ended on another thread\n",
                stdout);
            fflush(stdout);
        }
        _Exit(0);
    }
    fputs("The quit path ended this test program before its tests ended\n", stderr);
    fflush(stderr);
    _Exit(70);
}
