// Window capture on X11 (the Linux body of the capture): the display
// connection and its error handling, the capture target and rectangle, and
// the grab itself through MIT-SHM (one shared segment reused for the largest
// size seen) or XGetImage.
//
// The server's copy into the segment and our conversion (rows turned
// bottom-up, top byte set) each cost about one pass over the frame. They
// overlap: the grab is asked for in bands through XCB, all requests sent at
// once, and each band is converted as its reply comes while the server still
// fills the others. A whole-window capture also sends its geometry query
// together with the bands for the geometry seen last; only when the window
// has moved or changed size are the bands dropped and asked for again. A
// whole capture is converted into a second buffer that replaces the first
// only once every band has arrived, so a failed capture leaves the buffer as
// it was. Small grabs also keep the server from writing into segment lines
// our cache still holds (see flushesAfter).
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderCaptureInternal.h"

#include "Settings.h"
#include "utilAssert.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

Display* dpy;
uintptr_t root_window;

// Target geometry as the window system reported it at the last update.
struct TargetGeometry {
    int x, y, w, h;
    Visual* visual;
    int depth;
    // Whether grabs of this visual come as 32-bit words 0x..RRGGBB (byte
    // order LSB first), the layout the band grab converts.
    bool bandable;
};
static TargetGeometry target;
static int root_w, root_h;

// ---- X errors -----------------------------------------------------------------

static int x_error_code;
static bool xRequestsOk();

// Xlib has one error handler for every connection of the process: an error
// of another one (the window's, when another client destroyed it) says
// nothing about the screen reader's requests.
static int recordXError(Display* display, XErrorEvent* ev) {
    if (display == dpy && !x_error_code)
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
    // A display that goes away between xcb's wait for the socket and its write
    // makes the write fail with EPIPE; with SIGPIPE at its default that ends
    // the process silently instead of reaching lostDisplay's one line.
    signal(SIGPIPE, SIG_IGN);
    root_window = RootWindow(dpy, DefaultScreen(dpy));
    root_w = DisplayWidth(dpy, DefaultScreen(dpy));
    root_h = DisplayHeight(dpy, DefaultScreen(dpy));
    const char* no_shm = getenv("PICKWELL_NO_SHM");
    shm_wanted = !(no_shm && !strcmp(no_shm, "1"));
    shm_available = XShmQueryExtension(dpy);
}

unsigned getWindowStyle() {
    return 0;
}

unsigned getWindowStyleEx() {
    return 0;
}

void setWindowStyle(unsigned) {}

void setWindowStyleEx(unsigned) {}

// ---- Target and geometry ------------------------------------------------------

static bool fastLayout(const XImage* img);

