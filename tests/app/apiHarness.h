// The scene and the game folder that the scripting-API tests drive: a 400 by
// 300 window of the fake game with a search image and a near copy of it, a
// lone red pixel, a window frame in the border colour, and two areas that
// change the scene when pressed; the game "E2E" with its images, made here.
// Positions are scene (window) pixels; scripts subtract the insets.
#pragma once

#include "TarnImageHandler.h"
#include "textTestFont.h"
#include "testSupport.h"

#include "screenReaderFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace apiharness {

constexpr int scene_w = 400, scene_h = 300;
constexpr u32 background = 0xF0E0C0;
// ok.png, 12 by 12: exactly at (200, 150), and with red raised by 30 (RGB
// distance 900 in every pixel) at (200, 60).
constexpr int needle_side = 12;
constexpr int exact_x = 200, exact_y = 150, near_x = 200, near_y = 60;
// A lone red pixel.
constexpr int red_x = 50, red_y = 250;
// A frame in the default border colour: outer corner and size.
constexpr int frame_x = 100, frame_y = 190, frame_w = 80, frame_h = 50;
constexpr u32 border_colour = 0x6B4629;
// The text "LA B" in the test font, its first glyph's top-left corner here,
// inside the frame.
constexpr int text_x = 110, text_y = 205;
// Pressing inside the drag source paints the drag target green; pressing
// inside the XOR button paints the XOR target blue.
constexpr int drag_x = 300, drag_y = 200, drag_side = 40, drag_target_y = 250;
constexpr int xor_button_x = 20, xor_button_y = 20, xor_target_x = 60, xor_target_y = 20, xor_side = 30;

inline u32 needlePixel(int i, int j) {
    return (u32)(20 + i * 15) << 16 | (u32)(40 + j * 12) << 8 | (u32)(100 + (i * j) % 50);
}

inline srtest::Scene scene() {
    srtest::Scene s(scene_w, scene_h, background);
    for (int j = 0; j < needle_side; j++)
        for (int i = 0; i < needle_side; i++) {
            s.at(exact_x + i, exact_y + j) = needlePixel(i, j);
            s.at(near_x + i, near_y + j) = needlePixel(i, j) + (30u << 16);
        }
    s.at(red_x, red_y) = 0xFF0000;
    s.fill(frame_x, frame_y, frame_w, 1, border_colour);
    s.fill(frame_x, frame_y + frame_h - 1, frame_w, 1, border_colour);
    s.fill(frame_x, frame_y, 1, frame_h, border_colour);
    s.fill(frame_x + frame_w - 1, frame_y, 1, frame_h, border_colour);
    texttest::Scene text(frame_w - 2, frame_h - 2);
    text.write({"L", "A", " 4", "B"}, text_x - frame_x - 1, text_y - frame_y - 1);
    for (int j = 0; j < text.h; j++)
        for (int i = 0; i < text.w; i++)
            s.at(frame_x + 1 + i, frame_y + 1 + j) = text.at(i, j);
    s.fill(drag_x, drag_y, drag_side, drag_side, 0x808080);
    s.fill(xor_button_x, xor_button_y, xor_side, xor_side, 0x404040);
    return s;
}

// The fake game's actions file for the scene.
inline std::string actions() {
    char text[256];
    snprintf(text, sizeof(text), "%d %d %d %d %d %d %d %d 00FF00\n%d %d %d %d %d %d %d %d 0000FF\n", drag_x, drag_y,
             drag_side, drag_side, drag_x, drag_target_y, drag_side, drag_side, xor_button_x, xor_button_y, xor_side,
             xor_side, xor_target_x, xor_target_y, xor_side, xor_side);
    return text;
}

// An RGBA image of w by h (rows top-down, as files hold them) from pixel(i, j).
template <typename Pixel>
inline bool writePng(const std::string& path, int w, int h, Pixel pixel) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TarnImage* img = tarnImageCreate(w, h, TextureFormat_RGBA);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            u32 p = pixel(i, j);
            u8* out = img->data + ((size_t)j * w + i) * 4;
            out[0] = (u8)(p >> 16);
            out[1] = (u8)(p >> 8);
            out[2] = (u8)p;
            out[3] = 255;
        }
    bool ok = pngWrite(path.c_str(), img);
    tarnImageFree(img);
    return ok;
}

// The game E2E under root: images/ok.png (the needle), images/blue.png (a 4
// by 4 blue square the scene does not hold) and the test font's character file.
inline bool writeGame(const std::string& root) {
    std::filesystem::create_directories(root + "/games/E2E/data");
    std::ofstream(root + "/games/E2E/data/charTemplate.txt") << texttest::templateFile();
    return writePng(root + "/games/E2E/images/ok.png", needle_side, needle_side, needlePixel) &&
           writePng(root + "/games/E2E/images/blue.png", 4, 4, [](int, int) { return 0x0000FFu; });
}

}  // namespace apiharness
