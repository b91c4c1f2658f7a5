#include "utilSystem.h"

#include "utilAssert.h"

#include <ctime>

u64 timeGetMS() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u;
}

int msgBox(const char* title, const char* text, int type) {
    (void)type;
    printf_wrapped("%s: %s\n", title, text);
    return 1;
}