static bool readTargetAttributes() {
    if (!dpy)
        return captureFail(CAPTURE_NO_DISPLAY);
    if (!windowToGrab)
        return captureFailNoTarget();
    XWindowAttributes attr;
    Status got = XGetWindowAttributes(dpy, windowToGrab, &attr);
    if (!xRequestsOk() || !got)
        return captureFail(CAPTURE_GONE);
    target = TargetGeometry{attr.x, attr.y, attr.width, attr.height, attr.visual, attr.depth, false};
    XImage* probe = XCreateImage(dpy, attr.visual, (unsigned)attr.depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
    if (probe) {
        target.bandable = fastLayout(probe);
        XDestroyImage(probe);
    }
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
    captureTargetForget();
    if (!dpy)
        return captureFail(CAPTURE_NO_DISPLAY);
    Window root_ret = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    Bool on_screen = XQueryPointer(dpy, root_window, &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
    scaleFactor = 1.0;
    if (!xRequestsOk())
        return captureFail(CAPTURE_NO_WINDOW);
    if (!on_screen || child == None)
        return captureFailNothingPointed();
    windowToGrab = child;
    if (!readTargetAttributes()) {
        windowToGrab = 0;
        return false;
    }
    computeRectangle();
    captureSucceeded();
    return true;
}

// ---- Shared memory and conversion ---------------------------------------------

// The one shared-memory segment, sized for the largest grab so far.
struct ShmSegment {
    XShmSegmentInfo info;
    size_t size;
    bool attached;
};
static ShmSegment shm;

static void dropReadLines();

static void shmRelease() {
    dropReadLines();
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

void screenReaderDropSegment() {
    shmRelease();
}

static bool attachLinks();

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
    if (attached)
        attachLinks();
    // Marked for removal now: it goes away once every side has detached.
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

// orRow with stores that bypass the cache: a whole frame is larger than the
// cache, and such stores need not read the lines they overwrite first. The
// caller ends the sequence with _mm_sfence.
__attribute__((target("avx2"))) static void orRowStreamAvx2(u32* __restrict dst, const u32* __restrict src, int n) {
    const __m256i top = _mm256_set1_epi32((int)0xF0000000u);
    int c = 0;
    for (; c < n && ((uintptr_t)(dst + c) & 31); c++)
        dst[c] = src[c] | 0xF0000000u;
    for (; c + 8 <= n; c += 8) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(src + c));
        _mm256_stream_si256((__m256i*)(dst + c), _mm256_or_si256(v, top));
    }
    for (; c < n; c++)
        dst[c] = src[c] | 0xF0000000u;
}

// orRow with 32-byte lanes, four per step: on a grab that stays in the
// cache twice as fast as orRow (measured at 400 x 300: 0.011 ms against
// 0.024 ms, as fast as a memcpy of the rows).
__attribute__((target("avx2"))) static void orRowAvx2(u32* __restrict dst, const u32* __restrict src, int n) {
    const __m256i top = _mm256_set1_epi32((int)0xF0000000u);
    int c = 0;
    for (; c + 32 <= n; c += 32) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(src + c));
        __m256i b = _mm256_loadu_si256((const __m256i*)(src + c + 8));
        __m256i d = _mm256_loadu_si256((const __m256i*)(src + c + 16));
        __m256i e = _mm256_loadu_si256((const __m256i*)(src + c + 24));
        _mm256_storeu_si256((__m256i*)(dst + c), _mm256_or_si256(a, top));
        _mm256_storeu_si256((__m256i*)(dst + c + 8), _mm256_or_si256(b, top));
        _mm256_storeu_si256((__m256i*)(dst + c + 16), _mm256_or_si256(d, top));
        _mm256_storeu_si256((__m256i*)(dst + c + 24), _mm256_or_si256(e, top));
    }
    for (; c + 8 <= n; c += 8) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(src + c));
        _mm256_storeu_si256((__m256i*)(dst + c), _mm256_or_si256(v, top));
    }
    for (; c < n; c++)
        dst[c] = src[c] | 0xF0000000u;
}

// Grabs above this many bytes are converted with orRowStreamAvx2.
static const size_t STREAM_BYTES = 2 * 1024 * 1024;

typedef void (*RowCopy)(u32* __restrict dst, const u32* __restrict src, int n);

// The row conversion for a grab of bytes: the AVX2 forms where the processor
// has them and the vector paths are on (searchVectorActive), else orRow.
static RowCopy rowCopyFor(size_t bytes) {
    if (!searchVectorActive())
        return orRow;
    return bytes > STREAM_BYTES ? orRowStreamAvx2 : orRowAvx2;
}

// Whether the processor has CLFLUSHOPT (leaf 7, EBX bit 23).
static bool cpuHasClflushopt() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 23));
}

static const bool has_clflushopt = cpuHasClflushopt();

// Drops the lines of [from, from + bytes) from every cache; what memory holds
// does not change, even where another core writes those lines meanwhile.
__attribute__((target("clflushopt"))) static void flushLines(const void* from, size_t bytes) {
    const char* end = (const char*)from + bytes;
    for (const char* p = (const char*)((uintptr_t)from & ~(uintptr_t)63); p < end; p += 64)
        _mm_clflushopt((void*)p);
}

// Copies img (top-down) into out (ow words per row, bottom-up, oh rows) at
// window-relative column ox and picture row oy, ORing 0xF0000000.
static void convertRows(XImage* img, u32* out, int ow, int oh, int ox, int oy) {
    bool fast = fastLayout(img);
    RowCopy copy = rowCopyFor((size_t)img->width * (size_t)img->height * 4);
    for (int r = 0; r < img->height; r++) {
        u32* dst = out + (size_t)(oh - 1 - (oy + r)) * (size_t)ow + (size_t)ox;
        if (fast) {
            copy(dst, (const u32*)(img->data + (size_t)r * (size_t)img->bytes_per_line), img->width);
        } else {
            for (int c = 0; c < img->width; c++)
                dst[c] = (u32)XGetPixel(img, c, r) | 0xF0000000u;
        }
    }
    _mm_sfence();
}

