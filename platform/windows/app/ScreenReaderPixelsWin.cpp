// The screen's pixel read through GDI (the Windows body of readPixel).
#include "ScreenReaderSearch.h"

#include <windows.h>

u32 readPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 0;
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    // Off the screen or unreadable: 0, never the colour white.
    if (c == CLR_INVALID)
        return 0;
    return (u32)GetRValue(c) << 24 | (u32)GetGValue(c) << 16 | (u32)GetBValue(c) << 8 | 0xFF;
}
