// The screen reader's hot paths against simple references and against their
// floors, in the same run: whole-window captures (1080p and 400 x 300)
// through MIT-SHM against the XGetImage path and against the server's copy
// alone (XShmGetImage into a segment, no conversion); image search against
// the plain scan, and the nearest-pixel search against the ring walk to the
// radius, both against a memcpy of the capture. Each case runs the three in
// turn and prints
//   case=<name> naive_ms=<median> opt_ms=<median> ratio=<naive/opt>
//   floor=<what> floor_ms=<median> floor_ratio=<opt/floor>
// The capture cases time ours against the floors first (the server's copy
// alone, and that copy followed by one read of its segment) and then against
// the reference, and print the median of ours from the first phase, which
// the floor ratios use, on the case's line and a line of its own:
//   ... floor_ms=<median> opt_vs_floor_ms=<median> floor_ratio=<that/floor>
//   case=<name> read_floor_ms=<median> read_floor_ratio=<that/read floor>
// The program fails when any pair of results differs or a ratio to the plain
// reference is below 1; the floor ratios are reported only (the machine may
// be busy). The capture cases need an X display of at least 1920 x 1080 with
// MIT-SHM; without one they are skipped with a message.
//
// The capture overlaps our conversion of a band with the server's copy of
// the others, which needs the display server on a core of its own: with the
// server and the benchmark on one core the two run in turn, and the capture's
// floor ratio cannot fall below one plus the conversion's time over the
// server's copy (about 1.5 here). Pin them apart to measure it, for example
//   taskset -c 6 xvfb-run -a -s "-screen 0 2048x1200x24" taskset -c 7 bench_screenreader
// Pinned apart, what separates the capture from the server's copy alone is
// mostly reading the bytes the server has just written on another core,
// which that floor never does: the read itself, and the server's next copy
// into lines our core has read, which is slower where the two cores share no
// cache (whether they do changes from run to run on a virtual machine). The
// read floor pays both; for a small grab the capture spares the server the
// second by dropping the lines it read from its cache during the next grab,
// which the server writes elsewhere in the segment.
#include "benchClock.h"
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderInput.h"
#include "screenReaderRef.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

bool failed;

// Runs the calls in rounds, reps rounds of each call once, after warmup
// rounds that are not timed, and returns each call's median. Round i starts
// with call i % n: a call right after another one finds the display server
// still awake, which would favour the one that always came second.
std::vector<double> timeInTurn(const std::vector<const std::function<void()>*>& calls, int reps, int warmup = 0) {
    size_t n = calls.size();
    std::vector<std::vector<double>> times(n);
    for (int i = -warmup; i < reps; i++) {
        for (size_t k = 0; k < n; k++) {
            size_t which = ((size_t)(i + warmup) + k) % n;
            double t0 = nowMs();
            (*calls[which])();
            double t = nowMs() - t0;
            if (i >= 0)
                times[which].push_back(t);
        }
    }
    std::vector<double> out;
    for (const auto& t : times)
        out.push_back(median(t));
    return out;
}

// Prints a case's line and fails the run when the optimised path is slower
// than the plain reference (gate). opt_floor_ms: the optimised path's median
// beside the floor; apart: whether that was a phase of its own (it is then
// printed too).
void report(const char* name, double naive_ms, double opt_ms, const char* floor_name, double floor_ms,
            double opt_floor_ms, bool apart, bool gate) {
    double ratio = naive_ms / std::max(opt_ms, 1e-6);
    printf("case=%s naive_ms=%.3f opt_ms=%.3f ratio=%.1f floor=%s floor_ms=%.3f", name, naive_ms, opt_ms, ratio,
           floor_name, floor_ms);
    if (apart)
        printf(" opt_vs_floor_ms=%.3f", opt_floor_ms);
    printf(" floor_ratio=%.2f\n", opt_floor_ms / std::max(floor_ms, 1e-6));
    if (gate && ratio < 1.0) {
        printf("FAIL: %s is slower than its reference\n", name);
        failed = true;
    }
}

