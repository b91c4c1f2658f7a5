// The screen reader's hot paths against simple references in the same run:
// a 1080p window capture through MIT-SHM against XGetImage and against a
// plain memcpy of the same bytes, image search against the plain scan, and
// the nearest-pixel walk against the walk to the radius. Each case alternates
// reference and optimised runs and prints
//   case=<name> naive_ms=<median> opt_ms=<median> ratio=<naive/opt>
// The program fails when any pair of results differs or a ratio is below 1.
// The capture cases need an X display of at least 1920 x 1080; without one
// they are skipped with a message.
#include "ScreenReader.h"
#include "screenReaderRef.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs naive and opt alternately reps times each and reports the medians.
// gate: whether a ratio below 1 fails the run.
void compare(const char* name, int reps, const std::function<void()>& naive, const std::function<void()>& opt,
             bool gate = true) {
    std::vector<double> a, b;
    for (int i = 0; i < reps; i++) {
        double t0 = nowMs();
        naive();
        double t1 = nowMs();
        opt();
        double t2 = nowMs();
        a.push_back(t1 - t0);
        b.push_back(t2 - t1);
    }
    double na = median(a), nb = median(b);
    double ratio = na / std::max(nb, 1e-6);
    printf("case=%s naive_ms=%.3f opt_ms=%.3f ratio=%.1f\n", name, na, nb, ratio);
    if (gate && ratio < 1.0) {
        printf("FAIL: %s is slower than its reference\n", name);
        failed = true;
    }
}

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

// A 32 x 32 needle in picture order (0x00RRGGBB, top row first).
std::vector<u32> needlePicture(bool bordered, u32 detail) {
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
    std::vector<u32> bordered = needlePicture(true, 0x0A0A0A), corner = needlePicture(false, 0x0A0A0A);
    plant(hay, bordered, W - 40, H - 40);
    plant(hay, corner, W - 80, H - 40);
    CaptureView view{hay.data(), W, H};
    struct Case {
        const char* name;
        std::vector<u32> pic;
        int tol;
    };
    // Absent needles differ from the planted ones in their detail colour.
    const Case cases[] = {
        {"find_bordered_present_tol1", bordered, 1},
        {"find_bordered_present_tol4500", bordered, 4500},
        {"find_bordered_absent_tol1", needlePicture(true, 0x00C000), 1},
        {"find_bordered_absent_tol4500", needlePicture(true, 0x00C000), 4500},
        {"find_corner_present_tol1", corner, 1},
        {"find_corner_present_tol4500", corner, 4500},
        {"find_corner_absent_tol1", needlePicture(false, 0x00C000), 1},
        {"find_corner_absent_tol4500", needlePicture(false, 0x00C000), 4500},
    };
    for (const Case& c : cases) {
        std::vector<u8> rgba = toRgba(c.pic);
        NeedleView n{rgba.data(), N, N};
        int rx = -1, ry = -1, ox = -1, oy = -1, sx = -1, sy = -1;
        bool rf = false, of = false, sf = false;
        compare(
            c.name, 3, [&] { rf = ref::findImage(view, n, &rx, &ry, c.tol); },
            [&] { of = needleFind(view, n, &ox, &oy, c.tol); });
        searchForceScalar(true);
        sf = needleFind(view, n, &sx, &sy, c.tol);
        searchForceScalar(false);
        bool want_found = strstr(c.name, "present") != nullptr;
        if (rf != want_found || of != rf || sf != rf || (rf && (ox != rx || oy != ry || sx != rx || sy != ry)))
            mismatch(c.name);
    }
    // The scalar path alone against the reference on the hardest case.
    std::vector<u8> rgba = toRgba(bordered);
    NeedleView n{rgba.data(), N, N};
    searchForceScalar(true);
    int rx, ry, ox, oy;
    compare(
        "find_bordered_present_tol4500_scalar", 3, [&] { ref::findImage(view, n, &rx, &ry, 4500); },
        [&] { needleFind(view, n, &ox, &oy, 4500); });
    searchForceScalar(false);
    if (rx != ox || ry != oy)
        mismatch("find_bordered_present_tol4500_scalar");
}

