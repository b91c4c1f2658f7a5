// The application's frame: the per-mode dispatch with the shared "Exit" button,
// and keeping the window above other windows while the user wants it there.
// Main thread only.
#pragma once

#include "utilTypes.h"

// Whether the window should be kept above other windows (true at start).
// Scripts change it; the script host sets it when it shows its script tree.
extern bool g_want_topmost;

// What the last raise check saw: the window's physical size, the wish and the
// time in milliseconds. All zero at start.
struct TopmostState {
    int w, h;
    bool want;
    u64 time_ms;
};
// One raise check at now_ms for a window of w x h and the wish want: when size
// and wish are unchanged and at most 1,000 ms have passed since the last check,
// returns false and changes nothing. Otherwise remembers the four values and
// returns want (raise now).
bool topmostStep(TopmostState* state, int w, int h, bool want, u64 now_ms);
// Raises the window above the others (Linux: on the screen reader's display;
// Windows: into the topmost band). False, doing nothing, when the display is
// not open or the window has no native handle.
bool topmostRaise();
// The topmost upkeep of the real window, called after each frame of the main
// loop and by loops that run their own frames. Linux: topmostStep with the
// clock, then topmostRaise when it says so. Windows: the window's topmost style
// follows the wish, set again only when the wish or the size changed.
void restoreTopmost();

// One frame of the application: frame begin, clear and camera, the function of
// g_AppState (appState.h: menu, script host, updater, vegetable bot; other
// values draw nothing), the "Exit" button at the camera's bottom right (it or a released
// Escape requests quitting), then the frame render. A frame after which the
// screen differs from the one before (the mode, or the script host's list,
// tree or run) starts a new screen for the input (tarnInputNewScreen).
void exampleAppDoFrame();

// The migration of an old file layout: nothing to do.
void migrate();