// Runs naive, opt and floor in turn reps times each and reports the medians:
// ratio is naive/opt (the speed-up over the plain reference) and floor_ratio
// opt/floor (how far the optimised path is from what the hardware or the
// server must spend anyway). gate: whether a ratio below 1 fails the run.
void compare(const char* name, int reps, const std::function<void()>& naive, const std::function<void()>& opt,
             const char* floor_name, const std::function<void()>& floor, bool gate = true) {
    std::vector<double> m = timeInTurn({&naive, &opt, &floor}, reps);
    report(name, m[0], m[1], floor_name, m[2], m[1], false, gate);
}

// compare in two phases of their own: opt against the floor alone
// (floor_reps rounds), then opt against naive (reps rounds). The captures
// need this: the reference's large transfers through the display socket slow
// down whatever runs right after them, and would blur the distance to the
// floor that the first phase measures.
// read_floor, timed in the first phase as well, is the floor followed by one
// read of what it produced; its median and opt's ratio to it end the line:
//   ... read_floor_ms=<median> read_floor_ratio=<opt/that>
void compareApart(const char* name, int reps, int floor_reps, const std::function<void()>& naive,
                  const std::function<void()>& opt, const char* floor_name, const std::function<void()>& floor,
                  const std::function<void()>& read_floor) {
    const int warmup = 3;
    std::vector<double> f = timeInTurn({&opt, &floor, &read_floor}, floor_reps, warmup);
    std::vector<double> m = timeInTurn({&naive, &opt}, reps, warmup);
    report(name, m[0], m[1], floor_name, f[1], f[0], true, true);
    printf("case=%s read_floor_ms=%.3f read_floor_ratio=%.2f\n", name, f[2], f[0] / std::max(f[2], 1e-6));
}

// The floor of the scans over a capture: one memcpy of its bytes.
struct MemcpyFloor {
    std::vector<u32> from, to;
    explicit MemcpyFloor(size_t words) : from(words, 1), to(words) {}
    void operator()() { memcpy(to.data(), from.data(), from.size() * 4); }
};

void mismatch(const char* name) {
    printf("FAIL: %s results differ\n", name);
    failed = true;
}

// ---- Search haystack ----------------------------------------------------------

const u32 PARCHMENT = 0xF0E0C0;
const int W = 1920, H = 1080, N = 32;

// A 1080p interface: flat parchment, a few flat panels, sparse dark text
// pixels. Words 0xF0RRGGBB, rows bottom-up, as a capture holds them.
std::vector<u32> uiHaystack() {
    std::mt19937 rng(1080);
    std::vector<u32> top(W * H, PARCHMENT);
    const u32 panels[] = {0x6A4529, 0x2C3E50, 0xD8C8A8};
    for (int p = 0; p < 12; p++) {
        int x = (int)(rng() % (W - 300)), y = (int)(rng() % (H - 200));
        int w = 100 + (int)(rng() % 200), h = 50 + (int)(rng() % 150);
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                top[j * W + i] = panels[p % 3];
    }
    for (int k = 0; k < W * H / 100; k++)
        top[rng() % (W * H)] = rng() & 1 ? 0x000000 : 0x808080;
    std::vector<u32> buf(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            buf[(H - 1 - y) * W + x] = 0xF0000000u | top[y * W + x];
    return buf;
}

// The three needle kinds, 32 x 32 in picture order (0x00RRGGBB, top row first).
enum NeedleKind {
    // An 8-pixel border of the background around dark detail: every pixel of
    // the first rows matches the haystack almost everywhere.
    BORDERED,
    // A distinctive corner pixel on a dark square.
    CORNER,
    // A text label: the first row is uniform background and the glyph uses
    // the haystack's own text colours, so its darkest pixel is common there.
    TEXT,
};

// present: the kind as planted; otherwise a variant found nowhere.
std::vector<u32> needlePicture(NeedleKind kind, bool present) {
    if (kind == TEXT) {
        std::vector<u32> p(N * N, PARCHMENT);
        int phase = present ? 0 : 5;
        for (int y = 4; y < N - 4; y++) {
            for (int x = 2; x < N - 2; x++) {
                int k = (x * 7 + y * 3 + phase) % 11;
                if (k < 3)
                    p[y * N + x] = 0x000000;
                else if (k == 3)
                    p[y * N + x] = 0x808080;
            }
        }
        return p;
    }
    u32 detail = present ? 0x0A0A0A : 0x00C000;
    bool bordered = kind == BORDERED;
    std::vector<u32> p(N * N, bordered ? PARCHMENT : 0x404040);
    for (int y = 8; y < N - 8; y++)
        for (int x = 8; x < N - 8; x++)
            p[y * N + x] = ((x + y) % 3 == 0) ? detail : 0x202020;
    if (!bordered)
        p[0] = 0x13579B;
    return p;
}

std::vector<u8> toRgba(const std::vector<u32>& pic) {
    std::vector<u8> out(N * N * 4);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            u32 c = pic[y * N + x];
            u8* q = &out[((N - 1 - y) * N + x) * 4];
            q[0] = (u8)(c >> 16);
            q[1] = (u8)(c >> 8);
            q[2] = (u8)c;
            q[3] = 255;
        }
    }
    return out;
}

