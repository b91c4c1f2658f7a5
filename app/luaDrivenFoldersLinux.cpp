// The script host's folder buttons on Linux: the build shows none.
#include "luaDrivenFolders.h"

#include <unistd.h>

bool hostFolderButtons() {
    return false;
}

std::string hostWorkingFolder() {
    char cwd[4096];
    return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) : std::string();
}

void hostShowFolder(const std::string&) {}

void hostEditFile(const std::string&) {}

void hostOpenConsole() {}
