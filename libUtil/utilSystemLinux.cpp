// The Linux bodies of the system functions: names from /etc/hostname, the
// password entry and /proc, the monotonic clock, and message boxes as text.
#include "utilSystem.h"

#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"

#include <errno.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string readComputerName() {
    char* text = fload("/etc/hostname", "rb", nullptr);
    if (!text)
        return "UNKNOWN";
    std::string name(text);
    free(text);
    while (!name.empty() && strchr("\r\n ", name.back()))
        name.pop_back();
    return name;
}

std::string readUserName() {
    const char* login = getlogin();
    if (login && *login)
        return login;
    // The password entry of the effective user, as the older cuserid gave it.
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[1024];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof(buf), &found) == 0 && found && found->pw_name && *found->pw_name) {
        return found->pw_name;
    }
    return "UNKNOWN";
}

std::string readExecutableDir() {
    char path[1024];
    ssize_t len = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (len <= 0)
        return ".";
    path[len] = '\0';
    return executableDirOf(path);
}
}  // namespace

const char* getComputerName() {
    static const std::string name = readComputerName();
    return name.c_str();
}

const char* getUserName() {
    static const std::string name = readUserName();
    return name.c_str();
}

const char* getExecutableDir() {
    static const std::string dir = readExecutableDir();
    return dir.c_str();
}

const char* getExecutableName() {
    return program_invocation_short_name;
}

unsigned getProcessID() {
    return (unsigned)getpid();
}

u64 getThreadID() {
    return (u64)pthread_self();
}

int getNumCPUs() {
    devassert_util(false);
    return 4;
}

void getMemoryUsage(u64* virtual_size, u64* resident_size) {
    char path[64];
    sprintf_s(path, sizeof(path), "/proc/%d/status", (int)getpid());
    getMemoryUsageFromFile(path, virtual_size, resident_size);
}

bool isDebuggerPresent() {
    return hack_is_debugger_present;
}

void debugTrap() {
    raise(SIGTRAP);
}

int msgBox(const char* title, const char* text, int type) {
    (void)type;
    printf_wrapped("%s: %s\n", title, text);
    return 1;
}

void utilSleep(unsigned ms) {
    struct timespec ts;
    ts.tv_sec = (time_t)(ms / 1000);
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

bool isElevated() {
    return false;
}

bool canElevate() {
    return false;
}

bool elevate(const char* command) {
    (void)command;
    return false;
}

bool elevateRelaunch() {
    return false;
}

u64 timeNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u;
}

u64 timeGetMS() {
    // Set up once: the raw monotonic clock is used only when asking it works.
    static const bool have_raw = [] {
        struct timespec ts;
        return clock_gettime(CLOCK_MONOTONIC_RAW, &ts) == 0;
    }();
    if (!have_raw)
        return timeNow();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return (u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u;
}