void plant(std::vector<u32>& buf, const std::vector<u32>& pic, int px, int py) {
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++)
            buf[(H - 1 - (py + y)) * W + px + x] = 0xF0000000u | pic[y * N + x];
}

void searchCases() {
    std::vector<u32> hay = uiHaystack();
    // Planted near the bottom-right corner: the scan reads almost all of the
    // haystack before it finds them.
    plant(hay, needlePicture(BORDERED, true), W - 40, H - 40);
    plant(hay, needlePicture(CORNER, true), W - 80, H - 40);
    plant(hay, needlePicture(TEXT, true), W - 120, H - 40);
    CaptureView view{hay.data(), W, H};
    MemcpyFloor floor(hay.size());
    const struct {
        const char* name;
        NeedleKind kind;
    } kinds[] = {{"bordered", BORDERED}, {"corner", CORNER}, {"text", TEXT}};
    for (const auto& k : kinds) {
        for (bool present : {true, false}) {
            std::vector<u8> rgba = toRgba(needlePicture(k.kind, present));
            NeedleView n{rgba.data(), N, N};
            for (int tol : {1, 4500}) {
                std::string name =
                    std::string("find_") + k.name + (present ? "_present" : "_absent") + "_tol" + std::to_string(tol);
                int rx = -1, ry = -1, ox = -1, oy = -1, sx = -1, sy = -1;
                bool rf = false, of = false, sf = false;
                compare(
                    name.c_str(), 3, [&] { rf = ref::findImage(view, n, &rx, &ry, tol); },
                    [&] { of = needleFind(view, n, &ox, &oy, tol); }, "memcpy", std::ref(floor));
                searchForceScalar(true);
                sf = needleFind(view, n, &sx, &sy, tol);
                searchForceScalar(false);
                if (rf != present || of != rf || sf != rf || (rf && (ox != rx || oy != ry || sx != rx || sy != ry)))
                    mismatch(name.c_str());
            }
        }
    }
    // The scalar path alone against the reference on the hardest cases.
    for (NeedleKind kind : {BORDERED, TEXT}) {
        std::vector<u8> rgba = toRgba(needlePicture(kind, true));
        NeedleView n{rgba.data(), N, N};
        const char* name =
            kind == BORDERED ? "find_bordered_present_tol4500_scalar" : "find_text_present_tol4500_scalar";
        searchForceScalar(true);
        int rx = -1, ry = -1, ox = -2, oy = -2;
        compare(
            name, 3, [&] { ref::findImage(view, n, &rx, &ry, 4500); }, [&] { needleFind(view, n, &ox, &oy, 4500); },
            "memcpy", std::ref(floor));
        searchForceScalar(false);
        if (rx != ox || ry != oy)
            mismatch(name);
    }
}

