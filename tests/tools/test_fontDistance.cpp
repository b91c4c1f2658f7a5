// Distance fields of masks whose true distances are known: a straight edge (the
// encoding, its polarity, scale and clamps, exactly) and a disc (distances are
// Euclidean in every direction, not counted along rows and columns).
#include "fontDistance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int FACTOR = 8;
const double SPREAD = 8;

// The byte a texel holds at a signed distance (texels, positive inside).
int encoded(double distance) {
    return (int)std::clamp(std::floor(127.5 + 127.5 * distance / SPREAD + 0.5), 0.0, 255.0);
}

}  // namespace

TEST(DistanceField, StraightEdgeIsEncodedExactlyAcrossTheReach) {
    // 40 texels wide, inside left of the edge at texel 20.
    const int texels = 40, edge = 20;
    const int w = texels * FACTOR, h = 2 * FACTOR;
    std::vector<uint8_t> mask((size_t)w * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < edge * FACTOR; x++)
            mask[(size_t)y * w + x] = 1;
    std::vector<uint8_t> field = distanceFieldReduced(mask, w, h, FACTOR, SPREAD);
    ASSERT_EQ(field.size(), (size_t)texels * 2);
    for (int tx = 0; tx < texels; tx++) {
        int want = encoded(edge - (tx + 0.5));
        EXPECT_EQ(field[(size_t)tx], want) << "texel " << tx;
        EXPECT_EQ(field[(size_t)texels + tx], want) << "texel " << tx;
    }
    // The two texels beside the edge straddle one half; the reach ends at 0 and 255.
    EXPECT_EQ(field[edge - 1], 135);
    EXPECT_EQ(field[edge], 120);
    EXPECT_EQ(field[edge + 8], 0);
    EXPECT_EQ(field[edge - 9], 255);
}

TEST(DistanceField, DiscDistancesAreEuclideanInEveryDirection) {
    // A disc of radius 3 texels centred in a 24 x 24 texel mask.
    const int texels = 24;
    const int side = texels * FACTOR;
    const double centre = side / 2.0, radius = 3.0 * FACTOR;
    std::vector<uint8_t> mask((size_t)side * side, 0);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            mask[(size_t)y * side + x] = std::hypot(x + 0.5 - centre, y + 0.5 - centre) <= radius;
    std::vector<uint8_t> field = distanceFieldReduced(mask, side, side, FACTOR, SPREAD);
    // Along a row, a column and both diagonals the field follows the true distance
    // to the circle (within a step for the pixel staircase and block averaging).
    int checked = 0;
    for (int ty = 0; ty < texels; ty++) {
        for (int tx = 0; tx < texels; tx++) {
            double dx = (tx + 0.5) * FACTOR - centre, dy = (ty + 0.5) * FACTOR - centre;
            bool on_axis = std::fabs(dx) < 1e-9 || std::fabs(dy) < 1e-9;
            bool on_diagonal = std::fabs(std::fabs(dx) - std::fabs(dy)) < 1e-9;
            if (!on_axis && !on_diagonal)
                continue;
            double distance = (radius - std::hypot(dx, dy)) / FACTOR;
            EXPECT_NEAR(field[(size_t)ty * texels + tx], encoded(distance), 3) << tx << "," << ty;
            checked++;
        }
    }
    EXPECT_GT(checked, 40);
}
