// The Windows console: keys come from the C runtime's _getch (extended keys as
// two codes, 0 or 224 first: the ring keeps the 224 and drops the 0), colour,
// title, size and cursor through the console API.
#include "utilConsole.h"

#include "utilConsolePlatform.h"

#include <windows.h>
#include <conio.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "utilWin.h"

int consoleReadByte() {
    if (!GetConsoleWindow()) return -1;  // no console: no keys will come
    int c = _getch();
    return c >= 0 && c <= 255 ? c : -1;
}

void initTermios() {}

void consoleExitProcess(int) {
    // ExitProcess skips the C runtime's buffers: write them out first.
    fflush(nullptr);
    ExitProcess(0);
}

void consoleSetSize(int width, int height) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    COORD size = {(SHORT)width, (SHORT)height};
    SetConsoleScreenBufferSize(out, size);
    SMALL_RECT window = {0, 0, (SHORT)(width - 1), (SHORT)(height - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
}

void consoleGetCursorPos(ConsoleCoord* pos) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    memset(&info, 0, sizeof(info));
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        pos->X = 0;
        pos->Y = 0;
        return;
    }
    pos->X = info.dwCursorPosition.X;
    pos->Y = info.dwCursorPosition.Y;
}

void consoleSetTitle(const char* title) { SetConsoleTitleW(winToWide(title).c_str()); }

void consoleSetColor(unsigned color) {
    fflush(stdout);
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), (WORD)(color & 0xFF));
}

void consoleResetColor() { consoleSetColor(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE); }
