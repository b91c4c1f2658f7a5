// The sockets of a run on Windows: a socket there is a handle that the C
// runtime's fstat does not tell from a later one with its number. The
// handles the run's objects reported or let go of are noted by number alone;
// closing a handle that another part of the program holds by then would be
// worse than the socket left, so none is closed, and a socket that a script
// lets go of stays open until the program ends.
#include "luaDrivenSockets.h"

#include <vector>

namespace {

std::vector<long long> run_sockets;

void note(long long fd) {
    if (fd < 0)
        return;
    for (long long noted : run_sockets) {
        if (noted == fd)
            return;
    }
    run_sockets.push_back(fd);
}

}  // namespace

void socketNoteHeld(long long fd) {
    note(fd);
}

void socketNoteReleased(long long fd) {
    note(fd);
}

bool socketOfTheRun(long long fd) {
    for (long long noted : run_sockets) {
        if (noted == fd)
            return true;
    }
    return false;
}

void socketCloseReleased() {
    run_sockets.clear();
}
