// Drawing primitives: rectangles through the engine sheet's white frame and
// generated gradient textures for lines, circles, rings and cones.
#include "TarnPrimitives.h"

#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "utilArray.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum GradientKind { GRADIENT_DISC, GRADIENT_RING, GRADIENT_LINE, GRADIENT_CONE, GRADIENT_COUNT };

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Value of texel (i, j) of a gradient texture of size texels.
double gradientValue(GradientKind kind, int i, int j, int size) {
    double c = (size - 1) * 0.5;
    switch (kind) {
    case GRADIENT_DISC: return 1 - sqrt((i - c) * (i - c) + (j - c) * (j - c)) / c;
    case GRADIENT_RING: {
        double a = clamp01(1 - sqrt((i - c) * (i - c) + (j - c) * (j - c)) / c);
        return a > 0.5 ? 1 - a : a;
    }
    case GRADIENT_LINE: return 1 - fabs(i - c) / c;
    default: {
        if (i <= 15)
            return 1;
        double g = (i - c) / c, l = fabs(j - c) / c;
        return 1 - g * sqrt(g * g + l * l);
    }
    }
}

// The one-element texture list of kind, made on first use and kept.
TarnTexture** gradientTextures(GradientKind kind) {
    static TarnTexture** lists[GRADIENT_COUNT];
    if (!lists[kind]) {
        int size = kind == GRADIENT_RING ? 128 : 32;
        std::vector<u8> texels(size * size);
        for (int j = 0; j < size; j++)
            for (int i = 0; i < size; i++)
                texels[j * size + i] = (u8)(255 * clamp01(gradientValue(kind, i, j, size)));
        TarnTextureLoadOptions o;
        o.format = TextureFormat_OneChannel;
        _arrayAdd((void***)&lists[kind], TarnTextures::newTexFromData(size, size, texels.data(), &o));
    }
    return lists[kind];
}

// Edge parameters: the shader vector with fragment programs, else the alpha
// reference (unless no_fallback, then always the vector).
SpriteParameters edgeParams(float edge, double alpha_ref, bool no_fallback) {
    SpriteParameters p;
    memset(&p, 0, sizeof(p));
    if (rdr_caps.supports_fragment_program || no_fallback) {
        float e = edge < 0 ? 0 : edge > 0.99f ? 0.99f : edge;
        float k = 1 / (1 - e);
        p.shader_params[0][0] = k;
        p.shader_params[0][1] = -0.5f * k + 0.5f;
    } else {
        p.alphaRef = (float)alpha_ref;
    }
    return p;
}

void queueGradient(GradientKind kind, SpritePoint p[4], float z, float sort, SpriteParameters* params) {
    spriteListQueue(FontAAShader, z, sort, 0, gradientTextures(kind), 4, p, 0, params);
}

void roundShape(GradientKind kind, float x, float y, float z, float r, float edge, float u0, float v0, float u1,
                float v1, int color) {
    float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    SpritePoint p[4];
    for (int i = 0; i < 4; i++)
        p[i] = {x - 2 * r + 4 * r * us[i], y - 2 * r + 4 * r * vs[i], us[i], vs[i], (u32)color};
    SpriteParameters params = edgeParams(edge, (double)((u32)color & 0xFF) * 0.5 / 255, false);
    queueGradient(kind, p, z, y, &params);
}

}  // namespace

void drawRect(float x0, float y0, float x1, float y1, float z, int color) {
    TarnTiles->DrawStretchedColor(fminf(x0, x1), fminf(y0, y1), z, fabsf(x1 - x0), fabsf(y1 - y0), 1, (u32)color,
                                  -1e20f);
}

void drawRect4Color(float x0, float y0, float x1, float y1, float z, int c0, int c1, int c2, int c3) {
    TarnTiles->DrawStretched4Color(fminf(x0, x1), fminf(y0, y1), z, fabsf(x1 - x0), fabsf(y1 - y0), 1, 0, (u32)c0,
                                   (u32)c1, (u32)c2, (u32)c3, -1e20f);
}

void drawHollowRect(float x0, float y0, float x1, float y1, float z, float t, int color) {
    drawRect(x0 - t, y0 - t, x1 + t, y0, z, color);
    drawRect(x1, y0 - t, x1 + t, y1 + t, z, color);
    drawRect(x0 - t, y1, x1 + t, y1 + t, z, color);
    drawRect(x0 - t, y0 - t, x0, y1 + t, z, color);
}

void drawCircle(float x, float y, float z, float radius, float edge, int color) {
    drawCircle(x, y, z, radius, edge, 0, 0, 1, 1, color);
}

void drawCircle(float x, float y, float z, float radius, float edge, float u0, float v0, float u1, float v1,
                int color) {
    roundShape(GRADIENT_DISC, x, y, z, radius, edge, u0, v0, u1, v1, color);
}

void drawHollowCircle(float x, float y, float z, float radius, float edge, int color) {
    drawHollowCircle(x, y, z, radius, edge, 0, 0, 1, 1, color);
}

void drawHollowCircle(float x, float y, float z, float radius, float edge, float u0, float v0, float u1, float v1,
                      int color) {
    roundShape(GRADIENT_RING, x, y, z, radius, edge, u0, v0, u1, v1, color);
}

void drawLine(float x0, float y0, float x1, float y1, float z, float half_width, float edge, int color) {
    drawLine(x0, y0, x1, y1, z, half_width, edge, color, color);
}

void drawLine(float x0, float y0, float x1, float y1, float z, float half_width, float edge, int color0, int color1) {
    float len = hypotf(x1 - x0, y1 - y0);
    if (!(len > 0))
        return;  // no direction: nothing to draw
    float dx = (x1 - x0) / len, dy = (y1 - y0) / len;
    float ox = -dy * half_width, oy = dx * half_width;
    SpritePoint p[4] = {{x0 - ox, y0 - oy, 1, 0, (u32)color0},
                        {x1 - ox, y1 - oy, 1, 1, (u32)color1},
                        {x1 + ox, y1 + oy, 0, 1, (u32)color1},
                        {x0 + ox, y0 + oy, 0, 0, (u32)color0}};
    double ref = ((double)((u32)color0 & 0xFF) + (double)((u32)color1 & 0xFF)) * 0.25 / 255;
    SpriteParameters params = edgeParams(edge, ref, false);
    queueGradient(GRADIENT_LINE, p, z, y0, &params);
}

void drawCone(float x0, float y0, float x1, float y1, float z, float half_width0, float half_width1, float edge,
              int color) {
    float len = hypotf(x1 - x0, y1 - y0);
    if (!(len > 0))
        return;  // no direction: nothing to draw
    float nx = -(y1 - y0) / len, ny = (x1 - x0) / len;
    SpritePoint p[4] = {{x0 + nx * half_width0, y0 + ny * half_width0, 0, 0, (u32)color},
                        {x0 - nx * half_width0, y0 - ny * half_width0, 0, 1, (u32)color},
                        {x1 - nx * half_width1, y1 - ny * half_width1, 1, 1, (u32)color},
                        {x1 + nx * half_width1, y1 + ny * half_width1, 1, 0, (u32)color}};
    SpriteParameters params = edgeParams(edge, 0, true);
    queueGradient(GRADIENT_CONE, p, z, y0, &params);
}
