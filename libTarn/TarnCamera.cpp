// The 2D camera: requested and applied views and the scale to projection pixels.
#include "TarnCamera.h"

#include "TarnGraphics.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "utilAssert.h"

#include <cmath>

bool g_ever_had_persistant_camera;

TarnCamera2D* tarnCameraGet2D() {
    return &tarn_state.camera_2d;
}

TarnCamera2D* tarnCameraGet2DRef() {
    devassertf_util(!g_ever_had_persistant_camera || tarn_state.last_camera_2d,
                    "!g_ever_had_persistant_camera || tarn_state.last_camera_2d");
    return tarn_state.last_camera_2d ? tarn_state.last_camera_2d : &tarn_state.camera_2d;
}

void tarnCameraSet2D(const TarnCamera2D* camera, bool persistent) {
    assert_util(camera);
    if (persistent) {
        g_ever_had_persistant_camera = true;
        tarn_state.last_camera_2d = const_cast<TarnCamera2D*>(camera);
    } else {
        tarn_state.last_camera_2d = nullptr;
    }
    tarn_state.camera_2d = *camera;
    tarnCameraReapply(&tarn_state.camera_2d, false);
}

void tarnCameraSet2D(TarnCamera2D* camera, float x0, float y0, float x1, float y1, bool ignore_safe_area) {
    if (!camera) {
        camera = &tarn_state.camera_2d;
        tarn_state.last_camera_2d = nullptr;
    }
    camera->x0 = x0;
    camera->y0 = y0;
    camera->x1 = x1;
    camera->y1 = y1;
    tarnCameraReapply(camera, ignore_safe_area);
}

void tarnCameraSet2DScreenDPIAware() {
    tarnCameraSet2D(nullptr, 0, 0, screen_x_physical / tarnGraphicsDPIScaleX(),
                    screen_y_physical / tarnGraphicsDPIScaleY(), false);
}

void tarnCameraSet2DAspectFixed(TarnCamera2D* camera, float w, float h, bool ignore_safe_area) {
    if (!(w > 0 && h > 0))
        return;
    float r;
    // The settings hold -1 (no fixed aspect) or a ratio above 0.
    if (tarn_settings->aspect > 0)
        r = 1 / tarn_settings->aspect;
    else
        r = screen_x_physical > 0 ? (float)screen_y_physical / screen_x_physical : h / w;
    if (h / w > r) {
        float f = (h / r - w) / 2;
        tarnCameraSet2D(camera, -f, 0, w + f, h, ignore_safe_area);
    } else {
        tarnCameraSet2D(camera, 0, 0, w, w * r, ignore_safe_area);
    }
}

void tarnCameraZoom2D(TarnCamera2D* camera, TarnCamera2D* from, float cx, float cy, float factor) {
    if (!from)
        from = &tarn_state.camera_2d;
    float k = 1 / factor;
    // Read every edge before writing: camera and from may be the same record.
    float x0 = cx - (cx - from->x0) * k;
    float y0 = cy - (cy - from->y0) * k;
    float x1 = cx + (from->x1 - cx) * k;
    float y1 = cy + (from->y1 - cy) * k;
    tarnCameraSet2D(camera, x0, y0, x1, y1, false);
}

void tarnCameraInvalidate(TarnCamera2D* camera) {
    if (!camera)
        camera = &tarn_state.camera_2d;
    camera->invalid = true;
}

// Pixels per unit for one axis; the old scale when the span gives none.
static float axisScale(float pixels, float span, float old_scale) {
    if (span == 0)
        return old_scale;
    float scale = pixels / span;
    return std::isfinite(scale) ? scale : old_scale;
}

void tarnCameraReapply(TarnCamera2D* camera, bool ignore_safe_area) {
    if (!camera)
        camera = &tarn_state.camera_2d;
    float margin = ignore_safe_area ? 0.0f : 1 - tarn_settings->safe_area;
    float w = camera->x1 - camera->x0;
    float h = camera->y1 - camera->y0;
    camera->applied_x0 = camera->x0 - w * margin;
    camera->applied_x1 = camera->x1 + w * margin;
    camera->applied_y0 = camera->y0 - h * margin;
    camera->applied_y1 = camera->y1 + h * margin;
    // The ortho size is 0 until the first frame is rendered and again in every
    // pushed state; the window size is what it will be.
    float ortho_w = tarn_state.viewport.ortho_size[0];
    float ortho_h = tarn_state.viewport.ortho_size[1];
    if (ortho_w == 0 || ortho_h == 0) {
        ortho_w = (float)screen_x_physical;
        ortho_h = (float)screen_y_physical;
    }
    camera->scale_x = axisScale(ortho_w, camera->applied_x1 - camera->applied_x0, camera->scale_x);
    camera->scale_y = axisScale(ortho_h, camera->applied_y1 - camera->applied_y0, camera->scale_y);
    camera->invalid = false;
}
