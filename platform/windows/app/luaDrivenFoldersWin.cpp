// The script host's folder, editor and console buttons on Windows.
#include "luaDrivenFolders.h"

#include "utilConsoleWin.h"
#include "utilFile.h"
#include "utilWin.h"

#include <windows.h>

#include <vector>

bool hostFolderButtons() {
    return true;
}

std::string hostWorkingFolder() {
    // Read wide: an install path outside the ANSI code page stays whole.
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (!size)
        return std::string();
    std::vector<wchar_t> buf(size + 1);
    DWORD n = GetCurrentDirectoryW((DWORD)buf.size(), buf.data());
    return n && n < buf.size() ? winToUTF8(buf.data(), (int)n) : std::string();
}

void hostShowFolder(const std::string& path) {
    exploreToFile(path.c_str());
}

void hostEditFile(const std::string& path) {
    fileOpenWithEditor(path.c_str());
}

void hostOpenConsole() {
    newConsoleWindowEx(true);
}