void nearestCases() {
    std::vector<u32> hay = uiHaystack();
    for (u32& w : hay)
        if ((w & 0xFFFFFF) == 0x00FF00 || (w & 0xFFFFFF) == 0xFF00FF)
            w = 0xF0000000u | PARCHMENT;
    auto put = [&](int x, int y, u32 rgb) { hay[(size_t)(H - 1 - y) * W + x] = 0xF0000000u | rgb; };
    // Green: one pixel 30 to the right of the centre. Magenta: two pixels at
    // equal distance from the centre far away (the upper one is visited
    // first), and one on the capture's last column.
    put(990, 540, 0x00FF00);
    put(960 - 600, 540 - 500, 0xFF00FF);
    put(960 - 600, 540 + 500, 0xFF00FF);
    put(W - 1, 7, 0xFF00FF);
    resetScreenReaderGlobals();
    screen_image = (u32*)malloc(hay.size() * 4);
    memcpy(screen_image, hay.data(), hay.size() * 4);
    cap_w = screen_w = W;
    cap_h = screen_h = H;
    screen_image_size = (s64)W * H * 4;
    MemcpyFloor floor(hay.size());
    struct Case {
        const char* name;
        u32 colour;
        int x, y, radius;
        bool hue;
        bool found;
    };
    const Case cases[] = {
        {"nearest_present_at_30_radius_1000", 0x00FF00FF, 960, 540, 1000, false, true},
        {"nearest_present_far_radius_1500", 0xFF00FFFF, 960, 540, 1500, false, true},
        {"nearest_absent_radius_1500", 0x0000FFFF, 960, 540, 1500, false, false},
        {"nearest_absent_hue_radius_1500", 0x0000FFFF, 960, 540, 1500, true, false},
        {"nearest_from_corner_radius_1500", 0xFF00FFFF, 0, H - 1, 1500, false, true},
        {"nearest_outside_capture_radius_3000", 0xFF00FFFF, W + 200, -300, 3000, false, true},
    };
    for (const Case& c : cases) {
        int rx = 0, ry = 0, ox = 0, oy = 0;
        bool rf = false, of = false;
        compare(
            c.name, 5,
            [&] {
                rx = c.x;
                ry = c.y;
                rf = ref::findNearestPixel(captureView(), c.colour, &rx, &ry, !c.hue, c.hue, c.radius, 0, 0);
            },
            [&] {
                ox = c.x;
                oy = c.y;
                of = findNearestPixel(c.colour, &ox, &oy, !c.hue, c.hue, c.radius, 0, 0);
            },
            "memcpy", std::ref(floor));
        if (rf != c.found || rf != of || rx != ox || ry != oy)
            mismatch(c.name);
    }
    // The scalar path on the absent case.
    searchForceScalar(true);
    int rx = 960, ry = 540, ox = 960, oy = 540;
    bool rf = false, of = true;
    compare(
        "nearest_absent_radius_1500_scalar", 5,
        [&] { rf = ref::findNearestPixel(captureView(), 0x0000FFFF, &rx, &ry, true, false, 1500, 0, 0); },
        [&] { of = findNearestPixel(0x0000FFFF, &ox, &oy, true, false, 1500, 0, 0); }, "memcpy", std::ref(floor));
    searchForceScalar(false);
    if (rf || of)
        mismatch("nearest_absent_radius_1500_scalar");
    resetScreenReaderGlobals();
}

// ---- Capture ------------------------------------------------------------------

// The server's copy alone, the floor of a capture: XShmGetImage of the whole
// window into a segment of the benchmark's own connection, no conversion.
struct ServerCopyFloor {
    Display* own;
    Window win;
    XShmSegmentInfo info = {};
    XImage* img = nullptr;

    ServerCopyFloor(Display* d, Window w, int width, int height) : own(d), win(w) {
        int scr = DefaultScreen(own);
        img = XShmCreateImage(own, DefaultVisual(own, scr), (unsigned)DefaultDepth(own, scr), ZPixmap, nullptr, &info,
                              (unsigned)width, (unsigned)height);
        info.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
        info.shmaddr = img->data = (char*)shmat(info.shmid, nullptr, 0);
        info.readOnly = False;
        XShmAttach(own, &info);
        XSync(own, False);
        shmctl(info.shmid, IPC_RMID, nullptr);
    }
    ~ServerCopyFloor() {
        XShmDetach(own, &info);
        XSync(own, False);
        img->data = nullptr;
        XDestroyImage(img);
        shmdt(info.shmaddr);
    }
    void operator()() { XShmGetImage(own, win, img, 0, 0, AllPlanes); }
};

// The server's copy followed by one read of the segment (a word of each
// cache line), the least any capture that hands the pixels to another core
// pays: the server then writes into lines that our core has read, which
// costs it more where the two cores share no cache.
struct ReadServerCopyFloor {
    ServerCopyFloor copy;
    volatile u32 sink = 0;

    ReadServerCopyFloor(Display* d, Window w, int width, int height) : copy(d, w, width, height) {}
    void operator()() {
        copy();
        const u32* words = (const u32*)copy.info.shmaddr;
        size_t n = (size_t)copy.img->bytes_per_line / 4 * (size_t)copy.img->height;
        u32 sum = 0;
        for (size_t i = 0; i < n; i += 16)
            sum += words[i];
        sink = sum;
    }
};

