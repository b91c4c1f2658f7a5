// The 3D draw list drawn by the back end of the lane, read back from the
// window: quads facing the default camera, depth, additive sub-objects, the
// GL state after the draw, materials, the particle billboards and (OpenGL
// 3.1) the GL objects' lifetime.
#include "testPaths.h"
#include "TarnDrawList.h"
#include "TarnGraphics.h"
#include "TarnImageHandler.h"
#include "TarnParticles.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "gl31/gl31.h"
#include "glShared/glShared.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilMath.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int S = RENDER_HARNESS_SIZE;

// The default camera looks from (10, 10, 10) at the origin with z up: its
// right and up axes.
const float RIGHT[3] = {-0.70710677f, 0.70710677f, 0};
const float UP[3] = {-0.40824829f, -0.40824829f, 0.81649658f};
// Towards the camera's back (away from the eye).
const float AWAY[3] = {-0.57735026f, -0.57735026f, -0.57735026f};

struct Quad {
    float p[4][3];
};

// A quad facing the camera, centred at centre + AWAY * distance, with
// half-size half, corners counter-clockwise as the camera sees them.
Quad facingQuad(float distance, float half) {
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Quad q;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            q.p[k][i] = AWAY[i] * distance + RIGHT[i] * half * signs[k][0] + UP[i] * half * signs[k][1];
    return q;
}

void queueQuad(const Quad& q, unsigned color) {
    drawListQueueQuad(q.p[0], q.p[1], q.p[2], q.p[3], nullptr, color, false);
}

// A caller-owned object of one quad sub-object with its own draw mode.
struct OwnedQuad {
    TarnVertex v[4] = {};
    int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    Tarn3DSubObject sub = {};
    Tarn3DObject object = {};
    OwnedQuad(const Quad& q, DrawMode mode) {
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 3; i++)
                v[k].pos[i] = q.p[k][i];
        sub.vertex_count = 4;
        sub.vertices = v;
        sub.triangle_count = 2;
        sub.triangles = tris;
        sub.draw_mode = mode;
        copyMat3(sub.rotation, unitmat33);
        _arrayAdd(&object.sub_objects, &sub);
    }
    ~OwnedQuad() {
        _arrayDestroyEx(&sub.batches, nullptr);
        _arrayDestroy(&object.sub_objects);
    }
};

struct Draw3D : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        // The harness reuses one context: bring the active texture unit and
        // the bindings in line with the shadow again.
        grResetState();
        renderHarnessUse3D();
        renderHarnessPixelCamera();
        tarn_settings->aspect = -1;
    }
    // Clears to black and draws the queued 3D list; the frame's list is then
    // finished.
    void drawFrame() {
        float black[3] = {0, 0, 0};
        grClear(black);
        drawListDraw();
        drawListFinished();
    }
    void expectRgb(int x, int y, int r, int g, int b, int tolerance, const char* what) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        EXPECT_NEAR(got[0], r, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got[1], g, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got[2], b, tolerance) << what << " at " << x << "," << y;
    }
    // The channel (0 red, 1 green) clearly lit and the other two dark.
    void expectOnly(int channel, int x, int y, const char* what) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        for (int c = 0; c < 3; c++) {
            if (c == channel)
                EXPECT_GT(got[c], 40) << what << " channel " << c;
            else
                EXPECT_LT(got[c], 8) << what << " channel " << c;
        }
    }
    void expectRed(int x, int y, const char* what) { expectOnly(0, x, y, what); }
    void expectGreen(int x, int y, const char* what) { expectOnly(1, x, y, what); }
};

TEST_F(Draw3D, CameraFacingQuadAtTheTargetShowsItsColour) {
    queueQuad(facingQuad(0, 1), 0xFF0000FFu);
    drawFrame();
    expectRed(S / 2, S / 2, "centre");
    // The quad spans 2 units at distance 17.3 with a 45 degree view: about
    // 17 pixels across.
    expectRed(S / 2 - 6, S / 2 + 6, "inside");
    expectRgb(S / 2 - 14, S / 2, 0, 0, 0, 2, "left of the quad");
    expectRgb(S / 2, 10, 0, 0, 0, 2, "above the quad");
}

