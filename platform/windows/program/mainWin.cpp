// The Windows program's entry point: the arguments come from the wide command
// line split by Windows' rules (so that quoted arguments arrive whole, without
// their quotes, and letters outside the ANSI code page survive), the window icon from the
// executable's icon resource 101. "--help" is answered before anything else,
// without a window.
#include "appHelp.h"
#include "appStartupWin.h"
#include "main.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::vector<std::string> args = appArgsFromCommandLine(GetCommandLineW());
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    if (appHelpAsked((int)argv.size(), argv.data())) {
        appShowHelp("Pickwell.exe");
        return 0;
    }
    // LR_DEFAULTSIZE: the image of the system's large icon size, not only the
    // 32-pixel one LoadIcon gives.
    HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
    return appRun((int)argv.size(), argv.data(), icon);
}
