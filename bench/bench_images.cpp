// Image work against simple references in the same run, each reported as a
// ratio (ours / reference) after checking that both give the same result:
// PNG decoding against libpng's simplified reader, the mip chain of an even
// image against a plain 2 x 2 box loop, and a texture upload with its mip
// levels against one glTexImage2D of the base level (needs an X display).
#include "TarnImageHandler.h"
#include "TarnRenderer.h"
#include "TarnTextureData.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 512 x 512 RGBA image with smooth and noisy regions.
TarnImage* benchImage() {
    TarnImage* image = tarnImageCreate(512, 512, TextureFormat_RGBA);
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            u8* p = image->data + (y * 512 + x) * 4;
            p[0] = (u8)x;
            p[1] = (u8)y;
            p[2] = (u8)((x * y) >> 6);
            p[3] = (u8)(x < 256 ? 255 : (x ^ y));
        }
    }
    return image;
}

void reportRatio(benchmark::State& state, double ours, double reference) {
    state.counters["ours_ms"] = ours * 1000 / (double)state.iterations();
    state.counters["reference_ms"] = reference * 1000 / (double)state.iterations();
    state.counters["ratio"] = ours / reference;
}

void BM_PngDecodeVsSimplifiedApi(benchmark::State& state) {
    TarnImage* image = benchImage();
    u8* png;
    int png_size;
    if (!pngWriteToMem(png, png_size, image))
        abort();
    std::vector<u8> reference(512 * 512 * 4);
    double ours = 0, ref = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        TarnImage* decoded = pngReadFromMem(png, png_size);
        ours += secondsSince(t0);

        t0 = Clock::now();
        png_image simple;
        memset(&simple, 0, sizeof(simple));
        simple.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&simple, png, (size_t)png_size);
        simple.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&simple, nullptr, reference.data(), 0, nullptr);
        ref += secondsSince(t0);

        if (!decoded || memcmp(decoded->data, reference.data(), reference.size()) != 0) {
            state.SkipWithError("decoders disagree");
        }
        tarnImageFree(decoded);
    }
    reportRatio(state, ours, ref);
    free(png);
    tarnImageFree(image);
}
BENCHMARK(BM_PngDecodeVsSimplifiedApi)->Unit(benchmark::kMillisecond);

// The reference: each level by a plain loop over 2 x 2 blocks.
std::vector<u8> boxChain(const TarnImage* image) {
    int w = image->size[0], h = image->size[1];
    std::vector<u8> out(image->data, image->data + (size_t)w * h * 4);
    size_t level = 0;
    while (w > 1 || h > 1) {
        int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1);
        size_t next = out.size();
        out.resize(next + (size_t)w2 * h2 * 4);
        for (int y = 0; y < h2; y++)
            for (int x = 0; x < w2; x++)
                for (int c = 0; c < 4; c++) {
                    const u8* s = &out[level] + c;
                    int sum = s[((2 * y) * w + 2 * x) * 4] + s[((2 * y) * w + 2 * x + 1) * 4] +
                              s[((2 * y + 1) * w + 2 * x) * 4] + s[((2 * y + 1) * w + 2 * x + 1) * 4];
                    out[next + ((size_t)y * w2 + x) * 4 + c] = (u8)((sum + 2) / 4);
                }
        level = next;
        w = w2;
        h = h2;
    }
    return out;
}

void BM_MipChainVsBoxLoop(benchmark::State& state) {
    TarnImage* image = benchImage();
    double ours = 0, ref = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        TarnTextureSet* set = getImageSet("bench.png", image, true, true);
        ours += secondsSince(t0);
        t0 = Clock::now();
        std::vector<u8> reference = boxChain(image);
        ref += secondsSince(t0);
        if (memcmp(set->data, reference.data(), reference.size()) != 0)
            state.SkipWithError("mip chains disagree");
        textureSetDestroy(set);
    }
    reportRatio(state, ours, ref);
    tarnImageFree(image);
}
BENCHMARK(BM_MipChainVsBoxLoop)->Unit(benchmark::kMillisecond);

// A GL context for the upload comparison; false without a display.
bool openRenderer() {
    static int state = -1;
    if (state < 0) {
        state = 0;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || tarnRendererInit(window, GR_OPENGL31) == GR_ERROR)
            return false;
        grAfterWindowCreate(64, 64);
        state = 1;
    }
    return state == 1;
}

void BM_UploadVsOneTexImage(benchmark::State& state) {
    if (!openRenderer()) {
        state.SkipWithError("no GL context (run under an X server)");
        return;
    }
    TarnImage* image = benchImage();
    GLuint reference = 0;
    glGenTextures(1, &reference);
    std::vector<u8> back(512 * 512 * 4);
    double ours = 0, ref = 0;
    for (auto _ : state) {
        TarnTextureLoadOptions options;
        options.format = TextureFormat_RGBA;
        Clock::time_point t0 = Clock::now();
        TarnTexture* tex = TarnTextures::newTexFromData(512, 512, image->data, &options);
        glFinish();
        ours += secondsSince(t0);

        t0 = Clock::now();
        glSharedSetTex(0, reference);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->data);
        glFinish();
        ref += secondsSince(t0);

        glSharedTextureSet(tex->render_texture, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        if (memcmp(back.data(), image->data, back.size()) != 0)
            state.SkipWithError("uploaded pixels differ");
        TarnTextures::killTex(tex);
    }
    reportRatio(state, ours, ref);
    glSharedSetTex(0, 0);
    glDeleteTextures(1, &reference);
    tarnImageFree(image);
}
BENCHMARK(BM_UploadVsOneTexImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
