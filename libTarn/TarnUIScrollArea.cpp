// Scroll areas: the camera and clip around the caller's content, the scroll
// input, the elastic clamp and the skinned scroll bar.
#include "TarnUIScrollArea.h"

#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilAssert.h"
#include "utilColor.h"

#include <algorithm>
#include <cstdlib>

namespace {

const int DEFAULT_LINE_STEP = 26;
// Farthest the content is pulled past either end before it springs back.
const int MAX_OVERSHOOT = 50;
const float SORT_DEFAULT = -1e20f;
// A release anywhere ends a drag.
const int EVERYWHERE = -500000000, EVERYWHERE_SIZE = 1000000000;

int barWidth() {
    return (int)(tarn_ui_scrollbar_top->GetTileWidth() * tarn_scrollbar_scale);
}

// The scroll bar's layout for one frame.
struct BarGeometry {
    int bar_w, arrow_h, pad, bar_x;
    float visible;  // h / H in 0..1
    int handle_h, handle_y;
};

BarGeometry barGeometry(const ScrollArea* a, int content_h) {
    const float scale = tarn_scrollbar_scale;
    BarGeometry g;
    g.bar_w = barWidth();
    g.arrow_h = (int)(tarn_ui_scrollbar_top->GetTileHeight() * scale);
    g.pad = tarn_scrollbar_no_top_pad ? 0 : g.arrow_h;
    g.bar_x = a->x + a->w - g.bar_w;
    g.visible = std::clamp((float)a->h / (float)content_h, 0.0f, 1.0f);
    float scrolled = content_h > a->h ? std::clamp((float)a->pos / (float)(content_h - a->h), 0.0f, 1.0f) : 0.0f;
    int travel = a->h - 2 * g.pad;
    g.handle_h = (int)(travel * g.visible);
    int pieces_h = (int)((tarn_ui_scrollbar_handle_top->GetTileHeight() +
                          tarn_ui_scrollbar_handle_bottom->GetTileHeight() +
                          tarn_ui_scrollbar_handle_mid->GetTileHeight()) *
                         scale);
    int min_h = std::max(g.arrow_h, pieces_h);
    if (g.handle_h < min_h)
        g.handle_h = min_h;
    g.handle_y = (int)((travel - g.handle_h) * scrolled + a->y + g.pad);
    return g;
}

// The position a drag puts the handle's top at for mouse y. When the handle
// fills its travel there is nothing to drag along and pos stays.
int dragPos(const ScrollArea* a, const BarGeometry& g, int content_h, int mouse_y) {
    int divisor = a->h - 2 * g.pad - g.handle_h;
    if (divisor <= 0)
        return a->pos;
    long long moved = (long long)(content_h - a->h) * (long long)(mouse_y - (a->y + g.pad + a->grab_offset));
    double pos = (double)moved / (double)divisor;
    return (int)std::clamp(pos, -1e9, 1e9);
}

struct BarColours {
    u32 top, bottom, handle, trough;
};

// Takes this frame's wheel, drag, arrow and trough input and colours the
// parts it touched.
void takeInput(ScrollArea* a, const BarGeometry& g, int content_h, BarColours* c) {
    const u32 hover = colorIntDarken((u32)a->color, 0.5f);
    const u32 pressed = colorIntDarken((u32)a->color, 0.75f);
    while (tarnMouseClick(a->x, a->y, a->w, a->h, 6, nullptr, nullptr))
        a->pos -= a->wheel_step;
    while (tarnMouseClick(a->x, a->y, a->w, a->h, 7, nullptr, nullptr))
        a->pos += a->wheel_step;
    bool handle_pressed = false;
    int press_y;
    if (tarnMouseClick(g.bar_x, g.handle_y, g.bar_w, g.handle_h, 1, nullptr, &press_y)) {
        a->grab_offset = press_y - g.handle_y;
        a->dragging = true;
        handle_pressed = true;
    }
    int release_y;
    if (a->dragging && tarnMouseRelease(EVERYWHERE, EVERYWHERE, EVERYWHERE_SIZE, EVERYWHERE_SIZE, 1, nullptr,
                                        &release_y)) {
        a->dragging = false;
        a->pos = dragPos(a, g, content_h, release_y);
        handle_pressed = true;
    }
    if (a->dragging && !tarnMouseButtonDown(1))
        a->dragging = false;
    if (a->dragging) {
        int mouse_y;
        tarnMousePos(nullptr, &mouse_y);
        a->pos = dragPos(a, g, content_h, mouse_y);
        handle_pressed = true;
    }
    if (handle_pressed)
        c->handle = pressed;
    else if (tarnMouseOver(g.bar_x, g.handle_y, g.bar_w, g.handle_h, nullptr, nullptr))
        c->handle = hover;
    const int bottom_y = a->y + a->h - g.arrow_h;
    while (tarnMouseClick(g.bar_x, a->y, g.bar_w, g.arrow_h, 1, nullptr, nullptr)) {
        a->pos -= a->line_step;
        c->top = hover;
    }
    if (tarnMouseOver(g.bar_x, a->y, g.bar_w, g.arrow_h, nullptr, nullptr))
        c->top = hover;
    while (tarnMouseClick(g.bar_x, bottom_y, g.bar_w, g.arrow_h, 1, nullptr, nullptr)) {
        a->pos += a->line_step;
        c->bottom = hover;
    }
    if (tarnMouseOver(g.bar_x, bottom_y, g.bar_w, g.arrow_h, nullptr, nullptr))
        c->bottom = hover;
    int page_y;
    while (tarnMouseClick(g.bar_x, a->y, g.bar_w, a->h, 1, nullptr, &page_y)) {
        if (g.handle_y + g.handle_h / 2 < page_y)
            a->pos += a->h;
        else
            a->pos -= a->h;
    }
}

void drawBar(const ScrollArea* a, const BarGeometry& g, const BarColours& c) {
    const float scale = tarn_scrollbar_scale;
    const float x = (float)g.bar_x, z = (float)a->z;
    if (!(a->no_background && *a->no_background))
        TarnTiles->DrawStretchedColor((float)a->x, (float)a->y, z, (float)a->w, (float)a->h, 1, 0x202020FF,
                                      SORT_DEFAULT);
    tarn_ui_scrollbar_top->DrawScaledColor(x, (float)a->y, z + 2, scale, scale, c.top, 0);
    tarn_ui_scrollbar_bottom->DrawScaledColor(x, (float)(a->y + a->h - g.arrow_h), z + 2, scale, scale, c.bottom, 0);
    tarn_ui_scrollbar_trough->DrawStretchedColor(x, (float)(a->y + g.arrow_h - 1), z + 1, (float)g.bar_w,
                                                 (float)(a->h - 2 * g.arrow_h + 2), 0, c.trough, SORT_DEFAULT);
    float top_h = tarn_ui_scrollbar_handle_top->GetTileHeight() * scale;
    float bottom_h = tarn_ui_scrollbar_handle_bottom->GetTileHeight() * scale;
    float grip_h = tarn_ui_scrollbar_handle_mid->GetTileHeight() * scale;
    float hy = (float)g.handle_y;
    tarn_ui_scrollbar_handle_top->DrawScaledColor(x, hy, z + 3, scale, scale, c.handle, 0);
    tarn_ui_scrollbar_handle_mid_base->DrawStretchedColor(x, hy + top_h, z + 3, (float)g.bar_w,
                                                          g.handle_h - (top_h + bottom_h), 0, c.handle, SORT_DEFAULT);
    tarn_ui_scrollbar_handle_bottom->DrawScaledColor(x, hy + g.handle_h - bottom_h, z + 3, scale, scale, c.handle, 0);
    tarn_ui_scrollbar_handle_mid->DrawScaledColor(x, hy + (g.handle_h - grip_h) / 2, z + 4, scale, scale, c.handle,
                                                  0);
}

}  // namespace

