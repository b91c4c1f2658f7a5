#include "plantFinder.h"

#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderInput.h"
#include "TarnCamera.h"
#include "TarnImageHandler.h"
#include "TarnSound.h"
#include "TarnTile.h"
#include "utilAssert.h"
#include "utilParser.h"
#include "utilSystem.h"

#include <cstdlib>
#include <cstring>
#include <vector>

ParseInfo parse_Cluster[] = {
    PARSE_ROW(Cluster, "midx", PARSER_INT, midx),
    PARSE_ROW(Cluster, "midy", PARSER_INT, midy),
    PARSE_ROW(Cluster, "count", PARSER_INT, count),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

u8* interesting;
int int_w, int_h;
int int_cap_w, int_cap_h;
int int_texw, int_texh;
int int_x0, int_y0, int_x1, int_y1;
int* mapping;
int mapping_size;
Cluster* clusters;
int num_clusters;
TarnTile* debug_tex;
u8 custom_min_rgb[3], custom_max_rgb[3];
bool custom_mask_center;
float original_width = 1720.0f;
float sizes_transform;
PlantBotState plant_bot;

// The eight neighbours; entries k and k + 4 are opposite.
static const int dx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
static const int dy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

// The passes keep the marks and the labels column by column (index x * int_h
// + y), the order in which gap closing and labelling walk them.
static std::vector<u8> marks;
static std::vector<int> labels;
static std::vector<int> cluster_of_root;
// Scratch of the shrink and the smoothing.
static std::vector<int> col_map;
static std::vector<int> box_sums;

static int clampSide(s64 v) {
    return v < 1 ? 1 : v > 2048 ? 2048 : (int)v;
}

void plantWorkingSize(int w, int h, int* work_w, int* work_h) {
    s64 sw = w < 1 ? 1 : w;
    s64 sh = h < 1 ? 1 : h;
    if (sh >= 2 * sw) {
        *work_h = 440;
        *work_w = clampSide(sw * 440 / sh);
    } else {
        *work_w = 440;
        *work_h = clampSide(sh * 440 / sw);
    }
}

void findPlantsSetOptions(const u8* min_rgb, const u8* max_rgb, bool mask_center) {
    memcpy(custom_min_rgb, min_rgb, 3);
    memcpy(custom_max_rgb, max_rgb, 3);
    custom_mask_center = mask_center;
}

static inline u8* workPixel(int x, int y) {
    return interesting + ((size_t)y * int_texw + x) * 3;
}

// Every capture pixel raises the working pixel it falls in to its own value,
// channel by channel. The divisions are done once per column and per row, and
// each capture row is taken in runs of columns that fall in one working
// column, so a working pixel is touched once per run.
static void shrinkMax(const CaptureView& v) {
    // col_map[i] is the first capture column of working column i's run;
    // col_map[int_w] ends the last run. Columns no capture column falls in
    // (a capture narrower than the working image) have empty runs.
    col_map.assign((size_t)int_w + 1, v.w);
    for (int cx = v.w - 1; cx >= 0; cx--)
        col_map[(int)((s64)cx * int_w / v.w)] = cx;
    for (int x = int_w - 1; x >= 0; x--)
        if (col_map[x] > col_map[x + 1])
            col_map[x] = col_map[x + 1];
    const int* runs = col_map.data();
    for (int cy = 0; cy < v.h; cy++) {
        const u32* src = v.px + (size_t)cy * v.w;
        u8* p = workPixel(0, (int)((s64)cy * int_h / v.h));
        for (int x = 0; x < int_w; x++, p += 3) {
            int end = runs[x + 1];
            if (runs[x] == end)
                continue;
            u32 r = p[0], g = p[1], b = p[2];
            for (int cx = runs[x]; cx < end; cx++) {
                u32 c = src[cx];
                u32 cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
                r = cr > r ? cr : r;
                g = cg > g ? cg : g;
                b = cb > b ? cb : b;
            }
            p[0] = (u8)r;
            p[1] = (u8)g;
            p[2] = (u8)b;
        }
    }
}

// Every working pixel copies the capture pixel at its centre.
static void shrinkSample(const CaptureView& v) {
    col_map.resize(int_w);
    for (int x = 0; x < int_w; x++)
        col_map[x] = (int)((x + 0.5) * v.w / int_w);
    for (int y = 0; y < int_h; y++) {
        const u32* src = v.px + (size_t)(int)((y + 0.5) * v.h / int_h) * v.w;
        u8* p = workPixel(0, y);
        for (int x = 0; x < int_w; x++, p += 3) {
            u32 c = src[col_map[x]];
            p[0] = (u8)(c >> 16);
            p[1] = (u8)(c >> 8);
            p[2] = (u8)c;
        }
    }
}

static bool inRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Whether a working pixel's colour fits the mode.
static bool colourMarked(PlantMode mode, int r, int g, int b) {
    switch (mode) {
    case PLANT_MODE_VEG: {
        int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
        int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
        if (hi - lo <= 39)
            return false;
        bool light_soil = inRange(r, 218, 240) && inRange(g, 206, 235) && inRange(b, 150, 210);
        if (plant_bot.grass_type == 1)
            return !light_soil && hi >= 185;
        return !light_soil && !(r >= g - 9 && r <= g + 19 && r <= 219);
    }
    case PLANT_MODE_PAPYRUS:
        if (abs(r - g) > 19 || r <= 130)
            return false;
        if (g >= 131 && b <= 19)
            return true;
        if (r <= 200)
            return false;
        if (g >= 201 && b <= 49)
            return true;
        return r >= 241 && g >= 241 && b <= 79;
    case PLANT_MODE_SILT: return inRange(r, 141, 179) && inRange(g, 121, 159) && inRange(b, 121, 169);
    case PLANT_MODE_CUSTOM:
        return inRange(r, custom_min_rgb[0], custom_max_rgb[0]) && inRange(g, custom_min_rgb[1], custom_max_rgb[1]) &&
               inRange(b, custom_min_rgb[2], custom_max_rgb[2]);
    }
    return true;  // an unknown mode (reported once per analysis) marks every pixel
}

// Marks and dims every working pixel (red 255 marked, 0 not) and sets the
// region of interest. The masks hide the player's figure at the centre, the
// margins of the longer side and the bot's chat and pinned windows.
static void classify(PlantMode mode) {
    bool mask_center =
        mode == PLANT_MODE_SILT || mode == PLANT_MODE_VEG || (mode == PLANT_MODE_CUSTOM && custom_mask_center);
    int_x0 = int_y0 = 0;
    int_x1 = int_w;
    int_y1 = int_h;
    if (int_h < int_w) {
        int_x0 = (int_w - int_h) / 4;
        int_x1 = int_w - int_x0;
    } else {
        int_y0 = (int_h - int_w) / 4;
        int_y1 = int_h - int_y0;
    }
    float m = int_w * 0.022f;
    int mask_x0 = (int)(int_w / 2 - m), mask_x1 = (int)(int_w / 2 + m);
    int mask_y0 = (int)(int_h / 2 - m), mask_y1 = (int)(int_h / 2 + m);
    s64 sw = int_cap_w, sh = int_cap_h;
    for (int y = 0; y < int_h; y++) {
        bool mask_row = mask_center && y > mask_y0 && y < mask_y1;
        bool roi_row = y >= int_y0 && y <= int_y1;
        bool chat_row = plant_bot.chat_x != 0 && (int_h - y) * sh > (s64)int_h * plant_bot.chat_y;
        bool pinned_row = plant_bot.pinned_x != 0 && (int_h - y) * sh < (s64)int_h * (plant_bot.pinned_last_y + 84);
        u8* p = workPixel(0, y);
        for (int x = 0; x < int_w; x++, p += 3) {
            int r = p[0], g = p[1], b = p[2];
            if (mask_row && x > mask_x0 && x < mask_x1) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 5);
            } else if (!roi_row || x < int_x0 || x > int_x1) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 8);
            } else if ((chat_row && x * sw > (s64)plant_bot.chat_x * int_w) ||
                       (pinned_row && x * sw > (s64)plant_bot.pinned_x * int_w)) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 5);
            } else {
                p[0] = colourMarked(mode, r, g, b) ? 255 : 0;
                p[1] = (u8)(g / 4 + 16);
                p[2] = (u8)(b / 4 + 16);
            }
        }
    }
}