TEST_F(Draw3D, QuadBehindIsHiddenWhereTheNearOneCovers) {
    queueQuad(facingQuad(0, 1), 0xFF0000FFu);
    queueQuad(facingQuad(3, 3), 0x00FF00FFu);
    drawFrame();
    expectRed(S / 2, S / 2, "near quad over the far one");
    expectGreen(S / 2 + 16, S / 2, "far quad beside the near one");
}

TEST_F(Draw3D, AdditiveSubObjectWritesNoDepth) {
    OwnedQuad additive(facingQuad(0, 1), DRAWMODE_ADDITIVE);
    float red[4] = {1, 0, 0, 1};
    drawListQueueObject(&additive.object, zerovec3, unitmat33, nullptr, red, -1, false);
    tarn3DObjectRelease(&additive.object);
    // Queued later and farther away: drawn only where no depth was written.
    queueQuad(facingQuad(3, 3), 0x00FF00FFu);
    drawFrame();
    expectGreen(S / 2, S / 2, "far quad through the additive one");

    // The regular sub-object after it turns depth writes back on.
    OwnedQuad regular(facingQuad(0, 1), DRAWMODE_REGULAR);
    drawListQueueObject(&additive.object, zerovec3, unitmat33, nullptr, red, -1, false);
    drawListQueueObject(&regular.object, zerovec3, unitmat33, nullptr, red, -1, false);
    tarn3DObjectRelease(&additive.object);
    tarn3DObjectRelease(&regular.object);
    queueQuad(facingQuad(3, 3), 0x00FF00FFu);
    drawFrame();
    expectRed(S / 2, S / 2, "regular quad hides the far one");
}

TEST_F(Draw3D, TagDrawsOnlyItsSubObject) {
    OwnedQuad left(facingQuad(0, 1), DRAWMODE_REGULAR);
    OwnedQuad right(facingQuad(0, 1), DRAWMODE_REGULAR);
    left.sub.translation[0] = RIGHT[0] * -3;
    left.sub.translation[1] = RIGHT[1] * -3;
    right.sub.translation[0] = RIGHT[0] * 3;
    right.sub.translation[1] = RIGHT[1] * 3;
    Tarn3DObject both = {};
    _arrayAdd(&both.sub_objects, &left.sub);
    _arrayAdd(&both.sub_objects, &right.sub);
    float red[4] = {1, 0, 0, 1};
    struct Row {
        int tag;
        bool left, right;
    } rows[] = {{-1, true, true}, {0, true, false}, {1, false, true}, {2, false, false}};
    for (const Row& row : rows) {
        drawListQueueObject(&both, zerovec3, unitmat33, nullptr, red, row.tag, false);
        tarn3DObjectRelease(&both);
        drawFrame();
        u8 l[3], r[3];
        renderHarnessRgbAt(S / 2 - 26, S / 2, l);
        renderHarnessRgbAt(S / 2 + 26, S / 2, r);
        EXPECT_EQ(l[0] > 40, row.left) << "tag " << row.tag;
        EXPECT_EQ(r[0] > 40, row.right) << "tag " << row.tag;
    }
    _arrayDestroy(&both.sub_objects);
}

TEST_F(Draw3D, StateAfterTheDraw) {
    queueQuad(facingQuad(0, 1), 0xFF0000FFu);
    OwnedQuad additive(facingQuad(0, 1), DRAWMODE_ADDITIVE);
    drawListQueueObject(&additive.object, zerovec3, unitmat33, nullptr, nullptr, -1, false);
    tarn3DObjectRelease(&additive.object);
    drawFrame();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    if (renderLaneRenderer() == GR_OPENGL14) {
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    } else {
        GLint vao = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        EXPECT_EQ(vao, 0);
    }
    EXPECT_TRUE(grCheckError(__FILE__, __LINE__));
    grResetState();
}

