// How a script run stops. Quitting (the window's close, SIGTERM) also ends a
// script that takes no frame steps: a hook, which looks every 1,000
// instructions while Lua code runs, and at the next instruction when the
// watchdog asks (Linux: the script's thread has not looked for 100 ms, or
// every 50 ms once a request has been noticed; so a loop of long library
// calls hears the window's close at the end of the call under way), raises
// a stop (tarnLuaRaiseStop) in its code once it has taken no step for half a
// second after the request, and a watchdog thread ends the program with
// status 0 when the run still goes on without steps three quarters of a
// second after it. A state close whose finalisers have not ended a second
// after it began (a finaliser that does not end, where no quit request can be
// seen) ends the program with status 0 and a message; the freeing of the
// heap after them is not bounded. Main thread only, but for
// scriptTerminationRequested, scriptLookSignalSend and
// scriptLookSignalOnScriptThread.
#pragma once

#include "utilTypes.h"

#include <atomic>

#include <lua.hpp>

// What lets go of the keys and buttons a script holds, from any thread, at the
// quit path's end (the run hands it over; null: nothing to let go).
typedef void (*ScriptQuitRelease)();

// Starts watching the run of the new state L: clears the run's quit times,
// installs the termination watch, starts the watchdog (once per process) and
// sets the hook on L, which the watchdog asks for a look through the look
// signal until the close begins; the calling thread is the script's. release
// is what the quit path calls before the process ends. L must be fresh, with
// nothing marked for finalisation yet: it makes the mark of the finalisers'
// end and wraps L's allocator to see it freed.
void scriptQuitWatchBegin(lua_State* L, ScriptQuitRelease release);
// The state's close begins and has ended: the watchdog bounds the finalisers
// that run in between.
void scriptQuitCloseBegin();
void scriptQuitCloseEnd();
// The run is over: the watchdog sleeps until the next one.
void scriptQuitWatchEnd();
// Waits ms milliseconds in slices, looking for a quit request (the window's
// close, SIGTERM) between them: true when the whole wait passed, false when it
// ended early on a request, which the engine and the run's quit watch then
// know. Every wait a scripting function makes goes through here. Main thread.
bool scriptWait(u64 ms);
// The look for a quit request that the hook makes, made at the start of
// every scripting function too, so a loop of calls that each return (long
// searches) hears the close within one call: raises the hook's stop once the
// script has taken no frame step for half a second after the request. Nothing
// while no run is watched. Main thread, inside a function called from L.
void scriptQuitLook(lua_State* L);
// The quit part of the frame step: ends the process (status 0) when quitting
// was requested at this step and the previous one; notes the step's time.
void scriptQuitFrameStep();

// Installs, once and only after the window system's own handler is in place,
// a watch on the system's requests to end the program (Linux: SIGTERM and
// SIGINT, passed on to the handler that was there before; Windows: nothing,
// the window's close is the request there). Called at every state creation.
void scriptWatchTermination();
// Whether such a request arrived since the watch was installed (any thread).
bool scriptTerminationRequested();

// The look signal: how the watchdog has the script's thread look for a quit
// request at its next Lua instruction. Lua lets a state's hook be set
// asynchronously only from a signal handler on the thread that runs it (as
// its own interpreter stops a script at Ctrl+C), never from another thread.
// Linux: a real-time signal to the script's thread, restarting the calls it
// interrupts, whose handler does the look's work. Windows has no such
// signal: nothing is sent, and the hook's count, the scripting functions'
// own looks and the watchdog's end bound the run there.
//
// Makes the calling thread the script's and look the handler's work
// (installed once per process). Script's thread.
void scriptLookSignalBegin(void (*look)());
// Sends the look signal to the script's thread, which must not end meanwhile
// (the watchdog sends only while the run is active, under the lock that the
// run's end takes).
void scriptLookSignalSend();
// Whether the calling thread is the script's; safe in a signal handler.
bool scriptLookSignalOnScriptThread();

// Test seam: called, when set, each time the look signal's handler sets the
// watched state's hook, with whether it runs on the script's thread and
// whether that state's close has begun; it must be safe in a signal handler,
// where it runs.
extern void (*quit_hook_set)(bool script_thread, bool closing);

// The longest a state's close may run its finalisers before the watchdog
// ends the process (1 s). Test seam: a test whose finalisers do much work on
// purpose widens it, so that a loaded machine cannot end it by chance.
extern std::atomic<u64> finalisers_bound_ms;

// Test-program seam: a test program may define this function (the program
// does not, so the weak reference stays null). The quit path calls it where it
// would end the process with status 0, so that a test program ended there
// mid-way can end with a failure instead of passing.
[[noreturn]] void scriptQuitTestEnd() __attribute__((weak));
