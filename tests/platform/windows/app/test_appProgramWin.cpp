// The window program as a user meets it, under a real desktop: Pickwell.exe
// from the laid-out folder opens its menu window, keeps it on top, draws the
// menu, and ends with exit code 0 when its window is closed and when its Exit
// button is clicked.
#include "programRunWin.h"
#include "testSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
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
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "the window is not topmost";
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
    return drawn ? window : nullptr;
}

class WindowProgram : public ::testing::Test {
protected:
    TempDir work;
    std::string exe = programrun::folder() + "/Pickwell.exe";
};

TEST_F(WindowProgram, MenuWindowEndsWithZeroOnClose) {
    Program program(exe, "", work.path);
    ASSERT_TRUE(program.started()) << exe;
    HWND window = startMenu(program);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitExit(60000), 0) << program.output();
}

TEST_F(WindowProgram, ExitButtonEndsWithZero) {
    Program program(exe, "", work.path);
    ASSERT_TRUE(program.started()) << exe;
    HWND window = startMenu(program);
    ASSERT_NE(window, nullptr);
    // A real click on the Exit button's centre.
    POINT centre = {240, 331};
    ClientToScreen(window, &centre);
    SetForegroundWindow(window);
    SetCursorPos(centre.x, centre.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_TRUE(program.waitFor(
        [&] {
            POINT at = {};
            GetCursorPos(&at);
            return at.x == centre.x && at.y == centre.y;
        },
        5000, "the pointer over Exit"));
    // A press and release that fall into one frame of the program may pass
    // unseen by its buttons: the click is repeated until the program ends.
    DWORD start = GetTickCount();
    while (WaitForSingleObject(program.handle(), 0) != WAIT_OBJECT_0 && GetTickCount() - start < 60000) {
        SendInput(1, &clicks[0], sizeof(INPUT));
        WaitForSingleObject(program.handle(), 300);  // held for a few frames
        SendInput(1, &clicks[1], sizeof(INPUT));
        WaitForSingleObject(program.handle(), 2000);
    }
    EXPECT_EQ(program.waitExit(60000), 0) << program.output();
}

}  // namespace
