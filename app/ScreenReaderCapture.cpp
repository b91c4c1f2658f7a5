// Window capture, the shared part: the capture state, the capture buffer and
// its spare, and the two readScreen forms over the platform's grab
// (ScreenReaderCaptureLinux.cpp, platform/windows/app/ScreenReaderCaptureWin.cpp).
#include "ScreenReaderCapture.h"
#include "ScreenReaderCaptureInternal.h"

#include "utilAssert.h"
#include "utilCmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uintptr_t windowToGrab;
int window_info[4];
int screen_w, screen_h;
u32* screen_image;
int cap_w, cap_h;
s64 screen_image_size;
int screen_image_version = 1;
bool stripped_image_valid;
int capture_mode = 1;
double scaleFactor = 1.0;

static CaptureStatus last_status = CAPTURE_OK;
// Whether the last target query found the pointer over no window.
static bool nothing_pointed;

bool captureFail(CaptureStatus status) {
    last_status = status;
    return false;
}

void captureSucceeded() {
    last_status = CAPTURE_OK;
}

void captureTargetForget() {
    windowToGrab = 0;
    nothing_pointed = false;
}

bool captureFailNothingPointed() {
    nothing_pointed = true;
    return captureFail(CAPTURE_NO_POINTED);
}

bool captureFailNoTarget() {
    return captureFail(nothing_pointed ? CAPTURE_NO_POINTED : CAPTURE_NO_WINDOW);
}

CaptureStatus screenReaderLastStatus() {
    return last_status;
}

CaptureView captureView() {
    return CaptureView{screen_image, screen_image ? cap_w : 0, screen_image ? cap_h : 0};
}

// ---- Start-up -----------------------------------------------------------------

static Cmd screen_reader_cmds[] = {
    {"mode", CMDTYPE_INT, CMDFLAG_COMMAND_LINE_ONLY, 0, nullptr, 0, &capture_mode},
};

// Registered before main: the command line that may set "mode" is parsed
// before the display is opened.
static struct ScreenReaderCmdRegistration {
    ScreenReaderCmdRegistration() { cmdAddList(screen_reader_cmds, ARRAY_SIZE(screen_reader_cmds), -1); }
} screen_reader_cmd_registration;

static u32* spare_image;
static size_t spare_words;

void resetScreenReaderGlobals() {
    free(screen_image);
    screen_image = nullptr;
    free(spare_image);
    spare_image = nullptr;
    spare_words = 0;
    screen_w = screen_h = 0;
    cap_w = cap_h = 0;
    screen_image_size = 0;
    stripped_image_valid = false;
    captureTargetForget();
}

void setCaptureMode(int mode) {
    capture_mode = mode;
}

void getWindowDPIScale() {
    if (scaleFactor == 0)
        scaleFactor = 1.0;
}

void checkBreak() {}

u32* grabScreenRegion(int sx, int sy, int w, int h) {
    if (w <= 0 || h <= 0)
        return nullptr;
    u32* out = (u32*)malloc((size_t)w * (size_t)h * 4);
    assert_util(out);
    if (!captureGrabInto(sx, sy, w, h, out)) {
        free(out);
        return nullptr;
    }
    return out;
}

// ---- Capture ------------------------------------------------------------------

static void captureDone() {
    screen_image_version++;
    stripped_image_valid = false;
    captureSucceeded();
}

u32* captureSpareBuffer(int w, int h) {
    size_t words = (size_t)w * (size_t)h;
    if (spare_words != words) {
        free(spare_image);
        spare_image = captureAllocWords(words);
        spare_words = words;
    }
    return spare_image;
}

void captureInstallWhole(int w, int h) {
    u32* old = screen_image;
    size_t old_words = old ? (size_t)cap_w * (size_t)cap_h : 0;
    screen_image = spare_image;
    cap_w = w;
    cap_h = h;
    screen_image_size = (s64)w * h * 4;
    spare_image = old;
    spare_words = old_words;
    captureDone();
}

