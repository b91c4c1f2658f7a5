// Terminal console: keys typed on a real (pseudo) terminal arrive in order
// without echo; the terminal is put back on every way out; closed or ended
// standard input ends consoleGet; colour sequences.
//
// The console switches the terminal of the process that uses it, so every case
// that reads keys runs in a forked child whose standard input is a pty slave or
// a pipe; the parent plays the user (or the pipe's writer) and inspects the pty.
#include "utilAssert.h"
#include "utilConsole.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Reads what is available on fd within timeout_ms (until the child closes it or
// the time runs out).
std::string readFor(int fd, int timeout_ms, size_t want = (size_t)-1) {
    std::string out;
    while (out.size() < want) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r <= 0)
            break;
        char buf[256];
        ssize_t got = read(fd, buf, sizeof(buf));
        if (got <= 0)
            break;
        out.append(buf, (size_t)got);
    }
    return out;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(w, 0);
        done += (size_t)w;
    }
}

int waitChild(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

// A child process whose standard input and output are the slave of a fresh
// pty; `report` is a pipe from the child to the parent for results.
struct PtyChild {
    int master = -1;
    int slave = -1;
    int report = -1;
    pid_t pid = -1;
    struct termios original;

    // Runs body in the child; the child ends with _exit(0) when body returns.
    void start(const std::function<void(int report_fd)>& body) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        ASSERT_TRUE(original.c_lflag & ECHO);
        ASSERT_TRUE(original.c_lflag & ICANON);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            close(fds[0]);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            close(slave);
            alarm(10);  // never outlive a broken test
            body(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        report = fds[0];
    }
    ~PtyChild() {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
        if (report >= 0)
            close(report);
    }
    bool terminalRestored() {
        struct termios now;
        if (tcgetattr(slave, &now) != 0)
            return false;
        return now.c_lflag == original.c_lflag && now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag;
    }
};

void reportText(int fd, const std::string& text) {
    ssize_t w = write(fd, text.data(), text.size());
    (void)w;
}

TEST(Console, KeysOnATerminalArriveInOrderWithoutEcho) {
    PtyChild child;
    child.start([](int report) {
        bool hit = consoleHit();  // starts the reader and switches the terminal
        struct termios now;
        tcgetattr(STDIN_FILENO, &now);
        std::string r;
        r += hit ? 'H' : 'h';
        r += (now.c_lflag & ECHO) ? 'E' : 'e';
        r += (now.c_lflag & ICANON) ? 'C' : 'c';
        r += consolePeek() == 0 ? '0' : '?';
        reportText(report, r);
        for (int i = 0; i < 3; i++) {
            int peeked = 0;
            // Waits for the parent's keys; without one in time "0/" is reported.
            waitUntil([&] { return (peeked = consolePeek()) != 0; });
            int got = peeked ? consoleGet() : 0;
            char line[32];
            snprintf(line, sizeof(line), "%d/%d;", peeked, got);
            reportText(report, line);
        }
        consoleExitProcess(5);
    });
    // Before any key: nothing waiting, echo and canonical mode off.
    EXPECT_EQ(readFor(child.report, 5000, 4), "hec0");
    writeAll(child.master, "abc");
    EXPECT_EQ(readFor(child.report, 5000), "97/97;98/98;99/99;");
    int status = waitChild(child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Nothing of what was typed came back as echo.
    std::string shown = readFor(child.master, 100);
    EXPECT_EQ(shown.find_first_of("abc"), std::string::npos) << shown;
    EXPECT_TRUE(child.terminalRestored());
}

// Every way out of a program that has switched the terminal must restore it.
struct ExitCase {
    const char* name;
    void (*leave)();
    int signal;  // expected terminating signal; 0 for a normal exit
};

void leaveByExit() {
    exit(3);
}
void leaveByExitProcess() {
    consoleExitProcess(1);
}
void leaveByCtrlC() {
    raise(SIGINT);
}
void leaveByTerm() {
    raise(SIGTERM);
}
void leaveByHangup() {
    raise(SIGHUP);
}
void leaveByAbort() {
    abort();
}
void leaveByFailedCheck() {
    g_is_production_mode = 0;  // a failed check raises SIGTRAP
    assert_util(!"stop here");
}
void leaveByFailedCheckInProduction() {
    g_is_production_mode = 1;  // a failed check writes through a null pointer
    assert_util(!"stop here");
}

TEST(Console, TerminalIsRestoredOnEveryWayOut) {
    const ExitCase cases[] = {
        {"exit", leaveByExit, 0},
        {"consoleExitProcess", leaveByExitProcess, 0},
        {"SIGINT", leaveByCtrlC, SIGINT},
        {"SIGTERM", leaveByTerm, SIGTERM},
        {"SIGHUP", leaveByHangup, SIGHUP},
        {"abort", leaveByAbort, SIGABRT},
        {"failed check", leaveByFailedCheck, SIGTRAP},
        {"failed check in production", leaveByFailedCheckInProduction, SIGSEGV},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer build catches the null write before it happens and
        // ends the process itself, with no signal and no exit handlers.
        if (c.leave == leaveByFailedCheckInProduction)
            continue;
#endif
        PtyChild child;
        void (*leave)() = c.leave;
        child.start([leave](int report) {
            consoleHit();
            struct termios now;
            tcgetattr(STDIN_FILENO, &now);
            reportText(report, (now.c_lflag & ECHO) ? "E" : "e");
            // Silence the check's report; the pty is not read.
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDERR_FILENO);
            leave();
        });
        EXPECT_EQ(readFor(child.report, 5000, 1), "e");
        int status = waitChild(child.pid);
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status)) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.signal);
        }
        EXPECT_TRUE(child.terminalRestored());
    }
}