// VEG: every pixel two or more from each edge becomes marked when the mean red
// of its 5 x 5 square is 111 or more. The square sums come from running
// column sums, so each costs a few additions; the sums are the same integers
// the square would give.
static void smooth() {
    if (int_w < 5 || int_h < 5)
        return;
    int out_w = int_w - 4;
    box_sums.assign((size_t)out_w * (int_h - 4), 0);
    std::vector<int> col((size_t)int_w, 0);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < int_w; x++)
            col[x] += workPixel(x, y)[0];
    for (int y = 2; y < int_h - 2; y++) {
        if (y > 2) {
            const u8* drop = workPixel(0, y - 3);
            const u8* add = workPixel(0, y + 2);
            for (int x = 0; x < int_w; x++)
                col[x] += add[x * 3] - drop[x * 3];
        }
        int* out = &box_sums[(size_t)(y - 2) * out_w];
        int sum = col[0] + col[1] + col[2] + col[3] + col[4];
        out[0] = sum;
        for (int x = 3; x < int_w - 2; x++) {
            sum += col[x + 2] - col[x - 3];
            out[x - 2] = sum;
        }
    }
    for (int y = 2; y < int_h - 2; y++) {
        const int* sums = &box_sums[(size_t)(y - 2) * out_w];
        u8* p = workPixel(2, y);
        for (int x = 0; x < out_w; x++, p += 3)
            p[0] = (int)(sums[x] * 0.04f) >= 111 ? 255 : 0;
    }
}