u32* captureAllocWords(size_t words) {
    // Rows of a width divisible by 8 then start on 32-byte lines.
    u32* p = (u32*)aligned_alloc(64, (words * 4 + 63) / 64 * 64);
    assert_util(p);
    return p;
}

// ---- Band grab ----------------------------------------------------------------

// The display server answers one client's queued requests in a batch and
// sends their replies when the batch is done, so bands asked for on one
// connection would all arrive together at the end. Each band therefore goes
// over a connection of its own (a link), each with the segment attached:
// the server sends each band's reply as soon as it has filled that band.
static const int MAX_LINKS = 8;

struct BandLink {
    xcb_connection_t* c;
    xcb_shm_seg_t seg;
    int shmid;  // the segment attached on this link, -1 for none
};
static BandLink links[MAX_LINKS];
static int link_count;
// Opening or attaching failed once: bands are off for the process.
static bool links_failed;

static void closeLinks() {
    for (int i = 0; i < link_count; i++)
        xcb_disconnect(links[i].c);
    link_count = 0;
    links_failed = true;
}

// Opens the links on first use and attaches the current segment on each.
// False (and bands off for the process) on any failure.
static bool attachLinks() {
    if (links_failed)
        return false;
    if (!link_count) {
        for (int i = 0; i < MAX_LINKS; i++) {
            xcb_connection_t* c = xcb_connect(DisplayString(dpy), nullptr);
            const xcb_query_extension_reply_t* ext =
                xcb_connection_has_error(c) ? nullptr : xcb_get_extension_data(c, &xcb_shm_id);
            if (!ext || !ext->present) {
                xcb_disconnect(c);
                closeLinks();
                return false;
            }
            links[link_count++] = BandLink{c, 0, -1};
        }
    }
    for (int i = 0; i < link_count; i++) {
        BandLink& l = links[i];
        if (l.shmid == shm.info.shmid)
            continue;
        if (l.shmid != -1)
            xcb_shm_detach(l.c, l.seg);
        l.seg = xcb_generate_id(l.c);
        xcb_generic_error_t* error =
            xcb_request_check(l.c, xcb_shm_attach_checked(l.c, l.seg, (uint32_t)shm.info.shmid, 0));
        if (error) {
            free(error);
            closeLinks();
            return false;
        }
        l.shmid = shm.info.shmid;
    }
    return true;
}

// Bands of at least this many bytes: each costs the server a dispatch and
// us a wake-up, which small bands would not repay (measured: a 400 x 300
// window is grabbed fastest in one band).
static const size_t MIN_BAND_BYTES = 512 * 1024;

// Rows per band: one band per link at most, none below MIN_BAND_BYTES
// unless the grab is smaller, so that the last band's conversion (the part
// that cannot overlap) stays small.
static int bandRows(int w, int h) {
    size_t row_bytes = (size_t)w * 4;
    int by_size = (int)((MIN_BAND_BYTES + row_bytes - 1) / row_bytes);
    int by_links = (h + link_count - 1) / link_count;
    return std::max(1, std::min(h, std::max(by_size, by_links)));
}

// The band the next grab asks for outside the window (test hook); -1: none.
static int broken_band = -1;

void screenReaderBreakBand(int band) {
    broken_band = band;
}

// One grab of (x, y, w, h) in the target's coordinates as bands of rows,
// band k over link k into its own place in the segment (w words per row,
// top-down).
struct BandGrab {
    int x, y, w, h, rows, count;
    // Where the grab starts in the segment, in bytes; whether the lines it
    // reads are dropped from our cache during the next grab (small grabs,
    // see below).
    size_t base;
    bool flush;
    xcb_shm_get_image_cookie_t cookies[MAX_LINKS];
};

