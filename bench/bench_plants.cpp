// The plant finder's analysis of a 1080p capture against the plain
// transcription kept with the tests, in the same run: VEG mode (every capture
// pixel raised into the working image through column and row maps, the 5 x 5
// smoothing from running sums) and PAPYRUS mode (sampling). The two run in
// turn and each case prints
//   case=<name> naive_ms=<median> opt_ms=<median> ratio=<naive/opt> clusters=<n>
// The program fails when the working images or the cluster arrays differ, or
// a ratio is below 1.
#include "benchClock.h"
#include "ScreenReaderCapture.h"
#include "plantFinder.h"
#include "plantFinderRef.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool failed;

u32 rgb(int r, int g, int b) {
    return 0xF0000000u | (u32)r << 16 | (u32)g << 8 | (u32)b;
}

// A game-like 1920 x 1080 view: mottled ground, a few hundred plants of the
// vegetable colours and tufts of papyrus, in the buffer's layout.
std::vector<u32> makeScene(int w, int h) {
    std::mt19937 rng(140);
    std::vector<u32> px((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int n = (int)(rng() % 12);
            px[(size_t)y * w + x] = rgb(120 + n, 112 + n, 80 + n);
        }
    const u32 colours[] = {rgb(200, 100, 50), rgb(60, 170, 40), rgb(245, 245, 60), rgb(140, 150, 10)};
    for (int i = 0; i < 400; i++) {
        int cx = (int)(rng() % (u32)w), cy = (int)(rng() % (u32)h), r = 4 + (int)(rng() % 14);
        u32 c = colours[rng() % 4];
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); y++)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r && rng() % 6)
                    px[(size_t)y * w + x] = c;
    }
    return px;
}

bool sameResult(const ref::PlantAnalysis& a) {
    if (a.w != int_w || a.h != int_h || a.texw != int_texw || a.texh != int_texh)
        return false;
    if (memcmp(interesting, a.image.data(), a.image.size()) != 0)
        return false;
    if ((int)a.clusters.size() != num_clusters)
        return false;
    for (int i = 0; i < num_clusters; i++) {
        const Cluster &p = clusters[i], &q = a.clusters[i];
        if (p.midx != q.midx || p.midy != q.midy || p.count != q.count)
            return false;
    }
    return true;
}

void runCase(const char* name, const CaptureView& view, PlantMode mode, int reps) {
    ref::PlantInputs in;
    std::vector<double> naive, opt;
    ref::PlantAnalysis a;
    bool same = true;
    for (int i = 0; i < reps; i++) {
        double t0 = nowMs();
        ref::findInteresting(view, mode, in, &a);
        double t1 = nowMs();
        findInterestingIn(view, mode);
        double t2 = nowMs();
        naive.push_back(t1 - t0);
        opt.push_back(t2 - t1);
        same = same && sameResult(a);
    }
    double na = median(naive), nb = median(opt);
    double ratio = na / std::max(nb, 1e-6);
    printf("case=%s naive_ms=%.3f opt_ms=%.3f ratio=%.1f clusters=%d\n", name, na, nb, ratio, num_clusters);
    if (!same) {
        printf("FAIL: %s differs from its reference\n", name);
        failed = true;
    }
    if (ratio < 1.0) {
        printf("FAIL: %s is slower than its reference\n", name);
        failed = true;
    }
}

}  // namespace

int main() {
    const int w = 1920, h = 1080;
    std::vector<u32> scene = makeScene(w, h);
    CaptureView view{scene.data(), w, h};
    runCase("plants_veg_1080p", view, PLANT_MODE_VEG, 21);
    runCase("plants_papyrus_1080p", view, PLANT_MODE_PAPYRUS, 41);
    plantFinderFree();
    return failed ? 1 : 0;
}
