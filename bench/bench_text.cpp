// Text against a plain reference in the same run: wrapping and queueing mixed
// Latin, accented and Cyrillic text with the generated default font
// (DrawScaledWrapped), and measuring it (GetStringWidth), against a loop that
// decodes the same UTF-8 and sums advances from a flat array (widths
// compared). Run at 10, 50 and 100 KB: the time per character stays flat.
#include "TarnFont.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "utilFile.h"
#include "utilUTF8.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
const int SIZE = 64;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TarnFont* openFont() {
    static TarnFont* font;
    static bool tried;
    if (!tried) {
        tried = true;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return nullptr;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || tarnRendererInit(window, GR_OPENGL31) != GR_OPENGL31)
            return nullptr;
        grAfterWindowCreate(SIZE, SIZE);
        fileAddSearchDir(PICKWELL_SOURCE_DIR "/libTarn", false);
        fileAddSearchDir(PICKWELL_BINARY_DIR "/generated", false);
        FontAAShader = new TarnShader("data/shaders/font.fp");
        TarnCamera2D& c = tarn_state.camera_2d;
        c = TarnCamera2D();
        c.x1 = c.applied_x1 = SIZE;
        c.y1 = c.applied_y1 = SIZE;
        c.scale_x = c.scale_y = 1;
        font = new TarnFont();
        if (!font->TarnFontCreate("data/fonts/palanquin32.txt", false)) {
            delete font;
            font = nullptr;
        }
    }
    return font;
}

// About bytes bytes of words in Latin, accented Latin and Cyrillic.
std::string mixedText(size_t bytes) {
    const char* words[] = {"automation",
                           "window",
                           "caf\xC3\xA9",
                           "na\xC3\xAFve",
                           "\xC3\xBC"
                           "ber",
                           "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                           "\xD0\xBC\xD0\xB8\xD1\x80",
                           "thistle",
                           "se\xC3\xB1or",
                           "Stra\xC3\x9F"
                           "e"};
    std::string out;
    for (size_t i = 0; out.size() < bytes; i++) {
        out += words[(i * 7 + i / 3) % 10];
        out += i % 17 == 16 ? '\n' : ' ';
    }
    return out;
}

// The reference: decode and sum advances from a flat table of every code point.
float flatWidth(const std::vector<float>& advance, const char* text) {
    float width = 0;
    while (*text) {
        unsigned c = utf8GetChar(text);
        if (c < advance.size())
            width += advance[c];
    }
    return width;
}

std::vector<float> flatAdvances(TarnFont* font, float size) {
    std::vector<float> advance(0x10000, 0.0f);
    for (unsigned c = 0; c < advance.size(); c++) {
        const FontCharInfo* g = font->infoFromChar(c);
        if (!g)
            g = font->ascii_infos[13];
        if (g)
            advance[c] = ((float)g->w + g->xpad) * (size / 32.0f) * g->sc;
    }
    return advance;
}

void BM_WrapQueueAndMeasureVsFlatSum(benchmark::State& state) {
    TarnFont* font = openFont();
    if (!font) {
        state.SkipWithError("no renderer or no generated font");
        return;
    }
    std::string text = mixedText((size_t)state.range(0) * 1024);
    std::vector<float> advance = flatAdvances(font, 20);
    size_t chars = 0;
    for (const char* s = text.c_str(); *s; chars++)
        utf8GetChar(s);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        float height = font->DrawScaledWrapped(nullptr, 0, 0, 0, 600, 10, 20.0f / 32, 20.0f / 32,
                                               TARN_FONT_SORT_LINE_BOTTOM, text.c_str());
        float width = font->GetStringWidth(nullptr, 20, text.c_str());
        ours += secondsSince(start);
        spriteListFinished();
        start = Clock::now();
        float flat = flatWidth(advance, text.c_str());
        reference += secondsSince(start);
        benchmark::DoNotOptimize(height);
        if (std::fabs(width - flat) > 1e-3f * flat) {
            state.SkipWithError("measured width differs from the flat sum");
            return;
        }
    }
    double n = (double)state.iterations();
    state.counters["ours_ms"] = ours * 1000 / n;
    state.counters["reference_ms"] = reference * 1000 / n;
    state.counters["ratio"] = ours / reference;
    state.counters["ns_per_char"] = ours * 1e9 / n / (double)chars;
}
BENCHMARK(BM_WrapQueueAndMeasureVsFlatSum)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
