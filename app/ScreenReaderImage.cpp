// The image forms of the searches (TarnImage needles), the full-image
// difference, and images made from the capture.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderText.h"

#include "TarnImageHandler.h"
#include "utilAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

static NeedleView needleOf(const TarnImage* img) {
    assertf_util(img->format == TextureFormat_RGBA, "img->format == TextureFormat_RGBA");
    return NeedleView{img->data, img->size[0], img->size[1]};
}

bool imageMatchesAt(const TarnImage* img, int x, int y, int tolerance) {
    return needleMatchesAt(captureView(), needleOf(img), x, y, tolerance);
}

bool findImage(const TarnImage* img, int* x, int* y, int tolerance) {
    return needleFind(captureView(), needleOf(img), x, y, tolerance);
}

bool findImageInRange(const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh, int tolerance) {
    return needleFindInRange(captureView(), needleOf(img), x, y, rx, ry, rw, rh, tolerance);
}

bool diffScreen(const TarnImage* img, int x, int y, int tolerance, int* best) {
    CaptureView v = captureView();
    NeedleView n = needleOf(img);
    if (!best)
        return needleMatchesAt(v, n, x, y, tolerance);
    if (!v.px || x < 0 || y < 0 || (s64)x + n.w > v.w || (s64)y + n.h > v.h)
        return false;
    bool all = true;
    int worst = 0;
    for (int i = 0; i < n.h; i++) {
        const u8* row = n.rgba + (size_t)(n.h - 1 - i) * (size_t)n.w * 4;
        for (int c = 0; c < n.w; c++) {
            const u8* p = row + (size_t)c * 4;
            int d = rgbDistance(v.at(x + c, y + i), (u32)p[0] << 16 | (u32)p[1] << 8 | p[2]);
            all = all && d <= tolerance;
            worst = std::max(worst, d);
        }
    }
    if (worst < *best)
        *best = worst;
    return all;
}

TarnImage* makeImage(int x, int y, int w, int h, bool fromStripped) {
    if (w < 0 || h < 0 || (s64)w * h > MAKE_IMAGE_MAX_PIXELS)
        return nullptr;
    CaptureView v = fromStripped ? strippedView() : captureView();
    TarnImage* img = (TarnImage*)calloc(1, sizeof(TarnImage));
    assert_util(img);
    img->size[0] = w;
    img->size[1] = h;
    img->bytesPerPixel = 4;
    img->format = TextureFormat_RGBA;
    img->data = (u8*)calloc((size_t)std::max((s64)w * h * 4, (s64)1), 1);
    assert_util(img->data);
    for (int i = 0; i < h && v.px; i++) {
        s64 sy = (s64)y + i;
        if (sy < 0)
            continue;
        if (sy >= v.h)
            break;
        u8* out = img->data + (size_t)(h - 1 - i) * (size_t)w * 4;
        for (int k = 0; k < w; k++) {
            s64 sx = (s64)x + k;
            if (sx < 0)
                continue;
            if (sx >= v.w)
                break;
            u32 word = v.at((int)sx, (int)sy);
            u8* p = out + (size_t)k * 4;
            p[0] = (u8)(word >> 16);
            p[1] = (u8)(word >> 8);
            p[2] = (u8)word;
            p[3] = 255;
        }
    }
    return img;
}
