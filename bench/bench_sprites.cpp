// The sprite list and the 3.1 sprite drawing against plain references in the
// same run: queue, sort and draw of 10,000 quads in equal-state runs against
// one glBufferData and glDrawElements of the same vertices (pixels compared),
// and the list's sort against std::sort of the same keys (order compared).
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "gl31/gl31.h"
#include "glShared/glShared.h"
#include "utilArray.h"
#include "utilFile.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
const int QUADS = 10000;
const int SIZE = 64;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void reportRatio(benchmark::State& state, double ours, double reference) {
    state.counters["ours_ms"] = ours * 1000 / (double)state.iterations();
    state.counters["reference_ms"] = reference * 1000 / (double)state.iterations();
    state.counters["ratio"] = ours / reference;
}

void pixelCamera() {
    TarnCamera2D& c = tarn_state.camera_2d;
    c = TarnCamera2D();
    c.x1 = c.applied_x1 = SIZE;
    c.y1 = c.applied_y1 = SIZE;
    c.scale_x = c.scale_y = 1;
}

// Quad i of the test scene: small, scattered, in runs of 100 of one colour.
void sceneQuad(int i, SpritePoint out[4]) {
    float x = (float)(i * 7 % SIZE), y = (float)(i * 13 % SIZE);
    u32 color = 0x000000ffu | (u32)((i / 100) * 37 % 256) << 24 | (u32)(i % 256) << 16;
    SpritePoint p[4] = {{x, y, 0, 0, color},
                        {x + 3, y, 1, 0, color},
                        {x + 3, y + 3, 1, 1, color},
                        {x, y + 3, 0, 1, color}};
    memcpy(out, p, sizeof(p));
}

bool openRenderer() {
    static int state = -1;
    if (state < 0) {
        state = 0;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || tarnRendererInit(window, GR_OPENGL31) != GR_OPENGL31)
            return false;
        grAfterWindowCreate(SIZE, SIZE);
        grViewport(SIZE, SIZE, SIZE, SIZE);
        fileAddSearchDir(PICKWELL_SOURCE_DIR "/libTarn", false);
        SpriteShader = new TarnShader("data/shaders/sprite.fp");
        state = SpriteShader->error ? 0 : 1;
    }
    return state == 1;
}

std::vector<u8> readBack() {
    std::vector<u8> pixels(SIZE * SIZE * 4);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void BM_QueueSortDrawVsOneDraw(benchmark::State& state) {
    if (!openRenderer()) {
        state.SkipWithError("no OpenGL 3.1 context (run under an X server)");
        return;
    }
    tarnStateInit();
    pixelCamera();
    TarnTexture** textures = nullptr;
    _arrayAdd(&textures, TarnTextures::getWhite());
    // The reference: the same window-pixel vertices in one buffer and one draw.
    std::vector<SpritePoint> vertices(QUADS * 4);
    for (int i = 0; i < QUADS; i++) {
        sceneQuad(i, &vertices[i * 4]);
        for (int k = 0; k < 4; k++)
            vertices[i * 4 + k].color = __builtin_bswap32(vertices[i * 4 + k].color);
    }
    GLuint array = 0, buffer = 0;
    glGenVertexArrays(1, &array);
    glGenBuffers(1, &buffer);
    float black[3] = {0, 0, 0};
    double ours = 0, ref = 0;
    for (auto _ : state) {
        grClear(black);
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < QUADS; i++) {
            SpritePoint p[4];
            sceneQuad(i, p);
            spriteListQueue(nullptr, 0, 0, (u16)i, textures, 4, p, 0, nullptr);
        }
        spriteListSort();
        SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
        grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
        grSpritesDrawDone();
        spriteListFinished();
        glFinish();
        ours += secondsSince(t0);
        std::vector<u8> ours_pixels = readBack();

        grClear(black);
        t0 = Clock::now();
        glSharedTextureSetList(textures);
        gl31ShaderSet(SpriteShader->render_shader);
        glBindVertexArray(array);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(SpritePoint)), vertices.data(),
                     GL_STREAM_DRAW);
        for (GLuint a = 0; a < 3; a++)
            glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)8);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpritePoint), (void*)16);
        int index_count;
        bindSpriteIndexBuffer(QUADS, &index_count);
        glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_SHORT, nullptr);
        glFinish();
        ref += secondsSince(t0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        if (readBack() != ours_pixels)
            state.SkipWithError("drawn pixels differ");
    }
    reportRatio(state, ours, ref);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
    _arrayDestroy(&textures);
}
BENCHMARK(BM_QueueSortDrawVsOneDraw)->Unit(benchmark::kMillisecond);

void BM_SortVsStdSort(benchmark::State& state) {
    tarnStateInit();
    pixelCamera();
    rdr_caps.supports_fragment_program = 0;  // no shader needed to queue
    std::mt19937 rng(7);
    std::vector<float> zs(QUADS);
    for (float& z : zs)
        z = (float)(rng() % 1000) / 10;
    double ours = 0, ref = 0;
    for (auto _ : state) {
        for (int i = 0; i < QUADS; i++) {
            SpritePoint p[4];
            sceneQuad(i, p);
            spriteListQueue(nullptr, zs[i], 0, (u16)i, nullptr, 4, p, 0, nullptr);
        }
        SpriteBucket& bucket = tarn_state.sprite_list.sprites[0].bucket[0];
        std::vector<SpriteKeyItem> items(bucket.items, bucket.items + bucket.count);
        Clock::time_point t0 = Clock::now();
        spriteListSort();
        ours += secondsSince(t0);
        t0 = Clock::now();
        std::sort(items.begin(), items.end(),
                  [](const SpriteKeyItem& a, const SpriteKeyItem& b) { return a.key < b.key; });
        ref += secondsSince(t0);
        SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
        for (int i = 0; i < QUADS; i++)
            if (sorted[i] != items[(size_t)i].entry)
                state.SkipWithError("orders differ");
        spriteListFinished();
    }
    reportRatio(state, ours, ref);
}
BENCHMARK(BM_SortVsStdSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
