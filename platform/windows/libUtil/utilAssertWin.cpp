// The Windows body of the failed-check report: outside production mode the
// user chooses in a message box whether to end the program, stop in the
// debugger or go on.
#include "utilAssert.h"
#include "utilStrSafe.h"
#include "utilSystem.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

bool utilAssert(const char* expression, const char* file, unsigned line) {
    printf_wrapped("ASSERTION FAILED: %s at %s(%d)\n", expression, file, (int)line);
    fflush(stdout);
    if (g_is_production_mode) return false;
    char text[4096];
    sprintf_s(text, sizeof(text), "Assertion failed\r\nExpression: %s\r\nLocation: %s(%d)\r\nPress Retry to debug",
              expression, file, (int)line);
    switch (msgBox("Error", text, MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
        case IDABORT:
            fflush(nullptr);
            exit(-1);
        case IDIGNORE:
            return true;
        default:
            return false;  // Retry: the caller stops in the debugger
    }
}