void nearestCases() {
    std::vector<u32> hay = uiHaystack();
    for (u32& w : hay)
        if ((w & 0xFFFFFF) == 0x00FF00)
            w = 0xF0000000u | PARCHMENT;
    // One green pixel 30 to the right of the centre.
    hay[(H - 1 - 540) * W + 990] = 0xF000FF00u;
    resetScreenReaderGlobals();
    screen_image = (u32*)malloc(hay.size() * 4);
    memcpy(screen_image, hay.data(), hay.size() * 4);
    cap_w = screen_w = W;
    cap_h = screen_h = H;
    screen_image_size = (s64)W * H * 4;
    struct Case {
        const char* name;
        u32 colour;
        int radius;
    };
    const Case cases[] = {{"nearest_at_30_radius_1000", 0x00FF00FF, 1000},
                          {"nearest_absent_radius_1500", 0x0000FFFF, 1500}};
    for (const Case& c : cases) {
        int rx = 0, ry = 0, ox = 0, oy = 0;
        bool rf = false, of = false;
        compare(
            c.name, 5,
            [&] {
                rx = 960;
                ry = 540;
                rf = ref::findNearestPixel(captureView(), c.colour, &rx, &ry, true, false, c.radius, 0, 0);
            },
            [&] {
                ox = 960;
                oy = 540;
                of = findNearestPixel(c.colour, &ox, &oy, true, false, c.radius, 0, 0);
            });
        if (rf != of || rx != ox || ry != oy)
            mismatch(c.name);
    }
    resetScreenReaderGlobals();
}

// ---- Capture ------------------------------------------------------------------

void captureCases() {
    Display* own = XOpenDisplay(nullptr);
    if (!own || DisplayWidth(own, DefaultScreen(own)) < W || DisplayHeight(own, DefaultScreen(own)) < H) {
        printf("capture cases skipped: no display of at least %dx%d\n", W, H);
        if (own)
            XCloseDisplay(own);
        return;
    }
    // A window of our own showing the coded 1080p scene at the origin.
    int scr = DefaultScreen(own);
    XSetWindowAttributes attr = {};
    attr.override_redirect = True;
    Window win = XCreateWindow(own, RootWindow(own, scr), 0, 0, W, H, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attr);
    XMapRaised(own, win);
    std::vector<u32> scene(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            scene[y * W + x] = (u32)(x & 255) << 16 | (u32)(y & 255) << 8 | (u32)((x >> 8) | (y >> 8) << 4);
    XImage* img = XCreateImage(own, DefaultVisual(own, scr), (unsigned)DefaultDepth(own, scr), ZPixmap, 0,
                               (char*)scene.data(), W, H, 32, 0);
    GC gc = XCreateGC(own, win, 0, nullptr);
    XSync(own, False);
    XPutImage(own, win, gc, img, 0, 0, 0, 0, W, H);
    XSync(own, False);

    screenReaderInit();
    setMousePos(10, 10);
    if (!setCaptureWindow() || windowToGrab != win) {
        printf("FAIL: the benchmark window is not under the pointer\n");
        failed = true;
        return;
    }
    if (!screenReaderShmActive())
        printf("note: MIT-SHM is not available; both capture paths use XGetImage\n");
    std::vector<u32> shm_bytes, plain_bytes;
    compare(
        "capture_1080p_xgetimage_vs_shm", 9,
        [&] {
            screenReaderSetShm(false);
            readScreen(10000);
            plain_bytes.assign(screen_image, screen_image + W * H);
        },
        [&] {
            screenReaderSetShm(true);
            readScreen(10000);
            shm_bytes.assign(screen_image, screen_image + W * H);
        });
    if (plain_bytes != shm_bytes || cap_w != W || cap_h != H)
        mismatch("capture_1080p_xgetimage_vs_shm");
    // The same byte count moved by memcpy: the floor a capture can approach.
    std::vector<u32> from(W * H, 1), to(W * H);
    compare(
        "capture_1080p_memcpy_vs_shm", 15, [&] { memcpy(to.data(), from.data(), from.size() * 4); },
        [&] {
            screenReaderSetShm(true);
            readScreen(10000);
        },
        false);
    img->data = nullptr;
    XDestroyImage(img);
    XFreeGC(own, gc);
    XDestroyWindow(own, win);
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
