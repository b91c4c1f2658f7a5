// DPI awareness of the process and the display's scale on Windows. The
// process declares itself per-monitor DPI aware at run time (its manifest
// declares nothing), so the system never scales the window as a bitmap and
// captures and clicks match the real pixels. Main thread only.
#pragma once

#include <windows.h>

// The system calls of the awareness chain. The real table looks each one up
// by name at run time (User32.dll, Shcore.dll); a function the system lacks is
// null, and a null entry counts as a failed step. Tests pass their own table
// to see which calls a failure pattern makes.
struct DPIAwarenessCalls {
    BOOL(WINAPI* set_process_context)(DPI_AWARENESS_CONTEXT context);
    DPI_AWARENESS_CONTEXT(WINAPI* set_thread_context)(DPI_AWARENESS_CONTEXT context);
    HRESULT(WINAPI* set_process_awareness)(int awareness);  // Shcore's SetProcessDpiAwareness
    BOOL(WINAPI* set_process_aware)();
};
// The system's calls (looked up once; never null).
const DPIAwarenessCalls* dpiAwarenessSystemCalls();

// SetProcessDpiAwarenessContext with per-monitor aware version 2; when that is
// missing or fails, SetThreadDpiAwarenessContext with the same context (which
// changes the calling thread only). True only when the process-wide call
// succeeded: a thread change alone leaves the process as it was.
bool setDPIAwarenessContext(const DPIAwarenessCalls& calls);
bool setDPIAwarenessContext();
// Shcore's SetProcessDpiAwareness with per-monitor aware; true when it
// returned S_OK. Prints "Shcore.dll failed to load\n" when the call is missing.
bool setProcessDPIAwarenessShcore(const DPIAwarenessCalls& calls);
bool setProcessDPIAwarenessShcore();
// The awareness chain: setDPIAwarenessContext, else
// setProcessDPIAwarenessShcore, else SetProcessDPIAware. Returns the step
// that made the process aware (1, 2 or 3), 0 when none did.
int dpiAwarenessChain(const DPIAwarenessCalls& calls);
// The chain with the system's calls, once per process (later calls do
// nothing). Called by the engine's start-up and the DPI detection.
void makeProcessDPIAware();

// WM_DPICHANGED (wParam: the new DPI in its low and high words): stores
// DPI / 96 as the detected scale and, when the windowed engine window's size
// follows the DPI scale (and it is not full screen), resizes the window from
// the old scale to the new one as tarnGraphicsGetDPIScale reads it (so
// no_high_dpi and custom_dpi_scale keep the size). The rectangle the system
// suggests is not used. Returns 0 for WM_DPICHANGED, -1 for any other message.
int tarnGraphicsHandleDPIChanged(UINT message, WPARAM wParam, LPARAM lParam);
// Forgets the detected scale, so the next query detects it again (tests).
void tarnGraphicsForgetDetectedDPIScale();
