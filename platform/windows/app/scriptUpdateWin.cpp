// The program-update steps that depend on the system (the Windows bodies):
// whether the working folder holds the running program, and the restart.
#include "scriptUpdate.h"

#include "fileIdentity.h"
#include "utilSystem.h"

bool runsFromInstallFolder() {
    const char* exe = scriptUpdateTestExePath ? scriptUpdateTestExePath() : getExecutableFullPath();
    return exe && sameFile("Pickwell.exe", exe);
}

// Placeholder: the restart of the Windows program (start the module's own
// path with "--restart", then exit) comes with the application's Windows
// behaviour, together with the program itself.
std::string scriptUpdateRestart() {
    return "Cannot restart: restart the program by hand";
}
