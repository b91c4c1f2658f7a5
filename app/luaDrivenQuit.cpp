// How a script run stops: the hook, the watchdog thread and the quit path.
//
// A script that never reaches a frame step (a plain loop) would never see the
// window's close or SIGTERM. A hook looks for a quit request while its code
// runs, every 1,000 instructions and, asked by the watchdog thread, at the
// next instruction: whenever the script's thread has not looked for 100 ms (a
// loop of long library calls runs few instructions), and every 50 ms once a
// request has been noticed (the watchdog notices SIGTERM itself). Lua lets
// only the thread that runs a state set its hook, or a signal handler on
// that thread: the watchdog asks through the look signal
// (scriptLookSignalSend), whose handler sets the hook. The hook raises a
// stop, an error kept as a stop, once the script has taken no frame step
// for half a second after the request; the watchdog ends the
// process with status 0 when, three quarters of a second after the request,
// the run goes on without frame steps (the script caught the stop, a
// finaliser loops where Lua allows no hook, or a C call blocks, such as
// io.read on a silent input), so a request ends the program within a second
// whatever the script does.
//
// While the state closes, Lua first runs the finalisers, with hooks off, and
// then frees every object; the window's events are not read meanwhile. A
// finaliser that does not end can be stopped by nothing, so the finalisers
// are bounded: when they have not ended a second after the close began, the
// process ends with status 0 and a message, as a quit would. The freeing
// that follows is not bounded: it always ends, and a large heap takes its
// time. Where the finalisers end is told by a mark: a userdata with a
// finaliser of ours, made before anything else in the state and kept in the
// registry (which the sandboxed debug table does not give scripts), so Lua,
// which finalises in the reverse order of marking, runs its finaliser last of
// all. Its finaliser counts when the collector calls it during the close.
// A collection inside a finaliser would run the rest of the finalisers, the
// mark's among them, inside its own call, which may go on after it. A
// script's collectgarbage() collects nothing during the close (see
// luaDrivenRun.cpp); should a collection from C code come there all the
// same, the finalisers have ended when the close frees the mark, which it
// does right after the last one returned (the registry holds it until then),
// seen by the state's allocator. A mark lost before the close bounds the
// whole close.
#include "luaDrivenQuit.h"

#include "TarnFrame.h"
#include "TarnLua.h"
#include "utilSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <SDL.h>

namespace {

// Whether quitting was requested at the previous frame step.
bool quit_requested_before;

// Instructions between two looks of the hook, and milliseconds between two
// looks at the window system (the hook) and at the termination signal (the
// watchdog, while a run is active), and between two times the watchdog asks
// the hook to look at the next instruction once a request has been noticed.
// Before that it asks when the script's thread has not looked at the window
// system for QUIT_LOOK_GAP_MS.
const int QUIT_HOOK_COUNT = 1000;
const u64 QUIT_POLL_MS = 50;
const u64 QUIT_LOOK_GAP_MS = 100;
// After a quit request: when the hook raises, and when the watchdog ends the
// process. The longest a state's close may take is finalisers_bound_ms.
const u64 QUIT_RAISE_AFTER_MS = 500;
const u64 QUIT_EXIT_AFTER_MS = 750;

// Set while a script state exists (from creation to the end of its close).
std::atomic<bool> run_active;
// When a quit request was first noticed during this run (0: not yet), when
// the script last took a frame step, and when the state's close began (0: not
// closing).
std::atomic<u64> quit_noticed_ms;
std::atomic<u64> last_step_ms;
std::atomic<u64> close_started_ms;
u64 quit_next_poll_ms;
// When the script's thread last looked at the window system for a request.
std::atomic<u64> last_look_ms;
// The mark of the finalisers' end (its address), whether its finaliser ran
// in this close, and whether it ran before the close (C code took it off the
// stack): then the end of the finalisers cannot be told, and the whole close
// is bounded.
void* finalisers_mark;
std::atomic<bool> finalisers_ended;
// Whether the mark's finaliser ran inside a finaliser's own collection, and
// the state's allocator that ours wraps.
bool mark_finalised_nested;
lua_Alloc state_alloc;
void* state_alloc_data;
// What lets go of the script's keys and buttons at the quit path's end.
std::atomic<ScriptQuitRelease> quit_release;
std::atomic<bool> mark_lost;
// What the watchdog sleeps on between runs; changes of run_active wake it.
// Made once and never destroyed: the detached watchdog waits on it until the
// process ends, and destroying a condition with a waiter blocks the exit.
struct WatchdogWake {
    std::mutex mutex;
    std::condition_variable wake;
};
WatchdogWake* watchdog_wake;
// The state whose hook the look signal sets, from its creation to the start
// of its close (null otherwise), read by the signal's handler.
std::atomic<lua_State*> watched_state;

void setRunActive(bool active) {
    {
        std::lock_guard<std::mutex> lock(watchdog_wake->mutex);
        run_active.store(active);
    }
    watchdog_wake->wake.notify_one();
}

void noteQuit() {
    u64 expected = 0;
    quit_noticed_ms.compare_exchange_strong(expected, timeGetMS());
}

// Whether the window system holds a quit request that the next frame would
// see (SDL's quit event, which SIGTERM also makes, or the window's close).
bool quitPending() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
        return true;
    SDL_Event events[32];
    int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; i++)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
    return false;
}

