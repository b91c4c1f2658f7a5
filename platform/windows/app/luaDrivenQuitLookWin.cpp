// The look signal of a script run on Windows, which has no signal that runs
// a handler on a chosen thread: nothing is sent, and a loop of long library
// calls hears the window's close at the hook's count and at the scripting
// functions it calls.
#include "luaDrivenQuit.h"

#include <atomic>

#include <windows.h>

namespace {

std::atomic<DWORD> script_thread_id;

}  // namespace

void scriptLookSignalBegin(void (*)()) {
    script_thread_id.store(GetCurrentThreadId());
}

void scriptLookSignalSend() {}

bool scriptLookSignalOnScriptThread() {
    return GetCurrentThreadId() == script_thread_id.load();
}
