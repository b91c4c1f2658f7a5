// The window program as a user meets it, under a real desktop: Pickwell.exe
// from the laid-out folder opens its menu window, keeps it on top, draws the
// menu, and ends with exit code 0 when its window is closed and when its Exit
// button is clicked; started with "-run" (directly or through Greenlaunch.exe)
// it runs a script that captures, reads and clicks a window of this process.
#include "TarnImageHandler.h"
#include "fakeGameWin.h"
#include "programRunWin.h"
#include "testSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using programrun::Program;

// The pixels (0x00RRGGBB) of a client rectangle, read back from the screen.
std::vector<unsigned> clientPixels(HWND hwnd, int x, int y, int w, int h) {
    POINT origin = {x, y};
    ClientToScreen(hwnd, &origin);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
    std::vector<unsigned> pixels((size_t)w * h);
    memcpy(pixels.data(), bits, pixels.size() * 4);
    for (unsigned& p : pixels)
        p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

size_t colourCount(const std::vector<unsigned>& pixels) {
    return std::set<unsigned>(pixels.begin(), pixels.end()).size();
}

// Starts the program with no arguments in a fresh working folder and waits
// for its menu window: a visible top-level "Pickwell" window, topmost, with a
// client of 300 x 350 on which the menu has been drawn (the Exit button's
// area shows the button and its label). Returns the window; null on failure.
HWND startMenu(Program& program) {
    HWND window = nullptr;
    if (!program.waitFor(
            [&] { return (window = programrun::findWindow(program.pid(), nullptr, L"Pickwell")) != nullptr; }, 60000,
            "the menu window"))
        return nullptr;
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 350);
    // The menu is drawn: the whole client shows several colours, and the Exit
    // button's area (100 x 22 at 110 and 30 from the right and bottom edges)
    // shows more than one.
    bool drawn = program.waitFor(
        [&] {
            return colourCount(clientPixels(window, 0, 0, 300, 350)) >= 4 &&
                   colourCount(clientPixels(window, 190, 320, 100, 22)) >= 2;
        },
        60000, "the menu to be drawn");
    // The first frames put it on top: the frame that drew the menu may show
    // before the program's request to be topmost has been carried out.
    bool topmost = program.waitFor([&] { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }, 60000,
                                   "the window to be topmost");
    EXPECT_TRUE(topmost) << "the window is not topmost";
    return drawn ? window : nullptr;
}

// The text of a file, its line ends as "\n" (the program writes "\r\n").
std::string readFile(const std::string& path) {
    std::string text;
    FILE* f = _wfopen(winToWide(path.c_str()).c_str(), L"rb");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            for (size_t i = 0; i < n; i++)
                if (buf[i] != '\r')
                    text += buf[i];
        fclose(f);
    }
    return text;
}

class WindowProgram : public ::testing::Test {
protected:
    TempDir work;
    std::string exe = programrun::folder() + "/Pickwell.exe";
};

// The menu shows and the window's close ends the program with 0, also where
// SDL finds no audio output device (SDL_AUDIODRIVER naming a driver that does
// not exist): sound is optional, so the program says so once on its output
// and starts silent, with no box waiting for an answer before the menu.
TEST_F(WindowProgram, MenuWindowEndsWithZeroOnClose) {
    struct Row {
        const char* what;
        const char* audio_driver;
    } rows[] = {{"with the test lane's audio driver", nullptr}, {"without an audio device", "nosuch"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string lane_driver = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
        if (row.audio_driver)
            setenv("SDL_AUDIODRIVER", row.audio_driver, 1);
        Program program(exe, "", work.path);
        setenv("SDL_AUDIODRIVER", lane_driver.c_str(), 1);
        ASSERT_TRUE(program.started()) << exe;
        HWND window = startMenu(program);
        ASSERT_NE(window, nullptr) << program.output();
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitExit(60000), 0) << program.output();
        std::string out = program.output();
        size_t reports = 0;
        for (size_t at = out.find("sound layer error"); at != std::string::npos;
             at = out.find("sound layer error", at + 1))
            reports++;
        EXPECT_EQ(reports, row.audio_driver ? 1u : 0u) << out;
        if (row.audio_driver) {
            EXPECT_NE(out.find("TarnSound: sound is off: sound layer error! (3)"), std::string::npos) << out;
        }
    }
}

