// The Linux body of the failed-check report: the report is printed, and the
// caller stops (outside production mode) at a trap a debugger catches.
#include "utilAssert.h"

#include <cstdio>

bool utilAssert(const char* expression, const char* file, unsigned line) {
    printf_wrapped("ASSERTION FAILED: %s at %s(%d)\n", expression, file, (int)line);
    if (!g_is_production_mode) {
        printf_wrapped("Assertion failed\nExpression: %s\nLocation: %s(%d)\n", expression, file, (int)line);
    }
    fflush(stdout);
    return false;
}
