// The scripting API's text, sprites, primitives and camera, the three colour
// helpers and the view of the last capture, and the list of every text,
// drawing and widget function. Main thread only.
#include "scriptApiDraw.h"

#include "TarnCamera.h"
#include "TarnGraphics.h"
#include "TarnImageHandler.h"
#include "TarnLua.h"
#include "TarnPrimitives.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptApiWidgets.h"
#include "utilColor.h"

#include <cstdlib>

TarnFontStyle script_font_style = tarn_font_default_style;

void scriptApiTextStyleReset() {
    script_font_style = tarn_font_default_style;
}

namespace {

// 1/255 in single precision, so that the bytes 0 and 255 give exactly 0 and 1.
const float BYTE_SCALE = 0.003921569f;

// The capture view's texture and the capture version it was built from.
TarnTile* screengrab_tex;
int screengrab_version;

int lsPrint(lua_State* L) {
    ScriptResults results(L);
    u32 colour = argColourNeeded(L, 6, "lsPrint");
    const char* text = argTextLimited(L, 7, "lsPrint");
    const char* f = "lsPrint";
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), z = argCoord(L, 3, f);
    float xscale = argScale(L, 4, f), yscale = argScale(L, 5, f);
    int width = prnt(&script_font_style, x, y, z, xscale, yscale, (int)colour, "%s", text ? text : "");
    lua_pushinteger(L, width);
    return results.count();
}

int lsPrintWrapped(lua_State* L) {
    ScriptResults results(L);
    u32 colour = argColourNeeded(L, 7, "lsPrintWrapped");
    const char* text = argTextLimited(L, 8, "lsPrintWrapped");
    const char* f = "lsPrintWrapped";
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), z = argCoord(L, 3, f), width = argCoord(L, 4, f);
    float xscale = argScale(L, 5, f), yscale = argScale(L, 6, f);
    int height = prntWrapped(&script_font_style, x, y, z, width, xscale, yscale, (int)colour, "%s", text ? text : "");
    lua_pushinteger(L, height);
    return results.count();
}

int lsFontShadow(lua_State* L) {
    if (argInt(L, 1)) {
        tarnFontStyleSetGlow(script_font_style, 0, 0, -1, 5);
        script_font_style.glow_color = 0x000000FF;
    } else {
        script_font_style.glow_color = 0;
    }
    return 0;
}

int lsDisplaySystemSprite(lua_State* L) {
    u32 colour = argColourNeeded(L, 7, "lsDisplaySystemSprite");
    const char* f = "lsDisplaySystemSprite";
    float x = (float)argCoord(L, 2, f), y = (float)argCoord(L, 3, f), z = (float)argCoord(L, 4, f);
    float w = argCoordNum(L, 5, f), h = argCoordNum(L, 6, f);
    // A frame past the sheet's would be read from outside it.
    if (TarnTiles)
        TarnTiles->DrawStretchedColor(x, y, z, w, h, argIndex(L, 1, TarnTiles->GetNumTiles(), f), colour, -1e20f);
    return 0;
}

// The three primitives take their colour as an integer, not as text.
// Their positions and sizes (and a line's sharpness) come first, count of them.
void argCoordNums(lua_State* L, float* out, int count, const char* function) {
    for (int i = 0; i < count; i++)
        out[i] = argCoordNum(L, i + 1, function);
}

int lsDrawRect(lua_State* L) {
    float v[5];
    argCoordNums(L, v, 5, "lsDrawRect");
    drawRect(v[0], v[1], v[2], v[3], v[4], argInt(L, 6));
    return 0;
}

int lsDrawLine(lua_State* L) {
    float v[7];
    argCoordNums(L, v, 7, "lsDrawLine");
    drawLine(v[0], v[1], v[2], v[3], v[4], v[5], v[6], argInt(L, 8));
    return 0;
}

int lsDrawCircle(lua_State* L) {
    float v[5];
    argCoordNums(L, v, 5, "lsDrawCircle");
    drawCircle(v[0], v[1], v[2], v[3], v[4], argInt(L, 6));
    return 0;
}

int lsSetCamera(lua_State* L) {
    float v[4];
    argCoordNums(L, v, 4, "lsSetCamera");
    tarnCameraSet2D(nullptr, v[0], v[1], v[2], v[3], false);
    return 0;
}

int lsColorComponent(lua_State* L) {
    ScriptResults results(L);
    u32 c = argColourNeeded(L, 1, "lsColorComponent");
    float rgba[4] = {(float)(c >> 24) * BYTE_SCALE, (float)((c >> 16) & 0xFF) * BYTE_SCALE,
                     (float)((c >> 8) & 0xFF) * BYTE_SCALE, (float)(c & 0xFF) * BYTE_SCALE};
    tarnLuaPushVec4(L, rgba);
    return results.count();
}