// A small grab (converted in the cache) leaves the segment's lines it read
// in our cache, and the server's next write to them must first take each one
// back; where our core and the server's share no cache, that made its next
// copy of a 400 x 300 window about 2.4 times slower (0.040 ms against 0.095
// ms). So small grabs alternate between two halves of the segment, and while
// the server fills one half we drop the lines of the other, which the grab
// before read. (Dropping them right after reading cost about as much as the
// conversion; on whole frames either way cost more than it saved.)
static bool flushesAfter(size_t bytes) {
    return has_clflushopt && rowCopyFor(bytes) == orRowAvx2;
}

// The size of one half: a multiple of the cache line.
static size_t halfBytes(size_t bytes) {
    return (bytes + 63) / 64 * 64;
}

// The lines the last small grab read, to be dropped during the next one
// (from null: none); the half the next small grab uses.
struct ReadLines {
    const char* from;
    size_t bytes;
};
static ReadLines read_lines;
static int next_half;

static void dropReadLines() {
    if (read_lines.from)
        flushLines(read_lines.from, read_lines.bytes);
    read_lines = ReadLines{nullptr, 0};
}

// Whether a grab of bytes can go in bands, reserving the segment it needs;
// bytes must be those of the grab that sendBands is then given.
static bool bandsPossible(size_t bytes) {
    size_t need = flushesAfter(bytes) ? 2 * halfBytes(bytes) : bytes;
    return screenReaderShmActive() && target.bandable && shmReserve(need) && link_count > 0 &&
           links[0].shmid == shm.info.shmid;
}

// Sends every band's request; the caller has reserved w * h words.
static void sendBands(BandGrab& g, int x, int y, int w, int h) {
    g.x = x;
    g.y = y;
    g.w = w;
    g.h = h;
    g.rows = bandRows(w, h);
    g.count = (h + g.rows - 1) / g.rows;
    size_t bytes = (size_t)w * (size_t)h * 4;
    g.flush = flushesAfter(bytes);
    g.base = g.flush ? (size_t)next_half * halfBytes(bytes) : 0;
    if (g.flush)
        next_half ^= 1;
    for (int k = 0; k < g.count; k++) {
        int top = k * g.rows;
        int rows = std::min(g.rows, h - top);
        int bx = k == std::min(broken_band, g.count - 1) ? target.w : x;
        BandLink& l = links[k];
        g.cookies[k] = xcb_shm_get_image(l.c, (xcb_drawable_t)windowToGrab, (int16_t)bx, (int16_t)(y + top),
                                         (uint16_t)w, (uint16_t)rows, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, l.seg,
                                         (uint32_t)(g.base + (size_t)top * (size_t)w * 4));
        xcb_flush(l.c);
    }
    broken_band = -1;
}

// Drops the replies of the bands still awaited (pending[k] set).
static void discardBands(BandGrab& g, const bool* pending) {
    for (int k = 0; k < g.count; k++)
        if (pending[k])
            xcb_discard_reply(links[k].c, g.cookies[k].sequence);
    g.count = 0;
}

// How long the wait for band replies polls before it sleeps, in
// microseconds; negative: the default, which polls only for a grab of one
// band. Such a reply comes within a fraction of a millisecond, and reaches a
// process that is awake sooner than one the scheduler must first wake (at
// 400 x 300 the wake-up cost about as much as the conversion). A grab in
// several bands takes longer, and polling would keep a display server that
// shares our processor from filling them (measured: 1080p 1.4x slower with
// both on one core).
static int band_poll_us = -1;
static const int SMALL_GRAB_POLL_US = 500;

void screenReaderSetBandPoll(int microseconds) {
    band_poll_us = microseconds;
}

