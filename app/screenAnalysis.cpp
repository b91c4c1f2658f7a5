#include "screenAnalysis.h"

#include "ScreenReaderCapture.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilHashTable2.h"

#include <cstring>
#include <vector>

int analyzePlants(PlantMode mode, int min_size, int max_size, int half_size, int (*points)[2], int max_points,
                  bool* captured) {
    if (!min_size)
        min_size = 20;
    if (!max_size)
        max_size = 40;
    if (!half_size)
        half_size = 100000;
    if (max_points > ANALYZE_PLANTS_MAX_POINTS)
        max_points = ANALYZE_PLANTS_MAX_POINTS;
    bool ok = findPlants(mode, half_size);
    if (captured)
        *captured = ok;
    int n = 0;
    for (int i = 0; i < num_clusters && n < max_points; i++) {
        const Cluster& c = clusters[i];
        if (c.count < min_size || c.count > max_size)
            continue;
        points[n][0] = virtXtoWindowX(clusterXtoVirtX(c.midx));
        points[n][1] = virtYtoWindowY(clusterYtoVirtY(c.midy));
        n++;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Way out

// Work state kept between calls: the grid is made again only for a new w or h
// and cleared on every call; the stack is empty between calls.
static std::vector<size_t> to_search;  // cells as gy * way_out_grid_w + gx
static std::vector<u8> way_out_grid;   // 0 unvisited, 1 visited
static int way_out_grid_w, way_out_grid_h;
static int way_out_for_w, way_out_for_h;
static int way_out_offset_y;
static std::vector<WayOutRegion> way_out_regions;

static bool isBright(u32 c) {
    return (int)(c & 0xFF) + (int)((c >> 8) & 0xFF) + (int)((c >> 16) & 0xFF) > 99;
}

static void addCell(WayOutRegion* region, int gx, int gy, const u32* colour) {
    region->x += gx;
    region->y += gy;
    region->count++;
    if (colour) {
        region->b += *colour & 0xFF;
        region->g += (*colour >> 8) & 0xFF;
        region->r += (*colour >> 16) & 0xFF;
    }
}

// Walks upwards from row y + 23 for a row where the pixel at column x turns
// dark while the one at x + 2 is bright, just above a bright pixel at x.
// Returns the row below that edge, or -1.
static s64 findWayOutEdge(const CaptureView& v, int x, int y, int h) {
    bool below_bright = false;
    for (s64 r = (s64)y + 23; r > (s64)y - h && r >= 0; r--) {
        if (r >= v.h)
            continue;
        bool p = isBright(v.at(x, (int)r)), q = isBright(v.at(x + 2, (int)r));
        if (p) {
            below_bright = true;
        } else if (!q) {
            below_bright = false;
        } else if (below_bright) {
            return r + 1;
        }
    }
    return -1;
}

// Fills from the cells on the stack over their four neighbours (left, right,
// up, down). With v the fill takes bright pixels only (dark neighbours are
// marked visited but not taken); without, every unvisited cell. Returns
// whether a popped cell lay on the grid's edge.
static bool fillWayOut(const CaptureView* v, int x, int y0, WayOutRegion* region) {
    static const int ndx[4] = {-1, 1, 0, 0}, ndy[4] = {0, 0, -1, 1};
    const int gw = way_out_grid_w, gh = way_out_grid_h;
    bool edge = false;
    while (!to_search.empty()) {
        size_t cell = to_search.back();
        to_search.pop_back();
        int gx = (int)(cell % (size_t)gw), gy = (int)(cell / (size_t)gw);
        if (gx == 0 || gx == gw - 1 || gy == 0 || gy == gh - 1)
            edge = true;
        for (int k = 0; k < 4; k++) {
            int nx = gx + ndx[k], ny = gy + ndy[k];
            if (nx < 0 || ny < 0 || nx >= gw || ny >= gh)
                continue;
            size_t n = (size_t)ny * gw + nx;
            if (way_out_grid[n])
                continue;
            way_out_grid[n] = 1;
            if (v) {
                u32 c = v->at(x + nx, y0 + ny);
                if (!isBright(c))
                    continue;
                to_search.push_back(n);
                addCell(region, nx, ny, &c);
            } else {
                to_search.push_back(n);
                addCell(region, nx, ny, nullptr);
            }
        }
    }
    return edge;
}

int analyzeWayOut(const CaptureView& v, int x, int y, int w, int h, const WayOutRegion** regions) {
    if (!to_search.empty())
        utilAssert("arrayIntSize(&to_search) == 0", __FILE__, __LINE__);
    to_search.clear();
    way_out_regions.clear();
    *regions = way_out_regions.data();
    if (!v.px || w < 1 || h < 1 || x < 0 || (s64)x + 2 * (s64)w > v.w || (s64)x + 2 >= v.w)
        return 0;
    s64 start = findWayOutEdge(v, x, y, h);
    if (start < 0)
        return 0;
    s64 grid_h = (s64)(2.2 * h), offset = (s64)(1.1 * h);
    s64 y0 = (s64)y - offset;
    if (y0 < 0 || y0 >= v.h - grid_h)
        return 0;
    if (w != way_out_for_w || h != way_out_for_h) {
        way_out_grid_w = 2 * w;
        way_out_grid_h = (int)grid_h;
        way_out_offset_y = (int)offset;
        way_out_for_w = w;
        way_out_for_h = h;
        way_out_grid.assign((size_t)way_out_grid_w * way_out_grid_h, 0);
    } else {
        memset(way_out_grid.data(), 0, way_out_grid.size());
    }
    const int gw = way_out_grid_w, gh = way_out_grid_h;

    // The start region: the bright area reached from the cell below the edge.
    WayOutRegion first = {};
    s64 sy = start - y0;
    if (sy >= 0 && sy < gh && !way_out_grid[(size_t)sy * gw]) {
        way_out_grid[(size_t)sy * gw] = 1;
        u32 c = v.at(x, (int)(y0 + sy));
        if (isBright(c)) {
            to_search.push_back((size_t)sy * gw);
            addCell(&first, 0, (int)sy, &c);
        }
    }
    fillWayOut(&v, x, (int)y0, &first);
    way_out_regions.push_back(first);

    // Enclosed areas: walking down each column, unvisited cells after a
    // visited one and before the next visited one start a hole, kept when its
    // fill never reaches the grid's edge.
    for (int gx = 0; gx < gw; gx++) {
        bool seen_visited = false, gap = false;
        for (int gy = 0; gy < gh; gy++) {
            if (!way_out_grid[(size_t)gy * gw + gx]) {
                if (seen_visited)
                    gap = true;
                continue;
            }
            if (gap) {
                WayOutRegion hole = {};
                size_t cell = (size_t)(gy - 1) * gw + gx;
                way_out_grid[cell] = 1;
                to_search.push_back(cell);
                addCell(&hole, gx, gy - 1, nullptr);
                if (!fillWayOut(nullptr, x, (int)y0, &hole))
                    way_out_regions.push_back(hole);
                gap = false;
            }
            seen_visited = true;
        }
    }

    // Small regions are dropped; the rest become means.
    for (size_t i = way_out_regions.size(); i-- > 0;) {
        WayOutRegion& r = way_out_regions[i];
        if (r.count <= 4) {
            way_out_regions.erase(way_out_regions.begin() + (std::ptrdiff_t)i);
            continue;
        }
        r.x /= r.count;
        r.y = r.y / r.count - way_out_offset_y;
        r.b /= r.count;
        r.g /= r.count;
        r.r /= r.count;
    }
    *regions = way_out_regions.data();
    return (int)way_out_regions.size();
}

// ---------------------------------------------------------------------------
// Pixel art

// Colour word -> the generation in which it was last seen as a block.
static HashTable2<int, int> pixel_art_colors(2048, hashInt, cmpInt);
static int pixel_art_generation;

// Drops a colour not seen for more than 25 generations; counts the rest.
static void pixelArtAgeColor(HashTable2<int, int>::iterator& it, int generation, int* now, int* recent) {
    int seen = it.value();
    if (seen < generation - 25) {
        pixel_art_colors.remove(it.key());
        return;
    }
    (*recent)++;
    if (seen == generation)
        (*now)++;
}

void analyzePixelArt(const CaptureView& v, int x, int y, int w, int h, int* now, int* recent) {
    int generation = ++pixel_art_generation;
    // The rectangle cut to the capture, in 64 bits.
    s64 x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    s64 x1 = (s64)x + w, y1 = (s64)y + h;
    if (v.px) {
        if (x1 > v.w)
            x1 = v.w;
        if (y1 > v.h)
            y1 = v.h;
        for (s64 i = y0 + 2; i < y1; i++) {
            const u32* row = v.px + (size_t)i * v.w;
            const u32* below1 = row - v.w;
            const u32* below2 = below1 - v.w;
            u32 previous = 0;
            int run = 0;
            for (s64 j = x0; j < x1; j++) {
                u32 c = row[j];
                if (c != previous) {
                    run = 1;
                } else if (++run == 3 && below2[j] == c && below1[j] == c) {
                    pixel_art_colors.add((int)c, generation, true);
                }
                previous = c;
            }
        }
    }
    *now = *recent = 0;
    for (auto it = pixel_art_colors.begin(); it != pixel_art_colors.end(); ++it)
        pixelArtAgeColor(it, generation, now, recent);
}

void pixelArtReset() {
    pixel_art_colors.clear();
    pixel_art_generation = 0;
}
