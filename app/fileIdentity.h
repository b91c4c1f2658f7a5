// Whether two paths name one file, links followed (one body per platform:
// fileIdentityLinux.cpp, platform/windows/app/fileIdentityWin.cpp).
#pragma once

// True when a and b both exist and are the very same file (the same device
// and file number), for example through a link or a folder link; false when
// either is missing or unreadable. Both are UTF-8 paths.
bool sameFile(const char* a, const char* b);
