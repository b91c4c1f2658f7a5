// A particle definition loaded from a file, run and drawn by the back end of
// the lane: the same pixels on every lane. The engine's own sample
// definition loads with its texture.
#include "testPaths.h"
#include "TarnGraphics.h"
#include "TarnImageHandler.h"
#include "TarnParticles.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int S = RENDER_HARNESS_SIZE;

// A pixel of the drawn frame and the colour expected there (each channel
// within 2).
struct PixelRow {
    int x, y;
    int r, g, b;
};
template <size_t N>
void expectPixels(const PixelRow (&rows)[N]) {
    for (const PixelRow& p : rows) {
        u8 got[3];
        renderHarnessRgbAt(p.x, p.y, got);
        EXPECT_NEAR(got[0], p.r, 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(got[1], p.g, 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(got[2], p.b, 2) << "at " << p.x << "," << p.y;
    }
}

// Opens the harness with a 1:1 camera over it and a search folder holding a
// white 4 x 4 particle texture "dot.png" and the given definition files
// (name, text) under data/particles/.
TarnCamera2D& openWithDefinitions(TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    EXPECT_TRUE(renderHarnessOpen());
    tarnStateInit();
    TarnCamera2D& c = tarn_state.camera_2d;
    c = TarnCamera2D();
    c.x1 = c.applied_x1 = S;
    c.y1 = c.applied_y1 = S;
    c.scale_x = c.scale_y = 1;
    grViewport(S, S, S, S);

    fileSearchDirsClear();
    fileAddSearchDir(dir.path.c_str(), false);
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    // The OpenGL 3.1 back end draws particles with the sprite shader, which
    // graphics start-up would load.
    if (!SpriteShader)
        SpriteShader = new TarnShader("data/shaders/sprite.fp");
    std::vector<u8> white(4 * 4 * 4, 255);
    TarnImage image = {white.data(), {4, 4}, 4, TextureFormat_RGBA};
    EXPECT_TRUE(pngWrite(dir.write("data/particles/dot.png", "").c_str(), &image));
    for (const auto& file : files)
        dir.write("data/particles/" + file.first, file.second);
    particlesLoadFiles();
    return c;
}

TEST(ParticlesDraw, LoadedDefinitionRunsAndDrawsItsColour) {
    TempDir dir;
    TarnCamera2D& c =
        openWithDefinitions(dir, {{"drift.txt",
                                   "ParticleSystemInfo\nEmissionInitial 1\nPartLifespan 1000\nvel 1 0 0\nsize 20 20\n"
                                   "Pass\nDrawMode REGULAR\ncolor 255 128 0 255\nTexture dot.png\nEndPass\nEnd\n"}});
    ParticleSystemInfo* spark = particleSystemInfoFromName("spark");
    ASSERT_NE(spark, nullptr);
    ASSERT_EQ(_arrayGetSize(&spark->passes), 1);
    EXPECT_NE(spark->passes[0]->texture, nullptr);

    ParticleSystem* s = particlesCreateSystemEx("drift", 32, 64, 0, &c, nullptr, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->info->passes[0]->texture, nullptr);
    particlesRun(250);  // 250 ms at 1 unit per 1/64 s: 16 units to the right
    ASSERT_EQ(particlesDrawGetCount(), 1);
    float rgb[3] = {0, 0, 0};
    grClear(rgb);
    grParticlesDrawRange(0, 1, 0);
    grParticlesDrawDone();
    const PixelRow cases[] = {{48, 64, 255, 128, 0}, {40, 56, 255, 128, 0}, {56, 72, 255, 128, 0},
                              {35, 64, 0, 0, 0},     {61, 64, 0, 0, 0},     {48, 51, 0, 0, 0}};
    expectPixels(cases);
    particlesKillSystem(s, true);
    fileSearchDirsClear();
}

// Two full systems hold more quads than one batch of the back end (16,384 in
// the 3.1 lane, whose quad indices are 16-bit): they are drawn in separate
// batches, both of them, instead of stopping at the index buffer's limit.
TEST(ParticlesDraw, SystemsBeyondOneBatchAreAllDrawn) {
    TempDir dir;
    const char* crowd =
        "ParticleSystemInfo\nMaxParts 9999\nEmissionInitial 9999\nPartLifespan 1000\nsize 20 20\n"
        "Pass\nDrawMode REGULAR\ncolor %s 255\nTexture dot.png\nEndPass\nEnd\n";
    char green[256], blue[256];
    snprintf(green, sizeof green, crowd, "0 255 0");
    snprintf(blue, sizeof blue, crowd, "0 0 255");
    TarnCamera2D& c = openWithDefinitions(dir, {{"green.txt", green}, {"blue.txt", blue}});
    ParticleSystem* g = particlesCreateSystemEx("green", 32, 64, 0, &c, nullptr, 0);
    ParticleSystem* b = particlesCreateSystemEx("blue", 96, 64, 0, &c, nullptr, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    particlesRun(1);
    ASSERT_EQ(g->count + b->count, 2 * 9999);
    float rgb[3] = {0, 0, 0};
    grClear(rgb);
    grParticlesDrawRange(0, particlesDrawGetCount(), 0);
    grParticlesDrawDone();
    const PixelRow cases[] = {{32, 64, 0, 255, 0}, {96, 64, 0, 0, 255}, {64, 64, 0, 0, 0}};
    expectPixels(cases);
    particlesKillSystem(g, true);
    particlesKillSystem(b, true);
    fileSearchDirsClear();
}

}  // namespace
