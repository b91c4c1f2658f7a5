// The frame render's merge of sprites and particle systems by depth, read
// through a recording renderer table (no GL), and the tile shader choices.
#include "TarnGraphics.h"

#include "TarnParticles.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string draw_log;
SpriteListEntry** logged_sorted;

void recordSprites(SpriteListEntry** entries, int count) {
    draw_log += "S" + std::to_string(entries - logged_sorted) + "+" + std::to_string(count) + " ";
}
void recordSpritesDone() {
    draw_log += "SD ";
}
void recordParticles(int first, int count, int pass) {
    draw_log +=
        "P" + std::to_string(first) + "+" + std::to_string(count) + (pass ? "@" + std::to_string(pass) : "") + " ";
}
void recordParticlesDone() {
    draw_log += "PD";
}
void ignoreViewport(int, int, int, int) {}

const float NO_Z = NAN;  // an immediate system not updated this frame

struct MergeCase {
    const char* name;
    std::vector<float> sprites;    // queue order (sorted by the frame)
    std::vector<float> particles;  // creation order (sorted by the particle run)
    const char* expected;
    float z_min = 0, z_max = 1e9f;
};

class Merge : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        grSpritesDrawRange = recordSprites;
        grSpritesDrawDone = recordSpritesDone;
        grParticlesDrawRange = recordParticles;
        grParticlesDrawDone = recordParticlesDone;
        grViewport = ignoreViewport;
        TarnTextures::no_load_textures = true;
        fileSearchDirsClear();
        fileAddSearchDir(dir.path.c_str(), false);
        dir.write("data/particles/p.txt", "ParticleSystemInfo\nname p\nPartLifespan 300\nEmissionRate 10\nEnd\n");
        particlesLoadFiles();
        renderHarnessPixelCamera();
    }
    void TearDown() override {
        for (int i = 0; i < _arrayGetSize(&particle_systems); i++)
            destroyParticleSystem(particle_systems[i]);
        _arrayDestroy(&particle_systems);
        update_needs_be_called = false;
        spriteListFinished();
        fileSearchDirsClear();
    }

    std::string run(const MergeCase& c, int pass = 0) {
        TarnShader* shader = (TarnShader*)&dir;  // never drawn: the table only records
        for (float z : c.sprites) {
            SpritePoint points[4] = {{0, 0, 0, 0, ~0u}, {1, 0, 1, 0, ~0u}, {1, 1, 1, 1, ~0u}, {0, 1, 0, 1, ~0u}};
            spriteListQueue(shader, z, 0, 0, nullptr, 4, points, pass, nullptr);
        }
        std::vector<ParticleSystem*> stale;
        for (float z : c.particles) {
            ParticleSystem* s = particlesCreateSystemEx("p", 0, 0, std::isnan(z) ? 1.0f : z, nullptr, nullptr, 0);
            if (std::isnan(z))
                stale.push_back(s);
        }
        tarn_state.frame.frame_index = 0;
        particlesRun(0);
        for (ParticleSystem* s : stale)
            particlesSetImmediate(s, true);
        tarn_state.frame.frame_index = 1;  // immediate systems were not updated in this frame
        spriteListSort();
        logged_sorted = tarn_state.sprite_list.sprites[pass].sorted;
        draw_log.clear();
        combinedListDraw(pass, c.z_min, c.z_max);
        return draw_log;
    }
};

TEST_F(Merge, DepthListsBecomeRangeCalls) {
    const MergeCase cases[] = {
        {"no particles: one call after the empty first run", {3, 1, 2}, {}, "S0+3 SD PD"},
        {"sprites 5 and 10 around particles at 7", {10, 5}, {7}, "S0+1 P0+1 S1+1 SD PD"},
        {"equal z: the particle system first", {5}, {5}, "P0+1 S0+1 SD PD"},
        {"sprites at or past 1e9 are never drawn", {-1, 3, 1e9f, 2e9f}, {}, "S0+1 SD PD"},
        {"an aux range skips sprites below it", {1, 3, 4, 6}, {}, "S1+2 SD PD", 2, 5},
        {"and particles outside it", {}, {1, 3, 7}, "P1+1 SD PD", 2, 5},
        {"particles below 0 or without z are skipped", {4}, {6, -2, NO_Z}, "S0+1 P2+1 SD PD"},
        {"particles only", {}, {8, 3}, "P0+2 SD PD"},
        {"runs alternate", {1, 2, 6, 9}, {3, 4, 8}, "S0+2 P0+2 S2+1 P2+1 S3+1 SD PD"},
        {"empty lists", {}, {}, "SD PD"},
    };
    for (const MergeCase& c : cases) {
        EXPECT_EQ(run(c), c.expected) << c.name;
        TearDown();
        SetUp();
    }
}

