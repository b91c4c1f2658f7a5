// Synthesized input on Windows (the Windows body of the input primitives):
// moves, clicks at the pointer, wheel steps and desktop keys go through
// SendInput like a user's input; target keys, characters and window clicks
// are messages posted to windowToGrab, which need neither the pointer nor the
// focus.
#include "ScreenReaderCapture.h"
#include "ScreenReaderInput.h"
#include "ScreenReaderInputInternal.h"
#include "ScreenReaderInputWin.h"
#include "luaDrivenQuit.h"

#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Posted key-ups carry the previous-state and transition bits.
static const LPARAM KEY_UP_LPARAM = (LPARAM)0xC0000000u;

const unsigned input_key_event_hold_ms = 0;

int absoluteMouseCoordinate(int pos, int size) {
    s64 a = ((s64)pos * 65536 + size - 1) / size;
    return (int)std::clamp(a, (s64)0, (s64)65535);
}

int virtualDeskCoordinate(int pos, int origin, int size) {
    return absoluteMouseCoordinate((int)std::clamp((s64)pos - origin, (s64)-1, (s64)size), size);
}

static void sendMouse(DWORD flags, LONG dx, LONG dy, DWORD data) {
    INPUT in;
    memset(&in, 0, sizeof in);
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    in.mi.dwExtraInfo = (ULONG_PTR)GetMessageExtraInfo();
    SendInput(1, &in, sizeof in);
}

bool inputReady() {
    return true;
}

void inputFlush() {}

void inputMoveTo(int x, int y) {
    // The virtual desktop spans every monitor, so that a window on another
    // monitor than the main one is reached too; it is read afresh, since it
    // changes with the display mode and the monitors.
    int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (vw <= 0 || vh <= 0)
        return;
    sendMouse(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_MOVE, virtualDeskCoordinate(x, vx, vw),
              virtualDeskCoordinate(y, vy, vh), 0);
}

void inputButton(bool right, bool press) {
    DWORD flags = right ? (press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                        : (press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    sendMouse(flags, 0, 0, 0);
}

void inputWheelStep(bool up) {
    sendMouse(MOUSEEVENTF_WHEEL, 0, 0, (DWORD)(up ? WHEEL_DELTA : -WHEEL_DELTA));
}

bool inputPointer(int* x, int* y) {
    POINT p;
    if (!GetCursorPos(&p)) {
        *x = *y = 0;
        return false;
    }
    *x = p.x;
    *y = p.y;
    return true;
}

// Only virtual-key codes 1..254 are keys: a larger code would be cut to its
// low 16 bits and press another key.
void inputKey(int vk, bool press) {
    if (vk == 10)
        vk = 13;
    if (vk < 1 || vk > 254)
        return;
    INPUT in;
    memset(&in, 0, sizeof in);
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = (WORD)vk;
    in.ki.dwFlags = press ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

// Posts to the target only: a null window would post to this thread.
static void postToTarget(UINT message, WPARAM w, LPARAM l) {
    if (windowToGrab)
        PostMessageW((HWND)windowToGrab, message, w, l);
}

bool inputLockOn(int vk) {
    if (vk != VK_CAPITAL && vk != VK_NUMLOCK && vk != VK_SCROLL)
        return false;
    // A thread's key state moves on only as it takes its keyboard messages:
    // a lock key sent to a window of this thread and not taken yet (a script
    // that turns the lock and ends before another frame) is not in it. They
    // are taken here and handed to their windows, as the frame's pump would a
    // little later, so that the toggle read is that of the last key sent.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (GetKeyState(vk) & 1) != 0;
}

void inputTargetKey(int vk, bool press, int held_before) {
    if (!press) {
        postToTarget(WM_KEYUP, (WPARAM)vk, KEY_UP_LPARAM);
        return;
    }
    postToTarget(WM_KEYDOWN, (WPARAM)vk, held_before ? (LPARAM)((unsigned)held_before | 0x20000000u) : 0);
}

bool inputTargetChar(char ch) {
    postToTarget(WM_CHAR, (WPARAM)(unsigned char)ch, 0);
    return true;
}

void inputTargetButton(int x, int y, bool right, bool press) {
    UINT message = right ? (press ? WM_RBUTTONDOWN : WM_RBUTTONUP) : (press ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    postToTarget(message, 0, (LPARAM)(((unsigned)y << 16) | ((unsigned)x & 0xFFFF)));
}

void inputPrepareRelease() {}

// SendInput and posted messages may come from any thread.
void inputReleaseAtExit(const HeldInput& held) {
    for (int vk = 0; vk <= 255; vk++) {
        if (held.counted_keys[vk])
            inputTargetKey(vk, false, 0);
        if (held.desktop_keys[vk])
            inputKey(vk, false);
    }
    for (int right = 0; right < 2; right++) {
        if (held.target_buttons[right])
            inputTargetButton(held.target_x[right], held.target_y[right], right, false);
        if (held.desktop_buttons[right])
            inputButton(right, false);
    }
}

// ---- Operations of this platform ------------------------------------------------

void clickMouse2WindowPos(int x, int y, bool right) {
    inputTargetButton(x, y, right, true);
    inputTargetButton(x, y, right, false);
}

void clickMouse3WindowPos(int, int, bool right) {
    inputButton(right, true);
    scriptWait(15);
    inputButton(right, false);
}

bool mouseButtonDown(int b) {
    // The key state reports the physical buttons: with swapped buttons the
    // logical left button is the physical right one.
    if (GetSystemMetrics(SM_SWAPBUTTON))
        b = 4 - b;
    int vk = b == 3 ? VK_RBUTTON : b == 2 ? VK_MBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool joyPress(int button) {
    // The executable's own folder, never the working folder: a program of
    // that name planted there is not started.
    std::string path = winModulePath();
    path = path.substr(0, path.find_last_of('/') + 1) + "vJoyClient.exe";
    std::wstring wide = winToWide(path.c_str());
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    std::wstring command = L"\"" + wide + L"\" " + std::to_wstring(button);
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(wide.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        printf("srJoyPress: cannot start %s (error %lu)\n", winToUTF8(wide.c_str()).c_str(), GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
