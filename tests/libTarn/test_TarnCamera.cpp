// The 2D camera: the applied view and scale for a requested view, the safe
// area and the ortho size (including the frames where the ortho size is still
// 0 and views of zero width), zooming, the aspect-fixed view and the
// persistent camera.
#include "TarnCamera.h"

#include "TarnGraphics.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        tarnStateSetDefaults(&tarn_state);
        g_ever_had_persistant_camera = false;
        tarn_settings->safe_area = 1;
        tarn_settings->aspect = -1;
        screen_x_physical = 800;
        screen_y_physical = 600;
    }
    void TearDown() override {
        screen_x_physical = 1024;
        screen_y_physical = 768;
        tarn_settings->safe_area = 0;
        tarn_settings->aspect = 0;
    }
};

void expectView(const TarnCamera2D& c, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(c.x0, x0);
    EXPECT_FLOAT_EQ(c.y0, y0);
    EXPECT_FLOAT_EQ(c.x1, x1);
    EXPECT_FLOAT_EQ(c.y1, y1);
}

TEST_F(Camera, ReapplyWidensBySafeAreaAndScalesToTheOrthoSize) {
    struct Row {
        const char* name;
        float view[4];
        float safe_area;
        bool ignore_safe_area;
        float ortho[2];
        float applied[4];
        float scale[2];
    } rows[] = {
        {"safe area 1", {0, 0, 400, 300}, 1, false, {800, 600}, {0, 0, 400, 300}, {2, 2}},
        {"safe area 0.5", {0, 0, 400, 300}, 0.5f, false, {800, 600}, {-200, -150, 600, 450}, {1, 1}},
        {"ignored safe area", {0, 0, 400, 300}, 0.5f, true, {800, 600}, {0, 0, 400, 300}, {2, 2}},
        {"offset view", {100, 50, 200, 100}, 0.9f, false, {1200, 600}, {90, 45, 210, 105}, {10, 10}},
        {"ortho size 0 uses the window", {0, 0, 400, 300}, 1, false, {0, 0}, {0, 0, 400, 300}, {2, 2}},
        {"zero-width view keeps its x scale", {10, 0, 10, 300}, 1, false, {800, 600}, {10, 0, 10, 300}, {3, 2}},
        {"zero-height view keeps its y scale", {0, 7, 400, 7}, 0.5f, false, {800, 600}, {-200, 7, 600, 7}, {1, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tarn_settings->safe_area = row.safe_area;
        tarn_state.viewport.ortho_size[0] = row.ortho[0];
        tarn_state.viewport.ortho_size[1] = row.ortho[1];
        TarnCamera2D c = {};
        c.scale_x = c.scale_y = 3;
        c.invalid = true;
        tarnCameraSet2D(&c, row.view[0], row.view[1], row.view[2], row.view[3], row.ignore_safe_area);
        EXPECT_FLOAT_EQ(c.applied_x0, row.applied[0]);
        EXPECT_FLOAT_EQ(c.applied_y0, row.applied[1]);
        EXPECT_FLOAT_EQ(c.applied_x1, row.applied[2]);
        EXPECT_FLOAT_EQ(c.applied_y1, row.applied[3]);
        EXPECT_FLOAT_EQ(c.scale_x, row.scale[0]);
        EXPECT_FLOAT_EQ(c.scale_y, row.scale[1]);
        EXPECT_FALSE(c.invalid);
    }
}

TEST_F(Camera, PushedStateGetsAFiniteScaleInItsFirstFrame) {
    tarn_state.viewport.ortho_size[0] = 1600;
    tarn_state.viewport.ortho_size[1] = 1200;
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    tarnCameraSet2DScreenDPIAware();
    const TarnCamera2D* c = tarnCameraGet2D();
    expectView(*c, 0, 0, 800, 600);
    EXPECT_FLOAT_EQ(c->scale_x, 1);
    EXPECT_FLOAT_EQ(c->scale_y, 1);
    tarnStatePop();
}

TEST_F(Camera, ZoomAboutAPoint) {
    struct Row {
        float from[4];
        float cx, cy, factor;
        float view[4];
    } rows[] = {
        {{0, 0, 100, 100}, 50, 50, 2, {25, 25, 75, 75}},
        {{0, 0, 100, 100}, 0, 0, 0.5f, {0, 0, 200, 200}},
        {{0, 0, 100, 100}, 100, 50, 4, {75, 37.5f, 100, 62.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.factor);
        TarnCamera2D from = {}, to = {};
        tarnCameraSet2D(&from, row.from[0], row.from[1], row.from[2], row.from[3], false);
        tarnCameraZoom2D(&to, &from, row.cx, row.cy, row.factor);
        expectView(to, row.view[0], row.view[1], row.view[2], row.view[3]);
        // The current camera stands in for a null one, and may be both.
        tarnCameraSet2D(nullptr, row.from[0], row.from[1], row.from[2], row.from[3], false);
        tarnCameraZoom2D(nullptr, nullptr, row.cx, row.cy, row.factor);
        expectView(*tarnCameraGet2D(), row.view[0], row.view[1], row.view[2], row.view[3]);
    }
}

TEST_F(Camera, AspectFixedView) {
    struct Row {
        float aspect;
        float w, h;
        float view[4];
    } rows[] = {
        {-1, 100, 100, {-100.0f / 6, 0, 100 + 100.0f / 6, 100}},  // the window's 4:3 is wider: sides grow
        {-1, 100, 50, {0, 0, 100, 75}},                           // extra height goes below
        {2, 100, 100, {-50, 0, 150, 100}},
        {2, 100, 0, {0, 0, 0, 0}},  // nothing to show: unchanged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w / (row.h ? row.h : 1));
        tarn_settings->aspect = row.aspect;
        TarnCamera2D c = {};
        tarnCameraSet2DAspectFixed(&c, row.w, row.h, true);
        expectView(c, row.view[0], row.view[1], row.view[2], row.view[3]);
    }
}

TEST_F(Camera, PersistentCameraIsReturnedByReference) {
    static TarnCamera2D persistent;
    tarnCameraSet2D(&persistent, 0, 0, 100, 50, true);
    tarnCameraSet2D(&persistent, true);
    EXPECT_EQ(tarnCameraGet2DRef(), &persistent);
    expectView(*tarnCameraGet2D(), 0, 0, 100, 50);
    EXPECT_NE(tarnCameraGet2D(), &persistent) << "the current camera is a copy";

    tarnCameraSet2D(nullptr, 0, 0, 10, 10, false);
    EXPECT_EQ(tarnCameraGet2DRef(), tarnCameraGet2D()) << "production mode answers with the current camera";
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(tarnCameraGet2DRef(), "!g_ever_had_persistant_camera \\|\\| tarn_state.last_camera_2d");
}

TEST_F(Camera, NonPersistentSetForgetsThePersistentCamera) {
    ProductionModeOff dev;
    TarnCamera2D c = {};
    tarnCameraSet2D(&c, 0, 0, 10, 10, false);
    tarnCameraSet2D(&c, false);
    EXPECT_EQ(tarnCameraGet2DRef(), tarnCameraGet2D());
    tarnCameraInvalidate(nullptr);
    EXPECT_TRUE(tarnCameraGet2D()->invalid);
    tarnCameraInvalidate(&c);
    EXPECT_TRUE(c.invalid);
    tarnCameraReapply(nullptr, false);
    EXPECT_FALSE(tarnCameraGet2D()->invalid);
}

}  // namespace
