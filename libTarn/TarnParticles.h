// Particle systems: the definition records read from the text files under
// data/particles, their load-time fix-ups, the live systems created from them,
// their simulation, and the two depth-sorted lists the back ends draw.
// Everything here runs on the main thread only.
#pragma once

#include "TarnCamera.h"
#include "TarnSpriteList.h"
#include "utilTypes.h"

#include <cstdint>

struct TarnTexture;

// One point of a size curve.
struct SizePoint {
    float Scale;  // factor on the particle's base size
    int time;     // milliseconds of particle age
};

// One point of a colour curve.
struct ColorPoint {
    u8 color[4];  // red, green, blue, alpha
    int time;     // milliseconds of particle age
};

// One draw pass of a definition.
struct ParticleSystemPassInfo {
    int DrawMode;          // a DrawMode value
    TarnTexture* texture;  // loaded from Texture; null without one
    u8 color[4];           // red, green, blue, alpha
    ColorPoint** colors;   // growable array, in time order
    char* Texture;         // texture file
    u8 TextureTile[2];     // columns and rows of equal tiles (at least 1)
    float inv_tiles_x;     // 1 / columns
    float inv_tiles_y;     // 1 / rows
};

// One particle system definition.
struct ParticleSystemInfo {
    char* name;
    float pos[3];
    float offset[3];
    float zbias;
    float vel[3];
    float VelRandom[3];
    float accel[3];
    ParticleSystemPassInfo** passes;  // growable array; an entry may be null
    float size[2];
    float sizeRandom[2];
    SizePoint** sizes;  // growable array
    float rot;
    float rotRandom;
    float RotVel;
    int SysLifeSpan;
    int PartLifespan;
    int EmissionRate;
    int EmissionRandom;
    int EmissionBurst;
    float KillTimeAccel;
    float ParticleDrag;
    int EmissionInitial;
    char* SubSystem;
    ParticleSystemInfo* subsystem_info;
    int MaxParts;
};

// One particle, stored by value in its system.
struct Particle {
    float pos[3];
    float vel[3];
    float size[2];  // current width and height
    float base_size[2];
    float rot;         // degrees
    u32 age;           // milliseconds lived
    u16 tile_rand[2];  // column and row choice, chosen at spawn
};

// ParticleDrawOperation of a draw callback.
enum ParticleDrawOperation { PARTICLE_DRAW = 0, PARTICLE_DESTROYED = 1 };

// One live system (heap, zero-filled).
struct ParticleSystem {
    ParticleSystemInfo* info;
    Particle* particles;  // room for the definition's particle capacity
    int count;            // live particles
    float pos[3];
    float scale[3];
    bool killed;
    bool released;
    bool immediate;
    int emit_timer;
    u32 age;
    int last_update_frame;
    ParticleSystem* subsystem;
    ParticleSystem* parent;
    float hsv_shift[3];    // hue degrees, saturation and value factors; (0, 1, 1) untinted
    TarnCamera2D* camera;  // 2D units; all bits set for a 3D system
    void (*draw_callback)(Particle* particle, ParticleDrawOperation op, void* userdata, int color);
    void* draw_userdata;
    int capacity;  // particles the array holds (the capacity at creation)
};

// A draw callback: op PARTICLE_DRAW with a particle and its colour
// 0xRRGGBBAA, or PARTICLE_DESTROYED with a null particle and colour 0.
typedef void (*ParticleDrawCallback)(Particle* particle, ParticleDrawOperation op, void* userdata, int color);

// Live 2D systems, in draw order (growable array).
extern ParticleSystem** particle_systems;
// Live 3D systems (growable array).
extern ParticleSystem** particle_systems_3d;
// Every loaded definition (growable array), in load order.
extern ParticleSystemInfo** particle_system_infos;
// Set by every spawn, cleared by particlesRun.
extern bool update_needs_be_called;

// The camera pointer value that marks a 3D system.
#define PARTICLE_CAMERA_3D ((TarnCamera2D*)(intptr_t)-1)

