// Window capture on X11: the display connection and its error handling, the
// capture target and rectangle, and the grab itself through MIT-SHM (one
// shared segment reused for the largest size seen) or XGetImage.
#include "ScreenReader.h"

#include "Settings.h"
#include "utilAssert.h"
#include "utilCmd.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Display* dpy;
unsigned long root_window;
unsigned long windowToGrab;
int window_info[4];
int screen_w, screen_h;
u32* screen_image;
int cap_w, cap_h;
s64 screen_image_size;
int screen_image_version = 1;
bool stripped_image_valid;
int capture_mode = 1;
double scaleFactor = 1.0;

enum { WI_LEFT, WI_TOP, WI_BOTTOM, WI_RIGHT };

static CaptureStatus last_status = CAPTURE_OK;

// Target geometry as the window system reported it at the last update.
struct TargetGeometry {
    int x, y, w, h;
    Visual* visual;
    int depth;
};
static TargetGeometry target;
static int root_w, root_h;

// ---- X errors -----------------------------------------------------------------

static int x_error_code;
static bool xRequestsOk();

static int recordXError(Display*, XErrorEvent* ev) {
    if (!x_error_code)
        x_error_code = ev->error_code;
    return 0;
}

static int lostDisplay(Display*) {
    fprintf(stderr, "lost connection to the display\n");
    exit(1);
}

bool screenReaderSync() {
    return xRequestsOk();
}

// Ends a group of requests: waits for the server's answers and reports
// whether none of them was an error since the last call.
static bool xRequestsOk() {
    XSync(dpy, False);
    bool ok = x_error_code == 0;
    x_error_code = 0;
    return ok;
}

static bool fail(CaptureStatus status) {
    last_status = status;
    return false;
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

static bool shm_available;
static bool shm_wanted = true;

void screenReaderInit() {
    if (dpy)
        return;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = getenv("DISPLAY");
        if (name)
            printf_wrapped("unable to open display %s\n", name);
        else
            printf_wrapped("unable to open display, DISPLAY environment variable not set\n");
        return;
    }
    XSetErrorHandler(recordXError);
    XSetIOErrorHandler(lostDisplay);
    root_window = RootWindow(dpy, DefaultScreen(dpy));
    root_w = DisplayWidth(dpy, DefaultScreen(dpy));
    root_h = DisplayHeight(dpy, DefaultScreen(dpy));
    const char* no_shm = getenv("PICKWELL_NO_SHM");
    shm_wanted = !(no_shm && !strcmp(no_shm, "1"));
    shm_available = XShmQueryExtension(dpy);
}

void resetScreenReaderGlobals() {
    free(screen_image);
    screen_image = nullptr;
    screen_w = screen_h = 0;
    cap_w = cap_h = 0;
    screen_image_size = 0;
    stripped_image_valid = false;
    windowToGrab = 0;
}

void setCaptureMode(int mode) {
    capture_mode = mode;
}

unsigned getWindowStyle() {
    return 0;
}

unsigned getWindowStyleEx() {
    return 0;
}

void setWindowStyle(unsigned) {}

void setWindowStyleEx(unsigned) {}

void getWindowDPIScale() {
    if (scaleFactor == 0)
        scaleFactor = 1.0;
}

void checkBreak() {}

// ---- Target and geometry ------------------------------------------------------

static bool readTargetAttributes() {
    if (!dpy)
        return fail(CAPTURE_NO_DISPLAY);
    if (!windowToGrab)
        return fail(CAPTURE_NO_WINDOW);
    XWindowAttributes attr;
    Status got = XGetWindowAttributes(dpy, windowToGrab, &attr);
    if (!xRequestsOk() || !got)
        return fail(CAPTURE_GONE);
    target = TargetGeometry{attr.x, attr.y, attr.width, attr.height, attr.visual, attr.depth};
    return true;
}

static void computeRectangle() {
    window_info[WI_LEFT] = target.x + settings.xoffs;
    window_info[WI_TOP] = target.y + settings.yoffs;
    window_info[WI_BOTTOM] = target.y + target.h - settings.hoffs;
    window_info[WI_RIGHT] = target.x + target.w - settings.woffs;
    screen_w = window_info[WI_RIGHT] - window_info[WI_LEFT];
    screen_h = window_info[WI_BOTTOM] - window_info[WI_TOP];
}

