// The Linux body of the failed-check report: the report is printed, and the
// caller stops (outside production mode) at a trap a debugger catches. Errors
// and engine reports are printed; there is no debugger output.
#include "utilAssert.h"
#include "utilAssertPlatform.h"
#include "utilSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool utilAssert(const char* expression, const char* file, unsigned line) {
    printf_wrapped("ASSERTION FAILED: %s at %s(%d)\n", expression, file, (int)line);
    if (!g_is_production_mode) {
        printf_wrapped("Assertion failed\nExpression: %s\nLocation: %s(%d)\n", expression, file, (int)line);
    }
    fflush(stdout);
    return false;
}

void errorShow(const char* text) {
    if (msgBox("Error", text, 1) == 2)
        exit(-1);
}

void outputToDebugger(const char* text) {
    (void)text;
}

void engineReportf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    int len = vasprintf(&text, format, args);
    va_end(args);
    if (len >= 0)
        printf_wrapped("%s", text);
    free(text);
}
