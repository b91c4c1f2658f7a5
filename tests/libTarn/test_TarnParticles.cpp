// Particle definitions read from files in a temporary folder (fix-ups,
// defines, names, faulty files dropped), and live systems run with a fixed
// seed: emission, lifetimes, kills, releases, curves and a reload.
#include "TarnOptions.h"
#include "TarnParticles.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilColor.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TarnCamera2D camera;

class Particles : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        TarnTextures::no_load_textures = true;
        fileSearchDirsClear();
        fileAddSearchDir(dir.path.c_str(), false);
        g_particles_update = 1;
        last_error[0] = 0;
        srand(1);
    }
    void TearDown() override {
        ParticleSystem*** lists[2] = {&particle_systems, &particle_systems_3d};
        for (ParticleSystem*** list : lists) {
            for (int i = 0; i < _arrayGetSize(list); i++)
                destroyParticleSystem((*list)[i]);
            _arrayDestroy(list);
        }
        update_needs_be_called = false;
        fileSearchDirsClear();
    }
    void write(const std::string& rel, const std::string& text) { dir.write("data/particles/" + rel, text); }
    // Writes one file holding one definition with the given body and loads.
    ParticleSystemInfo* loadOne(const std::string& body, const char* name = "p") {
        write("p.txt", "ParticleSystemInfo\nname " + std::string(name) + "\n" + body + "\nEnd\n");
        particlesLoadFiles();
        return particleSystemInfoFromName(name);
    }
    ParticleSystem* create(const char* name, float x = 0, float y = 0, float z = 0) {
        return particlesCreateSystemEx(name, x, y, z, &camera, nullptr, 0);
    }
    std::vector<u32> ages(const ParticleSystem* s) {
        std::vector<u32> out;
        for (int i = 0; i < s->count; i++)
            out.push_back(s->particles[i].age);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// --- Loading ---

struct LoadCase {
    const char* label;
    const char* body;
    int max_parts;
    int burst;
    float kill_accel;
    int draw_mode;      // of pass 0; -1: no pass
    int tiles[2];       // of pass 0
    const char* error;  // part of the last Errorf, "" for none
};

TEST_F(Particles, LoadTableAppliesFixUpsAndDefines) {
    const LoadCase cases[] = {
        {"computed capacity",
         "EmissionInitial 5\nEmissionRate 100\nEmissionBurst 2\nSysLifeSpan 1000\n"
         "PartLifespan 300",
         18,
         2,
         1,
         -1,
         {0, 0},
         ""},
        {"no emission",
         "EmissionInitial 5\nEmissionBurst 2\nSysLifeSpan 1000\nPartLifespan 300",
         5,
         2,
         1,
         -1,
         {0, 0},
         ""},
        {"given capacity", "MaxParts 7\nKillTimeAccel 4", 7, 1, 4, -1, {0, 0}, ""},
        {"defines and tiles", "Pass\nDrawMode SUBTRACTIVE\nTextureTile 0 4\nEndPass", 0, 1, 1, 2, {1, 4}, ""},
        {"colour as alpha", "Pass\ndrawmode COLOR_AS_ALPHA\nEndPass", 0, 1, 1, 3, {1, 1}, ""},
        {"missing subsystem", "SubSystem nothere", 0, 1, 1, -1, {0, 0}, "Could not find subsystem named nothere"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        last_error[0] = 0;
        ParticleSystemInfo* info = loadOne(c.body);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->MaxParts, c.max_parts);
        EXPECT_EQ(info->EmissionBurst, c.burst);
        EXPECT_EQ(info->KillTimeAccel, c.kill_accel);
        EXPECT_EQ(info->subsystem_info, nullptr);
        if (c.draw_mode >= 0) {
            ASSERT_EQ(_arrayGetSize(&info->passes), 1);
            ParticleSystemPassInfo* pass = info->passes[0];
            EXPECT_EQ(pass->DrawMode, c.draw_mode);
            EXPECT_EQ(pass->TextureTile[0], c.tiles[0]);
            EXPECT_EQ(pass->TextureTile[1], c.tiles[1]);
            EXPECT_EQ(pass->inv_tiles_x, 1.0f / c.tiles[0]);
            EXPECT_EQ(pass->inv_tiles_y, 1.0f / c.tiles[1]);
            EXPECT_EQ(pass->texture, nullptr);  // no Texture line: no texture
        }
        EXPECT_NE(strstr(last_error, c.error), nullptr) << last_error;
    }
}

TEST_F(Particles, NamelessDefinitionsTakeTheirFileNames) {
    write("a.txt", "ParticleSystemInfo\nEmissionInitial 1\nEnd\n");
    write("sub/b.txt", "ParticleSystemInfo\nEmissionInitial 2\nEnd\n");
    write("chain.txt",
          "ParticleSystemInfo\nname top\nSubSystem MID\nEnd\n"
          "ParticleSystemInfo\nname mid\nSubSystem a\nEnd\n");
    particlesLoadFiles();
    EXPECT_EQ(_arrayGetSize(&particle_system_infos), 4);
    ASSERT_NE(particleSystemInfoFromName("A"), nullptr);
    ASSERT_NE(particleSystemInfoFromName("sub/b"), nullptr);
    EXPECT_EQ(particleSystemInfoFromName("sub/b")->EmissionInitial, 2);
    EXPECT_EQ(particleSystemInfoFromName("top")->subsystem_info, particleSystemInfoFromName("mid"));
    EXPECT_EQ(particleSystemInfoFromName("mid")->subsystem_info, particleSystemInfoFromName("a"));
    EXPECT_STREQ(last_error, "");
    // A chain lies in its list bottom first: a, mid, top.
    ParticleSystem* top = create("top");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(_arrayGetSize(&particle_systems), 3);
    EXPECT_EQ(particle_systems[0], top->subsystem->subsystem);
    EXPECT_EQ(particle_systems[1], top->subsystem);
    EXPECT_EQ(particle_systems[2], top);
    EXPECT_EQ(top->subsystem->parent, top);
    EXPECT_EQ(create("nothing"), nullptr);
    particlesKillSystem(top, true);
    EXPECT_EQ(_arrayGetSize(&particle_systems), 0);
}

// One row per fault: the faulty definition is dropped with an error and the
// good one after it in the same file still loads.
TEST_F(Particles, BadFileTableDropsTheFaultyDefinitionOnly) {
    struct Bad {
        const char* body;
        const char* error;
    } cases[] = {
        {"name bad\nMaxParts 10000", "MaxParts 10000"},
        {"name bad\nEmissionInitial 20000", "MaxParts 20000"},
        {"name bad\nEmissionInitial -5", "MaxParts -5"},
        {"name bad\nSizePoint\nScale 1\ntime 5\nEnd", "first SizePoint at time 5"},
        {"name bad\nPass\nColorPoint\ncolor 1 2 3 4\ntime 7\nEnd\nEndPass", "first ColorPoint at time 7"},
        {"name bad\nEmissionRate -1\nSysLifeSpan 100\nPartLifespan 100", "negative EmissionRate"},
        {"name bad\nKillTimeAccel -1", "KillTimeAccel"},
        {"name bad\nKillTimeAccel inf", "KillTimeAccel"},
        {"name bad\nKillTimeAccel nan", "KillTimeAccel"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.body);
        last_error[0] = 0;
        write("p.txt", "ParticleSystemInfo\n" + std::string(c.body) + "\nEnd\nParticleSystemInfo\nname good\nEnd\n");
        particlesLoadFiles();
        EXPECT_EQ(particleSystemInfoFromName("bad"), nullptr);
        EXPECT_NE(particleSystemInfoFromName("good"), nullptr);
        EXPECT_EQ(_arrayGetSize(&particle_system_infos), 1);
        EXPECT_NE(strstr(last_error, c.error), nullptr) << last_error;
    }
    // A second nameless definition is dropped; the first keeps the file name.
    last_error[0] = 0;
    write("p.txt", "ParticleSystemInfo\nEmissionInitial 1\nEnd\nParticleSystemInfo\nEmissionInitial 2\nEnd\n");
    particlesLoadFiles();
    ASSERT_EQ(_arrayGetSize(&particle_system_infos), 1);
    EXPECT_EQ(particleSystemInfoFromName("p")->EmissionInitial, 1);
    EXPECT_STREQ(last_error, "Error: Found two unnammed particle systems in data/particles/p.txt");
    // A subsystem chain that loops is cut, so a creation ends.
    last_error[0] = 0;
    ParticleSystemInfo* self = loadOne("SubSystem p\nEmissionInitial 1");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->subsystem_info, nullptr);
    EXPECT_NE(strstr(last_error, "loops"), nullptr) << last_error;
}

