// Links that lead nowhere: a name that is a link whose target is not there
// (on a disk not mounted yet, or moved away). One body per platform
// (utilFileLinkLinux.cpp, platform/windows/libUtil/utilFileLinkWin.cpp).
#pragma once

#include <string>

// Whether path is a link whose target does not exist; *target (not null) gets
// what the link names, as written in it (empty where the system does not
// tell). False for anything else: no entry, a link that leads somewhere, a
// loop of links.
bool fileLinkLeadsNowhere(const char* path, std::string* target);
