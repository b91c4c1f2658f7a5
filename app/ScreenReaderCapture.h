// The screen reader's capture: one capture of the game window in memory
// (X11, MIT-SHM with an XGetImage fall-back; on Windows GDI) and the target
// window it is taken from. Positions called "window" positions are pixels
// from the capture rectangle's top-left corner, y downwards; "screen"
// positions are desktop pixels. Main thread only; nothing locks the capture
// buffer. The shared part is in ScreenReaderCapture.cpp, the platform bodies
// in ScreenReaderCaptureLinux.cpp and
// platform/windows/app/ScreenReaderCaptureWin.cpp.
//
// On Linux, X errors never end the process: every group of requests ends with
// XSync and a check of the recorded error (requests sent through XCB find
// theirs in their replies), and the operation fails. With no display every
// operation fails or does nothing.
#pragma once

#include "utilTypes.h"

#include <cstddef>
#include <cstdint>

// Root window of the display's default screen (Windows: the desktop window).
extern uintptr_t root_window;
// The capture target (an X window or a window handle); 0 until
// setCaptureWindow finds one.
extern uintptr_t windowToGrab;
// Capture rectangle in screen coordinates: left, top, bottom, right.
extern int window_info[4];
// Size of the capture rectangle after the latest geometry update. The buffer
// may still have an older size: readers use CaptureView, never these.
extern int screen_w, screen_h;
// The capture buffer: cap_w by cap_h words 0xF0RRGGBB, rows bottom-up; null
// before the first capture. screen_image_size is its byte size.
extern u32* screen_image;
extern int cap_w, cap_h;
extern s64 screen_image_size;
// Starts at 1; every capture adds 1.
extern int screen_image_version;
// Whether the stripped buffer of text reading matches the current capture.
extern bool stripped_image_valid;
// Capture method; only the Windows capture reads it: 1 copies what the screen
// shows, any other value lets the target print its client area (a covering
// window is then not seen). Console variable "mode".
extern int capture_mode;
// DPI scale of the capture window; 1.0 on Linux.
extern double scaleFactor;

// Why the last capture or target query failed.
enum CaptureStatus {
    CAPTURE_OK = 0,
    CAPTURE_NO_DISPLAY,  // no display connection
    CAPTURE_NO_WINDOW,   // no target chosen
    CAPTURE_NO_POINTED,  // no target: the last setCaptureWindow found the pointer over no window
    CAPTURE_GONE,        // the target window no longer exists
    CAPTURE_REFUSED,     // the display server or the system refused the grab
};

// A read-only view of a 32-bit pixel buffer in the capture's layout.
struct CaptureView {
    const u32* px;  // null when there is no buffer
    int w, h;
    // The word at window position (x, y); the caller keeps it inside.
    u32 at(int x, int y) const { return px[(size_t)(h - 1 - y) * (size_t)w + (size_t)x]; }
    bool contains(s64 x, s64 y) const { return px && x >= 0 && y >= 0 && x < w && y < h; }
};

// The capture buffer with its own size (0 by 0 and null before any capture).
CaptureView captureView();
// Status of the last capture, target query or XOR.
CaptureStatus screenReaderLastStatus();

// Opens the display named by DISPLAY, installs the error handlers and keeps
// the root window ("mode" is registered before main). Prints "unable to
// open display" and the reason when it fails; there is then no display. A second
// call does nothing. PICKWELL_NO_SHM=1 in the environment turns MIT-SHM off.
void screenReaderInit();
// Frees the capture buffer, zeroes its sizes, marks the strip stale and drops
// the target. Called before each script.
void resetScreenReaderGlobals();
// Makes the top-level window under the pointer the target and computes the
// capture rectangle from its attributes and the settings' insets (sizes may
// come out 0 or negative). False, with no target, when the pointer is over no
// window (the captures then fail with CAPTURE_NO_POINTED until a target is
// found or the globals are reset), the window is gone or there is no display. Windows takes the
// innermost window under the pointer (else the foreground window), climbs to
// its owners that have a client area (at most 64 steps), reads scaleFactor
// from the monitor's DPI, and the capture rectangle is the client area; the
// insets play no part there.
bool setCaptureWindow();
// Sets capture_mode.
void setCaptureMode(int mode);
// Captures a rectangle of at most 2*half by 2*half centred in the capture
// rectangle; half is clamped to 0 .. 2^29 (0 captures nothing but counts).
// False when there is no target, it is gone or the server refused; the buffer
// is then left as it was.
bool readScreen(int half);
// Captures the window rectangle (x, y, w, h). w and h at least the capture
// size capture the whole window whatever x and y are; otherwise the rectangle
// is intersected with the capture rectangle in 64 bits (an empty intersection
// captures nothing but counts as a capture). False as for readScreen(half).
bool readScreen(int x, int y, int w, int h);
// The shared step of both readScreen forms; sx, sy are screen coordinates.
// A rectangle equal to the capture size replaces the buffer; any other is
// clipped to the capture rectangle and copied into a buffer of the capture
// size (kept when its size matches, else new and zeroed). Adds 1 to the
// version and marks the strip stale on success only.
bool readScreenRegion(int sx, int sy, int w, int h);
// Grabs w by h pixels at screen (sx, sy) of the target into a new malloc'd
// array in the buffer's layout (bottom-up rows, words 0xF0RRGGBB); the caller
// frees it. Parts off the window or off the screen read 0. Null on failure
// (no display, no target, gone, server error) or when w or h is not positive.
u32* grabScreenRegion(int sx, int sy, int w, int h);
// Re-reads the target's geometry into window_info, screen_w and screen_h,
// raising the sizes to at least 1 when raise is set. False when the target
// cannot be read (the values are then unchanged).
bool updateCaptureGeometry(bool raise);
// The target's style and extended style words (Windows; 0 without a target).
// On Linux the getters return 0 and the setters do nothing.
unsigned getWindowStyle();
unsigned getWindowStyleEx();
void setWindowStyle(unsigned style);
void setWindowStyleEx(unsigned style);
// Sets scaleFactor to 1.0 when it is 0.
void getWindowDPIScale();
// Does nothing; the vegetable bot calls it between steps.
void checkBreak();
