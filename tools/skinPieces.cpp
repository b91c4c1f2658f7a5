#include "skinPieces.h"

#include "toolFiles.h"
#include "toolPng.h"

#include <cmath>
#include <string>

namespace {

// Stands for "the bar goes on past this piece's edge".
const double OPEN = 1e6;

// A horizontal bar: a vertical gradient body inside an optional 1-pixel edge,
// with rounded ends.
struct BarLook {
    Rgba top, bottom;  // body gradient
    Rgba highlight;    // the body's first row; a = 0 for none
    Rgba edge;         // 1-pixel outline colour
    bool edge_top, edge_bottom, edge_ends;
    double radius;  // of the end corners
};

// The colour at (x, y) of an h-high bar that spans [left, right] horizontally.
Rgba barAt(const BarLook& look, int h, double left, double right, double x, double y) {
    if (!skinInRoundedRect(x, y, left, 0, right, h, look.radius))
        return Rgba();
    double in_left = left + (look.edge_ends ? 1 : 0), in_right = right - (look.edge_ends ? 1 : 0);
    double in_top = look.edge_top ? 1 : 0, in_bottom = h - (look.edge_bottom ? 1 : 0);
    if (!skinInRoundedRect(x, y, in_left, in_top, in_right, in_bottom, std::fmax(look.radius - 1, 0)))
        return look.edge;
    if (look.highlight.a && std::floor(y) == in_top)
        return look.highlight;
    return skinGradientRow(look.top, look.bottom, y, h);
}

SkinImage barLeft(const BarLook& look, int w, int h) {
    return skinRender(w, h, [&](double x, double y) { return barAt(look, h, 0, OPEN, x, y); });
}

SkinImage barMid(const BarLook& look, int w, int h) {
    return skinRender(w, h, [&](double x, double y) { return barAt(look, h, -OPEN, OPEN, x, y); });
}

SkinImage barRight(const BarLook& look, int w, int h) {
    return skinMirrorX(barLeft(look, w, h));
}

// The menu bar of menu entries: light grey, rounded ends, dark outline.
const BarLook MENU = {rgb(0xE8E8E8), rgb(0xB8B8B8), Rgba(), rgb(0x505050), true, true, true, 4};
// Text buttons (and, stretched, window backgrounds): slate grey under white labels.
const BarLook BUTTON = {rgb(0x6E7682), rgb(0x434A55), rgb(0x8E96A2), rgb(0x1E2228), true, true, true, 4};
// Selection-box rows: opaque, since an open drop-down covers other widgets.
const BarLook ENTRY = {rgb(0x2E2E2E), rgb(0x262626), Rgba(), rgb(0x3A3A3A), false, true, true, 0};
const BarLook SELECTED = {rgb(0x3A6EA5), rgb(0x2A5A8C), rgb(0x5A8EC5), Rgba(), false, false, false, 0};
const BarLook ROLLOVER = {rgb(0x444444), rgb(0x3C3C3C), Rgba(), rgb(0x4C4C4C), false, true, true, 0};
// The drop-down header: light, as its text is drawn black.
const BarLook HEADER = {rgb(0xF0F0F0), rgb(0xC8C8C8), Rgba(), rgb(0x505050), true, true, true, 4};

const int MENU_H = 32;
const int ROW_H = 24;  // buttons, selection rows and the drop-down header

SkinImage menuRightExpandable() {
    return skinRender(24, MENU_H, [](double x, double y) {
        if (skinInTriangle(x, y, 9, 10, 9, 22, 16, 16))
            return rgb(0x404040);  // "has a sub-menu"
        return barAt(MENU, MENU_H, -OPEN, 24, x, y);
    });
}

SkinImage headerDrop() {
    return skinRender(24, ROW_H, [](double x, double y) {
        Rgba c = barAt(HEADER, ROW_H, -OPEN, 24, x, y);
        if (c.a && x < 1)
            return rgb(0x808080);  // separator from the header's text
        if (skinInTriangle(x, y, 7, 9, 17, 9, 12, 15))
            return rgb(0x303030);
        return c;
    });
}

Rgba checkBox(double x, double y) {
    return skinInRoundedRect(x, y, 2, 2, 18, 18, 0) ? rgb(0xE8E8E8) : rgb(0x303030);
}

SkinImage check0() {
    return skinRender(20, 20, checkBox);
}

SkinImage check1() {
    return skinRender(20, 20, [](double x, double y) {
        if (skinNearSegment(x, y, 5, 10, 8.5, 13.5, 1.5) || skinNearSegment(x, y, 8.5, 13.5, 15, 6.5, 1.5))
            return rgb(0x202020);
        return checkBox(x, y);
    });
}

SkinImage scrollBarTop() {
    return skinRender(16, 16, [](double x, double y) {
        if (!skinInRoundedRect(x, y, 1, 1, 15, 15, 0))
            return rgb(0x606060);
        if (skinInTriangle(x, y, 8, 4.5, 12.5, 10.5, 3.5, 10.5))
            return rgb(0x303030);
        return rgb(0xD0D0D0);
    });
}

SkinImage scrollBarBottom() {
    return skinMirrorY(scrollBarTop());
}

SkinImage scrollBarTrough() {
    return skinRender(16, 16, [](double x, double) { return x < 1 || x >= 15 ? rgb(0x404040) : rgb(0x5A5A5A); });
}

SkinImage handleTop() {
    return skinRender(16, 4, [](double x, double y) {
        if (!skinInRoundedRect(x, y, 0, 0, 16, OPEN, 3))
            return Rgba();
        return skinInRoundedRect(x, y, 1, 1, 15, OPEN, 2) ? rgb(0xC0C0C0) : rgb(0x606060);
    });
}

SkinImage handleBottom() {
    return skinMirrorY(handleTop());
}

SkinImage handleGrip() {
    return skinRender(16, 8, [](double x, double y) {
        int row = (int)std::floor(y);
        bool ridge = (row == 2 || row == 4 || row == 6) && x >= 3 && x < 13;
        return ridge ? rgb(0x808080) : Rgba();
    });
}

SkinImage handleBody() {
    return skinRender(16, 4, [](double x, double) { return x < 1 || x >= 15 ? rgb(0x606060) : rgb(0xC0C0C0); });
}

// A 4-pixel groove centred in a 16-high slider bar.
Rgba grooveAt(double x, double y, double left) {
    return skinInRoundedRect(x, y, left, 6, OPEN, 10, 2) ? rgb(0x404040) : Rgba();
}

SkinImage sliderLeft() {
    return skinRender(8, 16, [](double x, double y) { return grooveAt(x, y, 1); });
}

SkinImage sliderTrough() {
    return skinRender(4, 16, [](double x, double y) { return grooveAt(x, y, -OPEN); });
}

SkinImage sliderRight() {
    return skinMirrorX(sliderLeft());
}

SkinImage sliderHandle() {
    BarLook knob = {rgb(0xF0F0F0), rgb(0xC8C8C8), Rgba(), rgb(0x606060), true, true, true, 4};
    return skinRender(12, 20, [knob](double x, double y) { return barAt(knob, 20, 0, 12, x, y); });
}

SkinImage sliderNotch() {
    return skinRender(2, 8, [](double, double) { return rgb(0x404040); });
}

SkinImage brokenImage() {
    return skinRender(24, 24, [](double x, double y) {
        if (!skinInRoundedRect(x, y, 1, 1, 23, 23, 0))
            return rgb(0x808080);
        if (skinNearSegment(x, y, 5, 5, 19, 19, 1.5) || skinNearSegment(x, y, 19, 5, 5, 19, 1.5))
            return rgb(0xE02020);
        return rgb(0xFFFFFF);
    });
}

}  // namespace

