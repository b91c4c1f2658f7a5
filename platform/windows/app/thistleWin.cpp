// The planner's console and memory figure on Windows (the Windows bodies of
// thistleDropTypedKeys and getMemUsage).
#include "thistle.h"
#include "thistleState.h"
#include "utilSystem.h"

#include <windows.h>

void thistleDropTypedKeys() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode succeeds only for a console: a pipe or file keeps its bytes.
    if (in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode))
        FlushConsoleInputBuffer(in);
}

u64 getMemUsage() {
    u64 pagefile = 0;
    getMemoryUsage(&pagefile, nullptr);
    return pagefile;
}
