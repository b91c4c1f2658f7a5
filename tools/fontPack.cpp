#include "fontPack.h"

#include <algorithm>
#include <numeric>

bool packShelves(std::vector<PackRect>& rects, int width, int height, int gap, int margin) {
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rects[a].h > rects[b].h; });
    int x = margin, y = margin, shelf_h = 0;
    for (size_t i : order) {
        PackRect& r = rects[i];
        r.x = r.y = 0;
        if (r.w <= 0 || r.h <= 0)
            continue;
        if (x + r.w > width - margin && x > margin) {
            // The shelf is full: open the next one below its tallest rectangle.
            y += shelf_h + gap;
            x = margin;
            shelf_h = 0;
        }
        if (x + r.w > width - margin || y + r.h > height - margin)
            return false;
        r.x = x;
        r.y = y;
        x += r.w + gap;
        shelf_h = std::max(shelf_h, r.h);
    }
    return true;
}

bool packSmallestPage(std::vector<PackRect>& rects, int gap, int margin, int max_side, int* width, int* height) {
    for (int w = 256, h = 256; w <= max_side && h <= max_side;) {
        if (packShelves(rects, w, h, gap, margin)) {
            *width = w;
            *height = h;
            return true;
        }
        if (w == h)
            w *= 2;
        else
            h *= 2;
    }
    return false;
}