// --- Simulation ---

enum Action { NONE, KILL, RELEASE };

struct RunCase {
    const char* label;
    const char* body;
    Action action;
    std::vector<unsigned> runs;
    bool removed;
    int count;
    std::vector<u32> ages;
    int emit_timer;
    u32 age;
};

TEST_F(Particles, SimulationTableWithFixedSeed) {
    const char* emitter = "EmissionRate 100\nSysLifeSpan 1000\nPartLifespan 1000\nvel 1 0 0";
    // clang-format off
    const RunCase cases[] = {
        {"250 ms: two emissions", emitter, NONE, {250}, false, 2, {50, 150}, 50, 250},
        {"system life 0: no emission", "EmissionRate 100\nPartLifespan 1000\nEmissionInitial 1", NONE, {250},
         false, 1, {250}, 100, 250},
        {"particle life 0", "EmissionRate 100\nSysLifeSpan 1000\nEmissionInitial 3", NONE, {250}, false, 0, {},
         50, 250},
        {"killed ages four times", "EmissionRate 100\nSysLifeSpan 10000\nPartLifespan 400\nEmissionInitial 2\n"
                                   "KillTimeAccel 4", KILL, {50}, false, 2, {200, 200}, 100, 200},
        {"killed and empty: removed", "EmissionRate 100\nSysLifeSpan 10000\nPartLifespan 400\n"
                                      "EmissionInitial 2\nKillTimeAccel 4", KILL, {50, 50}, true, 0, {}, 0, 0},
        {"released and empty: removed", "PartLifespan 100\nEmissionInitial 1", RELEASE, {0, 100}, true, 0, {}, 0, 0},
        {"released, empty, never aged: stays", "EmissionInitial 1", RELEASE, {0, 0}, false, 0, {}, 0, 0},
        {"full system spawns nothing", "MaxParts 3\nEmissionRate 10\nEmissionBurst 2\nSysLifeSpan 1000\n"
                                       "PartLifespan 1000", NONE, {35}, false, 3, {15, 25, 25}, 5, 35},
    };
    // clang-format on
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(loadOne(c.body), nullptr);
        ParticleSystem* s = create("p");
        ASSERT_NE(s, nullptr);
        if (c.action == KILL)
            particlesKillSystem(s, false);
        if (c.action == RELEASE)
            particlesReleaseSystem(s);
        for (unsigned ms : c.runs)
            particlesRun(ms);
        EXPECT_FALSE(update_needs_be_called);
        if (c.removed) {
            EXPECT_EQ(_arrayGetSize(&particle_systems), 0);
            continue;
        }
        ASSERT_EQ(_arrayGetSize(&particle_systems), 1);
        EXPECT_EQ(s->count, c.count);
        EXPECT_EQ(ages(s), c.ages);
        EXPECT_EQ(s->emit_timer, c.emit_timer);
        EXPECT_EQ(s->age, c.age);
        particlesKillSystem(s, true);
    }
}