ScrollArea* createScrollArea() {
    return (ScrollArea*)calloc(1, sizeof(ScrollArea));
}

void scrollAreaBegin(ScrollArea* area, int x, int y, int z, int w, int h, int color) {
    tarnUIInitTextures();
    assert_util(!area->began);
    area->began = true;
    area->x = x;
    area->y = y;
    area->z = z;
    area->w = w;
    area->h = h;
    area->color = color;
    if (!area->line_step)
        area->line_step = DEFAULT_LINE_STEP;
    if (!area->wheel_step)
        area->wheel_step = 2 * area->line_step;
    area->saved_persistent_camera = tarn_state.last_camera_2d;
    area->saved_camera = *tarnCameraGet2D();
    TarnCamera2D moved = area->saved_camera;
    float shift_y = (float)(-y + area->pos + (int)area->eased);
    moved.x0 -= x;
    moved.x1 -= x;
    moved.y0 += shift_y;
    moved.y1 += shift_y;
    tarnCameraSet2D(&moved, false);
    spriteListClipperPush(0, (float)(area->pos + (int)area->eased), (float)(w - barWidth()), (float)h);
}

void scrollAreaEnd(ScrollArea* area, int content_h) {
    if (!area || !area->began) {
        printf_wrapped("scrollAreaEnd called without scrollAreaBegin\n");
        return;
    }
    if (content_h <= 0)
        content_h = 1;
    area->began = false;
    if (area->saved_persistent_camera)
        tarnCameraSet2D(area->saved_persistent_camera, true);
    else
        tarnCameraSet2D(&area->saved_camera, false);
    spriteListClipperPop();

    const int max_pos = std::max(0, content_h - area->h + 1);
    if (area->pos > content_h - area->h)
        area->pos = max_pos;
    if (area->eased != 0) {
        float f = 1 - (tarnGetThisFrameTime() * 8.0f) / 1000;
        area->eased = f > 0 ? area->eased * f : 0;
    }
    BarGeometry g = barGeometry(area, content_h);
    BarColours c = {(u32)area->color, (u32)area->color, (u32)area->color, (u32)area->color};
    if (g.visible == 1) {
        u32 hover = colorIntDarken((u32)area->color, 0.5f);
        c = {hover, hover, hover, hover};
    } else {
        takeInput(area, g, content_h, &c);
    }
    if (area->pos < 0) {
        area->eased = (float)std::max(area->pos, -MAX_OVERSHOOT);
        area->pos = 0;
    }
    if (area->pos > max_pos) {
        area->eased = (float)std::min(area->pos - max_pos, MAX_OVERSHOOT);
        area->pos = max_pos;
    }
    drawBar(area, g, c);
}

void scrollAreaFocus(ScrollArea* area, int top, int bottom, int visible_height) {
    int old_pos = area->pos;
    if (top < 0)
        top = 0;
    if (top < area->pos)
        area->pos = top;
    if (area->pos < bottom - visible_height)
        area->pos = bottom - visible_height;
    if (area->pos != old_pos)
        area->eased = (float)(old_pos - area->pos);
}
