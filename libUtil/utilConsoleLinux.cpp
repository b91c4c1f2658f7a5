// Terminal console on Linux: termios raw input, the key source of the input
// ring, ANSI colour and title sequences, and the handlers that put the
// terminal back whichever way the process ends.
#include "utilConsole.h"

#include "utilAssert.h"

#include "utilConsolePlatform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <termios.h>
#include <unistd.h>

namespace {

std::once_flag g_termios_once;

// Saved settings of standard input; valid once g_have_saved is set.
struct termios g_saved_termios;
volatile sig_atomic_t g_have_saved = 0;

// Fatal signals after which the terminal is restored before the signal takes
// its course. SIGTRAP and SIGSEGV are how a failed check stops the program.
const int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGTRAP, SIGSEGV,
                             SIGABRT, SIGBUS,  SIGFPE, SIGILL,  SIGPIPE};
struct sigaction g_previous_actions[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];

// Async-signal-safe: tcsetattr only.
void restoreTerminal() {
    if (g_have_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

void restoreTerminalAtExit() {
    restoreTerminal();
}

// Restores the terminal, puts back the handler that was in place before ours
// and sends the signal again, so it ends the process (or reaches that handler)
// as it would have without the console. The signal is blocked while this
// handler runs and is delivered as soon as it returns.
void fatalSignalHandler(int sig) {
    int saved_errno = errno;
    restoreTerminal();
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); i++) {
        if (kFatalSignals[i] == sig) {
            sigaction(sig, &g_previous_actions[i], nullptr);
            break;
        }
    }
    raise(sig);
    errno = saved_errno;
}

void installRestoreHandlers() {
    atexit(restoreTerminalAtExit);
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); i++) {
        struct sigaction previous;
        if (sigaction(kFatalSignals[i], nullptr, &previous) != 0)
            continue;
        g_previous_actions[i] = previous;
        // A signal the program ignores stays ignored (a background run under
        // nohup, for one).
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = fatalSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(kFatalSignals[i], &action, nullptr);
    }
}

}  // namespace

int consoleReadByte() {
    for (;;) {
        unsigned char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1 ? (int)c : -1;
    }
}

void initTermios() {
    std::call_once(g_termios_once, [] {
        struct termios raw;
        if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
            g_have_saved = 1;
            installRestoreHandlers();
            raw = g_saved_termios;
            raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        }
        fflush(stdout);
        setvbuf(stdout, nullptr, _IONBF, 0);
    });
}

void consoleExitProcess(int) {
    restoreTerminal();
    exit(0);
}

// A terminal program has its console already.
void newConsoleWindow() {}

void consoleSetSize(int, int) {}

void consoleGetCursorPos(ConsoleCoord* pos) {
    pos->X = 0;
    pos->Y = 0;
}

void consoleSetTitle(const char* title) {
    printf("\33]0;%s\a", title);
}

void consoleSetColor(unsigned color) {
    int fg = 30 + (int)((color & 2) | ((color >> 2) & 1) | ((color & 1) << 2));
    printf("\033[%dm%s", fg, (color & 8) ? "\033[1m" : "");
}

void consoleResetColor() {
    printf("\033[0m");
}
