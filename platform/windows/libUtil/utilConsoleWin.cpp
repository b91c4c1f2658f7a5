// The Windows console: a console window opened on request (the program is a
// GUI program and has none of its own), keys from the C runtime's _getch
// (extended keys as two codes, 0 or 224 first: the ring keeps the 224 and
// drops the 0), colour, title, size and cursor through the console API.
//
// Every console call goes to "CONOUT$", the screen buffer of the console the
// process is attached to at that moment: standard output may be a pipe or a
// file, and the console may have been freed and a new one opened since.
//
// A standard handle the program was started with that is a pipe or a file
// (valid, and not a console) stays where it leads when a console opens: a
// program started with its output redirected keeps writing there, and reads a
// redirected input to its end instead of waiting on the console's keyboard.
#include "utilConsole.h"
#include "utilConsoleWin.h"

#include "utilAssert.h"
#include "utilConsolePlatform.h"
#include "utilWin.h"

#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A handle on the attached console's screen buffer or input, closed at the
// end of the scope; invalid when the process has no console.
class ConsoleHandle {
public:
    explicit ConsoleHandle(const wchar_t* name)
        : handle_(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {}
    ~ConsoleHandle() {
        if (valid())
            CloseHandle(handle_);
    }
    ConsoleHandle(const ConsoleHandle&) = delete;
    ConsoleHandle& operator=(const ConsoleHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Whether the standard handle leads to a pipe or a file: valid, and not a
// console.
bool redirected(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN &&
           !GetConsoleMode(handle, &mode);
}

// Binds the C runtime's descriptor fd, its stream and the standard handle id
// to the console device ("CONOUT$" or "CONIN$"): a handle on the device
// becomes a descriptor, which is duplicated onto fd. freopen cannot do this for
// a process started without standard handles (by Explorer, or with none
// given): its streams name no descriptor (-2), and the C runtime refuses to
// reopen such a stream, so the stream is bound to fd here. False at the first
// step that fails.
bool attachStream(FILE* stream, int fd, DWORD id, const wchar_t* device, bool input) {
    HANDLE handle = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    int opened = _open_osfhandle((intptr_t)handle, _O_TEXT | (input ? _O_RDONLY : _O_WRONLY));
    if (opened == -1) {
        CloseHandle(handle);
        return false;
    }
    if (opened != fd) {
        // fd receives a duplicate of the handle; closing the descriptor
        // closes the original.
        bool duplicated = _dup2(opened, fd) == 0;
        _close(opened);
        if (!duplicated)
            return false;
    }
    if (_fileno(stream) != fd)
        stream->_file = fd;
    clearerr(stream);
    // Text written to the console shows at once, as in a console program.
    if (!input && setvbuf(stream, nullptr, _IONBF, 0) != 0)
        return false;
    return SetStdHandle(id, (HANDLE)_get_osfhandle(fd)) != 0;
}

}  // namespace

bool newConsoleWindowEx(bool detachable) {
    const DWORD ids[3] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE, STD_INPUT_HANDLE};
    HANDLE before[3];
    bool keep[3];
    for (int i = 0; i < 3; i++) {
        before[i] = GetStdHandle(ids[i]);
        keep[i] = redirected(before[i]);
    }
    if (AllocConsole()) {
        // A new console: the standard streams that led nowhere (or to a
        // console now gone) are bound to it; redirected ones stay.
        FILE* streams[3] = {stdout, stderr, stdin};
        const int fds[3] = {1, 2, 0};
        bool attached = true;
        for (int i = 0; i < 3; i++) {
            if (keep[i]) {
                SetStdHandle(ids[i], before[i]);
                continue;
            }
            if (!attachStream(streams[i], fds[i], ids[i], i == 2 ? L"CONIN$" : L"CONOUT$", i == 2))
                attached = false;
        }
        if (!attached)
            return false;
    } else if (!ConsoleHandle(L"CONOUT$").valid()) {
        return false;  // no console, and none could be made
    }
    if (detachable)
        SetConsoleCtrlHandler(consoleCtrlHandler, TRUE);
    return true;
}

void newConsoleWindow() {
    newConsoleWindowEx(false);
}

int __stdcall consoleCtrlHandler(unsigned long event) {
    if (event != CTRL_C_EVENT)
        return FALSE;
    consoleDetach();
    return TRUE;
}

void consoleDetach() {
    printf_wrapped("\nConsole detached\n*** YOU MAY NOW CLOSE THIS WINDOW ***");
    fflush(stdout);
    FreeConsole();
}

int consoleReadByte() {
    // A redirected input is read as it is, to its end.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (redirected(in)) {
        unsigned char c = 0;
        DWORD got = 0;
        return ReadFile(in, &c, 1, &got, nullptr) && got == 1 ? c : -1;
    }
    // Without a console _getch has nothing to read: the input has ended.
    if (!ConsoleHandle(L"CONIN$").valid())
        return -1;
    int c = _getch();
    return c >= 0 && c <= 255 ? c : -1;
}

void initTermios() {}

void consoleExitProcess(int code) {
    // ExitProcess skips the C runtime's buffers: write them out first.
    fflush(nullptr);
    ExitProcess((UINT)code);
}

void consoleSetSize(int width, int height) {
    ConsoleHandle out(L"CONOUT$");
    if (!out.valid())
        return;
    COORD size = {(SHORT)width, (SHORT)height};
    SetConsoleScreenBufferSize(out.get(), size);
    // The window fits the buffer and, with room for the frame, the screen.
    COORD largest = GetLargestConsoleWindowSize(out.get());
    SMALL_RECT window = {0, 0, (SHORT)std::min(width - 1, largest.X - 3), (SHORT)std::min(height - 1, largest.Y - 5)};
    SetConsoleWindowInfo(out.get(), TRUE, &window);
}

void consoleGetCursorPos(ConsoleCoord* pos) {
    pos->X = 0;
    pos->Y = 0;
    ConsoleHandle out(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    memset(&info, 0, sizeof(info));
    if (!out.valid() || !GetConsoleScreenBufferInfo(out.get(), &info))
        return;
    pos->X = info.dwCursorPosition.X;
    pos->Y = info.dwCursorPosition.Y;
}

void consoleSetCursorPos(int x, int y) {
    ConsoleHandle out(L"CONOUT$");
    if (!out.valid())
        return;
    COORD pos = {(SHORT)x, (SHORT)y};
    SetConsoleCursorPosition(out.get(), pos);
}

void consoleSetTitle(const char* title) {
    SetConsoleTitleW(winToWide(title).c_str());
}

void consoleSetColor(unsigned color) {
    fflush(stdout);  // text already written keeps its colour
    ConsoleHandle out(L"CONOUT$");
    if (out.valid())
        SetConsoleTextAttribute(out.get(), (WORD)(color & 0xFFFF));
}

void consoleResetColor() {
    consoleSetColor(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
}

void consoleClear() {
    fflush(stdout);
    ConsoleHandle out(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    memset(&info, 0, sizeof(info));
    if (!out.valid() || !GetConsoleScreenBufferInfo(out.get(), &info))
        return;
    // Filled in place: one record for every cell of a large buffer (9,001
    // rows is the default) would be megabytes.
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, written = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterA(out.get(), ' ', cells, origin, &written);
    FillConsoleOutputAttribute(out.get(), 0, cells, origin, &written);
    SetConsoleCursorPosition(out.get(), origin);
}