const std::vector<SkinPiece>& skinPieces() {
    static const std::vector<SkinPiece> pieces = {
        {"MenuLeft", [] { return barLeft(MENU, 8, MENU_H); }},
        {"MenuMid", [] { return barMid(MENU, 4, MENU_H); }},
        {"MenuRight", [] { return barRight(MENU, 8, MENU_H); }},
        {"MenuRightExpandable", menuRightExpandable},
        {"ButtonLeft", [] { return barLeft(BUTTON, 6, ROW_H); }},
        {"ButtonMid", [] { return barMid(BUTTON, 4, ROW_H); }},
        {"ButtonRight", [] { return barRight(BUTTON, 6, ROW_H); }},
        {"MenuEntryLeft", [] { return barLeft(ENTRY, 4, ROW_H); }},
        {"MenuEntryMid", [] { return barMid(ENTRY, 4, ROW_H); }},
        {"MenuEntryRight", [] { return barRight(ENTRY, 4, ROW_H); }},
        {"MenuSelectedLeft", [] { return barLeft(SELECTED, 4, ROW_H); }},
        {"MenuSelectedMid", [] { return barMid(SELECTED, 4, ROW_H); }},
        {"MenuSelectedRight", [] { return barRight(SELECTED, 4, ROW_H); }},
        {"MenuRolloverLeft", [] { return barLeft(ROLLOVER, 4, ROW_H); }},
        {"MenuRolloverMid", [] { return barMid(ROLLOVER, 4, ROW_H); }},
        {"MenuRolloverRight", [] { return barRight(ROLLOVER, 4, ROW_H); }},
        {"MenuHeaderLeft", [] { return barLeft(HEADER, 6, ROW_H); }},
        {"MenuHeaderMid", [] { return barMid(HEADER, 4, ROW_H); }},
        {"MenuHeaderDrop", headerDrop},
        {"Check0", check0},
        {"Check1", check1},
        {"ScrollBarTop", scrollBarTop},
        {"ScrollBarBottom", scrollBarBottom},
        {"ScrollBarTrough", scrollBarTrough},
        {"ScrollBarHandleTop", handleTop},
        {"ScrollBarHandleBottom", handleBottom},
        {"ScrollBarHandleMid", handleGrip},
        {"ScrollBarHandleMidBase", handleBody},
        {"SliderLeftKnob", sliderLeft},
        {"SliderTrough", sliderTrough},
        {"SliderRightKnob", sliderRight},
        {"SliderHandle", sliderHandle},
        {"SliderNotch", sliderNotch},
        {"BrokenImage", brokenImage},
    };
    return pieces;
}

bool skingenRun(const char* out_dir) {
    std::filesystem::path dir(out_dir);
    if (!toolMakeDir(dir))
        return false;
    for (const SkinPiece& piece : skinPieces()) {
        SkinImage img = piece.draw();
        if (!pngWrite((dir / (std::string(piece.name) + ".png")).string(), img.w, img.h, 4, img.rgba))
            return false;
    }
    return true;
}
