// chargen: the example game's character file and a picture to read with it,
// from the face that the default font is made from (DejaVu Sans), so that the
// text-reading example reads text in the program's own typeface.
//
// Each character is rendered unhinted at 12 pixels per em with its baseline
// below row 9 of a 13-row cell, the rows the text reader compares. Coverage of
// 160 and more becomes solid ink (black), of 48 to 159 edge ink (grey), less
// is background. A character whose cell has a blank column inside, is wider
// than the reader's 20 columns, or equals a character written before it is
// left out of the file (and the picture's text uses none of those).
//
// The picture shows two lines of text in a text window: a one-pixel frame in
// the reader's default border colour around the reader's default background,
// with the characters set one blank column apart and a space as four.
//
//   chargen <face.ttf> <charTemplate.txt> <text_sample.png>
#include "fontRaster.h"
#include "toolPng.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const int PIXEL_SIZE = 12;
const int ROWS = 13;
const int BASELINE = 10;  // rows above the baseline: 0 .. 9
const int MAX_COLUMNS = 20;
const int SPACE = 4;  // blank columns of a space, as the reader counts one

const char* const characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;!?'-+=()/";
const char* const sample_lines[] = {"Pickwell reads this text", "in its own font: 42."};

const uint32_t BORDER = 0x6B4629;
const uint32_t BACKGROUND = 0xF0E0C0;
const uint32_t SOLID = 0x000000;
const uint32_t EDGE = 0x808080;

// A character's cell: per column, the rows of solid and of edge ink as bits.
struct Cell {
    std::vector<int> solid, edge;
};

// The cell of code, trimmed to its inked columns; false when FreeType fails
// or the glyph has no ink, does not fit the rows, or has a blank column inside.
bool makeCell(const FontFace& face, unsigned code, Cell* cell) {
    GlyphCoverage g;
    if (!face.render(code, PIXEL_SIZE, &g) || g.width == 0)
        return false;
    cell->solid.assign((size_t)g.width, 0);
    cell->edge.assign((size_t)g.width, 0);
    for (int j = 0; j < g.rows; j++) {
        int row = BASELINE - g.top + j;
        for (int i = 0; i < g.width; i++) {
            int c = g.pixels[(size_t)j * g.width + i];
            if (c < 48)
                continue;
            if (row < 0 || row >= ROWS)
                return false;
            (c >= 160 ? cell->solid : cell->edge)[(size_t)i] |= 1 << row;
        }
    }
    while (!cell->solid.empty() && !cell->solid.back() && !cell->edge.back()) {
        cell->solid.pop_back();
        cell->edge.pop_back();
    }
    while (!cell->solid.empty() && !cell->solid.front() && !cell->edge.front()) {
        cell->solid.erase(cell->solid.begin());
        cell->edge.erase(cell->edge.begin());
    }
    if (cell->solid.empty() || cell->solid.size() > MAX_COLUMNS)
        return false;
    for (size_t i = 0; i < cell->solid.size(); i++)
        if (!cell->solid[i] && !cell->edge[i])
            return false;
    return true;
}

std::string templateLine(const Cell& cell, char c) {
    std::string line = std::to_string(cell.solid.size()) + ",";
    for (int s : cell.solid)
        line += std::to_string(s) + ",";
    for (int e : cell.edge)
        line += std::to_string(e) + ",";
    return line + c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: chargen <face.ttf> <charTemplate.txt> <text_sample.png>\n");
        return 2;
    }
    FontFace face;
    if (!face.open(argv[1]))
        return 1;
    std::map<char, Cell> cells;
    std::map<std::string, char> seen;  // a cell's line without its character
    std::string file;
    for (const char* p = characters; *p; p++) {
        Cell cell;
        if (!makeCell(face, (unsigned char)*p, &cell))
            continue;
        std::string key = templateLine(cell, ' ');
        if (seen.count(key))
            continue;
        seen[key] = *p;
        cells[*p] = cell;
        file += templateLine(cell, *p) + "\n";
    }
    for (const char* line : sample_lines)
        for (const char* p = line; *p; p++)
            if (*p != ' ' && !cells.count(*p)) {
                fprintf(stderr, "chargen: the sample's '%c' has no distinct cell\n", *p);
                return 1;
            }
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
        fprintf(stderr, "chargen: cannot write %s\n", argv[2]);
        return 1;
    }

    // The text window: 10 pixels of margin left of the text, 8 above each
    // line's cell, lines 20 rows apart.
    const int margin = 10, line_step = 20;
    int text_w = 0;
    for (const char* line : sample_lines) {
        int x = 0;
        for (const char* p = line; *p; p++)
            x += *p == ' ' ? SPACE - 1 : (int)cells[*p].solid.size() + (p == line ? 0 : 1);
        text_w = std::max(text_w, x);
    }
    const int w = text_w + 2 * margin, h = (int)(sizeof(sample_lines) / sizeof(*sample_lines)) * line_step + 2 * margin;
    std::vector<uint32_t> px((size_t)w * h, BACKGROUND);
    for (int x = 0; x < w; x++)
        px[(size_t)x] = px[(size_t)(h - 1) * w + x] = BORDER;
    for (int y = 0; y < h; y++)
        px[(size_t)y * w] = px[(size_t)y * w + w - 1] = BORDER;
    int top = margin;
    for (const char* line : sample_lines) {
        int x = margin;
        for (const char* p = line; *p; p++) {
            if (*p == ' ') {
                x += SPACE - 1;  // with the separator column that follows
                continue;
            }
            if (p != line)
                x++;
            const Cell& cell = cells[*p];
            for (size_t i = 0; i < cell.solid.size(); i++, x++)
                for (int j = 0; j < ROWS; j++) {
                    uint32_t ink = cell.solid[i] >> j & 1 ? SOLID : cell.edge[i] >> j & 1 ? EDGE : BACKGROUND;
                    if (ink != BACKGROUND)
                        px[(size_t)(top + j) * w + x] = ink;
                }
        }
        top += line_step;
    }
    std::vector<uint8_t> rgba;
    for (uint32_t p : px) {
        rgba.push_back((uint8_t)(p >> 16));
        rgba.push_back((uint8_t)(p >> 8));
        rgba.push_back((uint8_t)p);
        rgba.push_back(255);
    }
    if (!pngWrite(argv[3], w, h, 4, rgba)) {
        fprintf(stderr, "chargen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
