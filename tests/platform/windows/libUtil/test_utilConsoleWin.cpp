// The Windows console under a real console: each case runs in a child of the
// test program started without a console (as the GUI program starts), which
// opens one with newConsoleWindow, types into it with WriteConsoleInputW and
// reads the keys back through the ring; the parent checks the child's report.
#include "childProcessWin.h"
#include "testSupport.h"
#include "utilAssert.h"
#include "utilConsole.h"
#include "utilConsoleWin.h"
#include "utilConsolePlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key as the console receives it: its virtual key, scan code, character
// (0 for keys without one) and control-key state (ENHANCED_KEY for the grey
// keys, LEFT_ALT_PRESSED ...).
struct Key {
    WORD vk;
    WORD scan;
    wchar_t ch;
    DWORD state;
};

Key charKey(wchar_t ch) {
    WORD vk = (WORD)(VkKeyScanW(ch) & 0xFF);
    return {vk, (WORD)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), ch, 0};
}

// The attached console's input ("CONIN$") or screen buffer ("CONOUT$");
// INVALID_HANDLE_VALUE without a console. The caller closes it.
HANDLE openConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// Types the keys (down and up) into the console's input; false when the
// process has no console input.
bool typeKeys(const std::vector<Key>& keys) {
    HANDLE in = openConsole(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE)
        return false;
    std::vector<INPUT_RECORD> records;
    for (const Key& k : keys) {
        INPUT_RECORD r;
        memset(&r, 0, sizeof(r));
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = k.vk;
        r.Event.KeyEvent.wVirtualScanCode = k.scan;
        r.Event.KeyEvent.uChar.UnicodeChar = k.ch;
        r.Event.KeyEvent.dwControlKeyState = k.state;
        records.push_back(r);
        r.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(r);
    }
    DWORD written = 0;
    bool ok = WriteConsoleInputW(in, records.data(), (DWORD)records.size(), &written) && written == records.size();
    CloseHandle(in);
    return ok;
}

std::string takeKeys(int count) {
    std::string out;
    for (int i = 0; i < count; i++)
        out += std::to_string(consoleGet()) + (i + 1 < count ? "," : "");
    return out;
}

// Opens a console, types "abc", then Alt+Left (a key _getch reports as 0 and
// 155) and Left (224 and 75), then more keys than the ring holds.
int keysRole(std::string& report) {
    alarm(kChildWatchdogSeconds);  // never outlive a broken test
    report = newConsoleWindowEx(false) ? "console" : "no console";
    report += consoleHit() ? "|hit" : "|nothing";  // starts the reader
    if (!typeKeys({charKey('a'), charKey('b'), charKey('c')}))
        report += "|cannot type";
    report += "|" + takeKeys(3);
    typeKeys({{VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_ALT_PRESSED}, {VK_LEFT, 0x4B, 0, ENHANCED_KEY}});
    report += "|" + takeKeys(3);
    report += consolePeek() == 0 ? "|empty" : "|left over";

    // 1,500 keys typed at once, more than the ring holds: every key comes
    // out once, in order. (That the reader waits at a full ring is shown on
    // Linux, where the pipe's fill level tells how far it has read; wine's
    // console answers the count of pending events only after seconds.)
    std::vector<Key> many;
    std::string typed;
    for (int i = 0; i < 1500; i++) {
        wchar_t ch = (wchar_t)('a' + i % 26);
        many.push_back(charKey(ch));
        typed += (char)ch;
    }
    typeKeys(many);
    std::string got;
    for (int i = 0; i < 1500; i++)
        got += (char)consoleGet();
    report += got == typed ? "|all in order" : "|lost or reordered";
    return 0;
}

std::string consoleTitle() {
    wchar_t buf[256] = {};
    GetConsoleTitleW(buf, 256);
    return winToUTF8(buf);
}

CONSOLE_SCREEN_BUFFER_INFO screenInfo() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    memset(&info, 0, sizeof(info));
    HANDLE out = openConsole(L"CONOUT$");
    GetConsoleScreenBufferInfo(out, &info);
    CloseHandle(out);
    return info;
}

