// Sprite and 2D particle drawing of the OpenGL 1.4 back end: the shared
// batcher's batches drawn from client arrays (through a ring of 100 buffer
// objects when the driver has them), the alpha test for sprites that ask for
// it and the sprites' shader parameters as fragment-program environment
// parameters.
#include "gl14.h"

#include "TarnParticleDraw.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "glShared/glShared3d.h"
#include "glShared/glSharedBatch.h"
#include "utilPerf.h"
#include "TarnGraphics.h"
#include "utilArray.h"

#include <GL/glew.h>
#include <cstring>

#define RING_SIZE 100

int gl14_batches_drawn;

static GLuint ring[RING_SIZE];
static int ring_position;
static bool sprite_shader_set;

static bool haveBufferObjects() {
    return glBindBuffer != nullptr;
}

static void setClientArrays(bool on) {
    GLenum arrays[3] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    for (GLenum array : arrays) {
        if (on)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    }
}

// Regular blending with the alpha reference 0 (the state outside sprites that ask otherwise).
static void setPlainBlending() {
    glSharedSetState(GLS_MODE | GLS_BLEND | GLS_ALPHA_REF, GLS_BLEND, 0);
}

static void bindEntryState(const SpriteEntryState* state) {
    AutoTimer timer("set_textures_shaders");
    glSharedTextureSetList(state->textures);
    if (state->shader) {
        gl14ShaderSet(state->shader->render_shader);
        sprite_shader_set = true;
    } else if (sprite_shader_set) {
        gl14ShaderSet(nullptr);
        sprite_shader_set = false;
    }
    const SpriteParameters& params = state->params;
    // A sprite with an alpha reference is alpha tested instead of blended.
    u32 blend = params.alphaRef == 0 ? GLS_BLEND : 0;
    glSharedSetState(GLS_MODE | GLS_BLEND | GLS_ALPHA_REF, glSharedModeBits(params.draw_mode) | blend, params.alphaRef);
    if (!rdr_caps.supports_fragment_program)
        return;
    for (int k = 0; k < 4; k++) {
        if (glSharedSetShaderParam(k, params.shader_params[k]))
            glProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, (GLuint)k, params.shader_params[k]);
    }
}

static void flush(const SpriteEntryState* state, const SpritePoint* vertices, int count) {
    if (state)
        bindEntryState(state);
    AutoTimer timer("drawFinish");
    const char* base = (const char*)vertices;
    if (haveBufferObjects()) {
        ring_position = (ring_position + 1) % RING_SIZE;
        glBindBuffer(GL_ARRAY_BUFFER, ring[ring_position]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * (GLsizeiptr)sizeof(SpritePoint), vertices, GL_STREAM_DRAW);
        base = nullptr;
    }
    glVertexPointer(2, GL_FLOAT, sizeof(SpritePoint), base + offsetof(SpritePoint, x));
    glTexCoordPointer(2, GL_FLOAT, sizeof(SpritePoint), base + offsetof(SpritePoint, u));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SpritePoint), base + offsetof(SpritePoint, color));
    glDrawArrays(state && state->params.triangles ? GL_TRIANGLES : GL_QUADS, 0, count);
    gl14_batches_drawn++;
}

static void begin() {
    if (haveBufferObjects() && !ring[0])
        glGenBuffers(RING_SIZE, ring);
    setClientArrays(true);
}

static void end() {
    setClientArrays(false);
    if (haveBufferObjects())
        glBindBuffer(GL_ARRAY_BUFFER, 0);
}

static void particlesBegin() {
    glSharedSetState(GLS_BLEND | GLS_ALPHA_REF, GLS_BLEND, 0);
    gl14ShaderSet(nullptr);
}

static void effectBegin() {
    setPlainBlending();
    glColor4ub(255, 255, 255, 255);
    setClientArrays(false);
}

static void effectEnd() {
    setClientArrays(true);
}

static const GLSharedBatchBackend gl14_batches = {flush, begin, end, particlesBegin, effectBegin, effectEnd, 0, 0};

