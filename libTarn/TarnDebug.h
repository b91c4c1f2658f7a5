// Levelled debug print: levels 0 and 1 are printed, higher levels dropped.
#pragma once

#include "utilAssert.h"

// Formats the message and prints the result as it is (a '%' in the result is
// printed unchanged, no newline added) when level is 0 or 1; nothing above 1.
void debug(int level, const char* format, ...) UTIL_PRINTF(2, 3);
