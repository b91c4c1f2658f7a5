// Particle systems: definitions read from data/particles and fixed up at load,
// live systems created from them, their simulation, and the two lists of live
// systems (2D and 3D) kept sorted by depth for the back ends.
#include "TarnParticles.h"

#include "TarnOptions.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnUI.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilColor.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilPerf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

ParticleSystem** particle_systems;
ParticleSystem** particle_systems_3d;
ParticleSystemInfo** particle_system_infos;
bool update_needs_be_called;

// Definitions replaced by a reload: live systems may still point at them, so
// they stay allocated (and reachable) for the rest of the run.
static ParticleSystemInfo** retired_infos;

// ---------------------------------------------------------------------------
// Field tables

static ParseInfo parse_SizePoint[] = {
    PARSE_ROW(SizePoint, "Scale", PARSER_FLOAT, Scale),
    PARSE_ROW(SizePoint, "time", PARSER_INT, time),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

static ParseInfo parse_ColorPoint[] = {
    PARSE_ROW(ColorPoint, "color", PARSER_RGBA, color),
    PARSE_ROW(ColorPoint, "time", PARSER_INT, time),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

static ParseInfo parse_ParticleSystemPassInfo[] = {
    PARSE_ROW(ParticleSystemPassInfo, "DrawMode", PARSER_INT, DrawMode),
    PARSE_ROW(ParticleSystemPassInfo, "color", PARSER_RGBA, color),
    PARSE_ROW_STRUCTARRAY(ParticleSystemPassInfo, "ColorPoint", colors, parse_ColorPoint),
    PARSE_ROW(ParticleSystemPassInfo, "Texture", PARSER_STRING, Texture),
    PARSE_ROW(ParticleSystemPassInfo, "TextureTile", PARSER_U8PAIR, TextureTile),
    PARSE_ROW_END("EndPass"),
    PARSE_ROW_NULL,
};

static ParseInfo parse_ParticleSystemInfo[] = {
    PARSE_ROW(ParticleSystemInfo, "name", PARSER_STRING, name),
    PARSE_ROW(ParticleSystemInfo, "pos", PARSER_VEC3, pos),
    PARSE_ROW(ParticleSystemInfo, "offset", PARSER_VEC3, offset),
    PARSE_ROW(ParticleSystemInfo, "zbias", PARSER_FLOAT, zbias),
    PARSE_ROW(ParticleSystemInfo, "vel", PARSER_VEC3, vel),
    PARSE_ROW(ParticleSystemInfo, "VelRandom", PARSER_VEC3, VelRandom),
    PARSE_ROW(ParticleSystemInfo, "accel", PARSER_VEC3, accel),
    PARSE_ROW_STRUCTARRAY(ParticleSystemInfo, "Pass", passes, parse_ParticleSystemPassInfo),
    PARSE_ROW(ParticleSystemInfo, "size", PARSER_VEC2, size),
    PARSE_ROW(ParticleSystemInfo, "sizeRandom", PARSER_VEC2, sizeRandom),
    PARSE_ROW_STRUCTARRAY(ParticleSystemInfo, "SizePoint", sizes, parse_SizePoint),
    PARSE_ROW(ParticleSystemInfo, "rot", PARSER_FLOAT, rot),
    PARSE_ROW(ParticleSystemInfo, "rotRandom", PARSER_FLOAT, rotRandom),
    PARSE_ROW(ParticleSystemInfo, "RotVel", PARSER_FLOAT, RotVel),
    PARSE_ROW(ParticleSystemInfo, "SysLifeSpan", PARSER_INT, SysLifeSpan),
    PARSE_ROW(ParticleSystemInfo, "PartLifespan", PARSER_INT, PartLifespan),
    PARSE_ROW(ParticleSystemInfo, "EmissionRate", PARSER_INT, EmissionRate),
    PARSE_ROW(ParticleSystemInfo, "EmissionRandom", PARSER_INT, EmissionRandom),
    PARSE_ROW(ParticleSystemInfo, "EmissionBurst", PARSER_INT, EmissionBurst),
    PARSE_ROW(ParticleSystemInfo, "KillTimeAccel", PARSER_FLOAT, KillTimeAccel),
    PARSE_ROW(ParticleSystemInfo, "ParticleDrag", PARSER_FLOAT, ParticleDrag),
    PARSE_ROW(ParticleSystemInfo, "EmissionInitial", PARSER_INT, EmissionInitial),
    PARSE_ROW(ParticleSystemInfo, "SubSystem", PARSER_STRING, SubSystem),
    PARSE_ROW(ParticleSystemInfo, "MaxParts", PARSER_INT, MaxParts),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

// The definitions of one file.
struct ParticleSystemInfoList {
    ParticleSystemInfo** infos;
};

static ParseInfo parse_ParticleSystemInfoList[] = {
    PARSE_ROW_STRUCTARRAY(ParticleSystemInfoList, "ParticleSystemInfo", infos, parse_ParticleSystemInfo),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

// Particle textures: the defaults, mip-mapped minification where available.
static TarnTextureLoadOptions particleTextureOptions() {
    TarnTextureLoadOptions o;
    o.min_filter = Filter_AutogenMipmap;
    return o;
}

// ---------------------------------------------------------------------------
// Randomness

// A fresh value in [0, 1).
static float rand01() {
    return (float)((double)rand() * (1.0 / 2147483648.0));
}

void randomizeVec3(float* v) {
    for (int i = 0; i < 3; i++)
        v[i] *= 2 * rand01() - 1;
}

void randomizeVec2(float* v) {
    for (int i = 0; i < 2; i++)
        v[i] *= 2 * rand01() - 1;
}

void randomizeVec2Positive(float* v) {
    for (int i = 0; i < 2; i++)
        v[i] *= rand01();
}

// ---------------------------------------------------------------------------
// Loading

// Checks the numbers of a definition after its numeric fix-ups; false after
// an Errorf naming the fault.
static bool fixNumbers(ParticleSystemInfo* info) {
    const char* name = info->name ? info->name : "";
    if (info->EmissionBurst == 0)
        info->EmissionBurst = 1;
    if (info->EmissionRate < 0) {
        Errorf("Particle system %s: negative EmissionRate %d", name, info->EmissionRate);
        return false;
    }
    if (info->MaxParts < 1) {
        s64 parts = info->EmissionInitial;
        if (info->EmissionRate != 0) {
            s64 life = std::min((s64)info->SysLifeSpan, 2 * (s64)info->PartLifespan);
            u32 product = (u32)info->EmissionBurst * (u32)life;
            parts += (s64)(product / (u32)info->EmissionRate) + 1;
        }
        if (parts < 0 || parts >= 10000) {
            Errorf("Particle system %s: MaxParts %lld outside 0..9999", name, (long long)parts);
            return false;
        }
        info->MaxParts = (int)parts;
    }
    if (info->MaxParts >= 10000) {
        Errorf("Particle system %s: MaxParts %d outside 0..9999", name, info->MaxParts);
        return false;
    }
    if (_arrayGetSize(&info->sizes) && info->sizes[0]->time != 0) {
        Errorf("Particle system %s: first SizePoint at time %d, not 0", name, info->sizes[0]->time);
        return false;
    }
    for (int i = 0; i < _arrayGetSize(&info->passes); i++) {
        ParticleSystemPassInfo* pass = info->passes[i];
        if (pass && _arrayGetSize(&pass->colors) && pass->colors[0]->time != 0) {
            Errorf("Particle system %s: first ColorPoint at time %d, not 0", name, pass->colors[0]->time);
            return false;
        }
    }
    if (!std::isfinite(info->KillTimeAccel) || info->KillTimeAccel < 0) {
        Errorf("Particle system %s: KillTimeAccel %g is negative or not finite", name, info->KillTimeAccel);
        return false;
    }
    if (info->KillTimeAccel == 0)
        info->KillTimeAccel = 1;
    return true;
}

// Loads the texture of a pass: a path when the name holds "/", else (or when
// that fails) a name under data/particles.
static void loadPassTexture(ParticleSystemPassInfo* pass) {
    static const TarnTextureLoadOptions options = particleTextureOptions();
    pass->texture = nullptr;
    if (!pass->Texture)
        return;  // a pass without a Texture line draws untextured
    if (strchr(pass->Texture, '/'))
        pass->texture = TarnTextures::loadtex(pass->Texture, &options);
    if (!pass->texture) {
        std::string path = std::string("data/particles/") + pass->Texture;
        pass->texture = TarnTextures::loadtex(path.c_str(), &options);
    }
    if (!pass->texture)
        Errorf("Error loading %s", pass->Texture);
}

bool initParticleSystemInfo(ParticleSystemInfo* info) {
    if (!fixNumbers(info))
        return false;
    for (int i = 0; i < _arrayGetSize(&info->passes); i++) {
        ParticleSystemPassInfo* pass = info->passes[i];
        if (!pass)
            continue;
        loadPassTexture(pass);
        for (int axis = 0; axis < 2; axis++)
            if (pass->TextureTile[axis] == 0)
                pass->TextureTile[axis] = 1;
        pass->inv_tiles_x = 1.0f / pass->TextureTile[0];
        pass->inv_tiles_y = 1.0f / pass->TextureTile[1];
    }
    info->subsystem_info = nullptr;
    if (info->SubSystem) {
        for (int i = 0; i < _arrayGetSize(&particle_system_infos); i++) {
            ParticleSystemInfo* other = particle_system_infos[i];
            if (other->name && strcasecmp(other->name, info->SubSystem) == 0)
                info->subsystem_info = other;
        }
        if (!info->subsystem_info)
            Errorf("Could not find subsystem named %s", info->SubSystem);
    }
    return true;
}

// Breaks subsystem chains that lead back into themselves (a system would
// otherwise create itself without end).
static void breakSubsystemLoops() {
    int n = _arrayGetSize(&particle_system_infos);
    for (int i = 0; i < n; i++) {
        ParticleSystemInfo* info = particle_system_infos[i];
        ParticleSystemInfo* walk = info->subsystem_info;
        int steps = 0;
        while (walk && steps <= n)
            walk = walk->subsystem_info, steps++;
        if (walk) {
            Errorf("Particle system %s: its subsystem chain loops", info->name);
            info->subsystem_info = nullptr;
        }
    }
}

void particlesLoadFiles() {
    loadstartf("Loading particles...");
    parserGlobalDefinesAdd("ADDITIVE", 1);
    parserGlobalDefinesAdd("SUBTRACTIVE", 2);
    parserGlobalDefinesAdd("REGULAR", 0);
    parserGlobalDefinesAdd("COLOR_AS_ALPHA", 3);
    for (int i = 0; i < _arrayGetSize(&particle_system_infos); i++)
        _arrayAdd(&retired_infos, particle_system_infos[i]);
    _arrayClear(&particle_system_infos);

    char** names = enumFileNames("data/particles", ".txt");
    for (int f = 0; f < _arrayGetSize(&names); f++) {
        std::string path = std::string("data/particles/") + names[f];
        ParticleSystemInfoList list = {};
        if (!parserLoad(path.c_str(), &list, parse_ParticleSystemInfoList, 0)) {
            printf_wrapped("Error loading %s\n", path.c_str());
            parserDestroy(&list, parse_ParticleSystemInfoList, false);
            continue;
        }
        bool named_one = false;
        for (int i = 0; i < _arrayGetSize(&list.infos); i++) {
            ParticleSystemInfo* info = list.infos[i];
            if (!info->name) {
                if (named_one) {
                    Errorf("Error: Found two unnammed particle systems in %s", path.c_str());
                    parserDestroy(info, parse_ParticleSystemInfo, true);
                    continue;
                }
                named_one = true;
                size_t len = strlen(names[f]);
                UTIL_CHECK(len >= 4 && names[f][len - 4] == '.');
                info->name = (char*)malloc(len - 3);
                memcpy(info->name, names[f], len - 4);
                info->name[len - 4] = 0;
            }
            _arrayAdd(&particle_system_infos, info);
        }
        _arrayDestroy(&list.infos);
    }
    for (int f = 0; f < _arrayGetSize(&names); f++)
        free(names[f]);
    _arrayDestroy(&names);
    parserGlobalDefinesClear();

    // Unusable definitions leave the list before any subsystem can name them.
    for (int i = 0; i < _arrayGetSize(&particle_system_infos);) {
        ParticleSystemInfo* info = particle_system_infos[i];
        if (fixNumbers(info)) {
            i++;
            continue;
        }
        _arrayRemoveIdxSlow(&particle_system_infos, i);
        parserDestroy(info, parse_ParticleSystemInfo, true);
    }
    for (int i = 0; i < _arrayGetSize(&particle_system_infos); i++)
        initParticleSystemInfo(particle_system_infos[i]);
    breakSubsystemLoops();
    loadendf("done, loaded %d particle infos", _arrayGetSize(&particle_system_infos));
}

ParticleSystemInfo* particleSystemInfoFromName(const char* name) {
    UTIL_CHECKF(name, "name");
    for (int i = 0; i < _arrayGetSize(&particle_system_infos); i++)
        if (strcasecmp(particle_system_infos[i]->name, name) == 0)
            return particle_system_infos[i];
    return nullptr;
}

void particlesReloadCallback(const char*) {
    particlesLoadFiles();
    ParticleSystem** lists[2] = {particle_systems, particle_systems_3d};
    for (ParticleSystem** list : lists) {
        for (int i = 0; i < _arrayGetSize(&list); i++) {
            ParticleSystem* system = list[i];
            ParticleSystemInfo* fresh = particleSystemInfoFromName(system->info->name);
            if (fresh)
                system->info = fresh;
        }
    }
}

void particlesInit() {
    addReloadCallback("data/particles", particlesReloadCallback);
    particlesLoadFiles();
}

// ---------------------------------------------------------------------------
// Creation

static ParticleSystem*** listRefOf(const ParticleSystem* system) {
    return system->camera == PARTICLE_CAMERA_3D ? &particle_systems_3d : &particle_systems;
}

static ParticleSystem* createSystem(ParticleSystemInfo* info, float x, float y, float z, const float scale[3],
                                    const float hsv[3], TarnCamera2D* camera) {
    ParticleSystem* system = (ParticleSystem*)calloc(1, sizeof(ParticleSystem));
    system->info = info;
    system->capacity = info->MaxParts;
    system->particles = (Particle*)calloc(std::max(1, info->MaxParts), sizeof(Particle));
    system->camera = camera;
    memcpy(system->hsv_shift, hsv, sizeof(system->hsv_shift));
    system->pos[0] = x, system->pos[1] = y, system->pos[2] = z + info->zbias;
    memcpy(system->scale, scale, sizeof(system->scale));
    for (int i = 0; i < info->EmissionInitial; i++)
        particleSystemSpawnPart(system);
    system->emit_timer = info->EmissionRate;
    if (info->EmissionRandom)
        system->emit_timer += rand() % info->EmissionRandom;
    if (info->subsystem_info) {
        ParticleSystem* sub = createSystem(info->subsystem_info, x, y, z, scale, hsv, camera);
        system->subsystem = sub;
        sub->parent = system;
        _arrayAdd(listRefOf(sub), sub);
    }
    return system;
}

static ParticleSystem* createNamed(const char* name, float x, float y, float z, const float scale[3],
                                   const float hsv[3], const TarnCamera2D* camera) {
    ParticleSystemInfo* info = particleSystemInfoFromName(name);
    if (!info)
        return nullptr;
    TarnCamera2D* cam = camera ? (TarnCamera2D*)camera : tarnCameraGet2DRef();
    ParticleSystem* system = createSystem(info, x, y, z, scale, hsv, cam);
    _arrayAdd(listRefOf(system), system);
    return system;
}

static const float kUnitScale[3] = {1, 1, 1};
static const float kNoTint[3] = {0, 1, 1};

ParticleSystem* particlesCreateSystemEx(const char* name, float x, float y, float z, const TarnCamera2D* camera,
                                        const char*, int) {
    return createNamed(name, x, y, z, kUnitScale, kNoTint, camera);
}

ParticleSystem* particlesCreateSystemScaledEx(const char* name, float x, float y, float z, float sx, float sy, float sz,
                                              const TarnCamera2D* camera, const char*, int) {
    const float scale[3] = {sx, sy, sz};
    return createNamed(name, x, y, z, scale, kNoTint, camera);
}

ParticleSystem* particlesCreateSystemTintedEx(const char* name, float x, float y, float z, const u8 tint[4],
                                              const TarnCamera2D* camera, const char*, int) {
    u8 rgba[4] = {tint[0], tint[1], tint[2], tint[3]};
    if (rgba[0] + rgba[1] + rgba[2] <= 254) {
        rgba[0] = std::max<u8>(rgba[0], 90);
        rgba[1] = std::max<u8>(rgba[1], 90);
        rgba[2] = std::max<u8>(rgba[2], 92);
    }
    float hsv[3];
    RGBAtoHSV(rgba, hsv);
    return createNamed(name, x, y, z, kUnitScale, hsv, camera);
}

bool particleSystemSpawnPart(ParticleSystem* system) {
    if (system->count >= system->capacity)
        return false;
    const ParticleSystemInfo* info = system->info;
    Particle* p = &system->particles[system->count++];
    memset(p, 0, sizeof(*p));
    for (int i = 0; i < 3; i++)
        p->pos[i] =
            (2 * rand01() - 1) * info->pos[i] * system->scale[i] + system->pos[i] + info->offset[i] * system->scale[i];
    for (int i = 0; i < 3; i++)
        p->vel[i] = info->vel[i] + rand01() * info->VelRandom[i];
    p->rot = info->rot + rand01() * info->rotRandom;
    p->tile_rand[0] = (u16)(rand() % 1024);
    p->tile_rand[1] = (u16)(rand() % 1024);
    for (int i = 0; i < 2; i++)
        p->base_size[i] = info->size[i] + rand01() * info->sizeRandom[i];
    p->size[0] = p->base_size[0], p->size[1] = p->base_size[1];
    update_needs_be_called = true;
    return true;
}

// ---------------------------------------------------------------------------
// Simulation

// The curve's blend at age: the last point not after age and the one after
// it; past the last point its value holds; equal times give the later value.
template <class Point, class Value>
static Value curveAt(Point** points, u32 age, Value (*value)(const Point*), Value (*mix)(Value, Value, float)) {
    int n = _arrayGetSize(&points);
    int k = 0;
    while (k + 1 < n && (s64)points[k + 1]->time <= (s64)age)
        k++;
    if (k + 1 >= n)
        return value(points[n - 1]);
    s64 span = (s64)points[k + 1]->time - points[k]->time;
    float t = span != 0 ? (float)((s64)age - points[k]->time) / (float)span : 1.0f;
    return mix(value(points[k]), value(points[k + 1]), t);
}

static float sizeValue(const SizePoint* p) {
    return p->Scale;
}
static float sizeMix(float a, float b, float t) {
    return b * t + a * (1 - t);
}

struct Rgba {
    u8 c[4];
};
static Rgba colorValue(const ColorPoint* p) {
    return Rgba{{p->color[0], p->color[1], p->color[2], p->color[3]}};
}
static Rgba colorMix(Rgba a, Rgba b, float t) {
    Rgba out;
    for (int i = 0; i < 4; i++)
        out.c[i] = (u8)(b.c[i] * t + a.c[i] * (1 - t));
    return out;
}

// Advances one particle by ms; false when its life is over.
static bool stepParticle(const ParticleSystem* system, Particle* p, u32 ms) {
    const ParticleSystemInfo* info = system->info;
    p->age += ms;
    if (_arrayGetSize(&info->sizes)) {
        float s = curveAt(info->sizes, p->age, sizeValue, sizeMix);
        p->size[0] = p->base_size[0] * s;
        p->size[1] = p->base_size[1] * s;
    }
    if (info->RotVel != 0)
        p->rot += info->RotVel * ms;
    float f = ms / 1000.0f * 64;
    for (int i = 0; i < 3; i++) {
        p->pos[i] += p->vel[i] * f * system->scale[i];
        p->vel[i] += info->accel[i] * f * system->scale[i];
    }
    return (s64)p->age < (s64)info->PartLifespan;
}

// The colour a draw callback gets for p, 0xRRGGBBAA.
static int callbackColor(const ParticleSystem* system, const Particle* p) {
    ParticleSystemPassInfo** passes = system->info->passes;
    u8 rgba[4] = {0, 0, 0, 0};
    if (_arrayGetSize(&passes) && passes[0]) {
        const ParticleSystemPassInfo* pass = passes[0];
        memcpy(rgba, pass->color, 4);
        if (_arrayGetSize(&pass->colors)) {
            Rgba key = curveAt(pass->colors, p->age, colorValue, colorMix);
            for (int i = 0; i < 4; i++)
                rgba[i] = (u8)(pass->color[i] * key.c[i] / 255);
        }
    }
    HSVshift(rgba, system->hsv_shift);
    return (int)(((u32)rgba[0] << 24) | ((u32)rgba[1] << 16) | ((u32)rgba[2] << 8) | rgba[3]);
}

// Runs one system; true when it is finished.
static bool runSystem(ParticleSystem* system, u32 ms) {
    const ParticleSystemInfo* info = system->info;
    if (system->killed) {
        double scaled = (double)ms * info->KillTimeAccel;
        ms = scaled >= (double)UINT_MAX ? UINT_MAX : (u32)scaled;
    }
    system->age += ms;
    for (int i = system->count - 1; i >= 0; i--) {
        if (!stepParticle(system, &system->particles[i], ms))
            system->particles[i] = system->particles[--system->count];
    }
    if ((s64)system->age < (s64)info->SysLifeSpan && !system->killed) {
        while ((s64)system->emit_timer < (s64)ms && info->EmissionRate != 0) {
            int c = system->emit_timer;
            system->emit_timer = c + info->EmissionRate;
            if (info->EmissionRandom)
                system->emit_timer += rand() % info->EmissionRandom;
            for (int b = 0; b < info->EmissionBurst; b++) {
                if (!particleSystemSpawnPart(system))
                    continue;
                if (!stepParticle(system, &system->particles[system->count - 1], (u32)((s64)ms - c)))
                    system->count--;
            }
        }
        system->emit_timer -= (int)ms;
    }
    if (system->draw_callback) {
        for (int i = 0; i < system->count; i++)
            system->draw_callback(&system->particles[i], PARTICLE_DRAW, system->draw_userdata,
                                  callbackColor(system, &system->particles[i]));
    }
    return system->count == 0 && system->age != 0 && (system->killed || system->released);
}

// Takes system out of its chain: its parent and its subsystem meet.
static void spliceOut(ParticleSystem* system) {
    if (system->parent)
        system->parent->subsystem = system->subsystem;
    if (system->subsystem)
        system->subsystem->parent = system->parent;
    system->parent = system->subsystem = nullptr;
}

void destroyParticleSystem(ParticleSystem* system) {
    if (system->draw_callback)
        system->draw_callback(nullptr, PARTICLE_DESTROYED, system->draw_userdata, 0);
    free(system->particles);
    free(system);
}

static void runList(ParticleSystem*** list, u32 ms) {
    for (int i = _arrayGetSize(list) - 1; i >= 0; i--) {
        ParticleSystem* system = (*list)[i];
        if (!runSystem(system, ms))
            continue;
        _arrayRemoveIdx(list, i);
        spliceOut(system);
        destroyParticleSystem(system);
    }
}

int cmpPartSysZ(const void* a, const void* b) {
    const ParticleSystem* x = *(const ParticleSystem* const*)a;
    const ParticleSystem* y = *(const ParticleSystem* const*)b;
    for (int axis = 2; axis >= 0; axis--) {
        if (x->pos[axis] < y->pos[axis])
            return -1;
        if (x->pos[axis] > y->pos[axis])
            return 1;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

void particlesRun(unsigned ms) {
    AutoTimer timer("particlesRun");
    update_needs_be_called = false;
    if (g_particles_update == 0)
        return;
    runList(&particle_systems, ms);
    runList(&particle_systems_3d, ms);
    update_needs_be_called = false;
    if (_arrayGetSize(&particle_systems) > 1)
        qsort(particle_systems, _arrayGetSize(&particle_systems), sizeof(ParticleSystem*), cmpPartSysZ);
    if (_arrayGetSize(&particle_systems_3d) > 1)
        qsort(particle_systems_3d, _arrayGetSize(&particle_systems_3d), sizeof(ParticleSystem*), cmpPartSysZ);
}

// ---------------------------------------------------------------------------
// Changes to live systems

// The chain links of system that exist point back at it.
static void checkLinks(const ParticleSystem* system) {
    if (system->parent)
        UTIL_CHECK(system->parent->subsystem == system);
    if (system->subsystem)
        UTIL_CHECK(system->subsystem->parent == system);
}

void particlesUpdateSystemPosition(ParticleSystem* system, float x, float y, float z) {
    for (; system; system = system->subsystem) {
        if (system->immediate)
            system->last_update_frame = (int)tarn_state.frame.frame_index;
        checkLinks(system);
        float fresh[3] = {x, y, z + system->info->zbias};
        float move[3];
        for (int i = 0; i < 3; i++)
            move[i] = (fresh[i] - system->pos[i]) * system->info->ParticleDrag;
        memcpy(system->pos, fresh, sizeof(fresh));
        if (move[0] != 0 || move[1] != 0 || move[2] != 0) {
            for (int p = 0; p < system->count; p++)
                for (int i = 0; i < 3; i++)
                    system->particles[p].pos[i] += move[i];
        }
    }
}

void particlesUpdateSystemScale(ParticleSystem* system, float sx, float sy, float sz) {
    for (; system; system = system->subsystem) {
        system->scale[0] = sx, system->scale[1] = sy, system->scale[2] = sz;
        if (system->immediate)
            system->last_update_frame = (int)tarn_state.frame.frame_index;
    }
}

void particlesSetImmediate(ParticleSystem* system, bool immediate) {
    for (; system; system = system->subsystem)
        system->immediate = immediate;
}

void particlesSetDrawCallback(ParticleSystem* system, ParticleDrawCallback callback, void* userdata) {
    system->draw_callback = callback;
    system->draw_userdata = userdata;
}

// Unlinks system from its parent, takes it out of its list and destroys it.
static void destroyNow(ParticleSystem* system) {
    if (system->parent)
        system->parent->subsystem = nullptr;
    _arrayRemove(listRefOf(system), system);
    destroyParticleSystem(system);
}

void particlesKillSystem(ParticleSystem* system, bool now) {
    checkLinks(system);
    if (system->subsystem)
        particlesKillSystem(system->subsystem, now);
    system->killed = true;
    if (now)
        destroyNow(system);
}

void particlesReleaseSystem(ParticleSystem* system) {
    for (; system; system = system->subsystem)
        system->released = true;
}

// Destroys every system that matches and has no subsystem, until a walk over
// both lists destroys nothing.
static void destroyLeaves(bool (*matches)(const ParticleSystem*)) {
    bool destroyed = true;
    while (destroyed) {
        destroyed = false;
        ParticleSystem*** lists[2] = {&particle_systems, &particle_systems_3d};
        for (ParticleSystem*** list : lists) {
            for (int i = _arrayGetSize(list) - 1; i >= 0; i--) {
                if (i >= _arrayGetSize(list))
                    continue;
                ParticleSystem* system = (*list)[i];
                if (!matches(system) || system->subsystem)
                    continue;
                destroyNow(system);
                destroyed = true;
            }
        }
    }
}

static bool isKilled(const ParticleSystem* system) {
    return system->killed;
}
static bool isReleased(const ParticleSystem* system) {
    return system->released;
}

void particlesFinishKills() {
    destroyLeaves(isKilled);
}

void particlesKillAllOrphans() {
    destroyLeaves(isReleased);
}

// ---------------------------------------------------------------------------
// Queries

bool particlesDraw3DIsRequired() {
    return _arrayGetSize(&particle_systems_3d) > 0;
}

int particlesDrawGetCount() {
    if (tarn_state.particles.suppress_particles)
        return 0;
    UTIL_CHECKF(!update_needs_be_called, "!update_needs_be_called");
    return _arrayGetSize(&particle_systems);
}

bool particlesDrawGetZ(int i, float& z) {
    if (i < 0 || i >= _arrayGetSize(&particle_systems))
        return false;
    const ParticleSystem* system = particle_systems[i];
    if (system->immediate && system->last_update_frame != (int)tarn_state.frame.frame_index)
        return false;
    z = system->pos[2];
    return true;
}

void particlesGetCounts(int& systems, int& particles) {
    systems = particles = 0;
    ParticleSystem** lists[2] = {particle_systems, particle_systems_3d};
    for (ParticleSystem** list : lists) {
        for (int i = 0; i < _arrayGetSize(&list); i++) {
            systems++;
            particles += list[i]->count;
        }
    }
}

void particlesShowDebug() {
    int systems, particles;
    particlesGetCounts(systems, particles);
    std::vector<std::pair<const ParticleSystemInfo*, int>> per_info;
    ParticleSystem** lists[2] = {particle_systems, particle_systems_3d};
    for (ParticleSystem** list : lists) {
        for (int i = 0; i < _arrayGetSize(&list); i++) {
            auto it =
                std::find_if(per_info.begin(), per_info.end(), [&](const auto& e) { return e.first == list[i]->info; });
            if (it == per_info.end())
                per_info.push_back({list[i]->info, 1});
            else
                it->second++;
        }
    }
    std::stable_sort(per_info.begin(), per_info.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    prnt(nullptr, 10, 100, 10000, 1, 1, (int)0xFFFFFFFF, "SYSTEMS:\t%4d", systems);
    prnt(nullptr, 10, 124, 10000, 1, 1, (int)0xFFFFFFFF, "PARTICLES:\t%7d", particles);
    int y = 148;
    for (const auto& e : per_info) {
        prnt(nullptr, 20, y, 10000, 1, 1, (int)0xFFFFFFFF, "%5d %s", e.second, e.first->name);
        y += 24;
    }
}
