#include "plantFinderRef.h"

#include <cstdlib>

namespace ref {

namespace {

const int dx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
const int dy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

int clampSide(long long v) {
    if (v < 1)
        return 1;
    if (v > 2048)
        return 2048;
    return (int)v;
}

int powerOf2(int n) {
    int p = 1;
    while (p < n && p < 2048)
        p *= 2;
    return p;
}

u8* pixelAt(PlantAnalysis* a, int x, int y) {
    return &a->image[((size_t)y * a->texw + x) * 3];
}

int getmap(std::vector<int>& mapping, int index) {
    while (mapping[index] != index) {
        mapping[index] = mapping[mapping[index]];
        index = mapping[index];
    }
    return index;
}

}  // namespace

void plantShrink(const CaptureView& v, PlantMode mode, PlantAnalysis* a) {
    if (!v.px || v.w < 1 || v.h < 1) {
        *a = PlantAnalysis();
        return;
    }
    int sw = v.w < 1 ? 1 : v.w;
    int sh = v.h < 1 ? 1 : v.h;
    if (sh >= 2 * sw) {
        a->h = 440;
        a->w = clampSide((long long)sw * 440 / sh);
    } else {
        a->w = 440;
        a->h = clampSide((long long)sh * 440 / sw);
    }
    a->texw = powerOf2(a->w);
    a->texh = powerOf2(a->h);
    a->image.assign((size_t)a->texw * a->texh * 3, 0);
    if (mode == PLANT_MODE_PAPYRUS || mode == PLANT_MODE_SILT || mode == PLANT_MODE_CUSTOM) {
        for (int x = 0; x < a->w; x++) {
            for (int y = 0; y < a->h; y++) {
                int cx = (int)((x + 0.5) * v.w / a->w);
                int cy = (int)((y + 0.5) * v.h / a->h);
                u32 c = v.px[(size_t)cy * v.w + cx];
                u8* p = pixelAt(a, x, y);
                p[0] = (u8)(c >> 16);
                p[1] = (u8)(c >> 8);
                p[2] = (u8)c;
            }
        }
    } else {
        for (int cx = 0; cx < v.w; cx++) {
            for (int cy = 0; cy < v.h; cy++) {
                u32 c = v.px[(size_t)cy * v.w + cx];
                u8* p = pixelAt(a, (int)((long long)cx * a->w / v.w), (int)((long long)cy * a->h / v.h));
                u8 r = (u8)(c >> 16), g = (u8)(c >> 8), b = (u8)c;
                if (r > p[0])
                    p[0] = r;
                if (g > p[1])
                    p[1] = g;
                if (b > p[2])
                    p[2] = b;
            }
        }
    }
}

void plantClassify(const CaptureView& v, PlantMode mode, const PlantInputs& in, PlantAnalysis* a) {
    long long sw = v.w, sh = v.h;
    bool mask_center =
        mode == PLANT_MODE_SILT || mode == PLANT_MODE_VEG || (mode == PLANT_MODE_CUSTOM && in.mask_center);
    a->x0 = 0;
    a->x1 = a->w;
    a->y0 = 0;
    a->y1 = a->h;
    if (a->h < a->w) {
        a->x0 = (a->w - a->h) / 4;
        a->x1 = a->w - a->x0;
    } else {
        a->y0 = (a->h - a->w) / 4;
        a->y1 = a->h - a->y0;
    }
    for (int x = 0; x < a->w; x++) {
        for (int y = 0; y < a->h; y++) {
            u8* p = pixelAt(a, x, y);
            int r = p[0], g = p[1], b = p[2];
            bool marked = false;
            if (mode == PLANT_MODE_VEG) {
                int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
                int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
                if (hi - lo > 39) {
                    marked = true;
                    if (in.bot.grass_type == 1) {
                        if (r >= 218 && r <= 240 && g >= 206 && g <= 235 && b >= 150 && b <= 210)
                            marked = false;
                        if (hi < 185)
                            marked = false;
                    } else {
                        if (r >= g - 9 && r <= g + 19 && r <= 219)
                            marked = false;
                        if (r >= 218 && r <= 240 && g >= 206 && g <= 235 && b >= 150 && b <= 210)
                            marked = false;
                    }
                }
            } else if (mode == PLANT_MODE_PAPYRUS) {
                if (abs(r - g) > 19 || r <= 130)
                    marked = false;
                else if (g >= 131 && b <= 19)
                    marked = true;
                else if (r <= 200)
                    marked = false;
                else if (g >= 201 && b <= 49)
                    marked = true;
                else
                    marked = r >= 241 && g >= 241 && b <= 79;
            } else if (mode == PLANT_MODE_SILT) {
                marked = r >= 141 && r <= 179 && g >= 121 && g <= 159 && b >= 121 && b <= 169;
            } else {
                marked = r >= in.min_rgb[0] && r <= in.max_rgb[0] && g >= in.min_rgb[1] && g <= in.max_rgb[1] &&
                         b >= in.min_rgb[2] && b <= in.max_rgb[2];
            }
            float m = a->w * 0.022f;
            if (mask_center && x > (int)(a->w / 2 - m) && x < (int)(a->w / 2 + m) && y > (int)(a->h / 2 - m) &&
                y < (int)(a->h / 2 + m)) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 5);
            } else if (x < a->x0 || x > a->x1 || y < a->y0 || y > a->y1) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 8);
            } else if (in.bot.chat_x != 0 && x * sw > (long long)in.bot.chat_x * a->w &&
                       (a->h - y) * sh > (long long)a->h * in.bot.chat_y) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 5);
            } else if (in.bot.pinned_x != 0 && x * sw > (long long)in.bot.pinned_x * a->w &&
                       (a->h - y) * sh < (long long)a->h * (in.bot.pinned_last_y + 84)) {
                p[0] = 0;
                p[1] = p[2] = (u8)((r + g + b) / 5);
            } else {
                p[0] = marked ? 255 : 0;
                p[1] = (u8)(g / 4 + 16);
                p[2] = (u8)(b / 4 + 16);
            }
        }
    }
}

