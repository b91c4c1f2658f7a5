// The vegetable bot's configuration, statistics, module state, set-up and the
// default calls on the outside world.
#include "vegbotConfig.h"

#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderInput.h"
#include "TarnSound.h"
#include "luaDriven.h"
#include "scriptApiKeys.h"
#include "scriptImageCache.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilSystem.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

ParseInfo parse_VegConfig[] = {
    PARSE_ROW(VegConfig, "sizes_2", PARSER_INT, sizes_2),
    PARSE_ROW(VegConfig, "sizes_3", PARSER_INT, sizes_3),
    PARSE_ROW(VegConfig, "sizes_4", PARSER_INT, sizes_4),
    PARSE_ROW(VegConfig, "screen_refresh_time", PARSER_INT, screen_refresh_time),
    PARSE_ROW(VegConfig, "plant_delay", PARSER_INT, plant_delay),
    PARSE_ROW(VegConfig, "grass_type", PARSER_INT, grass_type),
    PARSE_ROW(VegConfig, "no_aqueduct", PARSER_INT, no_aqueduct),
    PARSE_ROW(VegConfig, "apply_pos_est", PARSER_INT, apply_pos_est),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_VegStats[] = {
    PARSE_ROW(VegStats, "harvests", PARSER_INT, harvests),
    PARSE_ROW(VegStats, "plants", PARSER_INT, plants),
    PARSE_ROW(VegStats, "overwaters", PARSER_INT, overwaters),
    PARSE_ROW(VegStats, "back_to_seeds", PARSER_INT, back_to_seeds),
    PARSE_ROW(VegStats, "last_jugs", PARSER_INT, last_jugs),
    PARSE_ROW(VegStats, "last_plants", PARSER_INT, last_plants),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

VegConfig config;
VegStats global_stats;
int sizes[5] = {-1000, 1, -1, -1, -1};
bool sizes_adjusted[5];
RunState runstate;
int max_plants = 4;
VegScreen veg_state;
int num_refills, num_plantings;
int center_x, center_y, safe_click_x, safe_click_y, plant_dpx;
int water_finish_dx, water_finish_dy, harvest_finish_dx, harvest_finish_dy;
int aque_x, aque_y, seeds_x, seeds_y, chat_x, chat_y;
VegImages veg_images;

int vegSizeClass(int count) {
    for (int k = 4; k >= 1; k--)
        if (count >= sizes[k])
            return k;
    return 0;
}

// ---------------------------------------------------------------------------
// Default calls

static void defaultCapture() {
    vegReadScreen(10000);
}

static void defaultScan(PlantMode mode, int read_size, const Cluster** found, int* count) {
    findPlants(mode, read_size);
    *found = clusters;
    *count = num_clusters;
}

static bool defaultFindImage(const TarnImage* img, int* x, int* y, int tolerance) {
    return img && findImage(img, x, y, tolerance);
}

static bool defaultFindImageInRange(const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh,
                                    int tolerance) {
    return img && findImageInRange(img, x, y, rx, ry, rw, rh, tolerance);
}

static bool defaultDiffScreen(const TarnImage* img, int x, int y, int tolerance) {
    return img && diffScreen(img, x, y, tolerance);
}

static void defaultClickScreen(int x, int y, bool right) {
    clickMouse(x, y, right, 50, 15, 15);
}

static void defaultClickWindow(int x, int y, bool right) {
    clickMouseWindowPos(x, y, right, 50, 15, 15);
}

static void defaultDragWindow(int x0, int y0, int x1, int y1) {
    dragWindowPos(x0, y0, x1, y1, false);
}

static void defaultPlaySound(const char* name) {
    tarnSoundPlay(name, false);
}

static void defaultReport(const char* text) {
    Errorf("%s", text);
}

static bool defaultKeyHeld(VegKey key) {
    switch (key) {
    case VEG_KEY_SHIFT: return desktopShiftHeld();
    case VEG_KEY_ALT: return desktopAltHeld();
    default: return desktopControlHeld();
    }
}

static const TarnImage* defaultLoadImage(const char* name) {
    return loadCachedImage(name);
}

VegIO vegDefaultIO() {
    VegIO io;
    io.capture = defaultCapture;
    io.scan = defaultScan;
    io.findImage = defaultFindImage;
    io.findImageInRange = defaultFindImageInRange;
    io.diffScreen = defaultDiffScreen;
    io.clickScreen = defaultClickScreen;
    io.clickWindow = defaultClickWindow;
    io.dragWindow = defaultDragWindow;
    io.sleep = utilSleep;
    io.playSound = defaultPlaySound;
    io.report = defaultReport;
    io.keyHeld = defaultKeyHeld;
    io.loadImage = defaultLoadImage;
    return io;
}

VegIO veg_io = vegDefaultIO();

// ---------------------------------------------------------------------------
// Set-up

static int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void vegApplyConfig() {
    config.screen_refresh_time = clampInt(config.screen_refresh_time, 0, VEG_MAX_SLEEP_MS);
    config.plant_delay = clampInt(config.plant_delay, 0, VEG_MAX_SLEEP_MS);
    memset(sizes_adjusted, 0, sizeof(sizes_adjusted));
    sizes[2] = config.sizes_2;
    sizes[3] = config.sizes_3;
    sizes[4] = config.sizes_4;
}

static void loadImages() {
    VegImages& m = veg_images;
    m.aqueduct = veg_io.loadImage("Aqueduct.png");
    m.aqueduct2 = veg_io.loadImage("Aqueduct2.png");
    m.fill_with_water = veg_io.loadImage("FillWithWater.png");
    m.water_icon = veg_io.loadImage("IconWaterJugs.png");
    m.seeds = veg_io.loadImage("Seeds.png");
    m.water_these = veg_io.loadImage("WaterThese.png");
    m.harvest_these = veg_io.loadImage("HarvestThese.png");
    m.overwatered = veg_io.loadImage("YouOverwatered.png");
    m.chat_border = veg_io.loadImage("ChatBorderUL.png");
    m.chat_blotch = veg_io.loadImage("ChatBlotch.png");
    m.chat_blotch2 = veg_io.loadImage("ChatBlotch2.png");
    m.pick_up_the = veg_io.loadImage("PickUpThe.png");
    m.this_is_a_carrot_bed = veg_io.loadImage("ThisIsACarrotBed.png");
    m.overburdened = veg_io.loadImage("DoYouWantToDropSomething.png");
}

void vegInit(bool calibrate) {
    luaDrivenInitGame("ATITD");
    veg_state = calibrate ? VEG_SCREEN_CALIBRATE_PROMPT : VEG_SCREEN_JUGS;
    loadImages();
    config = VegConfig{130, 260, 430, 100, 2000, 0, 0, 0};
    parserLoad(VEG_CONFIG_PATH, &config, parse_VegConfig, 0);
    vegApplyConfig();
    addReloadCallback(VEG_CONFIG_PATH, reloadConfigCallback);
    parserLoad(VEG_STATS_PATH, &global_stats, parse_VegStats, 0);
}

void reloadConfigCallback(const char* path) {
    if (!path || strcasecmp(path, VEG_CONFIG_PATH) != 0)
        return;
    printf("Reloading config...\n");
    VegConfig fresh = {};
    if (parserLoad(VEG_CONFIG_PATH, &fresh, parse_VegConfig, 0)) {
        config = fresh;
        vegApplyConfig();
    }
}

void vegWriteStats() {
    parserWrite(VEG_STATS_PATH, &global_stats, parse_VegStats, 0);
}

int vegTypedCount(const char* text) {
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    long long v = 0;
    for (; isdigit((unsigned char)*text) && v <= VEG_MAX_COUNT; text++)
        v = v * 10 + (*text - '0');
    if (negative)
        return 0;
    return v > VEG_MAX_COUNT ? VEG_MAX_COUNT : (int)v;
}

void vegIntervention(const char* text) {
    veg_io.playSound("InterventionRequired.wav");
    veg_io.report(text);
}

void vegSyncPlantBot() {
    plant_bot.veg_state = veg_state;
    plant_bot.grass_type = config.grass_type;
    plant_bot.chat_x = chat_x;
    plant_bot.chat_y = chat_y;
    plant_bot.pinned_x = runstate.plant_state[0].win_x;
    plant_bot.pinned_last_y = runstate.plant_state[max_plants - 1].win_y;
    plant_bot.center_x = center_x;
    plant_bot.center_y = center_y;
    plant_bot.pos_x = runstate.pos_x;
    plant_bot.pos_y = runstate.pos_y;
    plant_bot.safe_click_x = safe_click_x;
    plant_bot.safe_click_y = safe_click_y;
    plant_bot.screen_refresh_time = config.screen_refresh_time;
    plant_bot.water_these = veg_images.water_these;
    plant_bot.harvest_these = veg_images.harvest_these;
}

unsigned vegRefreshMs() {
    return (unsigned)clampInt(config.screen_refresh_time, 0, VEG_MAX_SLEEP_MS);
}

// ---------------------------------------------------------------------------
// Coordinate helpers

int virtXtoScreenX(int v) {
    return v + window_info[0] + center_x - runstate.pos_x;
}

int virtYtoScreenY(int v) {
    return v + window_info[1] + center_y - runstate.pos_y;
}

int screenXtoWindowX(int s) {
    return s - window_info[0];
}

int screenYtoWindowY(int s) {
    return s - window_info[1];
}

void clickMouseVirtPos(int x, int y, bool right) {
    veg_io.clickScreen(virtXtoScreenX(x), virtYtoScreenY(y), right);
}

bool nearXYXY(int x0, int y0, int x1, int y1, int r) {
    long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    return dx * dx + dy * dy <= (long long)r * r;
}

int signTol(int a, int tol) {
    if (-tol < a && a < tol)
        return 0;
    return a < 0 ? -1 : 1;
}