// Copies the red bytes into the column-major mark plane.
static void gatherMarks() {
    marks.resize((size_t)int_w * int_h);
    for (int y = 0; y < int_h; y++) {
        const u8* p = workPixel(0, y);
        for (int x = 0; x < int_w; x++)
            marks[(size_t)x * int_h + y] = p[x * 3];
    }
}

// An unmarked pixel between two marked opposite neighbours becomes marked
// (200). In place, columns outer and rows inner: pixels closed earlier count.
static void closeGaps() {
    const int h = int_h;
    const int offset[4] = {dx[0] * h + dy[0], dx[1] * h + dy[1], dx[2] * h + dy[2], dx[3] * h + dy[3]};
    for (int x = 1; x < int_w - 1; x++) {
        u8* col = &marks[(size_t)x * h];
        for (int y = 1; y < h - 1; y++) {
            u8* p = col + y;
            if (*p)
                continue;
            for (int k = 0; k < 4; k++) {
                if (p[offset[k]] && p[-offset[k]]) {
                    *p = 200;
                    workPixel(x, y)[0] = 200;
                    break;
                }
            }
        }
    }
}

// Room in mapping for the labels of a working image of w x h: labels go only
// to pixels with no labelled neighbour, so no two are adjacent. The table is
// zeroed as far as the previous analysis used it (the rest is still zero).
static int mapping_used;
static void ensureMapping(int w, int h) {
    s64 need = (s64)w * h / 2 + 2;
    if (need < 10000)
        need = 10000;
    if (need > mapping_size) {
        free(mapping);
        mapping = (int*)calloc((size_t)need, sizeof(int));
        mapping_size = (int)need;
    } else {
        memset(mapping, 0, sizeof(int) * (size_t)mapping_used);
    }
}

int getmap(int index) {
    while (mapping[index] != index) {
        mapping[index] = mapping[mapping[index]];
        index = mapping[index];
    }
    return index;
}

void addmap(int index, int value) {
    mapping[index] = value;
}

