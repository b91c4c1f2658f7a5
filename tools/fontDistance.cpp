#include "fontDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for "no source pixel": larger than any squared distance on a page.
const double FAR = 1e20;

// One-dimensional squared distance transform (lower envelope of parabolas):
// d[q] = min over p of (q - p)^2 + f[p]. v and z are scratch of n and n + 1.
void squaredDistance1D(const double* f, int n, double* d, int* v, double* z) {
    const double inf = std::numeric_limits<double>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; q++) {
        double s;
        for (;;) {
            int p = v[k];
            s = ((f[q] + (double)q * q) - (f[p] + (double)p * p)) / (2.0 * (q - p));
            if (s > z[k])
                break;
            k--;
        }
        k++;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; q++) {
        while (z[k + 1] < q)
            k++;
        double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

// Squared distance from every pixel to the nearest pixel whose mask value
// equals target (0 on those pixels), columns first, then rows.
std::vector<double> squaredDistanceTo(const std::vector<uint8_t>& mask, int w, int h, bool target) {
    std::vector<double> grid((size_t)w * (size_t)h);
    for (size_t i = 0; i < grid.size(); i++)
        grid[i] = (mask[i] != 0) == target ? 0.0 : FAR;
    int n = std::max(w, h);
    std::vector<double> f((size_t)n), d((size_t)n), z((size_t)n + 1);
    std::vector<int> v((size_t)n);
    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++)
            f[(size_t)y] = grid[(size_t)y * w + x];
        squaredDistance1D(f.data(), h, d.data(), v.data(), z.data());
        for (int y = 0; y < h; y++)
            grid[(size_t)y * w + x] = d[(size_t)y];
    }
    for (int y = 0; y < h; y++) {
        double* row = &grid[(size_t)y * w];
        std::copy(row, row + w, f.begin());
        squaredDistance1D(f.data(), w, row, v.data(), z.data());
    }
    return grid;
}

}  // namespace

std::vector<uint8_t> distanceFieldReduced(const std::vector<uint8_t>& mask, int w, int h, int factor, double spread) {
    std::vector<double> to_outside = squaredDistanceTo(mask, w, h, false);
    std::vector<double> to_inside = squaredDistanceTo(mask, w, h, true);
    int tw = w / factor, th = h / factor;
    std::vector<uint8_t> out((size_t)tw * (size_t)th);
    for (int ty = 0; ty < th; ty++) {
        for (int tx = 0; tx < tw; tx++) {
            double sum = 0;
            for (int y = ty * factor; y < (ty + 1) * factor; y++) {
                for (int x = tx * factor; x < (tx + 1) * factor; x++) {
                    size_t i = (size_t)y * w + x;
                    // Pixel centres lie half a pixel from the edge between two pixels.
                    sum += mask[i] ? std::sqrt(to_outside[i]) - 0.5 : 0.5 - std::sqrt(to_inside[i]);
                }
            }
            double texels = sum / ((double)factor * factor) / factor;
            double value = std::floor(127.5 + 127.5 * texels / spread + 0.5);
            out[(size_t)ty * tw + tx] = (uint8_t)std::clamp(value, 0.0, 255.0);
        }
    }
    return out;
}
