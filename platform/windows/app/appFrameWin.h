// Keeping the program's window on top on Windows: the window's topmost style
// follows the wish, set only when the wish or the window's size changed (the
// style keeps the window above others; it is never raised again on a timer).
#pragma once

#include "appFrame.h"

// One check for a window of w x h and the wish want: true (and the three values
// remembered) when any of them differs from the last check's, else false.
// A zeroed state counts as a check of a 0 x 0 window without the wish.
bool topmostChanged(TopmostState* state, int w, int h, bool want);
// Puts the program's window into the topmost band (want) or out of it, without
// moving, sizing or activating it. False when the window has no native handle.
bool topmostApply(bool want);
// Forgets the last check, so that the next restoreTopmost applies the wish.
void topmostReset();
