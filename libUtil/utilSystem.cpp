#include "utilSystem.h"

#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

volatile bool hack_is_debugger_present = false;

// ---------------------------------------------------------------------------
// Machine and process

const char* executableDirOf(char* path) {
    char* slash = strrchr(path, '/');
    if (!slash || slash == path)
        return ".";
    *slash = '\0';
    return path;
}

const char* getExecutableFullPath() {
    static const std::string full = [] {
        char buf[4096];
        sprintf_s(buf, sizeof(buf), "%s/%s", getExecutableDir(), getExecutableName());
        return std::string(buf);
    }();
    return full.c_str();
}

char* getCommandLine(int argc, char** argv) {
    size_t size = 1;
    for (int i = 0; i < argc; i++)
        size += strlen(argv[i]) + 3;
    char* out = (char*)malloc(size);
    out[0] = '\0';
    size_t len = 0;
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const char* sep = i ? " " : "";
        if (strchr(arg, ' ')) {
            len += (size_t)sprintf_s(out + len, size - len, "%s\"%s\"", sep, arg);
        } else {
            len += (size_t)sprintf_s(out + len, size - len, "%s%s", sep, arg);
        }
    }
    return out;
}

void getMemoryUsageFromFile(const char* path, u64* virtual_size, u64* resident_size) {
    if (virtual_size)
        *virtual_size = 0;
    if (resident_size)
        *resident_size = 0;
    // Read with the C library: /proc files report a size of 0, which the file
    // layer's size-first load would take at its word.
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    std::string text;
    char chunk[1024];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        text.append(chunk, n);
    fclose(f);

    const char* delims = "\r\n\t ";
    char* context = nullptr;
    u64* target = nullptr;  // where the next token's number goes
    bool after_number = false;
    u64* last = nullptr;  // the value just read, for the unit that follows it
    for (char* tok = strtok_r(&text[0], delims, &context); tok; tok = strtok_r(nullptr, delims, &context)) {
        if (after_number) {
            // The token after a number is consumed either way.
            if (last && strcmp(tok, "kB") == 0)
                *last *= 1024;
            after_number = false;
            last = nullptr;
            continue;
        }
        if (target) {
            unsigned long long value = 0;
            if (sscanf(tok, "%llu", &value) == 1)
                *target = value;
            last = target;
            target = nullptr;
            after_number = true;
            continue;
        }
        if (strcmp(tok, "VmSize:") == 0) {
            static u64 ignored;
            target = virtual_size ? virtual_size : &ignored;
        } else if (strcmp(tok, "VmRSS:") == 0) {
            static u64 ignored;
            target = resident_size ? resident_size : &ignored;
        }
    }
}

void waitForDebugger() {
    printf_wrapped("Waiting for debugger attach...\n");
    while (!isDebuggerPresent())
        utilSleep(1);
    printf_wrapped("Debugger attached.\n");
}

// ---------------------------------------------------------------------------
// Clocks and time texts

s64 timeMsToNow() {
    static const s64 offset = (s64)(timeNow() - timeGetMS());
    return offset;
}

s64 timeGet() {
    return (s64)time(nullptr);
}

char* timeToString(u32 seconds, char* buf, size_t size) {
    time_t t = (time_t)seconds;
    ctime_s(buf, size, &t);
    return buf;
}

char* timeToLocaleString(char* buf, int size, u64 ms) {
    time_t t = (time_t)(ms / 1000);
    struct tm local;
    if (!localtime_r(&t, &local) || !strftime(buf, (size_t)size, "%c", &local)) {
        strncpy_s(buf, (size_t)size, "ERROR", _TRUNCATE);
    }
    return buf;
}

char* timeToUTCString(char* buf, size_t size, u64 ms) {
    time_t t = (time_t)(ms / 1000);
    struct tm utc;
    if (!gmtime_r(&t, &utc))
        memset(&utc, 0, sizeof(utc));
    sprintf_s(buf, size, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
              utc.tm_min, utc.tm_sec);
    return buf;
}

const char* timeUTCString() {
    static char buf[64];
    return timeToUTCString(buf, sizeof(buf), timeNow());
}

const char* timeLocalString() {
    static char buf[64];
    time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    if (!strftime(buf, sizeof(buf), "%Y-%m-%d %X", &local))
        buf[0] = '\0';
    return buf;
}

struct tm* timeLocalGet() {
    time_t t = time(nullptr);
    return localtime(&t);
}