// Union-find labelling of the interior's marked pixels (8-connected), the
// numbering of the roots in label order and the clusters' sums and means.
static void labelAndMeasure() {
    num_clusters = 0;
    free(clusters);
    clusters = nullptr;
    if (int_w < 3 || int_h < 3)
        return;
    const int h = int_h;
    ensureMapping(int_w, int_h);
    labels.assign((size_t)int_w * h, 0);
    int offset[8];
    for (int k = 0; k < 8; k++)
        offset[k] = dx[k] * h + dy[k];
    int last = 0;
    for (int x = 1; x < int_w - 1; x++) {
        const u8* mcol = &marks[(size_t)x * h];
        int* lcol = &labels[(size_t)x * h];
        for (int y = 1; y < h - 1; y++) {
            if (!mcol[y])
                continue;
            int* l = lcol + y;
            int label = 0;
            for (int k = 0; k < 8; k++) {
                int n = l[offset[k]];
                if (!n)
                    continue;
                int root = getmap(n);
                if (!label)
                    label = root;
                else if (root != label)
                    mapping[root] = label;
            }
            if (!label) {
                label = ++last;
                mapping[label] = label;
            }
            *l = label;
        }
    }
    mapping_used = last + 1;
    cluster_of_root.assign((size_t)last + 1, -1);
    for (int l = 1; l <= last; l++)
        if (mapping[l] == l)
            cluster_of_root[l] = num_clusters++;
    clusters = (Cluster*)calloc(num_clusters ? num_clusters : 1, sizeof(Cluster));
    for (int x = 1; x < int_w - 1; x++) {
        const int* lcol = &labels[(size_t)x * h];
        for (int y = 1; y < h - 1; y++) {
            if (!lcol[y])
                continue;
            Cluster& c = clusters[cluster_of_root[getmap(lcol[y])]];
            c.count++;
            c.midx += x;
            c.midy += y;
        }
    }
    for (int i = 0; i < num_clusters; i++) {
        clusters[i].midx /= clusters[i].count;
        clusters[i].midy /= clusters[i].count;
    }
}

void findInterestingIn(const CaptureView& view, PlantMode mode) {
    int_cap_w = view.px ? view.w : 0;
    int_cap_h = view.px ? view.h : 0;
    if (int_cap_w < 1 || int_cap_h < 1) {
        free(interesting);
        interesting = nullptr;
        int_w = int_h = int_texw = int_texh = 0;
        int_x0 = int_y0 = int_x1 = int_y1 = 0;
        free(clusters);
        clusters = nullptr;
        num_clusters = 0;
        return;
    }
    if (mode < PLANT_MODE_VEG || mode > PLANT_MODE_CUSTOM)
        utilAssert("0", __FILE__, __LINE__);
    plantWorkingSize(view.w, view.h, &int_w, &int_h);
    int texw = roundUpToAPowerOf2(int_w, 2048), texh = roundUpToAPowerOf2(int_h, 2048);
    if (!interesting || texw != int_texw || texh != int_texh) {
        free(interesting);
        interesting = (u8*)malloc((size_t)texw * texh * 3);
        int_texw = texw;
        int_texh = texh;
    }
    memset(interesting, 0, (size_t)int_texw * int_texh * 3);
    if (mode == PLANT_MODE_PAPYRUS || mode == PLANT_MODE_SILT || mode == PLANT_MODE_CUSTOM)
        shrinkSample(view);
    else
        shrinkMax(view);
    classify(mode);
    if (mode == PLANT_MODE_VEG)
        smooth();
    gatherMarks();
    closeGaps();
    labelAndMeasure();
}

void findInteresting(PlantMode mode) {
    findInterestingIn(captureView(), mode);
}

bool vegReadScreen(int read_size) {
    if (screen_w > 0) {
        float scale = original_width / screen_w;
        sizes_transform = scale * scale;
    }
    return readScreen(read_size);
}