void plantSmooth(PlantAnalysis* a) {
    std::vector<float> mean((size_t)a->w * a->h, 0.0f);
    for (int x = 2; x < a->w - 2; x++) {
        for (int y = 2; y < a->h - 2; y++) {
            int sum = 0;
            for (int i = -2; i <= 2; i++)
                for (int j = -2; j <= 2; j++)
                    sum += pixelAt(a, x + i, y + j)[0];
            mean[(size_t)y * a->w + x] = (float)(int)(sum * 0.04f);
        }
    }
    for (int x = 2; x < a->w - 2; x++)
        for (int y = 2; y < a->h - 2; y++)
            pixelAt(a, x, y)[0] = mean[(size_t)y * a->w + x] >= 111 ? 255 : 0;
}

void plantCloseGaps(PlantAnalysis* a) {
    for (int x = 1; x < a->w - 1; x++) {
        for (int y = 1; y < a->h - 1; y++) {
            u8* p = pixelAt(a, x, y);
            if (p[0])
                continue;
            for (int k = 0; k < 4; k++) {
                if (pixelAt(a, x + dx[k], y + dy[k])[0] && pixelAt(a, x + dx[k + 4], y + dy[k + 4])[0]) {
                    p[0] = 200;
                    break;
                }
            }
        }
    }
}

bool plantLabel(const PlantInputs& in, PlantAnalysis* a) {
    a->clusters.clear();
    if (a->w < 3 || a->h < 3)
        return true;
    std::vector<int> labels((size_t)a->w * a->h, 0);
    std::vector<int> mapping(in.mapping_size, 0);
    int last = 0;
    for (int x = 1; x < a->w - 1; x++) {
        for (int y = 1; y < a->h - 1; y++) {
            if (!pixelAt(a, x, y)[0])
                continue;
            int label = 0;
            for (int k = 0; k < 8; k++) {
                int n = labels[(size_t)(y + dy[k]) * a->w + x + dx[k]];
                if (!n)
                    continue;
                int root = getmap(mapping, n);
                if (!label)
                    label = root;
                else if (root != label)
                    mapping[root] = label;
            }
            if (!label) {
                if (last + 1 >= in.mapping_size)
                    return false;
                label = ++last;
                mapping[label] = label;
            }
            labels[(size_t)y * a->w + x] = label;
        }
    }
    std::vector<int> number(last + 1, -1);
    int count = 0;
    for (int l = 1; l <= last; l++)
        if (mapping[l] == l)
            number[l] = count++;
    a->clusters.assign(count, Cluster{0, 0, 0});
    for (int x = 1; x < a->w - 1; x++) {
        for (int y = 1; y < a->h - 1; y++) {
            int l = labels[(size_t)y * a->w + x];
            if (!l)
                continue;
            Cluster& c = a->clusters[number[getmap(mapping, l)]];
            c.count++;
            c.midx += x;
            c.midy += y;
        }
    }
    for (Cluster& c : a->clusters) {
        c.midx /= c.count;
        c.midy /= c.count;
    }
    return true;
}

bool findInteresting(const CaptureView& v, PlantMode mode, const PlantInputs& in, PlantAnalysis* a) {
    plantShrink(v, mode, a);
    plantClassify(v, mode, in, a);
    if (mode == PLANT_MODE_VEG)
        plantSmooth(a);
    plantCloseGaps(a);
    return plantLabel(in, a);
}

}  // namespace ref
