// The look signal of a script run on Linux: a real-time signal sent to the
// script's thread, whose handler has the hook look at the next instruction.
#include "luaDrivenQuit.h"

#include <atomic>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The handler's work, the script's thread (its id for pthread_kill and the
// kernel's id, which a signal handler may ask for) and whether the handler is
// in place. Written by the script's thread before its run is made active
// under the watchdog's lock, read by the watchdog under that lock.
std::atomic<void (*)()> look_work;
pthread_t script_thread;
std::atomic<pid_t> script_tid;
std::atomic<bool> installed;

// Not a constant: the C library keeps the lowest real-time signals for itself.
int lookSignal() {
    return SIGRTMIN + 2;
}

pid_t currentTid() {
    return (pid_t)syscall(SYS_gettid);
}

void onLookSignal(int) {
    int saved = errno;
    if (void (*work)() = look_work.load())
        work();
    errno = saved;
}

}  // namespace

void scriptLookSignalBegin(void (*look)()) {
    script_thread = pthread_self();
    script_tid.store(currentTid());
    look_work.store(look);
    if (installed.load())
        return;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onLookSignal;
    // The calls the signal interrupts (a read of the script's, a socket's
    // wait) go on as if it had not come.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    installed.store(sigaction(lookSignal(), &action, nullptr) == 0);
}

void scriptLookSignalSend() {
    if (installed.load())
        pthread_kill(script_thread, lookSignal());
}

bool scriptLookSignalOnScriptThread() {
    return currentTid() == script_tid.load();
}
