// 3D drawing of the OpenGL 1.4 back end: client-side vertex arrays, the
// fixed-function matrices, and either the material programs (ARB fragment
// programs over the normal.vp vertex program) or fixed-function lighting.
#include "gl14.h"

#include "TarnDrawList.h"
#include "TarnGraphics.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "glShared/glShared3d.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <GL/glew.h>
#include <cstring>

// The vertex program that hands the eye-space normal to the material programs.
static TarnShader* normal_vertex_program;

static float projection[16];
static float view[16];

static const float NEUTRAL_SCROLL[4] = {1, 1, 0, 0};

void gl143dLoadShaders() {
    normal_vertex_program = new TarnShader("data/shaders/normal.vp");
    if (!MatSingleTexShader)
        rdr_caps.supports_programs = 0;
}

void gl14LoadShaders() {
    gl143dLoadShaders();
}

void gl143dObjectRelease(TarnRender3DObject*) {
    UTIL_CHECKF(0, "This should never be called on this renderer");
}

// Fragment-program environment parameter slot through the shadow.
static void setEnvParam(int slot, const float value[4]) {
    if (glSharedSetShaderParam(slot, value))
        glProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, (GLuint)slot, value);
}

static void setClientArrays(bool on) {
    GLenum arrays[3] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY};
    for (GLenum a : arrays) {
        if (on)
            glEnableClientState(a);
        else
            glDisableClientState(a);
    }
}

static void viewSetUp(TarnRender3DView* view3d) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    setClientArrays(true);
    glColor3f(1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glShared3dCamera(view3d, projection, view);
    glLoadMatrixf(view3d->view_projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

static void lightSetUp(const float light[3][4], bool programs) {
    if (programs) {
        gl14ShaderSet(MatSingleTexShader->render_shader);
        for (int slot = 0; slot < 3; slot++)
            setEnvParam(slot, light[slot]);
        for (int slot = 3; slot <= 6; slot++)
            setEnvParam(slot, NEUTRAL_SCROLL);
        if (normal_vertex_program)
            gl14ShaderSet(normal_vertex_program->render_shader);
        return;
    }
    glLightfv(GL_LIGHT1, GL_AMBIENT, light[0]);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, light[1]);
    glLightfv(GL_LIGHT1, GL_POSITION, light[2]);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);
}

// Applies the scrolls that move the material's textures; true when any did.
static bool applyScrolls(TextureScroll** scrolls, const Material* material, bool programs) {
    bool scrolled = false;
    for (int s = 0; s < _arrayGetSize(&scrolls); s++) {
        for (int i = 0; i < _arrayGetSize(&material->textures); i++) {
            if (!glShared3dScrollMatches(scrolls[s], material->textures[i]))
                continue;
            if (programs && i + 3 < GL_SHARED_SHADER_PARAMS) {
                float value[4];
                glShared3dScrollParam(scrolls[s], value);
                setEnvParam(3 + i, value);
                scrolled = true;
            } else if (!programs && i == 0) {
                glMatrixMode(GL_TEXTURE);
                glTranslatef(scrolls[s]->offset[0], scrolls[s]->offset[1], 0);
                glMatrixMode(GL_MODELVIEW);
                scrolled = true;
            }
        }
    }
    return scrolled;
}

static void drawBatch(const DrawListEntry* entry, const Tarn3DSubObject* sub, const Tarn3DBatch* batch, bool programs) {
    const Material* material = batch->material;
    bool textured = material && _arrayGetSize(&material->textures) > 0;
    if (textured)
        glSharedTextureSetList(material->textures);
    else
        glSharedTextureSetList(TarnTextures::array(TarnTextures::getWhite()));
    bool shader_switch = false;
    if (programs && material) {
        TarnShader* shader = material->shader;
        if (!shader && _arrayGetSize(&material->textures) == 2)
            shader = MatDualTexShader;
        if (shader) {
            gl14ShaderSet(shader->render_shader);
            shader_switch = true;
        }
        setEnvParam(8, material->shader_param);
    }
    bool scrolled = false;
    if (textured) {
        scrolled |= applyScrolls(entry->scrolls, material, programs);
        scrolled |= applyScrolls(material->scrolls, material, programs);
    }
    const TarnVertex* v = sub->vertices;
    glVertexPointer(3, GL_FLOAT, sizeof(TarnVertex), v->pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TarnVertex), v->uv);
    glNormalPointer(GL_FLOAT, sizeof(TarnVertex), v->normal);
    if (sub->use_vertex_colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(TarnVertex), v->color);
    }
    glDrawElements(GL_TRIANGLES, 3 * batch->triangle_count, GL_UNSIGNED_INT, sub->triangles + batch->first_triangle);
    if (sub->use_vertex_colors)
        glDisableClientState(GL_COLOR_ARRAY);
    if (scrolled && programs) {
        // Every scroll slot goes back to neutral, so no later batch inherits
        // this batch's scroll of a third or fourth texture.
        for (int slot = 3; slot <= 6; slot++)
            setEnvParam(slot, NEUTRAL_SCROLL);
    } else if (scrolled) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if (shader_switch)
        gl14ShaderSet(MatSingleTexShader->render_shader);
}

static void drawEntry(const DrawListEntry* entry, bool programs) {
    glPushMatrix();
    glLoadIdentity();
    glColor4fv(entry->color);
    Tarn3DSubObject** subs = entry->object->sub_objects;
    for (int k = 0; k < _arrayGetSize(&subs); k++) {
        if (!glShared3dSelected(entry, k))
            continue;
        Tarn3DSubObject* sub = subs[k];
        // The sub-object's blend mode, and depth writes only for the regular
        // one, as on the OpenGL 3.1 back end.
        u32 depth_write = sub->draw_mode == DRAWMODE_REGULAR ? GLS_DEPTH_WRITE : 0;
        glSharedSetState(GLS_MODE | GLS_DEPTH_WRITE, glSharedModeBits(sub->draw_mode) | depth_write);
        glLoadMatrixf(&entry->model[0][0]);
        glTranslatef(sub->translation[0], sub->translation[1], sub->translation[2]);
        float rotation[16] = {};
        for (int row = 0; row < 3; row++)
            memcpy(&rotation[row * 4], sub->rotation[row], 3 * sizeof(float));
        rotation[15] = 1;
        glMultMatrixf(rotation);
        glShared3dEnsureBatch(sub);
        for (int b = 0; b < _arrayGetSize(&sub->batches); b++)
            drawBatch(entry, sub, sub->batches[b], programs);
    }
    glColor4ub(255, 255, 255, 255);
    glPopMatrix();
}

void gl143dDraw(DrawListEntry*** draw_list, TarnRender3DView* view3d) {
    glSharedTextureSet(nullptr, 0);
    // Client arrays below point into memory, not into a bound buffer.
    if (glBindBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    viewSetUp(view3d);
    bool programs = rdr_caps.supports_programs && MatSingleTexShader;
    lightSetUp(view3d->light, programs);
    DrawListEntry** list = *draw_list;
    for (int e = 0; e < _arrayGetSize(&list); e++)
        drawEntry(list[e], programs);
    if (programs) {
        gl14ShaderSet(nullptr);
        gl14ShaderUnsetVertex();
    } else {
        glDisable(GL_LIGHTING);
    }
    gl14ParticlesDraw3D(view3d->look_at);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    setClientArrays(false);
}