// Looks for a quit request (the engine's flag, the termination watch, the
// window system's events) and notes one for the engine and the run. Main
// thread.
bool lookForQuit() {
    last_look_ms.store(timeGetMS());
    if (!tarnShouldQuit() && !scriptTerminationRequested() && !quitPending())
        return false;
    tarnNotifyShouldQuit();
    noteQuit();
    return true;
}

// The hook: every QUIT_HOOK_COUNT instructions, and at the next instruction
// once the watchdog asked (then back to the count).
void quitHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, quitHook, LUA_MASKCOUNT, QUIT_HOOK_COUNT);
    scriptQuitLook(L);
}

// The look signal's work, in its handler on the script's thread: the hook
// looks at the watched state's next instruction (none once its close began).
// Only atomics and lua_sethook, which Lua allows in a signal handler.
void lookAtNextInstruction() {
    lua_State* L = watched_state.load();
    if (!L)
        return;
    lua_sethook(L, quitHook, LUA_MASKCOUNT, 1);
    if (quit_hook_set)
        quit_hook_set(scriptLookSignalOnScriptThread(), close_started_ms.load() != 0);
}

// The process's end at the quit path: status 0, or the test program's own end.
[[noreturn]] void endProcess() {
    if (scriptQuitTestEnd)
        scriptQuitTestEnd();
    _Exit(0);
}

// The state's allocator, seeing the mark freed after a nested finalisation.
void* watchingAlloc(void* data, void* block, size_t old_size, size_t new_size) {
    if (new_size == 0 && block && mark_finalised_nested) {
        const char* mark = (const char*)finalisers_mark;
        if (mark >= (const char*)block && mark < (const char*)block + old_size)
            finalisers_ended.store(true);
    }
    return state_alloc(data, block, old_size, new_size);
}

}  // namespace

void (*quit_hook_set)(bool script_thread, bool closing);
std::atomic<u64> finalisers_bound_ms{1000};

void scriptQuitLook(lua_State* L) {
    // A state that is no script run (a tool's, a test's) has nothing to stop.
    if (!run_active.load())
        return;
    u64 now = timeGetMS();
    u64 noticed = quit_noticed_ms.load();
    if (!noticed) {
        if (now < quit_next_poll_ms)
            return;
        quit_next_poll_ms = now + QUIT_POLL_MS;
        lookForQuit();
        return;
    }
    // The watchdog may have noticed the request first (SIGTERM): the engine
    // must know it too, or the program would go on after the script ends.
    tarnNotifyShouldQuit();
    // A script whose frame steps come less than half a second apart ends at
    // its second step that begins with the request (scriptQuitFrameStep); one
    // whose steps are further apart, or that stopped stepping, is stopped here
    // once half a second has passed since the request and since its last
    // step.
    if (now - noticed >= QUIT_RAISE_AFTER_MS && now - last_step_ms.load() >= QUIT_RAISE_AFTER_MS)
        tarnLuaRaiseStop(L, "quitting was requested");
}