// Registers the reload callback for "data/particles" and loads every definition.
void particlesInit();
// True when a 3D system is live.
bool particlesDraw3DIsRequired();
// Number of 2D systems to draw this frame: 0 while the current state
// suppresses particles; checks that no spawn happened since the last run.
int particlesDrawGetCount();
// Stores the z of 2D system i in z and returns true; false when i is outside
// the list or the system is immediate and was not updated this frame.
bool particlesDrawGetZ(int i, float& z);

// (Re)reads every ".txt" definition under data/particles, drops definitions
// that fail the fix-ups (each reported with Errorf) and runs the fix-ups on
// the rest. Old definitions stay allocated for the live systems using them.
void particlesLoadFiles();
// Reloads every definition and points each live system at the new definition
// of its old definition's name (without regard to case), when there is one.
void particlesReloadCallback(const char* path);
// The definition named name (without regard to case), or null; name must not
// be null.
ParticleSystemInfo* particleSystemInfoFromName(const char* name);

// A new live system of the named definition at (x, y, z) with scale (1, 1, 1)
// and no tint, together with its chain of subsystems; null camera: the current
// 2D camera; PARTICLE_CAMERA_3D: a 3D system. Null for an unknown name. The
// last two arguments are not used.
ParticleSystem* particlesCreateSystemEx(const char* name, float x, float y, float z, const TarnCamera2D* camera,
                                        const char* file, int line);
// As particlesCreateSystemEx with the scale (sx, sy, sz).
ParticleSystem* particlesCreateSystemScaledEx(const char* name, float x, float y, float z, float sx, float sy, float sz,
                                              const TarnCamera2D* camera, const char* file, int line);
// As particlesCreateSystemEx with every particle colour shifted towards the
// tint's hue, saturation and value (a dark tint is raised first).
ParticleSystem* particlesCreateSystemTintedEx(const char* name, float x, float y, float z, const u8 tint[4],
                                              const TarnCamera2D* camera, const char* file, int line);

// Simulates every live system by ms milliseconds, removes the finished ones
// and sorts both lists by depth (no simulation while "particles_update" is 0).
void particlesRun(unsigned ms);
// Moves system and every system below it to (x, y, z + zbias); live particles
// follow the move times ParticleDrag.
void particlesUpdateSystemPosition(ParticleSystem* system, float x, float y, float z);
// Sets the scale of system and every system below it.
void particlesUpdateSystemScale(ParticleSystem* system, float sx, float sy, float sz);
// Sets or clears immediate on system and every system below it.
void particlesSetImmediate(ParticleSystem* system, bool immediate);
// Stores the draw callback and its userdata.
void particlesSetDrawCallback(ParticleSystem* system, ParticleDrawCallback callback, void* userdata);
// Kills system and everything below it: with now they are destroyed at once;
// without, they stop emitting, age KillTimeAccel times faster and are removed
// once their particles are gone.
void particlesKillSystem(ParticleSystem* system, bool now);
// Marks system and every system below it released (null: nothing); a run
// removes a released system once it has run and is empty.
void particlesReleaseSystem(ParticleSystem* system);
// Destroys, bottom up, every killed system until none is left.
void particlesFinishKills();
// Destroys, bottom up, every released system until none is left.
void particlesKillAllOrphans();
// Tells the draw callback (PARTICLE_DESTROYED) and frees system, without
// unlinking it from its chain or list.
void destroyParticleSystem(ParticleSystem* system);
// Live systems (2D and 3D) and their particles.
void particlesGetCounts(int& systems, int& particles);
// Draws the system and particle counts and the systems per definition.
void particlesShowDebug();
// Spawns one particle; false when the system holds its capacity already.
bool particleSystemSpawnPart(ParticleSystem* system);
// The load-time fix-ups of one definition. False (after an Errorf) when the
// definition is unusable: a MaxParts outside 0..9999 after the fix-ups, a
// first size or colour point not at time 0, a negative EmissionRate, or a
// KillTimeAccel that is negative or not finite.
bool initParticleSystemInfo(ParticleSystemInfo* info);
// qsort order of two ParticleSystem*: z, then y, then x, then address.
int cmpPartSysZ(const void* a, const void* b);
// Each value times (2r - 1), a fresh r in [0, 1) per value.
void randomizeVec3(float* v);
void randomizeVec2(float* v);
// Each value times a fresh r in [0, 1).
void randomizeVec2Positive(float* v);
