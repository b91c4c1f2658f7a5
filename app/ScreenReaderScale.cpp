// Image scaling: bicubic (cubic convolution) and bilinear resampling.
#include "ScreenReaderScale.h"

#include "TarnImageHandler.h"
#include "utilAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double bicubicWeight(double x, double a) {
    if (x <= 1)
        return 1 - (a + 3) * x * x + (a + 2) * x * x * x;
    if (x < 2)
        return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
    return 0;
}

void bicubicCoeffMatrix(double x, double y, double weights[16]) {
    double fx = x - std::floor(x), fy = y - std::floor(y);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            weights[4 * i + j] =
                bicubicWeight(std::fabs(fy + 1 - i), -0.5) * bicubicWeight(std::fabs(fx + 1 - j), -0.5);
}

static u8 clampByte(double v) {
    return (u8)std::clamp(v, 0.0, 255.0);
}

void bicubicFilter(u8* dst, const u8* src, int height, int width, int channels, double x, double y) {
    double w[16];
    bicubicCoeffMatrix(x, y, w);
    double sum[8] = {};
    channels = std::clamp(channels, 0, 8);
    int x0 = (int)std::floor(x) - 1, y0 = (int)std::floor(y) - 1;
    for (int i = 0; i < 4; i++) {
        int sy = std::clamp(y0 + i, 0, height - 1);
        for (int j = 0; j < 4; j++) {
            int sx = std::clamp(x0 + j, 0, width - 1);
            const u8* p = src + ((size_t)sy * (size_t)width + (size_t)sx) * (size_t)channels;
            for (int c = 0; c < channels; c++)
                sum[c] += w[4 * i + j] * p[c];
        }
    }
    for (int c = 0; c < channels; c++)
        dst[c] = clampByte(sum[c]);
}

// Replaces dst's pixel block with one of its own size in format.
static void refill(TarnImage* dst, TarnTextureFormat format) {
    free(dst->data);
    dst->format = format;
    dst->bytesPerPixel = bytesFromFormat(format);
    dst->data = (u8*)calloc((size_t)std::max(dst->size[0] * dst->size[1] * dst->bytesPerPixel, 1), 1);
    assert_util(dst->data);
}

void scaleBicubic(const TarnImage* src, TarnImage* dst) {
    int sw = src->size[0], sh = src->size[1], dw = dst->size[0], dh = dst->size[1];
    int ch = src->bytesPerPixel;
    refill(dst, TextureFormat_RGBA);
    if (sw <= 0 || sh <= 0)
        return;
    for (int i = 0; i < dh; i++) {
        for (int j = 0; j < dw; j++) {
            u8 px[8] = {};
            double sx = (j + 0.5) / ((double)dw / sw) - 0.5, sy = (i + 0.5) / ((double)dh / sh) - 0.5;
            bicubicFilter(px, src->data, sh, sw, ch, sx, sy);
            u8* out = dst->data + ((size_t)i * (size_t)dw + (size_t)j) * 4;
            bool grey = ch < 3;
            out[0] = px[0];
            out[1] = grey ? px[0] : px[1];
            out[2] = grey ? px[0] : px[2];
            out[3] = 255;
        }
    }
}

void scaleBilinear(const TarnImage* src, TarnImage* dst) {
    int sw = src->size[0], sh = src->size[1], dw = dst->size[0], dh = dst->size[1];
    int ch = src->bytesPerPixel;
    refill(dst, src->format);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    double stepx = (double)sw / dw, stepy = (double)sh / dh;
    auto at = [&](int x, int y) { return src->data + ((size_t)y * (size_t)sw + (size_t)x) * (size_t)ch; };
    for (int i = 0; i < dh; i++) {
        double fy = i * stepy;
        int y = std::min((int)fy, sh - 1), y1 = std::min(y + 1, sh - 1);
        double ty = fy - y;
        for (int j = 0; j < dw; j++) {
            double fx = j * stepx;
            int x = std::min((int)fx, sw - 1), x1 = std::min(x + 1, sw - 1);
            double tx = fx - x;
            u8* out = dst->data + ((size_t)i * (size_t)dw + (size_t)j) * (size_t)ch;
            bool last_col = j == dw - 1, last_row = i == dh - 1;
            for (int c = 0; c < ch; c++) {
                double v;
                if (last_col && last_row)
                    v = at(sw - 1, sh - 1)[c];  // the final pixel copies the source's last
                else if (last_col)
                    v = at(sw - 1, y)[c] * (1 - ty) + at(sw - 1, y1)[c] * ty;
                else if (last_row)
                    v = at(x, sh - 1)[c] * (1 - tx) + at(x1, sh - 1)[c] * tx;
                else
                    v = (at(x, y)[c] * (1 - tx) + at(x1, y)[c] * tx) * (1 - ty) +
                        (at(x, y1)[c] * (1 - tx) + at(x1, y1)[c] * tx) * ty;
                out[c] = clampByte(std::trunc(v));
            }
        }
    }
}

TarnImage* matchScaling(TarnImage* image) {
    return image;
}
