// The Windows part of the program's start-up: the data lies beside the
// program, SDL picks its Windows video driver itself, and the arguments come
// from the wide command line.
#include "appStartup.h"
#include "appStartupWin.h"

#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

const char* appDataPlaceText() {
    return "The program's own data (LICENSE.TXT and\n"
           "the data folder) is read from the folder that holds Pickwell.exe.";
}

void appChooseVideoDriver() {}

// A Windows session always has its desktop.
bool appDisplayAvailable(FILE*) {
    return true;
}

void appDisplayCheckDone() {}

std::vector<std::string> appArgsFromCommandLine(const wchar_t* command_line) {
    int argc = 0;
    // CommandLineToArgvW reads an empty line as the program's own path.
    wchar_t** wide = command_line && *command_line ? CommandLineToArgvW(command_line, &argc) : nullptr;
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++)
        args.push_back(winToUTF8(wide[i]));
    if (wide)
        LocalFree(wide);
    return args;
}