// Title, size, cursor, colour and clearing on a fresh console; a second open
// keeps the console; consoleExitProcess writes out standard output first.
int callsRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    newConsoleWindow();
    if (!GetConsoleWindow())
        report += "no console|";
    HWND first = GetConsoleWindow();
    report += newConsoleWindowEx(false) && GetConsoleWindow() == first ? "kept|" : "replaced|";

    consoleSetTitle("Pickwell ä€");
    report += consoleTitle() + "|";

    consoleSetSize(100, 300);
    CONSOLE_SCREEN_BUFFER_INFO info = screenInfo();
    report += std::to_string(info.dwSize.X) + "x" + std::to_string(info.dwSize.Y);
    report += info.srWindow.Right <= 99 && info.srWindow.Bottom <= 299 ? " fits|" : " window too big|";

    consoleSetCursorPos(5, 7);
    ConsoleCoord pos = {0, 0};
    consoleGetCursorPos(&pos);
    report += std::to_string(pos.X) + "," + std::to_string(pos.Y) + "|";

    consoleSetColor(0x1E);
    report += std::to_string(screenInfo().wAttributes) + ",";
    consoleResetColor();
    report += std::to_string(screenInfo().wAttributes) + "|";

    HANDLE out = openConsole(L"CONOUT$");
    COORD corner = {0, 0}, far_cell = {99, 299};
    DWORD n = 0;
    WriteConsoleOutputCharacterA(out, "xyz", 3, corner, &n);
    WriteConsoleOutputCharacterA(out, "w", 1, far_cell, &n);
    consoleClear();
    char cells[4] = {};
    char last[2] = {};
    WORD attr = 99;
    ReadConsoleOutputCharacterA(out, cells, 3, corner, &n);
    ReadConsoleOutputCharacterA(out, last, 1, far_cell, &n);
    ReadConsoleOutputAttribute(out, &attr, 1, far_cell, &n);
    CloseHandle(out);
    consoleGetCursorPos(&pos);
    report += "[" + std::string(cells) + last + "]" + std::to_string(attr) + " at " + std::to_string(pos.X) + "," +
              std::to_string(pos.Y);

    // A fully buffered file holds text that consoleExitProcess must write
    // out before the process ends.
    std::string out_path = std::string(getenv("PICKWELL_TEST_REPORT")) + ".out";
    FILE* pending = fopen(out_path.c_str(), "wb");
    if (!pending)
        report += "|no output file";
    if (pending)
        setvbuf(pending, nullptr, _IOFBF, 4096);
    if (pending)
        fputs("last words", pending);
    FILE* f = fopen(getenv("PICKWELL_TEST_REPORT"), "wb");  // the report now: the process ends below
    if (f) {
        fputs(report.c_str(), f);
        fclose(f);
    }
    consoleExitProcess(7);
}

// Ctrl+C in a detachable console detaches it; the program goes on.
int ctrlCRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    if (!newConsoleWindowEx(true))
        report += "no console|";
    SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C is not ignored in this process
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        report += "no event|";
    bool freed = waitUntil([] { return GetConsoleWindow() == nullptr; }, 60000);
    report += freed ? "freed|" : "still attached|";
    report += lastConsoleLine();
    return 0;
}

// A process without a console: the input has ended, the cursor is at 0, 0.
int noConsoleRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    report = std::to_string(consoleGet()) + "," + std::to_string(consoleGet()) + "|";
    ConsoleCoord pos = {3, 4};
    consoleGetCursorPos(&pos);
    report += std::to_string(pos.X) + "," + std::to_string(pos.Y);
    return 0;
}

// Started without a console (as the window program starts) but with its
// input and output redirected to files: opening a console keeps both.
int redirectedRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    report = newConsoleWindowEx(false) ? "console|" : "no console|";
    printf("through the redirection\n");
    fflush(stdout);
    for (int i = 0; i < 3; i++)
        report += std::to_string(consoleReadByte()) + (i < 2 ? "," : "");
    return 0;
}

// The console's text, its first rows with trailing blanks cut, one line each.
std::string consoleText(int rows) {
    std::string text;
    HANDLE out = openConsole(L"CONOUT$");
    if (out == INVALID_HANDLE_VALUE)
        return "<no console>";
    CONSOLE_SCREEN_BUFFER_INFO info = screenInfo();
    std::vector<char> row((size_t)info.dwSize.X);
    for (SHORT y = 0; y < rows; y++) {
        DWORD n = 0;
        COORD at = {0, y};
        if (!ReadConsoleOutputCharacterA(out, row.data(), (DWORD)row.size(), at, &n))
            break;
        std::string line(row.data(), n);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    CloseHandle(out);
    return text;
}

// Started without any standard handle (as Explorer starts the window
// program): the new console shows what standard output, standard error and
// the console output write, and standard input reads a line typed into it.
int noHandlesRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    report = newConsoleWindowEx(false) ? "console|" : "no console|";
    printf("printf %d\n", 1);
    fputs("to standard error\n", stderr);
    printf_wrapped("printf_wrapped %s\n", "too");
    std::string typed = "typed\r";
    std::vector<Key> keys;
    for (char c : typed)
        keys.push_back(c == '\r' ? Key{VK_RETURN, (WORD)MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC), L'\r', 0}
                                 : charKey((wchar_t)c));
    if (!typeKeys(keys))
        report += "cannot type|";
    char line[64] = {};
    report += fgets(line, sizeof(line), stdin) ? std::string(line) : "no input\n";
    report += consoleText(4);
    return 0;
}