TEST_F(Merge, OtherPassesDrawTheirOwnSprites) {
    EXPECT_EQ(run({"pass 1", {2, 4}, {3}, ""}, 1), "S0+1 P0+1@1 S1+1 SD PD");
}

TEST_F(Merge, PushedStateDrawsNoParticles) {
    tarn_state.particles.suppress_particles = true;
    EXPECT_EQ(run({"suppressed", {2, 4}, {3}, ""}), "S0+2 SD PD");
    tarn_state.particles.suppress_particles = false;
}

// --- Shader choices for tiles ---

struct ShaderScope {
    TarnShader* saved[5] = {SpriteShader, SpriteTintedShader, SpriteTintedShaderDual, SpriteTintedShaderAuto,
                            SpriteSpecialShader};
    ShaderScope() {
        SpriteShader = (TarnShader*)0x10;
        SpriteTintedShader = (TarnShader*)0x20;
        SpriteTintedShaderDual = (TarnShader*)0x30;
        SpriteTintedShaderAuto = (TarnShader*)0x40;
        SpriteSpecialShader = (TarnShader*)0x50;
    }
    ~ShaderScope() {
        SpriteShader = saved[0];
        SpriteTintedShader = saved[1];
        SpriteTintedShaderDual = saved[2];
        SpriteTintedShaderAuto = saved[3];
        SpriteSpecialShader = saved[4];
    }
};

struct TileOfLayers {
    TarnTile tile;
    explicit TileOfLayers(int layers) {
        for (int i = 0; i < layers; i++)
            _arrayAdd(&tile.layers, (TarnTexture*)nullptr);
    }
    ~TileOfLayers() { _arrayDestroy(&tile.layers); }
};

struct ShaderCase {
    TarnShader* (*fn)(TarnTile*, int, int*);
    int layers;
    int pass;
    int pass_count;
    uintptr_t shader;  // 0x10 sprite, 0x20 tinted, 0x30 dual, 0x40 auto, 0x50 special
};

TEST(TileShaders, ChoiceTable) {
    ShaderScope shaders;
    auto regular = tarnRegularSpriteGetShaderFunc;
    auto tint = tarnColorTintGetShaderFunc;
    auto dual = tarnColorTintDualGetShaderFunc;
    // clang-format off
    const ShaderCase cases[] = {
        {regular, 1, 0, 1, 0x10}, {regular, 3, 0, 1, 0x10}, {regular, 1, 1, 1, 0},
        {tint, 1, 0, 1, 0x40},    {tint, 2, 0, 1, 0x20},    {tint, 3, 0, 2, 0x20},
        {tint, 3, 1, 2, 0x50},    {tint, 2, 1, 1, 0x50},    {tint, 3, 2, 2, 0},
        {dual, 2, 0, 1, 0x30},    {dual, 3, 0, 2, 0x30},    {dual, 3, 1, 2, 0x50},
        {dual, 3, 2, 2, 0},
    };
    // clang-format on
    for (const ShaderCase& c : cases) {
        TileOfLayers t(c.layers);
        int count = 99;
        TarnShader* got = c.fn(&t.tile, c.pass, &count);
        EXPECT_EQ((uintptr_t)got, c.shader) << c.layers << " layers, pass " << c.pass;
        EXPECT_EQ(count, c.pass_count) << c.layers << " layers, pass " << c.pass;
    }
}

TEST(TileShaders, DualOnOneLayerFailsTheCheck) {
    ShaderScope shaders;
    TileOfLayers t(1);
    int count = 0;
    {
        ProductionModeOff dev;
        EXPECT_CHECK_FAILS(tarnColorTintDualGetShaderFunc(&t.tile, 0, &count), "false");
    }
    // Production mode goes on with the automatic tint.
    int saved = g_is_production_mode;
    g_is_production_mode = 1;
    EXPECT_EQ(tarnColorTintDualGetShaderFunc(&t.tile, 0, &count), SpriteTintedShaderAuto);
    g_is_production_mode = saved;
}

}  // namespace
