// Nine-slice boxes: DrawBox, DrawBox2 and DrawHBox stretch a one-frame skin
// over a box, keeping corners and edges at their natural size. Where the skin
// is cut comes from the marker pixels of its border, read at load time.
#include "TarnTextureData.h"
#include "TarnTile.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <vector>

namespace {

// The offs of the markers of list that count for want: 0 any, 1 red, 2 green.
std::vector<int> markerOffsets(TarnTextureMarkerData** list, int want) {
    std::vector<int> out;
    int n = list ? _arrayGetSize((void***)&list) : 0;
    for (int i = 0; i < n; i++) {
        u32 c = list[i]->color;
        if (want == 0 || (want == 1 && (c >> 24)) || (want == 2 && ((c >> 16) & 0xFF)))
            out.push_back(list[i]->offs);
    }
    return out;
}

}  // namespace

void TarnTile::queueCell(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, u32 color,
                         float z) {
    SpritePoint p[4] = {{x0, y0, u0, v0, color},
                        {x1, y0, u1, v0, color},
                        {x1, y1, u1, v1, color},
                        {x0, y1, u0, v1, color}};
    QueuePoints(z, y1, (u16)(int)x1, 4, p);
}

void TarnTile::reportMarkerError(const char* op, const char* message) {
    if (marker_error_reported)
        return;
    marker_error_reported = true;
    Errorf("%s(%s): %s", op, filename ? filename : "(null)", message);
}

TarnTexturePerTileMarkerData* TarnTile::boxMarkers(const char* op) {
    assertf_util(totalTiles == 1, "totalTiles == 1");
    TarnTextureMarkers* m = layers[0]->markers;
    if (!m)
        return nullptr;
    if (!m->per_tile || !_arrayGetSize((void***)&m->per_tile) || !m->per_tile[0]) {
        reportMarkerError(op, "No markers found");
        return nullptr;
    }
    return m->per_tile[0];
}

float TarnTile::DrawBox(float x, float y, float z, float w, float h, int color, float s) {
    if (skipDraw())
        return h;
    TarnTexturePerTileMarkerData* pt = boxMarkers("DrawBox");
    std::vector<int> hm, vm;
    if (pt) {
        hm = markerOffsets(pt->markers_horiz, 0);
        vm = markerOffsets(pt->markers_vert, 0);
        if (hm.size() != 2 || vm.size() != 2) {
            reportMarkerError("DrawBox", "Expected exactly 2 horizontal and 2 vertical markers ");
            pt = nullptr;
        }
    }
    if (!pt) {
        DrawStretched4Color(x, y, z, w, h, 0, 0, color, color, color, color, -1e20f);
        return h;
    }
    TarnTexture* t = layers[0];
    float IW = (float)t->width, IH = (float)t->height, W = (float)t->alloc_width, H = (float)t->alloc_height;
    int h0 = hm[0], h1 = hm[1], v0 = vm[0], v1 = vm[1];
    float lw = (int)(h0 + 1) * s, rw = (int)(IW - h1) * s, th = (int)(v0 + 1) * s, bth = (int)(IH - v1) * s;
    float D = ((int)(v0 + 1) + (int)(IH - v1)) * s;
    if (h > D)
        D = h;
    float mw = w - (lw + rw), mh = D - bth - th;
    float cx[3] = {x, x + lw, mw > 0 ? x + lw + mw : x + lw};
    float cw[3] = {lw, mw, rw};
    float cy[3] = {y, y + th, y + D - bth};
    float ch[3] = {th, mh, bth};
    float u[3][2] = {{0, (h0 + 1) / W}, {(h0 + 1) / W + 0.5f / W, h1 / W - 0.5f / W}, {h1 / W, IW / W}};
    float v[3][2] = {{0, (v0 + 1) / H}, {(v0 + 1) / H + 0.5f / H, v1 / H - 0.5f / H}, {v1 / H, IH / H}};
    for (int row = 0; row < 3; row++) {
        if (row == 1 && !(mh > 0))
            continue;
        for (int col = 0; col < 3; col++) {
            if (col == 1 && !(mw > 0))
                continue;
            queueCell(cx[col], cy[row], cx[col] + cw[col], cy[row] + ch[row], u[col][0], v[row][0], u[col][1],
                      v[row][1], (u32)color, z);
        }
    }
    return D;
}