// A child with standard input on a pipe (or closed); out receives what it reports.
pid_t startPipeChild(int stdin_fd, int* report_out, const std::function<void(int)>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (stdin_fd >= 0) {
            dup2(stdin_fd, STDIN_FILENO);
            close(stdin_fd);
        } else {
            close(STDIN_FILENO);
        }
        alarm(10);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    *report_out = fds[0];
    return pid;
}

void reportAllKeys(int report) {
    std::string r = consoleHit() ? "H" : "h";
    r += ':';
    for (;;) {
        int c = consoleGet();
        if (c == CONSOLE_END_OF_INPUT)
            break;
        r += (char)c;
    }
    r += "|end";
    // A second call after the end returns at once as well.
    if (consoleGet() == CONSOLE_END_OF_INPUT)
        r += "|again";
    reportText(report, r);
}

TEST(Console, EndedInputEndsConsoleGet) {
    struct Case {
        const char* name;
        const char* input;  // null: standard input closed
        size_t input_size;
        const char* expect;
    } cases[] = {
        {"closed descriptor", nullptr, 0, "h:|end|again"},
        {"empty pipe", "", 0, "h:|end|again"},
        {"pipe with keys", "xy", 2, ":xy|end|again"},
        // A 0 (the first half of an extended key on Windows) is dropped; 224
        // and everything else is kept.
        {"pipe with 0 and 224", "\0a\xE0K\0", 5, ":a\xE0K|end|again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipe is written and its write end closed before the fork, so
        // the child holds no write end and sees the end of input.
        int in[2] = {-1, -1};
        if (c.input) {
            ASSERT_EQ(pipe(in), 0);
            writeAll(in[1], std::string(c.input, c.input_size));
            close(in[1]);
        }
        int report = -1;
        pid_t pid = startPipeChild(in[0], &report, reportAllKeys);
        ASSERT_GT(pid, 0);
        if (c.input)
            close(in[0]);
        std::string got = readFor(report, 5000);
        close(report);
        int status = waitChild(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (c.input_size) {
            // consoleHit may run before or after the keys arrive.
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(got.substr(1), c.expect);
        } else {
            EXPECT_EQ(got, c.expect);
        }
    }
}

TEST(Console, FullRingHoldsTheReaderBackWithoutLoss) {
    // 3,000 keys arrive while nobody takes any: the ring fills (1,024) and the
    // reader waits; afterwards every key comes out once, in order.
    std::string input;
    for (int i = 0; i < 3000; i++)
        input += (char)('!' + i % 90);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    writeAll(in[1], input);
    close(in[1]);
    int report = -1;
    pid_t pid = startPipeChild(in[0], &report, [](int rep) {
        consoleHit();
        // The reader has run into the full ring once it holds 1,024 keys and
        // waits with one more: the rest is still in the pipe.
        int left = -1;
        bool full = waitUntil([&] { return ioctl(STDIN_FILENO, FIONREAD, &left) == 0 && left == 3000 - 1025; });
        std::string r = full ? "" : "ring never filled, " + std::to_string(left) + " left: ";
        for (;;) {
            int c = consoleGet();
            if (c == CONSOLE_END_OF_INPUT)
                break;
            r += (char)c;
        }
        reportText(rep, r);
    });
    close(in[0]);
    ASSERT_GT(pid, 0);
    std::string got = readFor(report, 5000);
    close(report);
    waitChild(pid);
    EXPECT_EQ(got, input);
}

TEST(Console, ColourSequences) {
    struct Case {
        unsigned color;
        const char* expect;
        // clang-format off
    } cases[] = {
        {0, "\033[30m"},          {1, "\033[34m"},          {2, "\033[32m"},
        {4, "\033[31m"},          {7, "\033[37m"},          {12, "\033[31m\033[1m"},
        {0x7F, "\033[37m\033[1m"}, {0x1E, "\033[33m\033[1m"}, {0x10, "\033[30m"},
    };
    // clang-format on
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        consoleSetColor(c.color);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expect) << c.color;
    }
    testing::internal::CaptureStdout();
    consoleResetColor();
    consoleSetTitle("Pickwell");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[0m\033]0;Pickwell\a");

    ConsoleCoord pos = {5, 7};
    consoleGetCursorPos(&pos);
    EXPECT_EQ(pos.X, 0);
    EXPECT_EQ(pos.Y, 0);
}

}  // namespace