// The next band among those still awaited (pending[k] set) whose answer has
// come, polling until `until` and then sleeping on the links. Its reply, or
// null with *error set when the server refused it, or null alone when its
// link is broken, goes to *reply.
//
// The server does not take the links in the order the bands were sent (the
// first band often comes last), so the bands are taken as they come.
static int awaitAnyBand(const BandGrab& g, const bool* pending, std::chrono::steady_clock::time_point until,
                        xcb_shm_get_image_reply_t** reply, xcb_generic_error_t** error) {
    for (;;) {
        for (int k = 0; k < g.count; k++) {
            void* got = nullptr;
            if (pending[k] && xcb_poll_for_reply(links[k].c, g.cookies[k].sequence, &got, error)) {
                *reply = (xcb_shm_get_image_reply_t*)got;
                return k;
            }
        }
        if (std::chrono::steady_clock::now() < until)
            continue;
        pollfd fds[MAX_LINKS];
        int n = 0;
        for (int k = 0; k < g.count; k++)
            if (pending[k])
                fds[n++] = pollfd{xcb_get_file_descriptor(links[k].c), POLLIN, 0};
        // An interrupted or failed wait only sends us round the loop again:
        // a broken link answers the poll above at once.
        poll(fds, (nfds_t)n, -1);
    }
}

// Waits for the bands and converts each into out (ow words per row,
// bottom-up, oh rows) at window-relative column ox and picture row oy as it
// comes, while the server fills the others. False when the server refused
// any band; the replies still outstanding are dropped.
static bool receiveBands(BandGrab& g, u32* out, int ow, int oh, int ox, int oy) {
    // A small grab and its buffer stay in the cache: plain stores are faster
    // there than stores that bypass it.
    size_t bytes = (size_t)g.w * (size_t)g.h * 4;
    RowCopy copy = rowCopyFor(bytes);
    const char* grabbed = shm.info.shmaddr + g.base;
    // The server is filling this grab's place in the segment: drop the lines
    // the last small grab read meanwhile.
    dropReadLines();
    if (g.flush)
        read_lines = ReadLines{grabbed, bytes};
    int poll_us = band_poll_us >= 0 ? band_poll_us : g.count == 1 ? SMALL_GRAB_POLL_US : 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(poll_us);
    bool pending[MAX_LINKS];
    for (int k = 0; k < g.count; k++)
        pending[k] = true;
    for (int left = g.count; left > 0; left--) {
        xcb_shm_get_image_reply_t* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        int k = awaitAnyBand(g, pending, until, &reply, &error);
        pending[k] = false;
        int top = k * g.rows;
        int rows = std::min(g.rows, g.h - top);
        bool ok = reply && !error && reply->size >= (uint32_t)rows * (uint32_t)g.w * 4;
        free(reply);
        free(error);
        if (!ok) {
            _mm_sfence();
            discardBands(g, pending);
            return false;
        }
        const u32* src = (const u32*)grabbed + (size_t)top * (size_t)g.w;
        for (int r = 0; r < rows; r++) {
            u32* dst = out + (size_t)(oh - 1 - (oy + top + r)) * (size_t)ow + (size_t)ox;
            copy(dst, src + (size_t)r * (size_t)g.w, g.w);
        }
    }
    _mm_sfence();
    g.count = 0;
    return true;
}

static BandGrab bands;

// ---- Grab ---------------------------------------------------------------------

// Grabs (x, y, w, h) of the target in its own coordinates, which must lie
// inside it, into out at (ox, oy), first clearing out when clear is set. False
// on a server error; out may then hold part of the grab.
static bool grabInto(int x, int y, int w, int h, u32* out, int ow, int oh, int ox, int oy, bool clear) {
    if (clear)
        memset(out, 0, (size_t)ow * (size_t)oh * 4);
    if (bandsPossible((size_t)w * (size_t)h * 4)) {
        sendBands(bands, x, y, w, h);
        return receiveBands(bands, out, ow, oh, ox, oy);
    }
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
                    convertRows(img, out, ow, oh, ox, oy);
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
        convertRows(img, out, ow, oh, ox, oy);
    if (img)
        XDestroyImage(img);
    return ok;
}

// The part of a w by h grab at (x, y) in the target's coordinates that lies
// inside the window and on the screen: [x0, x1) x [y0, y1), empty when
// x0 >= x1 or y0 >= y1.
struct GrabClip {
    s64 x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool whole(s64 x, s64 y, int w, int h) const { return x0 == x && y0 == y && x1 == x + w && y1 == y + h; }
};

static GrabClip clipGrab(s64 x, s64 y, int w, int h) {
    return GrabClip{std::max({x, (s64)0, -(s64)target.x}), std::max({y, (s64)0, -(s64)target.y}),
                    std::min({x + w, (s64)target.w, (s64)root_w - target.x}),
                    std::min({y + h, (s64)target.h, (s64)root_h - target.y})};
}