TEST_F(Draw3D, SpritesDrawAfterThe3DList) {
    queueQuad(facingQuad(0, 1), 0xFF0000FFu);
    drawFrame();
    // The 2D pass that follows in a frame: viewport and camera again, then a
    // sprite over the whole window.
    grViewport(S, S, S, S);
    SpritePoint points[4] = {{0, 0, 0, 0, 0x0000FFFFu},
                             {S, 0, 1, 0, 0x0000FFFFu},
                             {S, S, 1, 1, 0x0000FFFFu},
                             {0, S, 0, 1, 0x0000FFFFu}};
    spriteListQueue(nullptr, 0, 0, 0, TarnTextures::array(TarnTextures::getWhite()), 4, points, 0, nullptr);
    spriteListSort();
    SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
    grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
    grSpritesDrawDone();
    spriteListFinished();
    expectRgb(S / 2, S / 2, 0, 0, 255, 2, "sprite over the 3D picture");
}

TEST_F(Draw3D, QueuedPolygonsLeaveNoVertexArraysBehind) {
    if (renderLaneRenderer() != GR_OPENGL31)
        GTEST_SKIP() << "the OpenGL 1.4 back end makes no GL objects";
    std::vector<GLuint> names;
    int pool_size = -1;
    int blocks = -1;
    for (int frame = 0; frame < 100; frame++) {
        for (int i = 0; i < 5; i++)
            queueQuad(facingQuad((float)i, 1), 0xFF0000FFu);
        float black[3] = {0, 0, 0};
        grClear(black);
        drawListDraw();
        names.clear();
        for (int i = 0; i < _arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects); i++) {
            const Tarn3DSubObject* sub = tarn_state.draw_3d.draw_list_temp_objects[i]->sub_objects[0];
            ASSERT_NE(sub->render_object, nullptr);
            names.push_back(*(const GLuint*)sub->render_object);
        }
        ASSERT_EQ(names.size(), 5u);
        drawListFinished();
        for (GLuint name : names)
            EXPECT_FALSE(glIsVertexArray(name)) << "frame " << frame;
        if (frame == 1) {
            pool_size = _arrayGetSize(&tarn_state.draw_3d.draw_list_free);
            blocks = _arrayGetSize(&tarn_state.draw_3d.draw_list_arena->blocks);
        }
        if (frame > 1) {
            EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_free), pool_size);
            EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_arena->blocks), blocks);
        }
    }
    expectRed(S / 2, S / 2, "the last frame still draws");
}

// Draw3D with a temporary folder searched before the engine's data.
struct WithFiles : Draw3D {
    TempDir dir;
    void SetUp() override {
        Draw3D::SetUp();
        fileAddSearchDir(dir.path.c_str(), true);
    }
    void TearDown() override {
        fileSearchDirsClear();
        fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    }
    void writePng(const char* rel, u8 r, u8 g, u8 b) {
        std::vector<u8> pixels;
        for (int i = 0; i < 16; i++)
            pixels.insert(pixels.end(), {r, g, b, 255});
        TarnImage image = {pixels.data(), {4, 4}, 4, TextureFormat_RGBA};
        ASSERT_TRUE(pngWrite(dir.write(rel, "").c_str(), &image));
    }
};

// --- Materials: shader choice and texture scrolls ---

// A fragment shader that shows its scroll slot of texture 0 as the colour,
// opaque.
const char* const PARAM3_SHADER =
    "!!ARBfp1.0\nPARAM one = {1, 1, 1, 1};\nMOV result.color, program.env[3];\nMOV result.color.w, one.w;\nEND\n\n"
    "#version 140\n#pragma tarn_param(vertex_shader data/shaders/mat.vp)\n"
    "uniform vec4 param3;\nout vec4 frag;\nvoid main()\n{\n    frag = vec4(param3.xyz, 1.0);\n}\nEND\n";

