// Colours: packed and byte colours, darkening and blending, RGB/HSV conversions
// and the HSV shift.
#include "utilColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(Color, ByteColourConstantsAndConversion) {
    struct {
        const Color* c;
        u8 r, g, b, a;
        // clang-format off
    } constants[] = {
        {&color_white, 255, 255, 255, 255}, {&color_black, 0, 0, 0, 255},
        {&color_red, 255, 0, 0, 255},       {&color_green, 0, 255, 0, 255},
        {&color_blue, 0, 0, 255, 255},
    };
    // clang-format on
    for (const auto& k : constants) {
        EXPECT_EQ(k.c->rgba[0], k.r);
        EXPECT_EQ(k.c->rgba[1], k.g);
        EXPECT_EQ(k.c->rgba[2], k.b);
        EXPECT_EQ(k.c->rgba[3], k.a);
    }
    Color c = colorFromInt(0x11223344u);
    EXPECT_EQ(c.rgba[0], 0x11);
    EXPECT_EQ(c.rgba[1], 0x22);
    EXPECT_EQ(c.rgba[2], 0x33);
    EXPECT_EQ(c.rgba[3], 0x44);
    // Red of the packed word is the first byte in memory.
    EXPECT_EQ(colorFromInt(0xFF0000FFu).integer, color_red.integer);
    EXPECT_EQ(colorFromARGBInt(0x80FF0102u), 0x80FF0102u);
}

TEST(Color, PackedDarkenAndLerp) {
    struct {
        u32 c;
        float f;
        u32 expect;
        // clang-format off
    } darken[] = {
        {0xFF8040FFu, 0.5f, 0x7F4020FFu},
        {0x12345678u, 1.0f, 0x12345678u},
        {0x10203040u, 0.0f, 0x00000040u},  // alpha kept
        {0x80808080u, 2.0f, 0x00000080u},  // 256 keeps its low 8 bits: 0
        {0x40404011u, 3.0f, 0xC0C0C011u},
        {0x01020304u, -1.0f, 0xFFFEFD04u},  // -1, -2, -3 as bytes
        {0xFFFFFF22u, 1e20f, 0x00000022u},  // beyond the int range: 0
    };
    // clang-format on
    for (const auto& d : darken) {
        EXPECT_EQ(colorIntDarken(d.c, d.f), d.expect) << std::hex << d.c << " by " << d.f;
    }

    struct {
        u32 a, b;
        float t;
        u32 expect;
    } lerp[] = {
        {0x000000FFu, 0xFFFFFFFFu, 0.5f, 0x7F7F7FFFu},
        {0x11223344u, 0xAABBCCDDu, 0.0f, 0x11223344u},
        {0x11223344u, 0xAABBCCDDu, 1.0f, 0xAABBCCDDu},
        {0xFF000000u, 0x00000000u, 0.5f, 0x7F000000u},   // 127.5 truncates down
        {0x10101010u, 0x20202020u, 2.0f, 0x30303030u},   // extrapolates
        {0x00000000u, 0xFF000000u, -0.5f, 0x81000000u},  // -127 keeps its low 8 bits
        {0x00000000u, 0x000000FFu, 0.999f, 0x000000FEu},
    };
    for (const auto& l : lerp) {
        EXPECT_EQ(colorIntLerp(l.a, l.b, l.t), l.expect) << std::hex << l.a << " " << l.b << " " << l.t;
    }
}

TEST(Color, ByteColourDarken) {
    Color c = {{200, 100, 51, 77}};
    Color d = colorDarken(c, 0.5f);
    EXPECT_EQ(d.rgba[0], 100);
    EXPECT_EQ(d.rgba[1], 50);
    EXPECT_EQ(d.rgba[2], 25);
    EXPECT_EQ(d.rgba[3], 77);
    d = colorDarken(c, 2.0f);  // 400, 200, 102: low 8 bits
    EXPECT_EQ(d.rgba[0], 400 & 0xFF);
    EXPECT_EQ(d.rgba[1], 200);
    EXPECT_EQ(d.rgba[2], 102);
    EXPECT_EQ(d.rgba[3], 77);
}