// A window of our own at (x, y) showing the coded scene, the pointer over
// it: the whole capture through MIT-SHM against the XGetImage path (bytes
// compared) and against the server's copy alone.
void captureCase(Display* own, const char* name, int x, int y, int w, int h, int reps, int floor_reps) {
    int scr = DefaultScreen(own);
    XSetWindowAttributes attr = {};
    attr.override_redirect = True;
    Window win = XCreateWindow(own, RootWindow(own, scr), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attr);
    XMapRaised(own, win);
    std::vector<u32> scene((size_t)w * h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            scene[(size_t)j * w + i] = (u32)(i & 255) << 16 | (u32)(j & 255) << 8 | (u32)((i >> 8) | (j >> 8) << 4);
    XImage* img = XCreateImage(own, DefaultVisual(own, scr), (unsigned)DefaultDepth(own, scr), ZPixmap, 0,
                               (char*)scene.data(), (unsigned)w, (unsigned)h, 32, 0);
    GC gc = XCreateGC(own, win, 0, nullptr);
    XSync(own, False);
    XPutImage(own, win, gc, img, 0, 0, 0, 0, (unsigned)w, (unsigned)h);
    XSync(own, False);

    setMousePos(x + 10, y + 10);
    if (!setCaptureWindow() || windowToGrab != win) {
        printf("FAIL: %s: the benchmark window is not under the pointer\n", name);
        failed = true;
    } else {
        std::vector<u32> shm_bytes, plain_bytes;
        screenReaderSetShm(false);
        bool plain_ok = readScreen(10000);
        plain_bytes.assign(screen_image, screen_image + (size_t)w * h);
        screenReaderSetShm(true);
        bool shm_ok = readScreen(10000);
        shm_bytes.assign(screen_image, screen_image + (size_t)w * h);
        if (!plain_ok || !shm_ok || plain_bytes != shm_bytes || cap_w != w || cap_h != h)
            mismatch(name);
        ServerCopyFloor floor(own, win, w, h);
        ReadServerCopyFloor read_floor(own, win, w, h);
        bool all_ok = true;
        compareApart(
            name, reps, floor_reps,
            [&] {
                screenReaderSetShm(false);
                all_ok &= readScreen(10000);
            },
            [&] {
                screenReaderSetShm(true);
                all_ok &= readScreen(10000);
            },
            "xshmgetimage", std::ref(floor), std::ref(read_floor));
        // After the timed runs, once more through MIT-SHM.
        screenReaderSetShm(true);
        all_ok &= readScreen(10000);
        if (!all_ok || memcmp(screen_image, plain_bytes.data(), plain_bytes.size() * 4))
            mismatch(name);
    }
    img->data = nullptr;
    XDestroyImage(img);
    XFreeGC(own, gc);
    XDestroyWindow(own, win);
    XSync(own, False);
}

void captureCases() {
    Display* own = XOpenDisplay(nullptr);
    if (!own || DisplayWidth(own, DefaultScreen(own)) < W || DisplayHeight(own, DefaultScreen(own)) < H) {
        printf("capture cases skipped: no display of at least %dx%d\n", W, H);
        if (own)
            XCloseDisplay(own);
        return;
    }
    screenReaderInit();
    if (!screenReaderShmActive() || !XShmQueryExtension(own)) {
        printf("capture cases skipped: MIT-SHM is not available\n");
        XCloseDisplay(own);
        return;
    }
    // Enough samples for a median that holds on a busy machine, though the
    // reference's XGetImage of 1080p takes a few tenths of a second each
    // (at 400 x 300 a round against the reference takes about a
    // millisecond, one against the floor about a tenth of that).
    captureCase(own, "capture_1080p", 0, 0, W, H, 21, 201);
    captureCase(own, "capture_400x300", 100, 100, 400, 300, 301, 1001);
    XCloseDisplay(own);
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("search path: %s\n", searchVectorActive() ? "vector" : "scalar");
    searchCases();
    nearestCases();
    captureCases();
    resetScreenReaderGlobals();
    if (failed) {
        printf("bench_screenreader: FAILED\n");
        return 1;
    }
    printf("bench_screenreader: ok\n");
    return 0;
}
