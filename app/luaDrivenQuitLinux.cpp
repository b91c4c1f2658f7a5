// The watch on SIGTERM and SIGINT of a script run on Linux.
#include "luaDrivenQuit.h"

#include <atomic>

#include <signal.h>
#include <string.h>

namespace {

// Set by the handler, on whichever thread takes the signal, and read by the
// watchdog's thread: an atomic, which a signal handler may set as well.
std::atomic<bool> termination_requested;
const int watched_signals[] = {SIGTERM, SIGINT};
struct sigaction previous_actions[2];

// Notes the request, then hands the signal to the handler that was there.
void onTermination(int sig, siginfo_t* info, void* context) {
    termination_requested.store(true);
    for (int i = 0; i < 2; i++) {
        if (watched_signals[i] != sig)
            continue;
        const struct sigaction& before = previous_actions[i];
        if (before.sa_flags & SA_SIGINFO)
            before.sa_sigaction(sig, info, context);
        else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
            before.sa_handler(sig);
    }
}

}  // namespace

void scriptWatchTermination() {
    static bool installed[2];
    for (int i = 0; i < 2; i++) {
        if (installed[i])
            continue;
        struct sigaction current;
        if (sigaction(watched_signals[i], nullptr, &current) != 0)
            continue;
        // Without a handler the signal ends the program anyway; a handler put
        // in place later (the window system's) must find the default.
        bool has_handler = (current.sa_flags & SA_SIGINFO)
                               ? current.sa_sigaction != nullptr
                               : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        if (!has_handler)
            continue;
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = onTermination;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        previous_actions[i] = current;
        if (sigaction(watched_signals[i], &action, nullptr) == 0)
            installed[i] = true;
    }
}

bool scriptTerminationRequested() {
    return termination_requested.load();
}