void gl14SpritesDrawRange(SpriteListEntry** entries, int count) {
    AutoTimer timer("gl14SpritesDrawRange");
    glSharedBatchSprites(gl14_batches, entries, count);
}

void gl14SpritesDrawDone() {
    setPlainBlending();
    glColor4ub(255, 255, 255, 255);
    glSharedTextureSet(nullptr, 0);
    if (sprite_shader_set) {
        gl14ShaderSet(nullptr);
        sprite_shader_set = false;
    }
    ring_position = 0;
}

// The render texture a particle pass draws with; the white texture when the
// pass has none, so untextured particles show their colour.
static TarnRenderTexture* passTexture(const ParticleSystemPassInfo* pass) {
    return pass->texture ? pass->texture->render_texture : TarnTextures::getWhite()->render_texture;
}

void gl14ParticlesDrawRange(int first, int count, int pass) {
    AutoTimer timer("gl14ParticlesDrawRange");
    glSharedBatchParticles(gl14_batches, first, count, pass);
}

void gl14ParticlesDrawDone() {
    glSharedTextureSet(nullptr, 0);
    gl14DrawModeSet(DRAWMODE_REGULAR);
    glColor4ub(255, 255, 255, 255);
    ring_position = 0;
}

static void drawBillboards(const ParticleSystem* system, const ParticleSystemPassInfo* pass, const float look_at[9]) {
    const BillboardBasis basis = glShared3dBillboardBasis(look_at);
    const float* right = basis.r;
    const float* vertical = basis.u;
    float bias[3] = {basis.n[0], basis.n[1], basis.n[2]};
    for (float& b : bias)
        b *= system->info->zbias;
    glSharedSetState(GLS_MODE | GLS_BLEND | GLS_ALPHA_REF, glSharedModeBits(pass->DrawMode) | GLS_BLEND, 0);
    glPushMatrix();
    glSharedTextureSet(passTexture(pass), 0);
    for (int i = 0; i < system->count; i++) {
        const Particle* p = &system->particles[i];
        u8 rgba[4];
        particleColor(system, pass, p, true, rgba);
        float cell[4];
        particleCell(pass, p, cell);
        glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
        glPushMatrix();
        glTranslatef(p->pos[0], p->pos[1], p->pos[2]);
        glRotatef(p->rot, 0, 0, 1);
        float w = p->size[0] / 2, h = p->size[1] / 2;
        const float sr[4] = {-w, w, w, -w};
        const float sv[4] = {-h, -h, h, h};
        const float u[4] = {cell[0], cell[1], cell[1], cell[0]};
        const float v[4] = {cell[2], cell[2], cell[3], cell[3]};
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2f(u[k], v[k]);
            glVertex3f(bias[0] + right[0] * sr[k] + vertical[0] * sv[k],
                       bias[1] + right[1] * sr[k] + vertical[1] * sv[k],
                       bias[2] + right[2] * sr[k] + vertical[2] * sv[k]);
        }
        glEnd();
        glPopMatrix();
    }
    glPopMatrix();
}

void gl14ParticlesDraw3D(const float look_at[9]) {
    glSharedSetState(GLS_DEPTH_WRITE, 0);
    glDisable(GL_CULL_FACE);
    for (int i = 0; i < _arrayGetSize(&particle_systems_3d); i++) {
        ParticleSystem* system = particle_systems_3d[i];
        ParticleSystemInfo* info = system->info;
        if (!info || _arrayGetSize(&info->passes) < 1 || !info->passes[0])
            continue;
        drawBillboards(system, info->passes[0], look_at);
    }
    glEnable(GL_CULL_FACE);
    // Depth writes end on, whatever they were before.
    glSharedSetState(GLS_DEPTH_WRITE, GLS_DEPTH_WRITE);
    glSharedTextureSet(nullptr, 0);
    gl14DrawModeSet(DRAWMODE_REGULAR);
    glColor4ub(255, 255, 255, 255);
}
