// Raising the program's window on Windows (the Windows body of topmostRaise).
#include "appFrame.h"

#include "TarnGraphics.h"

#include <windows.h>

bool topmostRaise() {
    if (!g_hWnd)
        return false;
    SetWindowPos((HWND)g_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}
