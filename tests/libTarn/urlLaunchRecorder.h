// Records the starts of the desktop's web address handler, so the tests of
// tarnUIOpenURL see what reached it: on Linux a fake "xdg-open" put first on
// PATH (support_urlLaunchRecorderLinux.cpp), on Windows the shell-start seam
// (tests/platform/windows/libTarn/support_urlLaunchRecorderWin.cpp).
#pragma once

#include "testSupport.h"

#include <string>
#include <vector>

// Starts recording into dir (the folder outlives the recording).
void urlRecorderStart(const TempDir& dir);
// Stops recording; a start left running or unreaped is a test failure.
void urlRecorderStop();
// The recorded starts, each the list of the handler's arguments (Windows:
// the address given to the shell's "open" verb).
std::vector<std::vector<std::string>> urlRecorderStarts();
