// A Windows fake game for the screen reader's tests: a borderless topmost
// window of its own class that paints a known pattern, both when it paints
// itself and when it is asked to print its client area (WM_PRINTCLIENT), and
// plain solid windows to cover it. Messages are pumped by waitFor.
#pragma once

#include "ScreenReaderSearch.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace fakegame {

// The pattern's colour 0x00RRGGBB at client pixel (x, y): every pixel of a
// window up to 256 wide differs from its neighbours.
inline u32 patternAt(int x, int y) {
    return (u32)((x * 7) & 0xFF) << 16 | (u32)((y * 5) & 0xFF) << 8 | (u32)(0x40 + ((x + y) & 0x3F));
}

// Pumps this thread's messages until done() holds or ms milliseconds pass;
// returns done()'s last answer.
inline bool waitFor(const std::function<bool()>& done, DWORD ms = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // Not translated: key messages reach the windows as they were posted.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return done();
        Sleep(5);
    }
}

// Draws the pattern of a w by h client area into dc.
inline void drawPattern(HDC dc, int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    u32* px = new u32[(size_t)w * (size_t)h];
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[(size_t)y * (size_t)w + (size_t)x] = patternAt(x, y);
    SetDIBitsToDevice(dc, 0, 0, (DWORD)w, (DWORD)h, 0, 0, 0, (UINT)h, px, &info, DIB_RGB_COLORS);
    delete[] px;
}

// The left-button presses and releases the pattern windows received, as
// "down X Y" and "up X Y" in client pixels, oldest first.
inline std::vector<std::string> clicks;

inline LRESULT CALLBACK patternProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RECT rc;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        clicks.push_back(std::string(msg == WM_LBUTTONDOWN ? "down " : "up ") + std::to_string((short)LOWORD(lp)) +
                         " " + std::to_string((short)HIWORD(lp)));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        GetClientRect(hwnd, &rc);
        drawPattern(dc, rc.right, rc.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        GetClientRect(hwnd, &rc);
        drawPattern((HDC)wp, rc.right, rc.bottom);
        return 0;
    case WM_ERASEBKGND: return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The solid colour of a cover window (GDI's 0x00BBGGRR: red 0x11, green 0xEE, blue 0x22).
static const COLORREF COVER_COLOUR = RGB(0x11, 0xEE, 0x22);

inline LRESULT CALLBACK coverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(COVER_COLOUR);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

inline const wchar_t* registerClass(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // a second registration fails harmlessly
    return name;
}

// A visible borderless topmost window of the class at screen (x, y), w by h
// (its client area is the whole window), owned by owner when given.
inline HWND makeWindow(const wchar_t* cls, int x, int y, int w, int h, HWND owner = nullptr) {
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, L"fake", WS_POPUP, x, y, w, h, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

inline HWND makePatternWindow(int x, int y, int w, int h, HWND owner = nullptr) {
    return makeWindow(registerClass(L"PickwellFakeGame", patternProc), x, y, w, h, owner);
}

inline HWND makeCoverWindow(int x, int y, int w, int h) {
    return makeWindow(registerClass(L"PickwellFakeCover", coverProc), x, y, w, h);
}

// Whether the screen shows the pattern at client (x, y) of a window whose
// client area starts at screen (left, top).
inline bool screenShowsPattern(int left, int top, int x, int y) {
    return readPixel(left + x, top + y) == (patternAt(x, y) << 8 | 0xFF);
}

}  // namespace fakegame