bool updateCaptureGeometry(bool raise) {
    if (!readTargetAttributes())
        return false;
    computeRectangle();
    if (raise) {
        screen_w = std::max(screen_w, 1);
        screen_h = std::max(screen_h, 1);
    }
    return true;
}

bool setCaptureWindow() {
    windowToGrab = 0;
    if (!dpy)
        return fail(CAPTURE_NO_DISPLAY);
    Window root_ret = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    Bool on_screen = XQueryPointer(dpy, root_window, &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
    scaleFactor = 1.0;
    if (!xRequestsOk() || !on_screen || child == None)
        return fail(CAPTURE_NO_WINDOW);
    windowToGrab = child;
    if (!readTargetAttributes()) {
        windowToGrab = 0;
        return false;
    }
    computeRectangle();
    last_status = CAPTURE_OK;
    return true;
}

// ---- Grab ---------------------------------------------------------------------

// The one shared-memory segment, sized for the largest grab so far.
struct ShmSegment {
    XShmSegmentInfo info;
    size_t size;
    bool attached;
};
static ShmSegment shm;

static void shmRelease() {
    if (shm.attached) {
        XShmDetach(dpy, &shm.info);
        xRequestsOk();
        shm.attached = false;
    }
    if (shm.info.shmaddr && shm.info.shmaddr != (char*)-1)
        shmdt(shm.info.shmaddr);
    shm.info.shmaddr = nullptr;
    shm.size = 0;
}

bool screenReaderShmActive() {
    return shm_available && shm_wanted;
}

void screenReaderSetShm(bool on) {
    shm_wanted = on;
}

// Makes sure the segment holds bytes; on any failure MIT-SHM is off for the
// process and the caller falls back to XGetImage.
static bool shmReserve(size_t bytes) {
    if (shm.attached && shm.size >= bytes)
        return true;
    shmRelease();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        shm_available = false;
        return false;
    }
    shm.info.shmid = id;
    shm.info.shmaddr = (char*)shmat(id, nullptr, 0);
    shm.info.readOnly = False;
    bool attached = shm.info.shmaddr != (char*)-1 && XShmAttach(dpy, &shm.info) && xRequestsOk();
    // Marked for removal now: it goes away once both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (shm.info.shmaddr != (char*)-1)
            shmdt(shm.info.shmaddr);
        shm.info.shmaddr = nullptr;
        shm_available = false;
        return false;
    }
    shm.attached = true;
    shm.size = bytes;
    return true;
}

static bool fastLayout(const XImage* img) {
    return img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
           img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
}

// Copies one row of 32-bit pixels, setting the top byte to 0xF0.
static void orRow(u32* __restrict dst, const u32* __restrict src, int n) {
    const __m128i top = _mm_set1_epi32((int)0xF0000000u);
    int c = 0;
    for (; c + 4 <= n; c += 4) {
        __m128i v = _mm_loadu_si128((const __m128i*)(src + c));
        _mm_storeu_si128((__m128i*)(dst + c), _mm_or_si128(v, top));
    }
    for (; c < n; c++)
        dst[c] = src[c] | 0xF0000000u;
}

// Copies img (top-down) into out (ow words per row, bottom-up, oh rows) at
// window-relative column ox and picture row oy, ORing 0xF0000000.
static void convertRows(XImage* img, u32* out, int ow, int oh, int ox, int oy) {
    bool fast = fastLayout(img);
    for (int r = 0; r < img->height; r++) {
        u32* dst = out + (size_t)(oh - 1 - (oy + r)) * (size_t)ow + (size_t)ox;
        if (fast) {
            orRow(dst, (const u32*)(img->data + (size_t)r * (size_t)img->bytes_per_line), img->width);
        } else {
            for (int c = 0; c < img->width; c++)
                dst[c] = (u32)XGetPixel(img, c, r) | 0xF0000000u;
        }
    }
}