TEST_F(WithFiles, ScrollSlotsFollowTheMatchingTextureWhateverItsCase) {
    writePng("m3d/red.png", 255, 0, 0);
    dir.write("data/shaders/test_param3.fp", PARAM3_SHADER);
    dir.write("m3d/scrolled.txt",
              "Material\nTexture m3d/red.png\nTextureScroll\nTexture M3D/RED.PNG\nrate 0.75 1\nscale 0.25 0.5\n"
              "EndTextureScroll\nEndMaterial\n");
    dir.write("m3d/still.txt", "Material\nTexture m3d/red.png\nEndMaterial\n");
    Material* scrolled = materialFind("m3d/scrolled");
    Material* still = materialFind("m3d/still");
    ASSERT_EQ(_arrayGetSize(&scrolled->textures), 1);
    static TarnShader* param3 = new TarnShader("data/shaders/test_param3.fp");
    ASSERT_FALSE(param3->error);
    scrolled->shader = still->shader = param3;
    materialUpdateAll(1000);  // offset (0.75, 1)
    Quad left = facingQuad(0, 1), right = facingQuad(0, 1);
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++) {
            left.p[k][i] -= RIGHT[i] * 3;
            right.p[k][i] += RIGHT[i] * 3;
        }
    drawListQueueQuad(left.p[0], left.p[1], left.p[2], left.p[3], scrolled, 0xFFFFFFFFu, false);
    drawListQueueQuad(right.p[0], right.p[1], right.p[2], right.p[3], still, 0xFFFFFFFFu, false);
    drawFrame();
    expectRgb(S / 2 - 26, S / 2, 64, 128, 191, 2, "scroll of texture 0: scale and offset");
    expectRgb(S / 2 + 26, S / 2, 255, 255, 0, 2, "no scroll: the neutral (1, 1, 0, 0)");
    scrolled->shader = still->shader = nullptr;
}

TEST_F(WithFiles, TwoTexturesDrawWithTheDualShaderThreeWithTheSingle) {
    writePng("m3d/red.png", 255, 0, 0);
    writePng("m3d/green.png", 0, 255, 0);
    dir.write("m3d/two.txt", "Material\nTexture m3d/red.png\nTexture m3d/green.png\nEndMaterial\n");
    dir.write("m3d/three.txt",
              "Material\nTexture m3d/red.png\nTexture m3d/green.png\nTexture m3d/green.png\nEndMaterial\n");
    struct Row {
        const char* material;
        bool red;  // the single shader shows texture 0; the dual one red x green = black
    } rows[] = {{"m3d/two", false}, {"m3d/three", true}};
    for (const Row& row : rows) {
        Quad q = facingQuad(0, 1);
        drawListQueueQuad(q.p[0], q.p[1], q.p[2], q.p[3], materialFind(row.material), 0xFFFFFFFFu, false);
        drawFrame();
        u8 got[3];
        renderHarnessRgbAt(S / 2, S / 2, got);
        EXPECT_EQ(got[0] > 40, row.red) << row.material << " " << (int)got[0];
        EXPECT_LT(got[1], 8) << row.material;
    }
}

// --- 3D particle billboards (the 3.1 back end draws them as draw items) ---

