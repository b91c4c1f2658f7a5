// Levelled debug print.
#include "TarnDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void debug(int level, const char* format, ...) {
    if (level > 1)
        return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return;
    if ((size_t)length < sizeof(buffer)) {
        printf_wrapped("%s", buffer);
        return;
    }
    char* text = (char*)malloc((size_t)length + 1);
    va_start(args, format);
    vsnprintf(text, (size_t)length + 1, format, args);
    va_end(args);
    printf_wrapped("%s", text);
    free(text);
}
