// System queries and time.
#pragma once

#include "utilTypes.h"

// Milliseconds from a monotonic clock (arbitrary start), never going back.
u64 timeGetMS();
// Shows a message to the user. On Linux prints "%s: %s\n" (title, text) through
// printf_wrapped and returns 1 (OK). type 1 asks for OK/Cancel where a box exists.
int msgBox(const char* title, const char* text, int type);
