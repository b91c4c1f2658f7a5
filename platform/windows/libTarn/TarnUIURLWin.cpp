// Starting the desktop's web address handler on Windows: the shell's "open"
// verb on the address, which tarnUIOpenURL has checked and prefixed.
#include "TarnUI.h"
#include "utilWin.h"

int tarnUILaunchURL(const char* url) {
    return shellRun("open", url, nullptr) ? 0 : -1;
}
