// Ends the threads that SDL and Mesa start before a test process exits.
//
// LeakSanitizer checks for leaks at exit: it stops every other thread with
// ptrace and scans its stack. A thread that is starting or ending at that
// moment (Mesa's llvmpipe rasteriser workers and its queue threads, SDL's
// threads, libdbus) can crash the tracer ("Tracer caught signal 11"), and a
// test that passed fails at exit. So every libTarn test process ends them
// first: the libraries loaded so far stay loaded (leak reports keep their
// module names), the current GL context is destroyed, SDL's subsystems quit
// (which closes the X display and with it Mesa's screen, joining its
// workers), and the exit waits until the only threads left are this one and
// the idle workers of the two pools that live for good (the global async pool
// and the folder-listing pool), which neither start nor end from here on, and
// under ThreadSanitizer its runtime's own thread.
#include "exitThreads.h"
#include "testSupport.h"
#include "utilAsync.h"
#include "utilAsyncFile.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The names of the process's threads (from /proc/self/task), comma-separated.
static std::string threadNames(int* count) {
    std::string names;
    *count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        ++*count;
        std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
        char name[64] = "";
        if (FILE* f = fopen(path.c_str(), "r")) {
            if (!fgets(name, sizeof name, f))
                name[0] = 0;
            fclose(f);
        }
        std::string n = name;
        if (!n.empty() && n.back() == '\n')
            n.pop_back();
        names += (names.empty() ? "" : ", ") + n;
    }
    closedir(dir);
    return names;
}

static int threadCount() {
    int count;
    threadNames(&count);
    return count;
}

#if !defined(__SANITIZE_THREAD__)
// Keeps a loaded library loaded until the process ends.
static int pinLibrary(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_NODELETE | RTLD_NOW);
    return 0;
}
#endif

void endGraphicsAndThreads(int lasting_threads) {
    // Nothing starts graphics or threads after the first call.
    static bool ended;
    if (ended)
        return;
    ended = true;
    // Closing SDL's video unloads the GL libraries; leak reports of their own
    // allocations must keep the module names their suppressions match.
    // ThreadSanitizer checks no leaks, and its dlopen walks every module, so
    // pinning each one there takes seconds.
#if !defined(__SANITIZE_THREAD__)
    dl_iterate_phdr(pinLibrary, nullptr);
#endif
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_GLContext context = SDL_GL_GetCurrentContext())
            SDL_GL_DeleteContext(context);
    }
    SDL_Quit();
    int pool_workers = 0;
    for (AsyncThreadPool* pool : {asyncGlobalPool(), asyncFilePool()}) {
        if (pool) {
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool_workers += pool->workers;
        }
    }
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime starts a thread of its own with the first
    // other thread, and it lives until the process ends.
    const int runtime_threads = 1;
#else
    const int runtime_threads = 0;
#endif
    // A joined thread can still be on its way out of the kernel for a moment.
    if (!waitUntil([=] { return threadCount() <= 1 + runtime_threads + pool_workers + lasting_threads; }, 5000)) {
        int count;
        fprintf(stderr, "threads still running at exit: %s\n", threadNames(&count).c_str());
    }
}

// LeakSanitizer also scans the dynamic thread-local blocks it saw handed out
// by __tls_get_addr; the blocks of the GL driver's libraries (loaded by
// dlopen) are recorded with bogus bounds and crash the tracer in the same
// way. The leak check stays on; only those blocks are not read, and the
// GL driver's own allocations are suppressed anyway.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// Registered before main, so it runs after every exit handler a test
// registers, and before the leak check, which the sanitizer runtime
// registered earlier still.
static void endAtExit() {
    endGraphicsAndThreads(0);
}
[[maybe_unused]] static const int exit_threads_registered = atexit(endAtExit);
