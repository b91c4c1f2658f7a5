// The immediate-mode UI against plain tile draws in the same run: one frame
// of 100 buttons, 100 check boxes and a 1,000-entry scrolled list, queued,
// against queuing as many quads of one skin tile (the counts compared); and
// a list's cost per entry from 100 to 10,000 entries, which should stay flat.
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "TarnUISelectionBox.h"
#include "utilArray.h"
#include "utilFile.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
const int SIZE = 256;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool openUI() {
    static int state = -1;
    if (state < 0) {
        state = 0;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || tarnRendererInit(window, GR_OPENGL31) != GR_OPENGL31)
            return false;
        grAfterWindowCreate(SIZE, SIZE);
        fileAddSearchDir(PICKWELL_SOURCE_DIR "/libTarn", false);
        fileAddSearchDir(PICKWELL_BINARY_DIR "/generated", false);
        SpriteShader = new TarnShader("data/shaders/sprite.fp");
        FontAAShader = new TarnShader("data/shaders/font.fp");
        FontAAGlowShader = new TarnShader("data/shaders/font_glow.fp");
        TarnTileCreateOptions o;
        o.tile_width = o.tile_height = 64;
        TarnTiles = TarnTile::CreateAndReturnTileEx("data/graphics/TarnTiles.png", &o);
        screen_x_physical = screen_y_physical = SIZE;
        tarn_settings->safe_area = 1;
        tarnStateInit();
        tarnUIInitTextures();
        tarnUIInitFont();
        state = TarnTiles ? 1 : 0;
    }
    tarnCameraSet2D(nullptr, 0, 0, SIZE, SIZE, true);
    return state == 1;
}

int queuedCount() {
    int n = 0;
    for (int b = 0; b < SPRITE_BUCKETS; b++)
        n += tarn_state.sprite_list.sprites[0].bucket[b].count;
    return n;
}

struct List {
    SelectionBox box = {};
    std::vector<std::string> texts;
    explicit List(int entries) {
        for (int i = 0; i < entries; i++)
            texts.push_back("entry " + std::to_string(i));
        for (std::string& t : texts)
            _arrayAdd(&box.options.items, &t[0]);
        box.options.height_limit = 200;
        box.options.read_only = true;
    }
    ~List() { selectionBoxDestroy(&box, nullptr); }
};

// The UI frame; returns the quads it queued.
int uiFrame(List& list) {
    static bool checks[100];
    for (int i = 0; i < 100; i++)
        tarnUIButtonText(i % 10 * 24, i / 10 * 24, 0, 24, (int)0xFFFFFFFF, "Go", 0);
    for (int i = 0; i < 100; i++)
        tarnUICheckBox(i % 10 * 24, 128 + i / 10 * 12, 0, (int)0xFFFFFFFF, "x", &checks[i]);
    doSelectionBox(&list.box, 0, 0, 0, 200);
    int n = queuedCount();
    spriteListFinished();
    return n;
}

// As many quads of one skin tile, queued one by one.
int referenceFrame(int quads) {
    for (int i = 0; i < quads; i++)
        tarn_ui_buttons.middle->DrawStretchedColor((float)(i % SIZE), (float)(i / SIZE % SIZE), 0, 8, 8, 0, 0xFFFFFFFF,
                                                   -1e20f);
    int n = queuedCount();
    spriteListFinished();
    return n;
}

void BM_UIFrameVsPlainTiles(benchmark::State& state) {
    if (!openUI()) {
        state.SkipWithError("no renderer or UI data");
        return;
    }
    List list(1000);
    int quads = uiFrame(list);
    if (referenceFrame(quads) != quads) {
        state.SkipWithError("the reference queued another number of quads");
        return;
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        benchmark::DoNotOptimize(uiFrame(list));
        ours += secondsSince(t);
        t = Clock::now();
        benchmark::DoNotOptimize(referenceFrame(quads));
        reference += secondsSince(t);
    }
    state.counters["quads"] = quads;
    state.counters["ours_ms"] = ours * 1000 / (double)state.iterations();
    state.counters["reference_ms"] = reference * 1000 / (double)state.iterations();
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_UIFrameVsPlainTiles)->Unit(benchmark::kMillisecond);

void BM_ListCostPerEntry(benchmark::State& state) {
    if (!openUI()) {
        state.SkipWithError("no renderer or UI data");
        return;
    }
    const int entries = (int)state.range(0);
    List list(entries);
    for (auto _ : state) {
        doSelectionBox(&list.box, 0, 0, 0, 200);
        spriteListFinished();
    }
    state.counters["ns_per_entry"] = benchmark::Counter(
        (double)entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListCostPerEntry)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