int lsRGBAtoHSV(lua_State* L) {
    ScriptResults results(L);
    u32 c = argColourNeeded(L, 1, "lsRGBAtoHSV");
    float hsv[3];
    RGBtoHSV(&hsv[0], &hsv[1], &hsv[2], (float)(c >> 24) * BYTE_SCALE, (float)((c >> 16) & 0xFF) * BYTE_SCALE,
             (float)((c >> 8) & 0xFF) * BYTE_SCALE);
    tarnLuaPushVec3(L, hsv);
    return results.count();
}

int lsHSVtoRGBA(lua_State* L) {
    ScriptResults results(L);
    float hsv[3] = {argNum(L, 1), argNum(L, 2), argNum(L, 3)};
    u8 rgba[4];
    HSVtoRGBA(hsv, rgba);
    pushColour(L, (u32)rgba[0] << 24 | (u32)rgba[1] << 16 | (u32)rgba[2] << 8 | rgba[3]);
    return results.count();
}

// Builds the view texture from the capture buffer, by the buffer's own size.
// Nothing when there is no buffer.
void buildScreengrab() {
    CaptureView view = captureView();
    if (!view.px || view.w < 1 || view.h < 1)
        return;
    int w = screengrabSide(view.w), h = screengrabSide(view.h);
    u8* rgb = (u8*)malloc((size_t)w * h * 3);
    screengrabSample(view, w, h, rgb);
    TarnTile* tile = new TarnTile();
    if (tile->CreateTileFromData(w, h, rgb, TextureFormat_RGB, Filter_Linear, Filter_Nearest, 1,
                                 defaultGetShaderFunc)) {
        screengrab_tex = tile;
        screengrab_version = screen_image_version;
    } else {
        delete tile;
    }
    free(rgb);
}

int lsShowScreengrab(lua_State* L) {
    u32 colour = argColourNeeded(L, 1, "lsShowScreengrab");
    // A capture made since the texture was built drops it.
    if (screengrab_tex && screengrab_version != screen_image_version) {
        delete screengrab_tex;
        screengrab_tex = nullptr;
    }
    if (!screengrab_tex)
        buildScreengrab();
    if (!screengrab_tex)
        return 0;
    tarnCameraSet2D(nullptr, 0, 0, 1, 1, true);
    screengrab_tex->DrawStretchedColor(0, 0, 0, 1, 1, 0, colour, -1e20f);
    tarnCameraSet2DScreenDPIAware();
    return 0;
}

}  // namespace

int screengrabSide(int n) {
    if (n < 1)
        return 0;
    int side = 1;
    while (side < 512 && side * 2 <= n)
        side *= 2;
    return side;
}

void screengrabSample(const CaptureView& view, int w, int h, u8* rgb) {
    for (int r = 0; r < h; r++) {
        size_t row = (size_t)((s64)(h - 1 - r) * view.h / h);
        const u32* src = view.px + row * (size_t)view.w;
        for (int j = 0; j < w; j++) {
            u32 word = src[(s64)j * view.w / w];
            *rgb++ = (u8)(word >> 16);
            *rgb++ = (u8)(word >> 8);
            *rgb++ = (u8)word;
        }
    }
}

TarnTile* scriptScreengrabTile() {
    if (screengrab_tex && screengrab_version != screen_image_version)
        return nullptr;
    return screengrab_tex;
}

const luaL_Reg script_api_text_functions[] = {
    {"lsMouseClick", lsMouseClick},
    {"lsMouseOver", lsMouseOver},
    {"lsColorComponent", lsColorComponent},
    {"lsRGBAtoHSV", lsRGBAtoHSV},
    {"lsHSVtoRGBA", lsHSVtoRGBA},
    {"lsPrint", lsPrint},
    {"lsFontShadow", lsFontShadow},
    {"lsPrintWrapped", lsPrintWrapped},
    {"lsDisplaySystemSprite", lsDisplaySystemSprite},
    {"lsButtonText", lsButtonText},
    {"lsButtonImg", lsButtonImg},
    {"lsCheckBox", lsCheckBox},
    {"lsDropdown", lsDropdown},
    {"lsScrollAreaBegin", lsScrollAreaBegin},
    {"lsScrollAreaEnd", lsScrollAreaEnd},
    {"lsSetCamera", lsSetCamera},
    {"lsDrawRect", lsDrawRect},
    {"lsDrawLine", lsDrawLine},
    {"lsDrawCircle", lsDrawCircle},
    {"lsEditBoxSetText", lsEditBoxSetText},
    {"lsEditBox", lsEditBox},
    {"lsShowScreengrab", lsShowScreengrab},
    {nullptr, nullptr},
};