bool readScreenRegion(int sx, int sy, int w, int h) {
    if (w == screen_w && h == screen_h) {
        u32* buf = captureSpareBuffer(screen_w, screen_h);
        if (!captureGrabInto(window_info[WI_LEFT], window_info[WI_TOP], screen_w, screen_h, buf))
            return false;
        captureInstallWhole(screen_w, screen_h);
        return true;
    }
    // Clip to the capture rectangle, in window coordinates.
    s64 x0 = std::max((s64)sx - window_info[WI_LEFT], (s64)0);
    s64 y0 = std::max((s64)sy - window_info[WI_TOP], (s64)0);
    s64 x1 = std::min((s64)sx - window_info[WI_LEFT] + w, (s64)screen_w);
    s64 y1 = std::min((s64)sy - window_info[WI_TOP] + h, (s64)screen_h);
    u32* img = nullptr;
    if (x0 < x1 && y0 < y1) {
        img = grabScreenRegion((int)(window_info[WI_LEFT] + x0), (int)(window_info[WI_TOP] + y0), (int)(x1 - x0),
                               (int)(y1 - y0));
        if (!img)
            return false;
    }
    s64 bytes = (s64)screen_w * screen_h * 4;
    if (!screen_image || screen_image_size != bytes || cap_w != screen_w) {
        free(screen_image);
        screen_image = (u32*)calloc((size_t)bytes, 1);
        assert_util(screen_image);
        screen_image_size = bytes;
        cap_w = screen_w;
        cap_h = screen_h;
    }
    if (img) {
        int gw = (int)(x1 - x0), gh = (int)(y1 - y0);
        for (int i = 0; i < gh; i++) {
            // Grabbed row i (bottom-up) lands on buffer row screen_h - gh - y0 + i.
            u32* dst = screen_image + (size_t)(screen_h - gh - y0 + i) * (size_t)screen_w + (size_t)x0;
            memcpy(dst, img + (size_t)i * (size_t)gw, (size_t)gw * 4);
        }
        free(img);
    }
    captureDone();
    return true;
}

bool readScreen(int half) {
    s64 s = 2 * (s64)std::clamp(half, 0, 1 << 29);
    Pipelined p = capturePipelinedWhole(s, s);
    if (p == PIPE_DONE || p == PIPE_FAILED)
        return p == PIPE_DONE;
    if (p == PIPE_UNUSED && !updateCaptureGeometry(true))
        return false;
    int w = (int)std::min(s, (s64)screen_w);
    int h = (int)std::min(s, (s64)screen_h);
    int sx = window_info[WI_LEFT] + (screen_w - w) / 2;
    int sy = window_info[WI_TOP] + (screen_h - h) / 2;
    return readScreenRegion(sx, sy, w, h);
}

bool readScreen(int x, int y, int w, int h) {
    Pipelined p = capturePipelinedWhole(w, h);
    if (p == PIPE_DONE || p == PIPE_FAILED)
        return p == PIPE_DONE;
    if (p == PIPE_UNUSED && !updateCaptureGeometry(true))
        return false;
    int cw = std::min(w, screen_w);
    int ch = std::min(h, screen_h);
    if (cw == screen_w && ch == screen_h)
        return readScreenRegion(window_info[WI_LEFT], window_info[WI_TOP], cw, ch);
    // Intersected with the capture rectangle in 64 bits; empty means nothing is grabbed.
    s64 x0 = std::max((s64)x, (s64)0), y0 = std::max((s64)y, (s64)0);
    s64 x1 = std::min((s64)x + std::max(w, 0), (s64)screen_w);
    s64 y1 = std::min((s64)y + std::max(h, 0), (s64)screen_h);
    if (x0 >= x1 || y0 >= y1)
        return readScreenRegion(window_info[WI_LEFT], window_info[WI_TOP], 0, 0);
    return readScreenRegion((int)(window_info[WI_LEFT] + x0), (int)(window_info[WI_TOP] + y0), (int)(x1 - x0),
                            (int)(y1 - y0));
}
