// The wait of the updater's tests for a child process they started: with a
// deadline, so that a child that never ends fails its row and is ended,
// instead of holding the whole test program until the test runner's time
// limit kills it without a word of which row or where the child stood.
#pragma once

#include "testSupport.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// The longest a child may take: a guard against a child that hangs, not a
// duration any row checks (a loaded machine running the sanitizers stretches
// a child's fraction of a second many times over).
const int CHILD_HANG_GUARD_MS = 60000;

// Where the running child pid stands, as the system shows it: its state, the
// kernel function it sleeps in and its system call (number and arguments; a
// lock that is never let go shows as a futex wait).
inline std::string testChildWhere(pid_t pid) {
    auto first = [&](const std::string& name) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
        std::string line;
        std::getline(in, line);
        return line;
    };
    std::string state;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("State:", 0) == 0)
            state = line;
    return state + ", waiting in " + first("wchan") + ", system call " + first("syscall");
}

// Waits up to timeout_ms for the child pid to end and returns its wait status.
// A child that has not ended by then is killed and reaped, and the test fails
// naming what the child was doing (what) and where it stood; a child that
// cannot be waited for fails the test too. Both return -1.
inline int testWaitChild(pid_t pid, const std::string& what, int timeout_ms = CHILD_HANG_GUARD_MS) {
    int status = 0, error = 0;
    pid_t got = 0;
    waitUntil(
        [&] {
            do
                got = waitpid(pid, &status, WNOHANG);
            while (got < 0 && errno == EINTR);
            error = errno;
            return got != 0;
        },
        timeout_ms);
    if (got == pid)
        return status;
    if (got < 0) {
        ADD_FAILURE() << what << ": the child cannot be waited for: " << strerror(error);
        return -1;
    }
    std::string where = testChildWhere(pid);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << what << ": the child did not end within " << timeout_ms << " ms and was killed (" << where << ")";
    return -1;
}
