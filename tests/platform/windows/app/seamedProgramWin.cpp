// The window program for the tests of its elevation paths (never shipped):
// Pickwell.exe's start, with the rights query and the elevated start replaced
// as its environment says, since under wine every process runs elevated and a
// real elevated start would leave the test's control.
//   PICKWELL_TEST_ELEVATED: "1" or "0", the rights query's answer.
//   PICKWELL_TEST_ELEVATION_RECORD: the file to which each elevated start
//     appends "program|parameters" and a line end, instead of starting it.
#include "appStartupWin.h"
#include "main.h"
#include "utilElevateWin.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned recordElevatedStart(const char* program, const char* parameters) {
    const char* record = getenv("PICKWELL_TEST_ELEVATION_RECORD");
    FILE* f = record ? fopen(record, "ab") : nullptr;
    if (!f)
        return 0;
    fprintf(f, "%s|%s\n", program, parameters);
    fclose(f);
    return 4242;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* elevated = getenv("PICKWELL_TEST_ELEVATED");
    if (elevated)
        elevationStateSetFunction(strcmp(elevated, "1") == 0 ? +[] { return true; } : +[] { return false; });
    if (getenv("PICKWELL_TEST_ELEVATION_RECORD"))
        elevatedStartSetFunction(recordElevatedStart);
    std::vector<std::string> args = appArgsFromCommandLine(GetCommandLineW());
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return appRun((int)argv.size(), argv.data(), nullptr);
}
