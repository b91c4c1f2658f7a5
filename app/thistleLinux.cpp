// The planner's terminal and memory figure on Linux (the Linux bodies of
// thistleDropTypedKeys and getMemUsage).
#include "thistle.h"
#include "thistleState.h"

#include <termios.h>
#include <unistd.h>

void thistleDropTypedKeys() {
    if (isatty(STDIN_FILENO))
        tcflush(STDIN_FILENO, TCIFLUSH);
}

u64 getMemUsage() {
    return 0;
}