float TarnTile::DrawBox2(float ox, float oy, float ow, float oh, float x, float y, float z, float w, float h, int color,
                         float s) {
    if (skipDraw())
        return h;
    TarnTexturePerTileMarkerData* pt = boxMarkers("DrawBox2");
    std::vector<int> hr, hg, vr, vg;
    if (pt) {
        hr = markerOffsets(pt->markers_horiz, 1);
        hg = markerOffsets(pt->markers_horiz, 2);
        vr = markerOffsets(pt->markers_vert, 1);
        vg = markerOffsets(pt->markers_vert, 2);
        if (hr.size() != 4 || hg.size() != 2) {
            reportMarkerError("DrawBox2", "Expected exactly 4 red and 2 green horizontal markers");
            pt = nullptr;
        } else if (vr.size() != 4 || vg.size() != 2) {
            reportMarkerError("DrawBox2", "Expected exactly 4 red and 2 green vertical markers");
            pt = nullptr;
        }
    }
    if (!pt) {
        DrawStretched4Color(x, y, z, w, h, 0, 0, color, color, color, color, -1e20f);
        return h;
    }
    TarnTexture* t = layers[0];
    float IW = (float)t->width, IH = (float)t->height, W = (float)t->alloc_width, H = (float)t->alloc_height;
    // Horizontal: positions and widths of the five columns, with their u.
    float bx = x - (hg[0] - hr[0]) * s;
    float bw = w + (hg[0] - hr[0]) * s + (hr[3] - hg[1]) * s;
    float aw = (int)(hr[1] - hr[0] + 1) * s, cw = (int)(hr[3] - hr[2] + 1) * s, mw = bw - aw - cw;
    float colx[5] = {ox, bx, bx + aw, mw > 0 ? bx + aw + mw : bx + aw, bx + bw};
    float colw[5] = {bx - ox, aw, mw, cw, ox + ow - (bx + bw)};
    float colu[5][2] = {{0, (hr[0] + 1) / W - 0.5f / W},
                        {(hr[0] + 1) / W, (hr[1] + 1) / W},
                        {(hr[1] + 1) / W + 0.5f / W, hr[2] / W - 0.5f / W},
                        {hr[2] / W, hr[3] / W},
                        {hr[3] / W + 0.5f / W, IW / W}};
    // Vertical, the same with y.
    float by = y - (vg[0] - vr[0]) * s;
    float ah = (int)(vr[1] - vr[0] + 1) * s, ch = (int)(vr[3] - vr[2] + 1) * s;
    float bh = ((int)(vr[1] - vr[0] + 1) + (int)(vr[3] - vr[2] + 1)) * s;
    float want = h + (vg[0] - vr[0]) * s + (vr[3] - vg[1]) * s;
    if (want > bh)
        bh = want;
    float mh = bh - ah - ch;
    float rowy[5] = {oy, by, by + ah, by + bh - ch, by + bh};
    float rowh[5] = {by - oy, ah, mh, ch, oy + oh - (by + bh)};
    float rowv[5][2] = {{0, (vr[0] + 1) / H - 0.5f / H},
                        {(vr[0] + 1) / H, (vr[1] + 1) / H},
                        {(vr[1] + 1) / H + 0.5f / H, vr[2] / H - 0.5f / H},
                        {vr[2] / H, vr[3] / H},
                        {vr[3] / H + 0.5f / H, IH / H}};
    for (int r = 0; r < 5; r++) {
        if (r != 1 && r != 3 && !(rowh[r] > 0))
            continue;
        for (int c = 0; c < 5; c++) {
            if (c != 1 && c != 3 && !(colw[c] > 0))
                continue;
            queueCell(colx[c], rowy[r], colx[c] + colw[c], rowy[r] + rowh[r], colu[c][0], rowv[r][0], colu[c][1],
                      rowv[r][1], (u32)color, z);
        }
    }
    return bh;
}

void TarnTile::DrawHBox(float x, float y, float z, float w, int color, float s) {
    if (skipDraw())
        return;
    TarnTexturePerTileMarkerData* pt = boxMarkers("DrawHBox");
    if (!pt)
        return;
    std::vector<int> vm = markerOffsets(pt->markers_vert, 0);
    std::vector<int> hr = markerOffsets(pt->markers_horiz, 1), hg = markerOffsets(pt->markers_horiz, 2);
    if (vm.size() != 1) {
        reportMarkerError("DrawHBox", "Expected exactly 1 vertical marker");
        return;
    }
    if (hr.size() != 2 || hg.size() != 2) {
        reportMarkerError("DrawHBox", "Expected exactly 2 red and 2 green horizontal markers");
        return;
    }
    TarnTexture* t = layers[0];
    float IW = (float)t->width, IH = (float)t->height, W = (float)t->alloc_width, H = (float)t->alloc_height;
    float top = y - vm[0] * s, height = IH * s;
    float left = x - (hg[0] + 1) * s;
    float bw = w + ((hg[0] + 1) + IW - hg[1]) * s;
    float lw = (int)(hr[0] + 1) * s, rw = (int)(IW - hr[1]) * s, mw = bw - (lw + rw);
    if (mw < 0) {
        float s2 = bw / (lw + rw) * s;
        lw = (int)(hr[0] + 1) * s2;
        rw = (int)(IW - hr[1]) * s2;
    }
    float v0 = 0.5f / H, v1 = IH / H - 0.5f / H;
    queueCell(left, top, left + lw, top + height, 0.5f / W, v0, (hr[0] + 1) / W, v1, (u32)color, z);
    if (mw > 0)
        queueCell(left + lw, top, left + lw + mw, top + height, (hr[0] + 1) / W + 0.5f / W, v0, hr[1] / W - 0.5f / W,
                  v1, (u32)color, z);
    float rx = left + lw + (mw > 0 ? mw : 0);
    queueCell(rx, top, rx + rw, top + height, hr[1] / W, v0, IW / W - 0.5f / W, v1, (u32)color, z);
}
