// The Windows parts of the render harness: the command line from the system,
// SDL's Windows video driver; there is no driver to pin (no leak checker).
#include "renderHarness.h"
#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

std::vector<std::string> renderHarnessCommandLine() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return args;
    for (int i = 0; i < count; i++)
        args.push_back(winToUTF8(argv[i]));
    LocalFree(argv);
    return args;
}

const char* renderHarnessVideoDriver() {
    return "windows";
}

void renderHarnessSetEnv(const char* name, const char* value) {
    _putenv_s(name, value);
}

void renderHarnessPinDrivers() {}
