// Particle systems: the definition records read from the particle files and
// the live systems the back ends draw. Only the records and the two lists of
// live systems are here so far; loading and simulation come later.
#pragma once

#include "TarnCamera.h"
#include "TarnSpriteList.h"
#include "utilTypes.h"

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
    int DrawMode;            // a DrawMode value
    TarnTexture* texture;    // loaded from Texture; null without one
    u8 color[4];             // red, green, blue, alpha
    ColorPoint** colors;     // growable array, in time order
    char* Texture;           // texture file
    u8 TextureTile[2];       // columns and rows of equal tiles (at least 1)
    float inv_tiles_x;       // 1 / columns
    float inv_tiles_y;       // 1 / rows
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
    SizePoint** sizes;                // growable array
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
    float size[2];       // current width and height
    float base_size[2];
    float rot;           // degrees
    u32 age;             // milliseconds lived
    u16 tile_rand[2];    // column and row choice, chosen at spawn
};

// ParticleDrawOperation of a draw callback.
enum ParticleDrawOperation { PARTICLE_DRAW = 0, PARTICLE_DESTROYED = 1 };

// One live system (heap, zero-filled).
struct ParticleSystem {
    ParticleSystemInfo* info;
    Particle* particles;   // room for the definition's particle capacity
    int count;             // live particles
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
};

// Live 2D systems, in draw order (growable array).
extern ParticleSystem** particle_systems;
// Live 3D systems (growable array).
extern ParticleSystem** particle_systems_3d;