namespace {

// The longest the quit path waits for the output streams to take their
// buffered text.
const u64 QUIT_FLUSH_MS = 200;

// Set by the flushing thread once the output streams took their text.
std::atomic<bool> output_flushed;

// Ends the process at once with status 0, after printing message (when not
// null); exit() would run static destructors under the running script and
// live worker threads. The output streams are flushed, then the script's held
// keys and buttons let go (the display keeps them held after the program
// ends; the flush comes first, so a slow display cannot cost the quit's own
// message), from a thread of their own that the quit waits for no longer than
// QUIT_FLUSH_MS: the
// stuck thread may hold a stream's lock (a script blocked in io.read holds
// standard input's, which fflush(nullptr) would wait for), or write to a pipe
// that nobody reads.
[[noreturn]] void quitNow(const char* message = nullptr) {
    output_flushed.store(false);
    try {
        std::thread([message] {
            if (message)
                fputs(message, stdout);
            fflush(stdout);
            fflush(stderr);
            if (ScriptQuitRelease release = quit_release.load())
                release();
            output_flushed.store(true);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the output is left unflushed.
        endProcess();
    }
    u64 deadline = timeGetMS() + QUIT_FLUSH_MS;
    while (!output_flushed.load() && timeGetMS() < deadline)
        utilSleep(1);
    endProcess();
}

void watchdogLoop() {
    std::unique_lock<std::mutex> lock(watchdog_wake->mutex);
    for (;;) {
        // Nothing to watch between runs.
        watchdog_wake->wake.wait(lock, [] { return run_active.load(); });
        watchdog_wake->wake.wait_for(lock, std::chrono::milliseconds(QUIT_POLL_MS));
        if (!run_active.load())
            continue;
        if (scriptTerminationRequested())
            noteQuit();
        u64 noticed = quit_noticed_ms.load();
        u64 now = timeGetMS();
        // A loop of long library calls (searches of a second, string.rep of
        // megabytes, a poller's sleep) runs few instructions, so the hook's
        // count comes seldom: the script's thread, when it has not looked
        // for QUIT_LOOK_GAP_MS, is asked to look at its next instruction,
        // which hears the window's close at the end of the call under way.
        // Once a request has been noticed it looks at the window system no
        // more, so it is asked every QUIT_POLL_MS until the stop. Lua allows
        // lua_sethook asynchronously only from a signal handler on the thread
        // that runs the state; from another thread, as here, it is a race
        // that Lua makes no promise for (the call also reads the state's
        // current call record, which the running thread changes). So the
        // watchdog only sends the look signal; its handler leaves a state
        // whose close began alone. The run is active: its thread is there.
        if (now - last_look_ms.load() >= QUIT_LOOK_GAP_MS)
            scriptLookSignalSend();
        if (noticed && now - noticed >= QUIT_EXIT_AFTER_MS && now - last_step_ms.load() >= QUIT_EXIT_AFTER_MS)
            quitNow();
        u64 closing = close_started_ms.load();
        if (closing && (!finalisers_ended.load() || mark_lost.load()) && now - closing >= finalisers_bound_ms.load()) {
            quitNow(mark_lost.load() ? "The script's state did not close within a second: quitting\n"
                                     : "A finaliser of the script did not end within a second of its state's "
                                       "close: quitting\n");
        }
    }
}

// The finaliser of the mark: the finalisers of the closing state have ended.
int markFinalised(lua_State* L) {
    if (lua_touserdata(L, 1) != finalisers_mark)
        return 0;
    if (!close_started_ms.load()) {
        mark_lost.store(true);
        return 0;
    }
    // The close's collector calls it on the main thread with no frame below;
    // a finaliser's collectgarbage() has that finaliser below, which may go
    // on: the mark's freeing then tells the end.
    lua_Debug below;
    bool by_close = lua_pushthread(L) == 1 && !lua_getstack(L, 1, &below);
    lua_pop(L, 1);
    if (by_close)
        finalisers_ended.store(true);
    else
        mark_finalised_nested = true;
    return 0;
}

// Starts the watchdog once per process.
void startWatchdog() {
    if (watchdog_wake)
        return;
    watchdog_wake = new WatchdogWake;
    std::thread(watchdogLoop).detach();
}

}  // namespace

void scriptQuitWatchBegin(lua_State* L, ScriptQuitRelease release) {
    quit_release.store(release);
    quit_noticed_ms.store(0);
    last_step_ms.store(0);
    close_started_ms.store(0);
    quit_next_poll_ms = 0;
    finalisers_ended.store(false);
    mark_lost.store(false);
    mark_finalised_nested = false;
    state_alloc = lua_getallocf(L, &state_alloc_data);
    lua_setallocf(L, watchingAlloc, state_alloc_data);
    finalisers_mark = lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, markFinalised);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &finalisers_mark);
    scriptWatchTermination();
    startWatchdog();
    scriptLookSignalBegin(lookAtNextInstruction);
    lua_sethook(L, quitHook, LUA_MASKCOUNT, QUIT_HOOK_COUNT);
    watched_state.store(L);
    setRunActive(true);
}

void scriptQuitCloseBegin() {
    watched_state.store(nullptr);
    finalisers_ended.store(false);
    mark_finalised_nested = false;
    close_started_ms.store(timeGetMS());
}

void scriptQuitCloseEnd() {
    close_started_ms.store(0);
}

void scriptQuitWatchEnd() {
    setRunActive(false);
}

bool scriptWait(u64 ms) {
    u64 end = timeGetMS() + ms;
    for (;;) {
        if (quit_noticed_ms.load() || tarnShouldQuit())
            return false;
        u64 now = timeGetMS();
        if (now >= end)
            return true;
        utilSleep((unsigned)std::min(end - now, QUIT_POLL_MS));
        if (lookForQuit())
            return false;
    }
}

void scriptQuitFrameStep() {
    bool quit = tarnShouldQuit();
    if (quit && quit_requested_before)
        quitNow();
    quit_requested_before = quit;
    last_step_ms.store(timeGetMS());
}
