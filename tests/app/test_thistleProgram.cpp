// Starts the built PickwellLinux program in a temporary working folder.
#include "testPaths.h"
#include "testSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

namespace {

enum class Stdin { Closed, DevNull };

struct ProgramResult {
    int exit_code = -1;
    std::string output;
};

// Starts the program with the arguments in the folder; its standard output and
// error go to a file there. Standard input is stdin_fd, or closed when it is -1;
// the child closes every descriptor in also_close. Returns the child's pid.
pid_t startProgram(const TempDir& dir, const std::vector<std::string>& args, int stdin_fd,
                   const std::vector<int>& also_close = {}) {
    std::string program = testBinaryPath("/app/PickwellLinux");
    std::string out_path = dir.path + "/program_output.txt";
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(90);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            _exit(91);
        dup2(out, 1);
        dup2(out, 2);
        close(out);
        if (stdin_fd < 0) {
            close(0);
        } else {
            dup2(stdin_fd, 0);
            close(stdin_fd);
        }
        for (int fd : also_close)
            close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(92);
    }
    return pid;
}

// Waits up to timeout_ms for the child to end, calling while_waiting (when
// given) between looks. True with its status when it ended.
bool waitForExit(pid_t pid, int timeout_ms, int* status, const std::function<void()>& while_waiting = {}) {
    return waitUntil(
        [&] {
            if (waitpid(pid, status, WNOHANG) == pid)
                return true;
            if (while_waiting)
                while_waiting();
            return false;
        },
        timeout_ms);
}

// Ends a child that is still running, and reaps it.
void killChild(pid_t pid) {
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Runs the program to its end (see startProgram) with standard input closed or
// from /dev/null. Gives up (and fails) after 60 seconds.
ProgramResult runProgram(const TempDir& dir, const std::vector<std::string>& args, Stdin in) {
    int in_fd = in == Stdin::Closed ? -1 : open("/dev/null", O_RDONLY);
    pid_t pid = startProgram(dir, args, in_fd);
    if (in_fd >= 0)
        close(in_fd);
    ProgramResult result;
    EXPECT_GT(pid, 0);
    int status = 0;
    if (!waitForExit(pid, 60000, &status)) {
        killChild(pid);
        ADD_FAILURE() << "PickwellLinux did not end";
    }
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    result.output = dir.read("program_output.txt");
    return result;
}

const char* const garden =
    "num_ticks 3\n"
    "max_dung 1\n"
    "max_saltpeter 1\n"
    "do_sun 1\n"
    "random_per_tick 20\n"
    "rule_Nit_Asc 1\n"
    "rule_Pot_Car 1\n"
    "rule_Asc_Bio 1\n"
    "desired A-\n"
    "desired B+\n";

TEST(ThistleProgram, RunsThePlannerWithInputClosed) {
    TempDir dir;
    dir.write("LICENSE.TXT", "test\n");
    dir.write("games/Garden/config_thistle.txt", garden);
    ProgramResult r = runProgram(dir, {"-thistles", "Garden"}, Stdin::Closed);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Searching...\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Tick 2: "), std::string::npos);
    EXPECT_NE(r.output.find("Done!  Recipes for desired requirements saved to "
                            "games/Garden/thistle_history.txt.\n"),
              std::string::npos);
    EXPECT_NE(r.output.find("Press any key to exit...\n"), std::string::npos);
    std::string history = dir.read("games/Garden/thistle_history.txt");
    EXPECT_NE(history.find("  Best for A-:0/0 (*)\n"), std::string::npos) << history;
    EXPECT_NE(history.find("  Best for B+:1000/1000 (-)\n"), std::string::npos);
    EXPECT_NE(history.find("possible requirements"), std::string::npos);
}

TEST(ThistleProgram, DefaultGameWithInputFromDevNull) {
    TempDir dir;
    dir.write("LICENSE.TXT", "test\n");
    dir.write("games/ATITD/config_thistle.txt", "num_ticks 1\ndesired A-\n");
    ProgramResult r = runProgram(dir, {"-THISTLE"}, Stdin::DevNull);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Loading voids and desired requirements from "
                            "games/ATITD/config_thistle_local.txt...\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(dir.read("games/ATITD/thistle_history.txt").find("  Best for A-:0/0 (*)\n"), std::string::npos);
}

TEST(ThistleProgram, FailedHistoryWriteEndsWithAnError) {
    TempDir dir;
    dir.write("LICENSE.TXT", "test\n");
    ProgramResult r = runProgram(dir, {"-thistle", "Nowhere"}, Stdin::Closed);
    EXPECT_NE(r.output.find("Failed to load games/Nowhere/config_thistle.txt"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Could not write games/Nowhere/thistle_history.txt"), std::string::npos) << r.output;
    EXPECT_EQ(r.exit_code, 1);
}

// Reads whatever the terminal's master side has to give (the echo), so that it
// never fills up.
void drainMaster(int master) {
    char buf[256];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(master, buf, sizeof(buf)) > 0) {
    }
}

TEST(ThistleProgram, KeysTypedBeforeThePromptDoNotEndTheWait) {
    TempDir dir;
    dir.write("LICENSE.TXT", "test\n");
    dir.write("games/Garden/config_thistle.txt", garden);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave_name = ptsname(master);
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Keys typed while the planner has not asked for one yet.
    ASSERT_EQ(write(master, "xyz\n", 4), 4);

    pid_t pid = startProgram(dir, {"-thistles", "Garden"}, slave, {master});
    ASSERT_GT(pid, 0);
    close(slave);

    // Wait for the prompt.
    bool prompted = waitUntil(
        [&] {
            drainMaster(master);
            return dir.read("program_output.txt").find("Press any key to exit...\n") != std::string::npos;
        },
        60000);
    EXPECT_TRUE(prompted) << dir.read("program_output.txt");
    // A stale key would end the wait at once: the process must still be there
    // when the watch runs out.
    int status = 0;
    if (waitForExit(pid, 300, &status, [&] { drainMaster(master); })) {
        ADD_FAILURE() << "ended before a key was pressed";
        close(master);
        return;
    }

    // One key after the prompt ends it.
    ASSERT_EQ(write(master, "k", 1), 1);
    if (!waitForExit(pid, 10000, &status, [&] { drainMaster(master); })) {
        killChild(pid);
        ADD_FAILURE() << "a key after the prompt did not end the planner";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    close(master);
}

}  // namespace
