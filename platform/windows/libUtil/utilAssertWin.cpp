// The Windows body of the failed-check report: outside production mode the
// user chooses in a message box whether to end the program, stop in the
// debugger or go on. Errors are shown in a box unless Shift is held, and the
// console output is passed to the debugger output too.
#include "utilAssert.h"
#include "utilAssertPlatform.h"
#include "utilStrSafe.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool utilAssert(const char* expression, const char* file, unsigned line) {
    printf_wrapped("ASSERTION FAILED: %s at %s(%d)\n", expression, file, (int)line);
    fflush(stdout);
    if (g_is_production_mode)
        return false;
    char text[4096];
    sprintf_s(text, sizeof(text), "Assertion failed\r\nExpression: %s\r\nLocation: %s(%d)\r\nPress Retry to debug",
              expression, file, (int)line);
    switch (msgBox("Error", text, MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
    case IDABORT: fflush(nullptr); exit(-1);
    case IDIGNORE: return true;
    default: return false;  // Retry: the caller stops in the debugger
    }
}

namespace {
bool realShiftHeld() {
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}
ShiftHeldFunction shift_held_fn = realShiftHeld;
}  // namespace

void shiftHeldSetFunction(ShiftHeldFunction fn) {
    shift_held_fn = fn ? fn : realShiftHeld;
}

void errorShow(const char* text) {
    // Holding Shift silences a flood of errors without ending the program.
    if (shift_held_fn())
        return;
    if (msgBox("Error", text, MB_OKCANCEL) == IDCANCEL) {
        fflush(nullptr);
        exit(-1);
    }
}

void outputToDebugger(const char* text) {
    if (text[0])
        OutputDebugStringA(text);
}

void engineReportf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf_debugger(format, args);
    va_end(args);
}
