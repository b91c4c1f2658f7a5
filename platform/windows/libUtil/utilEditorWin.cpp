// Opening a file in an editor. Only the shell's "edit" verb is asked for: the
// "open" verb would run a script (.lua, .js, .vbs ...) with whatever program
// its extension is associated with. When no editor is registered, Notepad is
// started by its absolute path, without a shell, with the file as one quoted
// argument.
#include "utilFile.h"
#include "utilWin.h"

#include <windows.h>

#include <string>

void fileOpenWithEditor(const char* path) {
    std::string native = path;
    for (char& c : native)
        if (c == '/')
            c = '\\';
    if (shellRun("edit", native.c_str(), nullptr))
        return;
    wchar_t windir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    std::string notepad = winToUTF8(windir) + "\\notepad.exe";
    std::string command = winQuoteArgument(notepad.c_str()) + " " + winQuoteArgument(native.c_str());
    processStart(notepad.c_str(), command.c_str());
}
