// The example scripts of games/Examples as a user runs them: the built program
// started with "-run Examples/<script>" in an empty working folder on its own
// X server, the scripts found in the program's data beside the build. Each case
// drives the script as a user would (clicks, the fake game under the pointer
// showing the example's pictures, the shipped TCP client) and checks what it
// prints. The README's own example script is run as copied from it too.
#include "guideExample.h"
#include "testPaths.h"
#include "TarnImageHandler.h"
#include "screenReaderFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

using namespace srtest;

namespace {

// The program window's place on the 1280 x 1024 screen (10 pixels from the
// right edge, 275 above the bottom).
constexpr int window_x = 970, window_y = 399;

// The program with its output in a file of the working folder.
class Program {
public:
    pid_t pid = -1;
    std::string out_path;

    // Starts the program with args, in the test's folder or, with in_work,
    // in work (whose games/ it then lists).
    bool start(const TempDir& work, const std::vector<std::string>& args, bool in_work = false) {
        out_path = work.file("program_output.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in_work)
            posix_spawn_file_actions_addchdir_np(&actions, work.path.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> all = {testBinaryPath("/app/PickwellLinux")};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& a : all)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }
    std::string output() const {
        std::ifstream f(out_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool printed(const std::string& text) const {
        return waitFor([&] { return output().find(text) != std::string::npos; }, 30000);
    }
    // Asks the program to quit and waits for it; its exit status, or -1.
    int stop() {
        kill(pid, SIGTERM);
        int status = 0;
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Clicks the program's window at (x, y) of its inside.
void clickProgram(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, window_x + x, window_y + y, 0);
    XSync(d, False);
    utilSleep(50);  // the motion arrives before the press
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    utilSleep(50);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
}

// Clicks at (x, y) until the program has printed text: the first clicks may
// come before the script draws its buttons. After each click the text has a
// few seconds to appear before the next.
bool clickUntil(Display* d, Program& p, int x, int y, const std::string& text) {
    auto seen = [&] { return p.output().find(text) != std::string::npos; };
    for (int attempt = 0; attempt < 10; attempt++) {
        if (seen())
            return true;
        clickProgram(d, x, y);
        if (waitFor(seen, 3000))
            return true;
    }
    return false;
}

// How often text occurs in out.
int occurrences(const std::string& out, const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        n++;
    return n;
}

// Runs a shell command; its standard output and status.
std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return {"", -1};
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    int status = pclose(f);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class ExampleScripts : public ::testing::Test {
protected:
    XvfbServer server;
    Display* d = nullptr;
    TempDir work;

    void SetUp() override {
        ASSERT_TRUE(server.start(1280, 1024));
        setenv("DISPLAY", server.name.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        d = XOpenDisplay(server.name.c_str());
        ASSERT_NE(d, nullptr);
        // Captures take the game window's whole inside.
        work.write("settings.txt",
                   "version 2\nPair\n\tK xoffs\n\tV 0\nEndPair\nPair\n\tK yoffs\n\tV 0\nEndPair\n"
                   "Pair\n\tK woffs\n\tV 0\nEndPair\nPair\n\tK hoffs\n\tV 0\nEndPair\n");
    }
    void TearDown() override {
        if (d)
            XCloseDisplay(d);
    }
};

TEST_F(ExampleScripts, FirstScriptCountsClicksAndStops) {
    Program p;
    // Every click a click of its own, as when the second comes after the
    // desktop's double-click time (a script that ends slowly).
    setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "1", 1);
    bool started = p.start(work, {"-run", "Examples/first.lua"});
    unsetenv("SDL_MOUSE_DOUBLE_CLICK_TIME");
    ASSERT_TRUE(started);
    ASSERT_TRUE(p.printed("first.lua: started")) << p.output();
    // "Click me" at (10, 80), 140 wide; "Stop" 110 left of the right edge and
    // 10 below the top, 100 wide.
    const int STOP_X = 240, STOP_Y = 22;
    EXPECT_TRUE(clickUntil(d, p, 80, 90, "first.lua: clicked 1\n")) << p.output();
    EXPECT_TRUE(clickUntil(d, p, STOP_X, STOP_Y, "first.lua: stopped after ")) << p.output();
    // "Stop" clicked twice by a hurried hand: the second click lands on the
    // script list shown again, where no button lies (its "Exit" would quit
    // the program). A click on first.lua's row after it starts the script
    // again: the program took the hurried click and runs on.
    clickProgram(d, STOP_X, STOP_Y);
    bool again = false;
    for (int attempt = 0; attempt < 10 && !again; attempt++) {
        clickProgram(d, 60, 77);
        again = waitFor([&] { return occurrences(p.output(), "first.lua: started") == 2; }, 3000);
    }
    EXPECT_TRUE(again) << "the second click on Stop ended the program\n" << p.output();
    // A click that came late may have counted twice; the total agrees with
    // the lines printed for each click.
    int clicks = occurrences(p.output(), "first.lua: clicked ");
    EXPECT_GE(clicks, 1);
    EXPECT_NE(p.output().find("first.lua: stopped after " + std::to_string(clicks) + " clicks\n"), std::string::npos)
        << p.output();
    EXPECT_EQ(p.stop(), 0) << p.output();
}

// The README's example script as a user copies it: the indented block after
// the line that names games/MyGame/scripts/hello.lua, unindented.
std::string readmeHello() {
    std::ifstream readme(testSourcePath("/README.md"));
    std::string line, script;
    bool after = false;
    while (std::getline(readme, line)) {
        if (line.find("`games/MyGame/scripts/hello.lua`") != std::string::npos)
            after = true;
        else if (after && line.rfind("    ", 0) == 0)
            script += line.substr(4) + "\n";
        else if (!script.empty())
            break;
    }
    return script;
}

// The program window's pixels, 0x00RRGGBB, as the screen shows them now.
Scene grabProgram(Display* d, int w, int h) {
    Scene s(w, h);
    XImage* img = XGetImage(d, DefaultRootWindow(d), window_x, window_y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img)
        return Scene(0, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            s.at(x, y) = (u32)XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return s;
}

// The box around the runs of at least min_run pixels in a row of a picture
// that pass a test (a button's face or a list row, not a text's edges);
// empty when there are none.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    bool meets(const Box& o) const {
        return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
    std::string text() const {
        return empty() ? "none"
                       : std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
                             std::to_string(y1);
    }
};
Box boxOf(const Scene& s, bool (*test)(int r, int g, int b), int min_run) {
    Box box;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w;) {
            int end = x;
            for (; end < s.w; end++) {
                u32 p = s.at(end, y);
                if (!test(p >> 16 & 255, p >> 8 & 255, p & 255))
                    break;
            }
            if (end - x >= min_run) {
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, end - 1);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
            }
            x = end + 1;
        }
    return box;
}
// A button's face (a slightly blue grey), and the blue of the script list's chosen row.
bool buttonGrey(int r, int g, int b) {
    return r >= 60 && r <= 235 && std::abs(g - r) < 20 && std::abs(b - r) < 30;
}
bool rowBlue(int r, int g, int b) {
    return b > 120 && b > r + 50 && b > g + 20;
}

// The README's hello.lua copied as a user copies it: its Stop lies where the
// script list shown again when the script ends has no row, so a second click
// on Stop (a hurried user's) does not start the script again. The README's
// first example drew Stop over the list's first row.
TEST_F(ExampleScripts, ReadmeHelloDrawsStopAwayFromTheListsFirstRow) {
    const std::string hello = readmeHello();
    ASSERT_NE(hello.find("function doit()"), std::string::npos) << hello;
    work.write("games/MyGame/scripts/hello.lua", hello);
    Program p;
    ASSERT_TRUE(p.start(work, {"-run", "MyGame/hello.lua"}, true));
    // The script's frame: one button (the list's frames have two or more, a
    // box higher than one) and no list row.
    const int W = 300, H = 350;
    Box stop;
    ASSERT_TRUE(waitFor(
        [&] {
            Scene shot = grabProgram(d, W, H);
            stop = boxOf(shot, buttonGrey, 20);
            return !stop.empty() && stop.y1 - stop.y0 < 40 && boxOf(shot, rowBlue, 40).empty();
        },
        30000))
        << p.output();
    const int stop_x = (stop.x0 + stop.x1) / 2, stop_y = (stop.y0 + stop.y1) / 2;
    // Stop ends the script; the list comes back with the script's row chosen.
    Box row;
    for (int attempt = 0; attempt < 10 && row.empty(); attempt++) {
        clickProgram(d, stop_x, stop_y);
        waitFor([&] { return !(row = boxOf(grabProgram(d, W, H), rowBlue, 40)).empty(); }, 3000);
    }
    ASSERT_FALSE(row.empty()) << "Stop at " << stop.text() << " did not end the script\n" << p.output();
    EXPECT_FALSE(stop.meets(row)) << "Stop " << stop.text() << " lies over the list's first row " << row.text();
    EXPECT_EQ(p.stop(), 0) << p.output();
}

// The edit box's white field, and the white of text.
bool white(int r, int g, int b) {
    return r >= 200 && g >= 200 && b >= 200;
}

// The guide's edit box example as the body of a script's frame loop: after
// Enter in its field the greeting stays in the window, as the guide presents
// it. The example drew the greeting in the frame of the Enter only, which a
// look at the window almost never saw.
TEST_F(ExampleScripts, GuidesEditBoxExampleKeepsItsGreetingAfterEnter) {
    const std::string example = guideEditBoxExample();
    ASSERT_NE(example.find("lsEditBox("), std::string::npos) << example;
    work.write("games/MyGame/scripts/name.lua",
               "function doit()\n    while true do\n" + example + "        lsDoFrame()\n    end\nend\n");
    Program p;
    ASSERT_TRUE(p.start(work, {"-run", "MyGame/name.lua"}, true));
    const int W = 300, H = 350;
    Box field;
    ASSERT_TRUE(waitFor([&] { return !(field = boxOf(grabProgram(d, W, H), white, 100)).empty(); }, 30000))
        << p.output();
    // White below the field: the greeting.
    auto greeting = [&] {
        Scene shot = grabProgram(d, W, H);
        for (int y = 0; y < std::min(field.y1 + 3, shot.h); y++)
            for (int x = 0; x < shot.w; x++)
                shot.at(x, y) = 0;
        return boxOf(shot, white, 1);
    };
    EXPECT_TRUE(greeting().empty()) << "a greeting before Enter at " << greeting().text();
    // Enter in the field, clicked first so that it has the keys; again when
    // the program took it before the field was drawn.
    Box first;
    for (int attempt = 0; attempt < 5 && first.empty(); attempt++) {
        clickProgram(d, (field.x0 + field.x1) / 2, (field.y0 + field.y1) / 2);
        KeyCode enter = XKeysymToKeycode(d, XK_Return);
        XTestFakeKeyEvent(d, enter, True, 0);
        XTestFakeKeyEvent(d, enter, False, 0);
        XSync(d, False);
        waitFor([&] { return !(first = greeting()).empty(); }, 3000);
    }
    ASSERT_FALSE(first.empty()) << "no greeting after Enter\n" << p.output();
    // Looks at the window over many of its frames.
    for (int look = 0; look < 20; look++) {
        EXPECT_EQ(greeting().text(), first.text()) << "look " << look;
        utilSleep(20);
    }
    EXPECT_EQ(p.stop(), 0) << p.output();
}

// Copies the example game's image name into the scene with its top-left
// corner at (x, y); false when it cannot be read.
bool drawExampleImage(Scene& scene, const char* name, int x, int y) {
    TarnImage* image = pngRead((testSourcePath("/games/Examples/images/") + name).c_str());
    if (!image || image->bytesPerPixel < 3) {
        if (image)
            tarnImageFree(image);
        return false;
    }
    for (int j = 0; j < image->size[1]; j++)
        for (int i = 0; i < image->size[0]; i++) {
            const u8* px = image->data + ((size_t)j * image->size[0] + i) * image->bytesPerPixel;
            scene.at(x + i, y + j) = (u32)px[0] << 16 | (u32)px[1] << 8 | px[2];
        }
    tarnImageFree(image);
    return true;
}

TEST_F(ExampleScripts, FindScriptFindsTheImageAndTheRedPixel) {
    // The fake game shows the example's own image and one red pixel on a
    // plain background.
    const int image_x = 150, image_y = 90, red_x = 260, red_y = 40;
    Scene scene(400, 300, 0x406080);
    ASSERT_TRUE(drawExampleImage(scene, "target.png", image_x, image_y));
    scene.at(red_x, red_y) = 0xFF0000;
    FakeGame game;
    ASSERT_TRUE(game.start(100, 300, scene));
    XTestFakeMotionEvent(d, -1, 100 + 50, 300 + 50, 0);  // the pointer over the game
    XSync(d, False);

    Program p;
    ASSERT_TRUE(p.start(work, {"-run", "Examples/find.lua"}));
    ASSERT_TRUE(waitFor(
        [&] {
            std::string out = p.output();
            return out.find("find.lua: Red at") != std::string::npos ||
                   out.find("find.lua: No red pixel") != std::string::npos;
        },
        30000))
        << p.output();
    EXPECT_NE(p.output().find("find.lua: Captured 400 x 300\n"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("find.lua: Image at " + std::to_string(image_x) + ", " + std::to_string(image_y) + "\n"),
              std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find("find.lua: Red at " + std::to_string(red_x) + ", " + std::to_string(red_y) + "\n"),
              std::string::npos)
        << p.output();
    EXPECT_EQ(p.stop(), 0) << p.output();
    game.kill();
}

// The character file shipped with the example reads its sample picture, text
// in the program's own typeface, shown by the game.
TEST_F(ExampleScripts, TextScriptReadsTheSampleWithItsCharacterFile) {
    Scene scene(400, 300, 0x406080);
    ASSERT_TRUE(drawExampleImage(scene, "text_sample.png", 60, 110));
    FakeGame game;
    ASSERT_TRUE(game.start(100, 300, scene));
    XTestFakeMotionEvent(d, -1, 100 + 20, 300 + 20, 0);
    XSync(d, False);

    Program p;
    ASSERT_TRUE(p.start(work, {"-run", "Examples/textread.lua"}));
    ASSERT_TRUE(waitFor([&] { return occurrences(p.output(), "textread.lua: ") >= 2; }, 30000)) << p.output();
    EXPECT_NE(p.output().find("textread.lua: Pickwell reads this text\ntextread.lua: in its own font: 42.\n"),
              std::string::npos)
        << p.output();
    EXPECT_EQ(p.stop(), 0) << p.output();
    game.kill();
}

// Whether port 3007 of 127.0.0.1 can be listened on now, as the program's
// server listens (an address in its last state after an earlier server does
// not hold it).
bool scriptServerPortFree() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(3007);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, (sockaddr*)&address, sizeof(address)) == 0 && listen(fd, 1) == 0;
    close(fd);
    return free;
}

TEST_F(ExampleScripts, ServerScriptAnswersTheShippedClient) {
    // The example and its client use the program's own port, 3007, which
    // another program on the machine may hold for a while, or take between
    // the test's look and the program's listen: the test waits for it and
    // starts the program again rather than fail for that.
    const std::string listening = "server.lua: Listening on port 3007\n",
                      refused = "server.lua: Could not listen on port 3007";
    Program p;
    bool listens = false;
    u64 deadline = timeGetMS() + 120000;
    while (!listens && timeGetMS() < deadline) {
        if (!waitFor(scriptServerPortFree, 1000))
            continue;
        ASSERT_TRUE(p.start(work, {"-run", "Examples/server.lua"}));
        ASSERT_TRUE(waitFor([&] {
            std::string out = p.output();
            return out.find(listening) != std::string::npos || out.find(refused) != std::string::npos;
        })) << p.output();
        listens = p.output().find(listening) != std::string::npos;
        if (!listens) {
            EXPECT_EQ(p.stop(), 0) << p.output();
        }
    }
    ASSERT_TRUE(listens) << "port 3007 stayed held by another program for 120 s\n" << p.output();
    ASSERT_NE(p.output().find("TCP Server listening on port 3007"), std::string::npos) << p.output();
    auto [answer, status] = run("'" + testSourcePath("/games/Examples/client.sh") + "' 'hello there' 7 2>&1");
    EXPECT_EQ(status, 0) << answer;
    EXPECT_EQ(answer, "answer 7: HELLO THERE\n");
    EXPECT_TRUE(p.printed("server.lua: Client 1 sent 7: hello there\n")) << p.output();
    EXPECT_EQ(p.stop(), 0) << p.output();
}

// A second program (here the test itself) holding port 3007 on 127.0.0.1:
// the example says in its window, and prints, that it could not listen.
TEST_F(ExampleScripts, ServerScriptSaysWhenThePortIsTaken) {
    // Another program may hold the port for a while; the test takes it as
    // soon as it is free.
    int holder = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            holder = socket(AF_INET, SOCK_STREAM, 0);
            if (holder < 0)
                return false;
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(3007);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(holder, (sockaddr*)&address, sizeof(address)) == 0 && listen(holder, 1) == 0)
                return true;
            close(holder);
            holder = -1;
            return false;
        },
        120000))
        << "port 3007 stayed held by another program for 120 s";
    Program p;
    ASSERT_TRUE(p.start(work, {"-run", "Examples/server.lua"}));
    EXPECT_TRUE(p.printed("server.lua: Could not listen on port 3007: another program holds it\n")) << p.output();
    EXPECT_NE(p.output().find("TCP Server could not listen on port 3007"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("server.lua: Listening"), std::string::npos) << p.output();
    EXPECT_EQ(p.stop(), 0) << p.output();
    close(holder);
}

}  // namespace
