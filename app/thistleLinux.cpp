// Dropping typed keys on a terminal (the Linux body of thistleDropTypedKeys).
#include "thistle.h"

#include <termios.h>
#include <unistd.h>

void thistleDropTypedKeys() {
    if (isatty(STDIN_FILENO))
        tcflush(STDIN_FILENO, TCIFLUSH);
}
