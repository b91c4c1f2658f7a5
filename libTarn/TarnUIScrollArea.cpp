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

#include <algorithm>
#include <cstdlib>

namespace {

const float SORT_DEFAULT = -1e20f;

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
    int pieces_h =
        (int)((tarn_ui_scrollbar_handle_top->GetTileHeight() + tarn_ui_scrollbar_handle_bottom->GetTileHeight() +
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

// Moves pos by step for every press of button (a wheel notch) inside the area.
void takeWheel(ScrollArea* a, int button, int step) {
    while (tarnMouseClick(a->x, a->y, a->w, a->h, button, nullptr, nullptr))
        a->pos += step;
}

// An item that takes every press of this frame, one at a time: each press
// calls on_press with it; returns the last call's item, pressed when any press
// came (the hover is asked once no press is left, per flags).
template <typename OnPress>
TarnUIItem takeEveryPress(int x, int y, int w, int h, const void* id, int flags, OnPress on_press) {
    bool any = false;
    TarnUIItem item;
    while ((item = tarnUIItemBehavior(x, y, w, h, id, flags)).pressed) {
        any = true;
        on_press(item);
    }
    item.pressed = any;
    return item;
}

// Takes this frame's wheel, drag, arrow and trough input and colours the
// parts it touched.
void takeInput(ScrollArea* a, const BarGeometry& g, int content_h, BarColours* c) {
    const TarnUIStyle& style = tarn_ui_style;
    takeWheel(a, 6, -a->wheel_step);
    takeWheel(a, 7, a->wheel_step);

    // The handle: a press starts a drag that follows the mouse until the
    // button is released (anywhere) or found up.
    TarnUIItem handle = tarnUIItemBehavior(g.bar_x, g.handle_y, g.bar_w, g.handle_h, a, TARN_ITEM_NONE, &a->dragging);
    if (handle.pressed)
        a->grab_offset = handle.press_y - g.handle_y;
    if (handle.released)
        a->pos = dragPos(a, g, content_h, handle.release_y);
    if (handle.held) {
        int mouse_y;
        tarnMousePos(nullptr, &mouse_y);
        a->pos = dragPos(a, g, content_h, mouse_y);
    }
    c->handle = tarnUIItemColour((u32)a->color, handle, style.scroll_handle);

    const int bottom_y = a->y + a->h - g.arrow_h;
    TarnUIItem top = takeEveryPress(g.bar_x, a->y, g.bar_w, g.arrow_h, a, TARN_ITEM_NONE,
                                    [a](const TarnUIItem&) { a->pos -= a->line_step; });
    c->top = tarnUIItemColour((u32)a->color, top, style.scroll_arrow);
    TarnUIItem bottom = takeEveryPress(g.bar_x, bottom_y, g.bar_w, g.arrow_h, a, TARN_ITEM_NONE,
                                       [a](const TarnUIItem&) { a->pos += a->line_step; });
    c->bottom = tarnUIItemColour((u32)a->color, bottom, style.scroll_arrow);
    // The trough pages towards the press.
    takeEveryPress(g.bar_x, a->y, g.bar_w, a->h, a, TARN_ITEM_NO_HOVER, [a, &g](const TarnUIItem& press) {
        if (g.handle_y + g.handle_h / 2 < press.press_y)
            a->pos += a->h;
        else
            a->pos -= a->h;
    });
}

void drawBar(const ScrollArea* a, const BarGeometry& g, const BarColours& c) {
    const float scale = tarn_scrollbar_scale;
    const float x = (float)g.bar_x, z = (float)a->z;
    if (!(a->no_background && *a->no_background))
        TarnTiles->DrawStretchedColor((float)a->x, (float)a->y, z, (float)a->w, (float)a->h, 1,
                                      tarn_ui_style.scroll_background, SORT_DEFAULT);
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
    tarn_ui_scrollbar_handle_mid->DrawScaledColor(x, hy + (g.handle_h - grip_h) / 2, z + 4, scale, scale, c.handle, 0);
}

// The camera as it was when the area began.
void restoreCamera(const ScrollArea* a) {
    if (a->saved_persistent_camera)
        tarnCameraSet2D(a->saved_persistent_camera, true);
    else
        tarnCameraSet2D(&a->saved_camera, false);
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
        area->line_step = tarn_ui_style.scroll_line_step;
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
    area->clip_depth = spriteListClipperCount();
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
    restoreCamera(area);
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
        // Everything fits: the whole bar looks hovered and takes no input.
        TarnUIItem idle = {};
        idle.hovered = true;
        u32 fits = tarnUIItemColour((u32)area->color, idle, tarn_ui_style.scroll_idle);
        c = {fits, fits, fits, fits};
    } else {
        takeInput(area, g, content_h, &c);
    }
    if (area->pos < 0) {
        area->eased = (float)std::max(area->pos, -tarn_ui_style.scroll_overshoot);
        area->pos = 0;
    }
    if (area->pos > max_pos) {
        area->eased = (float)std::min(area->pos - max_pos, tarn_ui_style.scroll_overshoot);
        area->pos = max_pos;
    }
    drawBar(area, g, c);
}

void scrollAreaCancel(ScrollArea* area) {
    if (!area || !area->began)
        return;
    area->began = false;
    restoreCamera(area);
    if (spriteListClipperCount() == area->clip_depth + 1)
        spriteListClipperPop();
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