// "--help" in any letter case (every option ignores it) writes the options to
// the output the program was given and ends with 0 before anything of the
// window starts: no window, no settings file. A word that is no option opens
// the menu window as usual.
TEST_F(WindowProgram, HelpGoesToItsOutputWithoutAWindow) {
    struct Row {
        const char* args;
        bool help;
    } rows[] = {
        {"--help", true}, {"--HELP", true},          {"--Help", true},    {"-h", true},
        {"-H", true},     {"-run G/s.lua -H", true}, {"--helpme", false}, {"help", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        TempDir folder;
        Program program(exe, row.args, folder.path);
        ASSERT_TRUE(program.started()) << exe;
        if (row.help) {
            EXPECT_EQ(program.waitExit(60000), 0) << program.output();
            std::string out = program.output();
            for (const char* line : {"Usage: Pickwell.exe [options]\r\n", "-run GAME/SCRIPT", "-h, --help",
                                     "without regard to case", "the folder that holds Pickwell.exe"})
                EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
            EXPECT_EQ(out.find("share/pickwell"), std::string::npos) << out;
            EXPECT_FALSE(std::filesystem::exists(folder.file("settings.txt"))) << "the window's start-up ran";
        } else {
            EXPECT_NE(startMenu(program), nullptr) << program.output();
            EXPECT_EQ(program.output().find("Usage:"), std::string::npos) << program.output();
        }
    }
}

// The licence laid out beside the program is the project's.
TEST_F(WindowProgram, TheFolderCarriesTheLicence) {
    std::string licence = readFile(programrun::folder() + "/LICENSE.TXT");
    EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 the Pickwell authors\n", 0), 0u) << licence;
    EXPECT_NE(licence.find("Permission is hereby granted, free of charge"), std::string::npos);
}

// Clicks the client position (x, y) of window for real until the program
// ends; false when the pointer never got there.
bool clickUntilTheEnd(Program& program, HWND window, int x, int y) {
    POINT centre = {x, y};
    ClientToScreen(window, &centre);
    SetForegroundWindow(window);
    SetCursorPos(centre.x, centre.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (!program.waitFor(
            [&] {
                POINT at = {};
                GetCursorPos(&at);
                return at.x == centre.x && at.y == centre.y;
            },
            5000, "the pointer over the button"))
        return false;
    // A press and release that fall into one frame of the program may pass
    // unseen by its buttons: the click is repeated until the program ends.
    DWORD start = GetTickCount();
    while (WaitForSingleObject(program.handle(), 0) != WAIT_OBJECT_0 && GetTickCount() - start < 60000) {
        SendInput(1, &clicks[0], sizeof(INPUT));
        WaitForSingleObject(program.handle(), 300);  // held for a few frames
        SendInput(1, &clicks[1], sizeof(INPUT));
        WaitForSingleObject(program.handle(), 2000);
    }
    return true;
}

TEST_F(WindowProgram, ExitButtonEndsWithZero) {
    Program program(exe, "", work.path);
    ASSERT_TRUE(program.started()) << exe;
    HWND window = startMenu(program);
    ASSERT_NE(window, nullptr);
    // A real click on the Exit button's centre.
    ASSERT_TRUE(clickUntilTheEnd(program, window, 240, 331));
    EXPECT_EQ(program.waitExit(60000), 0) << program.output();
}

// How admin.png's opaque pixels show at the administrator row's picture
// position (32, 41): the correlation of their brightness in the picture with
// the brightness shown at the same pixels. The engine's colour path and
// filtering change the picture's colours a little, not its light and dark
// parts; what a row without the picture shows there (its button and label)
// follows the picture's pattern at most by chance.
double adminPictureMatch(HWND window) {
    TarnImage* picture = pngRead(testSourcePath("/data/graphics/admin.png").c_str());
    if (!picture || picture->bytesPerPixel != 4) {
        ADD_FAILURE() << "cannot read admin.png as RGBA";
        return 0;
    }
    int w = picture->size[0], h = picture->size[1];
    std::vector<unsigned> shown = clientPixels(window, 32, 41, w, h);
    auto brightness = [](unsigned r, unsigned g, unsigned b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    std::vector<double> want, got;
    for (int i = 0; i < w * h; i++) {
        const u8* p = picture->data + 4 * i;
        if (p[3] != 255)
            continue;
        unsigned q = shown[(size_t)i];
        want.push_back(brightness(p[0], p[1], p[2]));
        got.push_back(brightness(q >> 16 & 0xFF, q >> 8 & 0xFF, q & 0xFF));
    }
    tarnImageFree(picture);
    double n = (double)want.size(), mw = 0, mg = 0;
    for (size_t i = 0; i < want.size(); i++) {
        mw += want[i] / n;
        mg += got[i] / n;
    }
    double cov = 0, vw = 0, vg = 0;
    for (size_t i = 0; i < want.size(); i++) {
        cov += (want[i] - mw) * (got[i] - mg);
        vw += (want[i] - mw) * (want[i] - mw);
        vg += (got[i] - mg) * (got[i] - mg);
    }
    EXPECT_GT(want.size(), 20u) << "admin.png has few opaque pixels";
    return vw > 0 && vg > 0 ? cov / std::sqrt(vw * vg) : 0;
}

// The menu's "Run as Administrator" row: where the rights can be raised, its
// picture is drawn and a click on the row asks for the plain elevated
// relaunch (no parameters), after which this copy ends with 0; where they
// cannot (the real program: wine runs everything elevated), neither shows.
// The elevation is the test build's seam: nothing is started for real.
TEST_F(WindowProgram, AdministratorRowWhereTheRightsCanBeRaised) {
    struct Row {
        const char* name;
        const char* elevated;  // the seamed program's rights; null: the real program
        bool shown;
    } rows[] = {
        {"the real program, elevated under wine", nullptr, false},
        {"rights already raised", "1", false},
        {"rights that can be raised", "0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        std::string record = folder.file("relaunch.txt");
        std::string program_exe = exe;
        if (row.elevated) {
            // The test build is not laid out: its working folder holds the data.
            std::error_code ec;
            std::filesystem::copy_file(programrun::folder() + "/LICENSE.TXT", folder.file("LICENSE.TXT"), ec);
            std::filesystem::copy(programrun::folder() + "/data", folder.file("data"),
                                  std::filesystem::copy_options::recursive, ec);
            ASSERT_FALSE(ec) << ec.message();
            program_exe = testBinaryPath("/PickwellSeamed.exe");
            SetEnvironmentVariableW(L"PICKWELL_TEST_ELEVATED", winToWide(row.elevated).c_str());
            SetEnvironmentVariableW(L"PICKWELL_TEST_ELEVATION_RECORD", winToWide(record.c_str()).c_str());
        }
        Program program(program_exe, "", folder.path);
        SetEnvironmentVariableW(L"PICKWELL_TEST_ELEVATED", nullptr);
        SetEnvironmentVariableW(L"PICKWELL_TEST_ELEVATION_RECORD", nullptr);
        ASSERT_TRUE(program.started()) << program_exe;
        HWND window = startMenu(program);
        ASSERT_NE(window, nullptr);
        double match = adminPictureMatch(window);
        EXPECT_EQ(match > 0.8, row.shown) << "the picture's brightness and the brightness shown correlate by " << match;
        if (row.shown) {
            ASSERT_TRUE(clickUntilTheEnd(program, window, 150, 47));
            EXPECT_EQ(program.waitExit(60000), 0) << program.output();
            std::string relaunch = readFile(record);
            size_t bar = relaunch.find('|');
            ASSERT_NE(bar, std::string::npos) << "no elevated start asked: \"" << relaunch << "\"";
            EXPECT_EQ(relaunch.substr(bar), "|\n") << "parameters of the relaunch";
            std::string started = relaunch.substr(0, bar);
            EXPECT_EQ(started.substr(started.rfind('/') + 1), "PickwellSeamed.exe") << started;
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(program.waitExit(60000), 0) << program.output();
            EXPECT_EQ(readFile(record), "");
        }
    }
}

// The files below a folder, relative to it with "/" between names, sorted.
std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::u8path(root);
    for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file())
            files.push_back(std::filesystem::relative(it->path(), base).generic_u8string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What the program printed so far, its line ends as "\n".
std::string printed(const Program& program) {
    std::string text = program.output();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Clicks the client position (x, y) of window for real until the program has
// printed text; false when it never did. A press and release that fall into
// one frame may pass unseen, and the first clicks may come before the script
// draws its buttons: the click is repeated.
bool clickUntilPrinted(Program& program, HWND window, int x, int y, const std::string& text) {
    POINT at = {x, y};
    ClientToScreen(window, &at);
    SetForegroundWindow(window);
    SetCursorPos(at.x, at.y);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    auto seen = [&] { return printed(program).find(text) != std::string::npos; };
    for (int attempt = 0; attempt < 20 && !seen(); attempt++) {
        SendInput(1, &click[0], sizeof(INPUT));
        WaitForSingleObject(program.handle(), 300);  // held for a few frames; a late click counts twice
        SendInput(1, &click[1], sizeof(INPUT));
        fakegame::waitFor(seen, 3000);
    }
    return seen();
}

// The example game comes laid out with the program, and the program started
// from an empty working folder finds it: "-run Examples/first.lua" lists the
// games (the working folder's and the program folder's), chooses Examples and
// runs the script, which counts a click and stops on "Stop".
TEST_F(WindowProgram, TheExamplesComeWithTheFolderAndRun) {
    std::vector<std::string> laid_out = filesBelow(programrun::folder() + "/games/Examples");
    EXPECT_EQ(laid_out, filesBelow(testSourcePath("/games/Examples")));
    EXPECT_NE(std::find(laid_out.begin(), laid_out.end(), "scripts/first.lua"), laid_out.end());

    Program program(exe, "-run Examples/first.lua", work.path);
    ASSERT_TRUE(program.started()) << exe;
    ASSERT_TRUE(program.waitFor([&] { return printed(program).find("first.lua: started\n") != std::string::npos; },
                                60000, "the script's start"));
    HWND window = programrun::findWindow(program.pid(), nullptr, L"Pickwell");
    ASSERT_NE(window, nullptr);
    // "Click me" at (10, 80), 140 wide; "Stop" 110 left of the right edge
    // at the top (y 10), 100 wide, where the script list shown after it has
    // no button.
    EXPECT_TRUE(clickUntilPrinted(program, window, 80, 90, "first.lua: clicked 1\n")) << program.output();
    EXPECT_TRUE(clickUntilPrinted(program, window, 240, 22, "first.lua: stopped after ")) << program.output();
    std::string out = printed(program);
    size_t clicks = 0;
    for (size_t at = out.find("first.lua: clicked "); at != std::string::npos;
         at = out.find("first.lua: clicked ", at + 1))
        clicks++;
    EXPECT_GE(clicks, 1u);
    EXPECT_NE(out.find("first.lua: stopped after " + std::to_string(clicks) + " clicks\n"), std::string::npos) << out;
    // Back at the script list; the window closes the program.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitExit(60000), 0) << program.output();
}

const char* e2e_script = R"(
function doit()
  local f = io.open("e2e_result.txt", "w")
  lsSetCaptureWindow()
  srReadScreen()
  local size = srGetWindowSize()
  f:write("size ", size[0], ",", size[1], "\n")
  f:write("buffer ", srReadPixelFromBuffer(10, 20), "\n")
  f:write("screen ", srReadPixel(10, 20), "\n")
  srClickMouse(50, 60)
  f:write("END\n")
  f:close()
end
)";

// The script run end to end: a fake game window of this process (another
// process than the program) paints its pattern; the pointer rests over it;
// the program started with "-run E2E/e2e.lua" captures it, reads a pixel from
// the capture and from the screen, clicks it at a client position and writes
// what it saw. The program is then closed through its window.
void runScriptAgainstTheFakeGame(const std::string& exe, bool through_launcher) {
    TempDir work;
    work.write("games/E2E/scripts/e2e.lua", e2e_script);
    HWND game = fakegame::makePatternWindow(100, 300, 320, 240);
    ASSERT_NE(game, nullptr);
    fakegame::clicks.clear();
    SetCursorPos(100 + 150, 300 + 120);
    Program program(exe, "-run E2E/e2e.lua", work.path);
    ASSERT_TRUE(program.started()) << exe;
    std::string result;
    bool ended = program.waitFor(
        [&] {
            result = readFile(work.file("games/E2E/e2e_result.txt"));
            return result.find("END\n") != std::string::npos;
        },
        120000, "the script's results");
    // The program's window: of the started process, or of the one the
    // launcher started.
    HWND window = nullptr;
    program.waitFor(
        [&] {
            window = through_launcher ? FindWindowW(nullptr, L"Pickwell")
                                      : programrun::findWindow(program.pid(), nullptr, L"Pickwell");
            return window != nullptr;
        },
        60000, "the program's window");
    DWORD pid = 0;
    if (window)
        GetWindowThreadProcessId(window, &pid);
    HANDLE process =
        pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid) : nullptr;
    if (through_launcher) {
        EXPECT_EQ(program.waitExit(60000), 0) << "the launcher's exit code";
    }
    fakegame::waitFor([] { return fakegame::clicks.size() >= 2; }, 10000);
    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    if (process) {
        bool closed = fakegame::waitFor([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 60000);
        if (!closed)
            TerminateProcess(process, 99);
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
    }
    DestroyWindow(game);
    ASSERT_TRUE(ended) << "results so far: \"" << result << "\"\n" << program.output();
    EXPECT_EQ(code, 0u) << "the program's exit code on close";
    std::string colour = std::to_string(fakegame::patternAt(10, 20) << 8 | 0xFF);
    EXPECT_EQ(result, "size 320,240\nbuffer " + colour + "\nscreen " + colour + "\nEND\n") << program.output();
    EXPECT_EQ(fakegame::clicks, (std::vector<std::string>{"down 50 60", "up 50 60"}));
}

TEST_F(WindowProgram, RunsAScriptAgainstAWindowOfAnotherProcess) {
    runScriptAgainstTheFakeGame(exe, false);
}

TEST_F(WindowProgram, TheLauncherRunsTheSameScript) {
    runScriptAgainstTheFakeGame(programrun::folder() + "/Greenlaunch.exe", true);
}

}  // namespace