TEST_F(Particles, EmittedParticlesMoveByTheirOwnAge) {
    ASSERT_NE(loadOne("EmissionRate 100\nSysLifeSpan 1000\nPartLifespan 1000\nvel 1 0 0\naccel 0 1 0"), nullptr);
    ParticleSystem* s = create("p", 10, 20, 0);
    particlesRun(250);
    ASSERT_EQ(s->count, 2);
    for (int i = 0; i < 2; i++) {
        const Particle& p = s->particles[i];
        float t = p.age / 1000.0f * 64;
        EXPECT_FLOAT_EQ(p.pos[0], 10 + t);
        EXPECT_FLOAT_EQ(p.vel[1], t);
    }
    // Moving drags live particles by ParticleDrag (0 here: they stay).
    float x0 = s->particles[0].pos[0];
    particlesUpdateSystemPosition(s, 50, 20, 0);
    EXPECT_EQ(s->pos[0], 50);
    EXPECT_EQ(s->particles[0].pos[0], x0);
}

TEST_F(Particles, ListsSortByDepthAndImmediateSystemsNeedAnUpdate) {
    ASSERT_NE(loadOne("EmissionInitial 1\nPartLifespan 1000"), nullptr);
    ParticleSystem* far = create("p", 0, 0, 2);
    ParticleSystem* near = create("p", 100, 100, 1);
    particlesRun(1);
    ASSERT_EQ(particlesDrawGetCount(), 2);
    float z = 0;
    EXPECT_TRUE(particlesDrawGetZ(0, z));
    EXPECT_EQ(z, 1);
    EXPECT_EQ(particle_systems[0], near);
    EXPECT_EQ(particle_systems[1], far);
    EXPECT_FALSE(particlesDrawGetZ(2, z));
    particlesSetImmediate(far, true);
    far->last_update_frame = (int)tarn_state.frame.frame_index - 1;
    EXPECT_FALSE(particlesDrawGetZ(1, z));
    particlesUpdateSystemScale(far, 1, 1, 1);
    EXPECT_TRUE(particlesDrawGetZ(1, z));
    int systems = 0, parts = 0;
    particlesGetCounts(systems, parts);
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(parts, 2);
    particlesReleaseSystem(far);
    particlesKillAllOrphans();
    EXPECT_EQ(_arrayGetSize(&particle_systems), 1);
    particlesKillSystem(near, false);
    particlesFinishKills();
    EXPECT_EQ(_arrayGetSize(&particle_systems), 0);
}