// Grabs (x, y, w, h) of the target in its own coordinates, which must lie
// inside it, into out at (ox, oy), first clearing out when clear is set. False
// on a server error, with out untouched.
static bool grabInto(int x, int y, int w, int h, u32* out, int ow, int oh, int ox, int oy, bool clear) {
    auto convert = [&](XImage* img) {
        if (clear)
            memset(out, 0, (size_t)ow * (size_t)oh * 4);
        convertRows(img, out, ow, oh, ox, oy);
    };
    if (screenReaderShmActive() && target.visual) {
        size_t bytes = (size_t)w * (size_t)h * 4;
        if (shmReserve(bytes)) {
            XImage* img = XShmCreateImage(dpy, target.visual, (unsigned)target.depth, ZPixmap, shm.info.shmaddr,
                                          &shm.info, (unsigned)w, (unsigned)h);
            if (img && (size_t)img->bytes_per_line * (size_t)h <= shm.size) {
                Bool got = XShmGetImage(dpy, windowToGrab, img, x, y, AllPlanes);
                // A failed grab leaves the previous bytes in the segment: check first.
                bool ok = xRequestsOk() && got;
                if (ok)
                    convert(img);
                XDestroyImage(img);
                return ok;
            }
            if (img)
                XDestroyImage(img);
        }
    }
    XImage* img = XGetImage(dpy, windowToGrab, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    bool ok = xRequestsOk() && img;
    if (ok)
        convert(img);
    if (img)
        XDestroyImage(img);
    return ok;
}

// Grabs w by h pixels at screen (sx, sy) into out (w by h words, bottom-up).
// Only the part inside the window and on the screen is read; the rest of out
// becomes 0. On failure out is left as it was and the status says why.
static bool grabRegionInto(int sx, int sy, int w, int h, u32* out) {
    if (!dpy)
        return fail(CAPTURE_NO_DISPLAY);
    if (!windowToGrab)
        return fail(CAPTURE_NO_WINDOW);
    // In the target's own coordinates, the inset corner of the window.
    s64 x = (s64)sx - window_info[WI_LEFT] + settings.xoffs;
    s64 y = (s64)sy - window_info[WI_TOP] + settings.yoffs;
    s64 x0 = std::max({x, (s64)0, -(s64)target.x});
    s64 y0 = std::max({y, (s64)0, -(s64)target.y});
    s64 x1 = std::min({x + w, (s64)target.w, (s64)root_w - target.x});
    s64 y1 = std::min({y + h, (s64)target.h, (s64)root_h - target.y});
    if (x0 >= x1 || y0 >= y1) {
        memset(out, 0, (size_t)w * (size_t)h * 4);
        return true;
    }
    bool whole = x0 == x && y0 == y && x1 == x + w && y1 == y + h;
    if (!grabInto((int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0), out, w, h, (int)(x0 - x), (int)(y0 - y),
                  !whole)) {
        // A window that vanished answers its attribute query with an error too.
        XWindowAttributes attr;
        Status alive = XGetWindowAttributes(dpy, windowToGrab, &attr);
        return fail(xRequestsOk() && alive ? CAPTURE_X_ERROR : CAPTURE_GONE);
    }
    return true;
}

u32* grabScreenRegion(int sx, int sy, int w, int h) {
    if (w <= 0 || h <= 0)
        return nullptr;
    u32* out = (u32*)malloc((size_t)w * (size_t)h * 4);
    assert_util(out);
    if (!grabRegionInto(sx, sy, w, h, out)) {
        free(out);
        return nullptr;
    }
    return out;
}

// ---- Capture ------------------------------------------------------------------

static void captureDone() {
    screen_image_version++;
    stripped_image_valid = false;
    last_status = CAPTURE_OK;
}

bool readScreenRegion(int sx, int sy, int w, int h) {
    if (w == screen_w && h == screen_h) {
        // A buffer of the same shape is grabbed into directly: every pixel is
        // rewritten, and a failed grab writes nothing.
        if (screen_image && cap_w == screen_w && cap_h == screen_h) {
            if (!grabRegionInto(window_info[WI_LEFT], window_info[WI_TOP], screen_w, screen_h, screen_image))
                return false;
        } else {
            u32* img = grabScreenRegion(window_info[WI_LEFT], window_info[WI_TOP], screen_w, screen_h);
            if (!img)
                return false;
            free(screen_image);
            screen_image = img;
            cap_w = screen_w;
            cap_h = screen_h;
            screen_image_size = (s64)screen_w * screen_h * 4;
        }
        captureDone();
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
    if (!updateCaptureGeometry(true))
        return false;
    s64 s = 2 * (s64)std::clamp(half, 0, 1 << 29);
    int w = (int)std::min(s, (s64)screen_w);
    int h = (int)std::min(s, (s64)screen_h);
    int sx = window_info[WI_LEFT] + (screen_w - w) / 2;
    int sy = window_info[WI_TOP] + (screen_h - h) / 2;
    return readScreenRegion(sx, sy, w, h);
}

bool readScreen(int x, int y, int w, int h) {
    if (!updateCaptureGeometry(true))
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
