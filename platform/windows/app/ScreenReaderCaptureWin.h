// Windows-only parts of the capture that tests reach: the owner climb of
// setCaptureWindow.
#pragma once

#include <windows.h>

// The most owners the climb follows (owner chains never loop on a sound
// system, but nothing guarantees it).
static const int CAPTURE_OWNER_CLIMB_LIMIT = 64;

// The window the capture takes for window: its owners are followed while each
// has a client area that is neither 0 wide nor 0 high, at most
// CAPTURE_OWNER_CLIMB_LIMIT steps; the last one reached is returned (window
// itself when it has no such owner). Child windows stay themselves: only
// owners are climbed.
HWND captureClimbOwners(HWND window);
