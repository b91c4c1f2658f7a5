// The Linux parts of the render harness: the command line from /proc, the X
// video driver, and pinning Mesa's driver for the leak checker.
#include "renderHarness.h"

#include <dlfcn.h>
#include <link.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<std::string> renderHarnessCommandLine() {
    std::vector<std::string> args;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (!f)
        return args;
    std::string arg;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c) {
            arg += (char)c;
        } else {
            args.push_back(arg);
            arg.clear();
        }
    }
    fclose(f);
    return args;
}

// Another driver would hide a lost X connection behind a context of a
// different kind; the tests are about X and GLX. A busy X server can close a
// new connection while Xlib still writes its set-up: that write must fail
// (and SDL's start be tried again) rather than end the process with SIGPIPE.
const char* renderHarnessVideoDriver() {
    signal(SIGPIPE, SIG_IGN);
    return "x11";
}

void renderHarnessSetEnv(const char* name, const char* value) {
    setenv(name, value, 1);
}

// Mesa unloads its driver when the last context goes; leak reports from it
// then have no module name to match. Pin every loaded DRI driver.
namespace {
int pinDriver(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_NODELETE | RTLD_NOW);
    return 0;
}
}  // namespace

void renderHarnessPinDrivers() {
    dl_iterate_phdr(pinDriver, nullptr);
}