// VEG: the bot's "water these" and "harvest these" windows near the centre
// hide plants. Right-clicks try to dismiss them (the window itself once, then
// a safe spot) with a fresh capture after each try; after five tries the user
// is asked to dismiss them and the analysis goes on.
static bool dismissCentreWindows() {
    bool ok = true;
    for (int attempts = 5;; attempts--) {
        int rx = (int)(plant_bot.center_x - 0.3 * screen_w), ry = (int)(plant_bot.center_y - 0.4 * screen_h);
        int rw = (int)(0.6 * screen_w), rh = (int)(0.8 * screen_h);
        int fx = 0, fy = 0;
        bool found =
            (plant_bot.water_these && findImageInRange(plant_bot.water_these, &fx, &fy, rx, ry, rw, rh, 1000)) ||
            (plant_bot.harvest_these && findImageInRange(plant_bot.harvest_these, &fx, &fy, rx, ry, rw, rh, 1000));
        if (!found)
            return ok;
        unsigned wait = plant_bot.screen_refresh_time > 0 ? (unsigned)plant_bot.screen_refresh_time : 0;
        if (attempts == 0) {
            tarnSoundPlay("InterventionRequired.wav", false);
            Errorf("Unable to dismiss 'water these' or 'harvest these' windows!  Dismiss them to continue.");
            utilSleep(wait);
            return vegReadScreen(10000);
        }
        if (attempts == 3)
            clickMouseWindowPos(fx + 160, fy - 28, true, 50, 15, 15);
        printf_wrapped(
            "Found 'water these' or 'harvest these' windows open near the center of the screen!  "
            "Attempting to dismiss and try again.\n");
        clickMouseWindowPos(plant_bot.safe_click_x, plant_bot.safe_click_y, true, 50, 15, 15);
        utilSleep(wait);
        ok = vegReadScreen(10000);
    }
}

// Whether debug_tex still has to be made from the working image.
static bool debug_tex_stale;

bool findPlants(PlantMode mode, int read_size) {
    bool ok = vegReadScreen(read_size);
    if (mode == PLANT_MODE_VEG && plant_bot.veg_state != VEG_SCREEN_CALIBRATION)
        ok = dismissCentreWindows() && ok;
    findInteresting(mode);
    plantDebugFromWorkingImage();
    return ok;
}

void plantDebugFromWorkingImage() {
    delete debug_tex;
    debug_tex = nullptr;
    if (interesting) {
        TarnImage image = {interesting, {int_texw, int_texh}, 3, TextureFormat_RGB};
        flipImage(&image);
    }
    debug_tex_stale = interesting != nullptr;
}

void displayPlantDebug() {
    if (debug_tex_stale) {
        debug_tex_stale = false;
        debug_tex = new TarnTile();
        if (!debug_tex->CreateTileFromData(int_texw, int_texh, interesting, TextureFormat_RGB, Filter_Linear,
                                           Filter_Nearest, 1, defaultGetShaderFunc)) {
            delete debug_tex;
            debug_tex = nullptr;
        }
    }
    if (!debug_tex || int_h < 1 || int_x1 <= int_x0)
        return;
    tarnCameraSet2D(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, true);
    float span = (float)(int_x1 - int_x0);
    float rows = (float)int_texh / (float)int_h;
    debug_tex->DrawStretchedColor(-int_x0 / span, -(rows - 1.0f), 0.0f, int_texw / span, rows, 0, 0xFFFFFFFF, -1e20f);
    tarnCameraInvalidate(nullptr);
}

int clusterXtoVirtX(int x) {
    float fx = int_w ? (float)(x + 1) / int_w * int_cap_w : 0.0f;
    return (int)(fx - plant_bot.center_x + plant_bot.pos_x);
}

int clusterYtoVirtY(int y) {
    float fy = int_h ? (float)(int_h - y - 1) / int_h * int_cap_h : 0.0f;
    return (int)(fy - plant_bot.center_y + plant_bot.pos_y);
}

int virtXtoWindowX(int v) {
    return v + plant_bot.center_x - plant_bot.pos_x;
}

int virtYtoWindowY(int v) {
    return v + plant_bot.center_y - plant_bot.pos_y;
}

void plantFinderFree() {
    free(interesting);
    interesting = nullptr;
    free(mapping);
    mapping = nullptr;
    mapping_size = mapping_used = 0;
    free(clusters);
    clusters = nullptr;
    num_clusters = 0;
    delete debug_tex;
    debug_tex = nullptr;
    debug_tex_stale = false;
    int_w = int_h = int_texw = int_texh = int_cap_w = int_cap_h = 0;
    int_x0 = int_y0 = int_x1 = int_y1 = 0;
    marks.clear();
    labels.clear();
}
