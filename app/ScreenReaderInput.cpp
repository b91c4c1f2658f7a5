// Synthesized mouse and key input, the shared part: the operations of the
// screen reader over the platform's primitives (ScreenReaderInputInternal.h),
// the held-key counts, what the operations leave held, the lock keys as a
// run found them, and the pointer position relative to the capture. Every
// wait between two events is the script's quit-aware wait, so a quit request
// ends a long sequence.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderInput.h"
#include "ScreenReaderInputInternal.h"
#include "luaDrivenQuit.h"

#include "utilAssert.h"
#include "utilSystem.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

static int clampCoordinate(s64 v) {
    return (int)std::clamp(v, (s64)-0x7FFFFFFF, (s64)0x7FFFFFFF);
}

static void moveTo(s64 x, s64 y) {
    inputMoveTo(clampCoordinate(x), clampCoordinate(y));
}

static void moveToWindowPos(int x, int y) {
    moveTo((s64)window_info[0] + x, (s64)window_info[1] + y);
}

// ---- Lock keys ------------------------------------------------------------------

// A run leaves the lock keys as it found them. The state of each is read
// before the run first sends that key; at the run's end a lock that is the
// other way now is turned back by one more press. A lock the run never sent
// is the user's and left alone. Per key of input_lock_keys: whether its state
// was read, and whether it was on. Atomic, as the program's end reads them
// from another thread (releaseHeldInputAtExit).
struct LockFound {
    std::atomic<bool> read;
    std::atomic<bool> on;
};
static LockFound locks_found[3];

// Before any press or release of vk is sent.
static void noteLockKey(int vk) {
    for (int i = 0; i < 3; i++) {
        if (input_lock_keys[i] == vk && !locks_found[i].read) {
            inputPrepareRelease();
            locks_found[i].on = inputLockOn(vk);
            locks_found[i].read = true;
        }
    }
}

static void restoreLockKeys() {
    for (int i = 0; i < 3; i++) {
        if (!locks_found[i].read)
            continue;
        locks_found[i].read = false;
        int vk = input_lock_keys[i];
        if (inputLockOn(vk) != locks_found[i].on) {
            inputKey(vk, true);
            inputKey(vk, false);
        }
    }
}

static void sendDesktopKey(int vk, bool press) {
    noteLockKey(vk);
    inputKey(vk, press);
}

static void sendTargetKey(int vk, bool press, int held_before) {
    noteLockKey(vk);
    inputTargetKey(vk, press, held_before);
}

// Press, hold, release; the hold ends early on a quit request and the key is
// still released. False when it ended early.
static bool tapKey(int vk, unsigned hold_ms) {
    sendDesktopKey(vk, true);
    bool whole = scriptWait(hold_ms);
    sendDesktopKey(vk, false);
    return whole;
}

static bool tapTargetKey(int vk, unsigned hold_ms) {
    sendTargetKey(vk, true, 0);
    bool whole = scriptWait(hold_ms);
    sendTargetKey(vk, false, 0);
    return whole;
}

// What the operations leave held until a later release: desktop keys
// pressed by keyDown2 (by the code sent, 10 being Return's 13), and each
// button (0 left, 1 right) pressed by mouseDown, or by mouseDownWindowPos
// with the window position its release is posted to. The counted keys of
// keyDown are in held_keys below. Atomic, as the program's end reads them from
// another thread (releaseHeldInputAtExit).
static std::atomic<bool> desktop_keys_held[256];
static std::atomic<bool> desktop_buttons_held[2];
struct TargetButton {
    std::atomic<bool> held;
    std::atomic<int> x, y;
};
static TargetButton target_buttons_held[2];

static int sentKeyCode(int vk) {
    return vk == 10 ? 13 : vk;
}

static bool insideCapture(int x, int y) {
    return x >= 0 && y >= 0 && x < screen_w && y < screen_h;
}

// ---- Mouse --------------------------------------------------------------------

void clickMouse(int x, int y, bool right, int delay1, int delay2, int delay3) {
    // The delays end early on a quit request; the button is still released.
    moveTo(x, y);
    scriptWait((u64)std::max(delay1, 0));
    inputButton(right, true);
    scriptWait((u64)std::max(delay2, 0));
    inputButton(right, false);
    scriptWait((u64)std::max(delay3, 0));
}

void clickMouseWindowPos(int x, int y, bool right, int delay1, int delay2, int delay3) {
    clickMouse(clampCoordinate((s64)window_info[0] + x), clampCoordinate((s64)window_info[1] + y), right, delay1,
               delay2, delay3);
}

void setMousePos(int x, int y) {
    moveTo(x, y);
}

void setMouseWindowPos(int x, int y) {
    moveToWindowPos(x, y);
}

void mouseDown(int, int, bool right) {
    inputPrepareRelease();
    inputButton(right, true);
    desktop_buttons_held[right] = true;
}

void mouseUp(int, int, bool right) {
    inputButton(right, false);
    desktop_buttons_held[right] = false;
}

void mouseDownWindowPos(int x, int y, bool right) {
    inputPrepareRelease();
    inputTargetButton(x, y, right, true);
    target_buttons_held[right].x = x;
    target_buttons_held[right].y = y;
    target_buttons_held[right].held = true;
}

void mouseUpWindowPos(int x, int y, bool right) {
    inputTargetButton(x, y, right, false);
    target_buttons_held[right].held = false;
}

void mouseWheel(int clicks) {
    if (!inputReady() || !clicks)
        return;
    int steps = (int)std::min(std::abs((s64)clicks), (s64)20);
    for (int i = 0; i < steps; i++) {
        inputWheelStep(clicks > 0);
        if (!scriptWait(15))
            return;
    }
}

