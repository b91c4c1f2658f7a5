// The program-update steps that depend on the system (the Linux bodies):
// whether the working folder holds the running program, and the restart.
#include "scriptUpdate.h"

#include "fileIdentity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char UPDATE_PROGRAM_FILE[] = "PickwellLinux";

bool runsFromInstallFolder() {
    const char* exe = scriptUpdateTestExePath ? scriptUpdateTestExePath() : "/proc/self/exe";
    return exe && sameFile("PickwellLinux", exe);
}

bool scriptUpdateMayProceed(const char*, const char*, const char*) {
    return true;
}

std::string scriptUpdateRestart() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
        return std::string("Cannot restart: ") + strerror(errno);
    std::string program = std::string(cwd) + "/PickwellLinux";
    fflush(nullptr);
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        return std::string("Cannot restart: ") + strerror(errno);
    char arg0[] = "PickwellLinux", arg1[] = "--restart";
    char* argv[] = {arg0, arg1, nullptr};
    // An ignored signal stays ignored across exec: the new program begins
    // with SIGPIPE at its default, and this one keeps its own when exec fails.
    struct sigaction pipe_default = {}, pipe_before;
    pipe_default.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &pipe_default, &pipe_before);
    execv(program.c_str(), argv);
    int exec_error = errno;
    sigaction(SIGPIPE, &pipe_before, nullptr);
    std::string text = "Cannot restart " + program + ": " + strerror(exec_error);
    printf("%s\n", text.c_str());
    return text;
}