TEST_F(Particles, TintRaisesDarkColoursBeforeTakingTheirHsv) {
    ASSERT_NE(loadOne("EmissionInitial 1"), nullptr);
    struct {
        u8 tint[4];
        u8 used[4];
    } cases[] = {{{10, 20, 30, 0}, {90, 90, 92, 0}}, {{200, 100, 0, 0}, {200, 100, 0, 0}}};
    for (const auto& c : cases) {
        ParticleSystem* s = particlesCreateSystemTintedEx("p", 0, 0, 0, c.tint, &camera, nullptr, 0);
        float hsv[3];
        RGBAtoHSV(c.used, hsv);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(s->hsv_shift[i], hsv[i]);
        particlesKillSystem(s, true);
    }
}

// --- Curves ---

struct Seen {
    int color = 0;
    int destroyed = 0;
};
void record(Particle* p, ParticleDrawOperation op, void* userdata, int color) {
    Seen* seen = (Seen*)userdata;
    if (op == PARTICLE_DESTROYED) {
        EXPECT_EQ(p, nullptr);
        seen->destroyed++;
    } else {
        seen->color = color;
    }
}

TEST_F(Particles, CurveTableBlendsSizeAndColour) {
    // The size curve holds two points at 100 ms: the later one wins there.
    ASSERT_NE(loadOne("EmissionInitial 1\nPartLifespan 100000\nsize 10 10\n"
                      "SizePoint\nScale 1\ntime 0\nEnd\nSizePoint\nScale 3\ntime 100\nEnd\n"
                      "SizePoint\nScale 5\ntime 100\nEnd\nSizePoint\nScale 2\ntime 200\nEnd\n"
                      "Pass\ncolor 255 128 255 255\nColorPoint\ncolor 0 0 0 255\ntime 0\nEnd\n"
                      "ColorPoint\ncolor 255 255 255 255\ntime 100\nEnd\nEndPass"),
              nullptr);
    ParticleSystem* s = create("p");
    Seen seen;
    particlesSetDrawCallback(s, record, &seen);
    struct {
        u32 age;
        float size;
        u32 color;
        // clang-format off
    } cases[] = {
        {0, 10, 0x000000FF}, {50, 20, 0x7F3F7FFF}, {100, 50, 0xFF80FFFF}, {150, 35, 0xFF80FFFF},
        {300, 20, 0xFF80FFFF},
    };
    // clang-format on
    u32 age = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        particlesRun(c.age - age);
        age = c.age;
        ASSERT_EQ(s->count, 1);
        EXPECT_FLOAT_EQ(s->particles[0].size[0], c.size);
        EXPECT_FLOAT_EQ(s->particles[0].size[1], c.size);
        EXPECT_EQ((u32)seen.color, c.color);
    }
    particlesKillSystem(s, true);
    EXPECT_EQ(seen.destroyed, 1);
}

// --- Reload ---

TEST_F(Particles, ReloadThatRaisesCapacityKeepsTheOldArray) {
    const char* body = "EmissionRate 10\nSysLifeSpan 100000\nPartLifespan 100000";
    ASSERT_NE(loadOne(std::string(body) + "\nMaxParts 2"), nullptr);
    ParticleSystem* s = create("p");
    ParticleSystemInfo* old = s->info;
    write("p.txt", "ParticleSystemInfo\nname p\n" + std::string(body) + "\nMaxParts 50\nEnd\n");
    particlesReloadCallback("data/particles/p.txt");
    ASSERT_NE(s->info, old);
    EXPECT_EQ(s->info->MaxParts, 50);
    particlesRun(200);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(s->capacity, 2);
}

}  // namespace