const bool child_roles = runChildRole({{"keys", keysRole},
                                       {"nohandles", noHandlesRole},
                                       {"calls", callsRole},
                                       {"ctrlc", ctrlCRole},
                                       {"noconsole", noConsoleRole},
                                       {"redirected", redirectedRole}});

// An inheritable handle on the file at path, for reading (its content is
// written first) or for writing.
HANDLE inheritableFile(const std::string& path, bool write, const char* content = "") {
    if (!write) {
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fputs(content, f);
            fclose(f);
        }
    }
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    return CreateFileW(winToWide(path.c_str()).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST(ConsoleWindows, KeysTypedIntoTheConsoleArriveThroughTheRing) {
    ASSERT_FALSE(child_roles);
    TempDir dir;
    ChildResult r = startChild("keys", dir.file("report"), DETACHED_PROCESS);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.exit_code, 0u);
    // Alt+Left arrives as 0 and 155: the 0 is dropped; Left as 224 and 75:
    // both kept.
    EXPECT_EQ(r.report, "console|nothing|97,98,99|155,224,75|empty|all in order");
}

TEST(ConsoleWindows, TitleSizeCursorColourAndClear) {
    TempDir dir;
    ChildResult r = startChild("calls", dir.file("report"), DETACHED_PROCESS);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.exit_code, 7u);
    EXPECT_EQ(r.report, "kept|Pickwell ä€|100x300 fits|5,7|30,7|[    ]0 at 0,0");
    std::string out;
    FILE* f = fopen(dir.file("report.out").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    size_t n = fread(buf, 1, sizeof(buf), f);
    fclose(f);
    out.assign(buf, n);
    EXPECT_EQ(out, "last words");
}

TEST(ConsoleWindows, CtrlCDetachesAndTheProgramGoesOn) {
    TempDir dir;
    ChildResult r = startChild("ctrlc", dir.file("report"), DETACHED_PROCESS);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(r.report, "freed|\nConsole detached\n*** YOU MAY NOW CLOSE THIS WINDOW ***");
}

// A program started with its input and output redirected (a pipe or a file)
// and no console: a console opened later leaves both where they lead, so the
// output is not lost to the new window and the input ends at the file's end
// instead of waiting for keys.
TEST(ConsoleWindows, RedirectedHandlesStayWhenAConsoleOpens) {
    TempDir dir;
    HANDLE in = inheritableFile(dir.file("input"), false, "xy");
    HANDLE out = inheritableFile(dir.file("output"), true);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ChildResult r =
        startChild("redirected", dir.file("report"), DETACHED_PROCESS, (kChildWatchdogSeconds + 60) * 1000, in, out);
    CloseHandle(in);
    CloseHandle(out);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.report, "console|120,121,-1");
    EXPECT_EQ(readChildReport(dir.file("output")), "through the redirection\r\n");
}

// A program started without standard handles (the window program started
// from Explorer) opens a console: what it prints shows there, and standard
// input reads from it.
TEST(ConsoleWindows, AProgramStartedWithoutHandlesPrintsIntoItsNewConsole) {
    TempDir dir;
    ChildResult r = startChild("nohandles", dir.file("report"), DETACHED_PROCESS, (kChildWatchdogSeconds + 60) * 1000,
                               nullptr, nullptr, true);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.exit_code, 0u);
    // The typed line is echoed where the cursor stood, after the output.
    EXPECT_EQ(r.report, "console|typed\nprintf 1\nto standard error\nprintf_wrapped too\ntyped\n");
}

TEST(ConsoleWindows, WithoutAConsoleThereAreNoKeys) {
    TempDir dir;
    ChildResult r = startChild("noconsole", dir.file("report"), DETACHED_PROCESS);
    ASSERT_TRUE(r.ended) << r.report;
    EXPECT_EQ(r.report, "-1,-1|0,0");
}