TEST(Color, RGBtoHSVKnownValues) {
    struct {
        float r, g, b;
        float h, s, v;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, -1, 0, 0.5f},  // grey
        {0, 0, 0, -1, 0, 0},              // black
        {1, 0, 0, 0, 1, 1},               // red
        {0, 1, 0, 120, 1, 1},             // green
        {0, 0, 1, 240, 1, 1},             // blue
        {1, 1, 0, 60, 1, 1},              // yellow: red wins the tie
        {0, 1, 1, 180, 1, 1},             // cyan: green wins the tie
        {1, 0, 1, 300, 1, 1},             // magenta: negative hue wrapped
        {0.5f, 0.25f, 0, 30, 1, 0.5f},
        {1, 0.5f, 0.5f, 0, 0.5f, 1},
    };
    for (const auto& c : cases) {
        float h, s, v;
        RGBtoHSV(&h, &s, &v, c.r, c.g, c.b);
        EXPECT_NEAR(h, c.h, 1e-4) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(v, c.v, 1e-6) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Color, HSVtoRGBKnownValues) {
    struct {
        float h, s, v;
        float r, g, b;
    } cases[] = {
        {0, 0, 0.25f, 0.25f, 0.25f, 0.25f},  // no saturation: grey whatever the hue
        {-1, 0, 1, 1, 1, 1},
        {0, 1, 1, 1, 0, 0},
        {60, 1, 1, 1, 1, 0},
        {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},
        {300, 1, 1, 1, 0, 1},
        {330, 1, 1, 1, 0, 0.5f},  // sector 5
        {360, 1, 1, 1, 0, 0},     // wraps once
        {480, 1, 1, 0, 1, 0},
        {-30, 1, 1, 1, 0, 0.5f},  // just below 0 reads as the last sector
        {30, 0.5f, 0.8f, 0.8f, 0.6f, 0.4f},
    };
    for (const auto& c : cases) {
        float r, g, b;
        HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
        EXPECT_NEAR(r, c.r, 1e-5) << "h " << c.h;
        EXPECT_NEAR(g, c.g, 1e-5) << "h " << c.h;
        EXPECT_NEAR(b, c.b, 1e-5) << "h " << c.h;
    }
}

TEST(Color, ByteColoursSurviveTheRoundTrip) {
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const u8 in[4] = {(u8)r, (u8)g, (u8)b, 9};
                float hsv[3];
                RGBAtoHSV(in, hsv);
                u8 out[4] = {0, 0, 0, 0};
                HSVtoRGBA(hsv, out);
                EXPECT_LE(abs(out[0] - r), 1) << r << "," << g << "," << b;
                EXPECT_LE(abs(out[1] - g), 1) << r << "," << g << "," << b;
                EXPECT_LE(abs(out[2] - b), 1) << r << "," << g << "," << b;
                EXPECT_EQ(out[3], 255);
            }
    // Out-of-range values wrap to their low 8 bits instead of clamping.
    const float over[3] = {0, 0, 2};  // grey with value 2: 510
    u8 out[4];
    HSVtoRGBA(over, out);
    EXPECT_EQ(out[0], 510 & 0xFF);
    EXPECT_EQ(out[1], 510 & 0xFF);
    EXPECT_EQ(out[2], 510 & 0xFF);
}

TEST(Color, HSVshiftTable) {
    struct {
        u8 in[4];
        float shift[3];
        u8 expect[4];
        // clang-format off
    } cases[] = {
        {{255, 0, 0, 0x40}, {0, 1, 1}, {255, 0, 0, 0x40}},      // identity
        {{12, 34, 56, 78}, {0, 1, 1}, {12, 34, 56, 78}},        // identity on any colour
        {{255, 0, 0, 0x40}, {0, 1, 0.5f}, {127, 0, 0, 0x40}},   // value halved, alpha kept
        {{255, 0, 0, 200}, {120, 1, 1}, {0, 255, 0, 200}},      // red to green
        {{0, 0, 255, 1}, {240, 1, 1}, {0, 255, 0, 1}},          // 480 wraps once to 120
        {{255, 0, 0, 255}, {0, 2, 1}, {255, 1, 1, 255}},        // saturation 2: -255 wraps to 1
        {{255, 0, 0, 255}, {0, 0, 1}, {255, 255, 255, 255}},    // saturation 0: white
        {{100, 100, 100, 7}, {90, 1, 0.5f}, {50, 50, 50, 7}},   // grey stays grey
        // Negative shifts wrap into 0..360.
        {{255, 0, 0, 255}, {-120, 1, 1}, {0, 0, 255, 255}},     // red to blue
        {{0, 255, 0, 255}, {-150, 1, 1}, {255, 0, 127, 255}},   // 120 - 150 = 330
        {{255, 0, 0, 9}, {-480, 1, 1}, {0, 0, 255, 9}},         // more than a turn back
        {{0, 0, 255, 255}, {-240, 1, 1}, {255, 0, 0, 255}},     // exactly back to 0
        {{0, 0, 255, 255}, {-360, 1, 1}, {0, 0, 255, 255}},     // a whole turn back
    };
    // clang-format on
    for (const auto& c : cases) {
        u8 px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        HSVshift(px, c.shift);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(px[i], c.expect[i])
                << "byte " << i << " of (" << (int)c.in[0] << "," << (int)c.in[1] << "," << (int)c.in[2]
                << ") shifted by " << c.shift[0] << "," << c.shift[1] << "," << c.shift[2];
        }
    }
}

}  // namespace
