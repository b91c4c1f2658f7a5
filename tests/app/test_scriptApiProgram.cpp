// The whole program running a script against the fake game: PickwellLinux
// started with "-run E2E/e2e.lua" in a temporary working folder on its own X
// server, the capture insets taken from settings.txt, the character file
// chosen by the script host. The script writes its results and "END" with
// io.open; the test waits for that line, then checks the results and the
// game's log, and stops both programs by their pids.
#include "testPaths.h"
#include "apiHarness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

using namespace srtest;

namespace {

const char* e2e_script = R"(
function doit()
  local f = io.open("e2e_result.txt", "w")
  lsSetCaptureWindow()
  srReadScreen()
  local size = srGetWindowSize()
  f:write("size ", size[0], ",", size[1], "\n")
  local p = srFindImage("ok.png", 899)
  f:write("exact ", p[0], ",", p[1], "\n")
  local frame = srFindFirstTextRegion()
  srStripRegion(frame[0] + 1, frame[1] + 1, frame[2] - 2, frame[3] - 2)
  local lines = srParseTextRegion(frame[0] + 1, frame[1] + 1, frame[2] - 2, frame[3] - 2)
  f:write("text ", lines[0], ",", lines[1], " ", lines[2], "\n")
  srClickMouse(p[0] + 5, p[1] + 5)
  f:write("END\n")
  f:close()
end
)";

// Starts program with args in the working folder, its output in out_path;
// the pid, or -1.
pid_t startProgram(const std::string& out_path, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

TEST(ScriptApiProgram, RunsAScriptAgainstTheFakeGame) {
    using namespace apiharness;
    XvfbServer server;
    ASSERT_TRUE(server.start(1280, 1024));
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);

    TempDir work{TempDir::ENTER};
    ASSERT_TRUE(writeGame(work.path));
    work.write("games/E2E/scripts/e2e.lua", e2e_script);
    const int xo = 3, yo = 20;
    work.write("settings.txt",
               "version 2\nPair\n\tK xoffs\n\tV 3\nEndPair\nPair\n\tK yoffs\n\tV 20\nEndPair\n"
               "Pair\n\tK woffs\n\tV 5\nEndPair\nPair\n\tK hoffs\n\tV 7\nEndPair\n");

    // The game left of where the program's window opens; the pointer over it.
    FakeGame game;
    ASSERT_TRUE(game.start(100, 300, scene(), actions()));
    XTestFakeMotionEvent(d, -1, 100 + 150, 300 + 120, 0);
    XSync(d, False);

    std::string out = work.file("program_output.txt");
    pid_t program = startProgram(out, {testBinaryPath("/app/PickwellLinux"), "-run", "E2E/e2e.lua"});
    ASSERT_GT(program, 0);
    bool ended =
        waitFor([&] { return work.read("games/E2E/e2e_result.txt").find("END\n") != std::string::npos; }, 30000);
    kill(program, SIGTERM);
    int status = 0;
    bool exited = waitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, 20000);
    if (!exited) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    ASSERT_TRUE(ended) << work.read("program_output.txt");
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << work.read("program_output.txt");

    auto point = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    std::string expected = "size " + point(scene_w - xo - 5, scene_h - yo - 7) + "\n" + "exact " +
                           point(exact_x - xo, exact_y - yo) + "\n" + "text " + point(text_x - xo, text_y - yo) +
                           " LA B\nEND\n";
    EXPECT_EQ(work.read("games/E2E/e2e_result.txt"), expected) << work.read("program_output.txt");
    ASSERT_TRUE(waitFor([&] { return game.events().size() >= 2; })) << game.logText();
    EXPECT_EQ(game.events(), (std::vector<std::string>{"press 1 205 155", "release 1 205 155"}));
    game.kill();
    XCloseDisplay(d);
}

}  // namespace