void scrollWindowPos(int x, int y, int clicks) {
    if (!insideCapture(x, y))
        return;
    int px, py;
    if (!mouseWindowPos(&px, &py) || px != x || py != y) {
        moveToWindowPos(x, y);
        if (!scriptWait(50))
            return;
    }
    mouseWheel(clicks);
}

void scrollWindowPos(int clicks) {
    int px, py;
    if (mouseWindowPos(&px, &py))
        scrollWindowPos(px, py, clicks);
}

// The longest a drag waits for the pixel under its end point to change.
static const int DRAG_WAIT_MS = 2000;

void dragScreenPos(int x0, int y0, int x1, int y1, bool right) {
    if (!inputReady())
        return;
    // A quit request ends the waits; the button is still released.
    u32 before = readPixel(x1, y1) >> 8;
    moveTo(x0, y0);
    scriptWait(50);
    inputButton(right, true);
    scriptWait(15);
    moveTo(x1, y1);
    scriptWait(50);
    u64 deadline = timeGetMS() + DRAG_WAIT_MS;
    while (readPixel(x1, y1) >> 8 == before && timeGetMS() < deadline && scriptWait(1)) {
    }
    inputButton(right, false);
    scriptWait(15);
}

void dragWindowPos(int x0, int y0, int x1, int y1, bool) {
    if (!insideCapture(x0, y0) || !insideCapture(x1, y1))
        return;
    dragScreenPos(window_info[0] + x0, window_info[1] + y0, window_info[0] + x1, window_info[1] + y1, false);
}

bool mousePos(int* x, int* y) {
    return inputPointer(x, y);
}

bool mouseWindowPos(int* x, int* y) {
    if (!mousePos(x, y))
        return false;
    *x -= window_info[0];
    *y -= window_info[1];
    return true;
}

// ---- Keys ---------------------------------------------------------------------

void keyDown2(int vk) {
    inputPrepareRelease();
    sendDesktopKey(vk, true);
    if (vk >= 0 && vk <= 255)
        desktop_keys_held[sentKeyCode(vk)] = true;
}

void keyUp2(int vk) {
    sendDesktopKey(vk, false);
    if (vk >= 0 && vk <= 255)
        desktop_keys_held[sentKeyCode(vk)] = false;
}

bool keyEvent2(int vk) {
    return tapKey(vk, 10);
}

bool keyEvent(char ch) {
    // Bytes of 0x80 and above (UTF-8 pieces) would land on lock and modifier keys.
    if ((unsigned char)ch >= 0x80)
        return true;
    int vk = ch == '\n' ? 13 : toupper((unsigned char)ch);
    return tapTargetKey(vk, input_key_event_hold_ms);
}

bool charEvent(char ch) {
    return inputTargetChar(ch == '\n' ? (char)13 : ch);
}

void sendKey(int direction) {
    static const int arrows[] = {37, 39, 38, 40};  // Left, Right, Up, Down
    if (direction < 0 || direction > 3)
        return;
    tapTargetKey(arrows[direction], 50);
}

void functionKeyEvent(int n) {
    if (n < 1 || n > 12)
        Errorf("Function key must be between 1 and 12");
    if (n < 1 || n > 24)
        return;
    tapTargetKey(111 + n, 50);
}

// Presses counted by keyDown, per virtual-key code 1..255.
static std::atomic<int> held_keys[256];

bool keyDown(int vk) {
    if (vk < 1 || vk > 255)
        return false;
    inputPrepareRelease();
    int before = held_keys[vk];
    held_keys[vk] = std::min(before + 1, 255);
    sendTargetKey(vk, true, before);
    return true;
}

bool keyUp(int vk) {
    if (vk == -1) {
        for (int k = 1; k <= 255; k++) {
            if (held_keys[k] > 0) {
                sendTargetKey(k, false, 0);
                held_keys[k] = 0;
            }
        }
        return true;
    }
    if (vk < 1 || vk > 255)
        return false;
    if (held_keys[vk] > 0) {
        sendTargetKey(vk, false, 0);
        held_keys[vk] = 0;
    }
    return true;
}

void releaseHeldInput() {
    keyUp(-1);
    for (int vk = 0; vk <= 255; vk++)
        if (desktop_keys_held[vk])
            keyUp2(vk);
    for (int right = 0; right < 2; right++) {
        const TargetButton& b = target_buttons_held[right];
        if (b.held)
            mouseUpWindowPos(b.x, b.y, right);
        if (desktop_buttons_held[right])
            mouseUp(0, 0, right);
    }
    restoreLockKeys();
    inputFlush();
}

void releaseHeldInputAtExit() {
    HeldInput held = {};
    bool any = false;
    for (int vk = 0; vk <= 255; vk++) {
        held.counted_keys[vk] = held_keys[vk] > 0;
        held.desktop_keys[vk] = desktop_keys_held[vk];
        any = any || held.counted_keys[vk] || held.desktop_keys[vk];
    }
    for (int right = 0; right < 2; right++) {
        held.target_buttons[right] = target_buttons_held[right].held;
        held.target_x[right] = target_buttons_held[right].x;
        held.target_y[right] = target_buttons_held[right].y;
        held.desktop_buttons[right] = desktop_buttons_held[right];
        any = any || held.target_buttons[right] || held.desktop_buttons[right];
    }
    for (int i = 0; i < 3; i++) {
        held.lock_sent[i] = locks_found[i].read;
        held.lock_was_on[i] = locks_found[i].on;
        any = any || held.lock_sent[i];
    }
    if (any)
        inputReleaseAtExit(held);
}
