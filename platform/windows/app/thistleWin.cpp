// Dropping typed keys on a console (the Windows body of thistleDropTypedKeys).
#include "thistle.h"

#include <windows.h>

void thistleDropTypedKeys() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode succeeds only for a console: a pipe or file keeps its bytes.
    if (in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode))
        FlushConsoleInputBuffer(in);
}
