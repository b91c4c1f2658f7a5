// menugen: draws the two pictures of the main menu as RGBA images:
//   - the crest, 128 x 128: a teal shield with a gold rim and the program's
//     lens over a grid of pixels, the logo shown under the version line;
//   - the chat icon, 20 x 20: a plain white speech bubble on a soft blue disc;
//   - the administrator tile, 16 x 16: a small shield quartered in blue and
//     gold, shown beside the buttons that raise the program's rights.
//
//   menugen <Crest.png> <discord.png> <admin.png>
#include "toolShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const int CREST = 128;
const int CHAT = 20;
const int ADMIN = 16;

// Distance to a shield: a rounded rectangle for the upper part and a point at
// the bottom, centred on x = 64.
float shieldDistance(float x, float y) {
    float cx = x - CREST / 2.0f;
    float top = roundedSquareDistance(cx, y - 46, 50, 12);
    // The lower half narrows to a point at y 122 along two straight edges.
    float k = std::clamp((y - 60) / 62.0f, 0.0f, 1.0f);
    float half = 50 * (1 - k * k);
    float lower = y < 60 ? 1e9f : std::max(std::fabs(cx) - half, y - 122);
    return std::min(top, lower);
}

Rgba crestPixel(float x, float y) {
    Rgba p = {0, 0, 0, 0};
    Rgba gold = {0.93f, 0.74f, 0.26f, 1};
    float d = shieldDistance(x, y);
    over(p, gold, coverage(d));
    float shade = 1.0f - y / CREST * 0.4f;
    over(p, {0.08f * shade, 0.50f * shade, 0.55f * shade, 1}, coverage(d + 5));
    // The lens over a 3 x 3 grid, as in the window icon, twice its size.
    float lx = 58, ly = 54, lens = 26;
    for (int gy = 0; gy < 3; gy++)
        for (int gx = 0; gx < 3; gx++) {
            float sx = lx - 16 + gx * 16, sy = ly - 16 + gy * 16;
            Rgba c = (gx + gy) % 2 ? gold : Rgba{0.95f, 0.95f, 0.90f, 1};
            float inside_lens = std::hypot(x - lx, y - ly) - (lens - 5);
            over(p, c, coverage(std::max(roundedSquareDistance(x - sx, y - sy, 6.5f, 2), inside_lens)));
        }
    Rgba white = {1, 1, 1, 1};
    over(p, white, coverage(std::fabs(std::hypot(x - lx, y - ly) - lens) - 4));
    over(p, white, coverage(segmentDistance(x, y, lx + 20, ly + 20, 92, 92, 6)));
    return p;
}

Rgba chatPixel(float x, float y) {
    Rgba p = {0, 0, 0, 0};
    over(p, {0.35f, 0.45f, 0.85f, 1}, coverage(std::hypot(x - 10, y - 10) - 9.5f));
    Rgba white = {1, 1, 1, 1};
    // The bubble: a rounded box with a short tail at its lower left.
    over(p, white, coverage(roundedSquareDistance(x - 10, (y - 9) * 1.4f, 5.5f, 2.5f)));
    over(p, white, coverage(segmentDistance(x, y, 7.5f, 11.5f, 5.5f, 15, 1.2f)));
    return p;
}

Rgba adminPixel(float x, float y) {
    Rgba p = {0, 0, 0, 0};
    // The crest's shield shape, scaled to the tile.
    float k = (float)CREST / ADMIN;
    float d = shieldDistance(x * k, y * k) / k;
    over(p, {0.15f, 0.15f, 0.2f, 1}, coverage(d));
    bool left = x < ADMIN / 2.0f, upper = y < 7.5f;
    Rgba blue = {0.25f, 0.45f, 0.9f, 1}, gold = {0.98f, 0.8f, 0.2f, 1};
    over(p, left == upper ? blue : gold, coverage(d + 1.2f));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: menugen <Crest.png> <discord.png> <admin.png>\n");
        return 2;
    }
    bool ok = writeDrawnImage(argv[1], CREST, CREST, crestPixel) && writeDrawnImage(argv[2], CHAT, CHAT, chatPixel) &&
              writeDrawnImage(argv[3], ADMIN, ADMIN, adminPixel);
    return ok ? 0 : 1;
}