// The status of a grab the server refused: a window that vanished answers
// its attribute query with an error too.
static bool grabFailed() {
    XWindowAttributes attr;
    Status alive = XGetWindowAttributes(dpy, windowToGrab, &attr);
    return captureFail(xRequestsOk() && alive ? CAPTURE_REFUSED : CAPTURE_GONE);
}

// Only the part inside the window and on the screen is read; the rest of out
// becomes 0.
bool captureGrabInto(int sx, int sy, int w, int h, u32* out) {
    if (!dpy)
        return captureFail(CAPTURE_NO_DISPLAY);
    if (!windowToGrab)
        return captureFailNoTarget();
    // In the target's own coordinates, the inset corner of the window.
    s64 x = (s64)sx - window_info[WI_LEFT] + settings.xoffs;
    s64 y = (s64)sy - window_info[WI_TOP] + settings.yoffs;
    GrabClip c = clipGrab(x, y, w, h);
    if (c.empty()) {
        memset(out, 0, (size_t)w * (size_t)h * 4);
        return true;
    }
    if (!grabInto((int)c.x0, (int)c.y0, (int)(c.x1 - c.x0), (int)(c.y1 - c.y0), out, w, h, (int)(c.x0 - x),
                  (int)(c.y0 - y), !c.whole(x, y, w, h)))
        return grabFailed();
    return true;
}

// A whole-window capture in one round trip: the geometry query and the bands
// for the geometry seen last go out together.
Pipelined capturePipelinedWhole(s64 want_w, s64 want_h) {
    if (!dpy || !windowToGrab || !target.visual)
        return PIPE_UNUSED;
    TargetGeometry seen = target;
    int old_w = screen_w, old_h = screen_h;
    int old_info[4];
    memcpy(old_info, window_info, sizeof old_info);
    computeRectangle();
    int sw = std::max(screen_w, 1), sh = std::max(screen_h, 1);
    GrabClip c = clipGrab(settings.xoffs, settings.yoffs, sw, sh);
    // The segment is reserved for the part of the window that is grabbed,
    // which alone decides how sendBands places it.
    bool usable =
        want_w >= sw && want_h >= sh && !c.empty() && bandsPossible((size_t)(c.x1 - c.x0) * (size_t)(c.y1 - c.y0) * 4);
    // Put back what computeRectangle changed: only the fresh geometry may.
    screen_w = old_w;
    screen_h = old_h;
    memcpy(window_info, old_info, sizeof old_info);
    if (!usable)
        return PIPE_UNUSED;
    // On the first band's link, in the same write as that band's request.
    xcb_get_geometry_cookie_t geometry = xcb_get_geometry(links[0].c, (xcb_drawable_t)windowToGrab);
    sendBands(bands, (int)c.x0, (int)c.y0, (int)(c.x1 - c.x0), (int)(c.y1 - c.y0));
    // The bands are converted as they come, before the geometry is known: a
    // changed geometry makes the spare buffer's contents worthless, nothing
    // more.
    u32* buf = captureSpareBuffer(sw, sh);
    // A window partly off the screen: the rest of the capture reads 0.
    if (!c.whole(settings.xoffs, settings.yoffs, sw, sh))
        memset(buf, 0, (size_t)sw * (size_t)sh * 4);
    bool grabbed = receiveBands(bands, buf, sw, sh, (int)(c.x0 - settings.xoffs), (int)(c.y0 - settings.yoffs));
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(links[0].c, geometry, nullptr);
    if (!reply) {
        captureFail(CAPTURE_GONE);
        return PIPE_FAILED;
    }
    target.x = reply->x;
    target.y = reply->y;
    target.w = reply->width;
    target.h = reply->height;
    free(reply);
    computeRectangle();
    screen_w = std::max(screen_w, 1);
    screen_h = std::max(screen_h, 1);
    if (target.x != seen.x || target.y != seen.y || target.w != seen.w || target.h != seen.h)
        return PIPE_GEOMETRY;
    if (!grabbed) {
        grabFailed();
        return PIPE_FAILED;
    }
    captureInstallWhole(sw, sh);
    return PIPE_DONE;
}
