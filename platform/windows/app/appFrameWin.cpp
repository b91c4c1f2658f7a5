// Keeping the program's window on top on Windows (the Windows bodies of
// topmostRaise and restoreTopmost).
#include "appFrameWin.h"

#include "TarnGraphics.h"

#include <windows.h>

static TopmostState topmost_state;

bool topmostChanged(TopmostState* state, int w, int h, bool want) {
    if (state->w == w && state->h == h && state->want == want)
        return false;
    state->w = w;
    state->h = h;
    state->want = want;
    return true;
}

bool topmostApply(bool want) {
    if (!g_hWnd)
        return false;
    SetWindowPos((HWND)g_hWnd, want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

void topmostReset() {
    topmost_state = TopmostState{};
}

bool topmostRaise() {
    return topmostApply(true);
}

void restoreTopmost() {
    if (topmostChanged(&topmost_state, screen_x_physical, screen_y_physical, g_want_topmost))
        topmostApply(g_want_topmost);
}