struct Billboards : WithFiles {
    void SetUp() override {
        WithFiles::SetUp();
        writePng("data/particles/red.png", 255, 0, 0);
        writePng("data/particles/blue.png", 0, 0, 255);
        const char* def =
            "ParticleSystemInfo\nname %s\nEmissionInitial 1\nPartLifespan 100000\nsize 2 2\n"
            "Pass\nDrawMode REGULAR\ncolor 255 255 255 255\nTexture %s\nEndPass\nEnd\n";
        char text[512];
        snprintf(text, sizeof(text), def, "redspot", "red.png");
        dir.write("data/particles/redspot.txt", text);
        snprintf(text, sizeof(text), def, "bluespot", "blue.png");
        dir.write("data/particles/bluespot.txt", text);
        particlesLoadFiles();
    }
    void TearDown() override {
        for (ParticleSystem* s : made)
            particlesKillSystem(s, true);
        particlesFinishKills();
        WithFiles::TearDown();
    }
    std::vector<ParticleSystem*> made;
    void spawn(const char* name, float side) {
        ParticleSystem* s = particlesCreateSystemEx(name, RIGHT[0] * side, RIGHT[1] * side, RIGHT[2] * side,
                                                    PARTICLE_CAMERA_3D, nullptr, 0);
        ASSERT_NE(s, nullptr);
        made.push_back(s);
    }
};

TEST_F(Billboards, EachSystemShowsItsOwnTextureFacingTheCamera) {
    spawn("redspot", -3);
    spawn("bluespot", 3);
    particlesRun(16);
    ASSERT_EQ(particle_systems_3d[0]->count, 1);
    ASSERT_EQ(particle_systems_3d[1]->count, 1);
    ASSERT_TRUE(particlesDraw3DIsRequired());
    drawFrame();
    // Culling is on during the 3.1 draw: the quads are seen from their front.
    expectRgb(S / 2 - 26, S / 2, 255, 0, 0, 3, "red system");
    expectRgb(S / 2 + 26, S / 2, 0, 0, 255, 3, "blue system");
    expectRgb(S / 2, S / 2, 0, 0, 0, 2, "between them");
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
}

TEST_F(Billboards, CornersFollowTheCameraAxes) {
    if (renderLaneRenderer() != GR_OPENGL31)
        GTEST_SKIP() << "billboards as draw items are the OpenGL 3.1 back end's";
    // Seen along +y with z up: right is +x, up is +z. The target is the
    // origin, so the zbias direction has no length and the bias no effect.
    const float look[9] = {0, -10, 0, 0, 0, 0, 0, 0, 1};
    spawn("redspot", 0);
    particlesRun(16);
    ParticleSystem* s = particle_systems_3d[0];
    ASSERT_EQ(s->count, 1);
    s->particles[0].size[0] = 2;
    s->particles[0].size[1] = 4;
    s->info->zbias = 2;
    gl313dQueueParticles(look);
    ASSERT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list), 1);
    const DrawListEntry* e = tarn_state.draw_3d.draw_list[0];
    EXPECT_TRUE(e->depth_sorted);
    EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects), 1);
    const Tarn3DSubObject* sub = e->object->sub_objects[0];
    EXPECT_STREQ(sub->name, "PARTICLE");
    EXPECT_TRUE(sub->use_vertex_colors);
    ASSERT_EQ(sub->vertex_count, 4);
    const float want[4][3] = {{1, 0, -2}, {-1, 0, -2}, {-1, 0, 2}, {1, 0, 2}};
    const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(sub->vertices[k].pos[i], want[k][i], 1e-5) << k << "," << i;
        EXPECT_EQ(sub->vertices[k].uv[0], uv[k][0]) << k;
        EXPECT_EQ(sub->vertices[k].uv[1], uv[k][1]) << k;
        EXPECT_EQ(sub->vertices[k].normal[1], 1) << k;
        EXPECT_EQ(sub->vertices[k].color[0], 1) << k;
    }
    const int tris[2][3] = {{0, 2, 1}, {2, 0, 3}};
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(sub->triangles[t][k], tris[t][k]);
    const Material* material = sub->batches[0]->material;
    EXPECT_EQ(material->shader, MatParticle);
    ASSERT_EQ(_arrayGetSize(&material->textures), 1);
    EXPECT_EQ(material->textures[0], s->info->passes[0]->texture);
    drawListFinished();
}

}  // namespace
