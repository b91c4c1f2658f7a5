// A small bitmap font for the text-reading tests and benchmark: each glyph is
// a grid of 13 rows ('#' solid ink 0x000000, '+' edge ink 0x808080, '.'
// background), row 9 the baseline. The same grids give the character file's
// lines and the pixels of the scene, which is installed as the capture.
#pragma once

#include "utilTypes.h"
#include "captureFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace texttest {

// Scene colours: background inside the default background range, and inks.
const u32 BACKGROUND = 0xF0E0C0;
const u32 SOLID = 0x000000;
const u32 EDGE = 0x808080;

struct Glyph {
    const char* text;
    const char* rows[13];
};

inline int glyphWidth(const Glyph& g) {
    return (int)strlen(g.rows[0]);
}

// Solid and edge mask of column c.
inline void glyphMasks(const Glyph& g, int c, int* solid, int* edge) {
    *solid = *edge = 0;
    for (int j = 0; j < 13; j++) {
        if (g.rows[j][c] == '#')
            *solid |= 1 << j;
        if (g.rows[j][c] == '+')
            *edge |= 1 << j;
    }
}

// The glyph's character-file line: "N,s1,..,sN,e1,..,eN,TEXT".
inline std::string templateLine(const Glyph& g) {
    int n = glyphWidth(g);
    std::string s = std::to_string(n) + ",", e;
    for (int c = 0; c < n; c++) {
        int sm, em;
        glyphMasks(g, c, &sm, &em);
        s += std::to_string(sm) + ",";
        e += std::to_string(em) + ",";
    }
    return s + e + g.text;
}

// The font, in file order. Every glyph's first column differs from the others'
// except where a test needs it: A and B share their first three columns, O and
// 0 are the same grid.
inline const std::vector<Glyph>& font() {
    static const std::vector<Glyph> glyphs = {
        {"L", {"#...", "#...", "#...", "#...", "#...", "#...", "#...", "#...", "#...", "####", "....", "....", "...."}},
        {"l", {"+#.", "##.", "##.", "##.", "##.", "##.", "##.", "##.", "##.", "###", "...", "...", "..."}},
        {"A", {"...", "...", "###", "#.#", "#.#", "###", "#.#", "#.#", "#.#", "###", "...", "...", "..."}},
        {"B", {"....", "....", "###.", "#.#.", "#.#.", "####", "#.#.", "#.#.", "#.#.", "###.", "....", "....", "...."}},
        {"E", {"....", "....", "....", "####", "#...", "#...", "###.", "#...", "#...", "####", "....", "....", "...."}},
        {"O",
         {".....", ".....", ".....", ".....", ".###.", "#...#", "#...#", "#...#", "#...#", "#####", ".....", ".....",
          "....."}},
        {"0",
         {".....", ".....", ".....", ".....", ".###.", "#...#", "#...#", "#...#", "#...#", "#####", ".....", ".....",
          "....."}},
        {"f", {"..#", ".#.", ".#.", ".#.", "###", ".#.", ".#.", ".#.", ".#.", "##.", "...", "...", "..."}},
        {"th",
         {"+....", "+....", "+#...", "+.#..", "++##+", "+...+", "+...+", "+...+", "+...+", "##.##", ".....", ".....",
          "....."}},
        {"j", {"..#", "...", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "#.#", ".#."}},
        {",", {"..", "..", "..", "..", "..", "..", "..", "..", "##", "##", ".#", "#.", ".."}},
        {".", {".", ".", ".", ".", ".", ".", ".", ".", "#", "#", ".", ".", "."}},
    };
    return glyphs;
}

inline const Glyph& glyph(const char* text) {
    for (const Glyph& g : font())
        if (!strcmp(g.text, text))
            return g;
    abort();
}

// The character file of the whole font.
inline std::string templateFile() {
    std::string s;
    for (const Glyph& g : font())
        s += templateLine(g) + "\n";
    return s;
}

// A picture of 0x00RRGGBB words, rows top-down.
struct Scene {
    int w, h;
    std::vector<u32> px;
    Scene(int width, int height, u32 fill = BACKGROUND) : w(width), h(height), px((size_t)width * height, fill) {}
    u32& at(int x, int y) { return px[(size_t)y * w + x]; }

    // Draws g with its top-left at (x, top), clipped to the picture; returns
    // the column after it.
    int draw(const Glyph& g, int x, int top) {
        for (int j = 0; j < 13; j++)
            for (int c = 0; c < glyphWidth(g); c++)
                if (g.rows[j][c] != '.' && x + c < w && top + j < h)
                    at(x + c, top + j) = g.rows[j][c] == '#' ? SOLID : EDGE;
        return x + glyphWidth(g);
    }
    // Draws glyph texts from (x, top); each item is a glyph's text, or a run of
    // blank columns given as " <n>" (for example " 4"). Glyphs are separated by
    // one blank column. Returns the column after the last glyph.
    int write(const std::vector<std::string>& items, int x, int top) {
        bool first = true;
        for (const std::string& it : items) {
            if (it.size() > 1 && it[0] == ' ') {
                x += atoi(it.c_str() + 1) - 1;  // the separator column counts
                continue;
            }
            if (!first)
                x++;
            first = false;
            x = draw(glyph(it.c_str()), x, top);
        }
        return x;
    }
};

// Installs scene as the capture buffer (words 0xF0RRGGBB, rows bottom-up), as
// a capture would: the strip of the old capture stops being valid.
inline void setCapture(const Scene& s) {
    installCapture(s.w, s.h, s.px.data());
}

}  // namespace texttest
