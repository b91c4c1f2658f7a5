// The window program's help: a program of the Windows subsystem has no
// console of its own, so the text goes to the output it was given, else to
// the console of the process that started it, else into a message box.
#include "appHelp.h"

#include "utilWin.h"

#include <windows.h>

// Writes text to handle h; true when all of it was written.
static bool writeAll(HANDLE h, const std::string& text) {
    DWORD written = 0;
    return h && h != INVALID_HANDLE_VALUE && WriteFile(h, text.data(), (DWORD)text.size(), &written, nullptr) &&
           written == text.size();
}

void appShowHelp(const char* program) {
    std::string text;
    for (char c : appHelpText(program)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    // A file, a pipe or a console handed over by the parent (a redirection).
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN && writeAll(out, text))
        return;
    // Started from a command prompt: its console.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        bool shown = writeAll(console, "\r\n" + text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (shown)
            return;
    }
    // Started from the desktop.
    MessageBoxW(nullptr, winToWide(appHelpText(program).c_str()).c_str(), L"Pickwell", MB_OK | MB_ICONINFORMATION);
}
