// Word wrapping: splits text into words at spaces and line feeds, places each
// word on the current line or the next, and splits words wider than a line.
#include "TarnFont.h"
#include "utilAssert.h"
#include "utilUTF8.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Reports the text from begin to end (not included) of the caller's buffer.
void reportPiece(const TarnFontWordCallback& word_cb, float x, int line, char* begin, char* end) {
    if (!word_cb)
        return;
    char saved = *end;
    *end = 0;
    word_cb(x, line, begin);
    *end = saved;
}

}  // namespace

int TarnFont::WrapLinesScaled(float width, float indent, float xscale, const char* text,
                              const TarnFontWordCallback& word_cb) {
    std::string copy = text ? text : "";
    char* buf = &copy[0];
    const FontCharInfo* space_glyph = ascii_infos[(unsigned char)' '];
    const float font_size = font_info ? (float)font_info->font_size : 0.0f;
    const float space = space_glyph ? ((float)space_glyph->w + space_glyph->xpad) * xscale : font_size * xscale;
    const float pad_adv = calcXAdvance(xscale);
    const float tab = font_size * xscale * 4;

    int line = 0;
    float x = 0, word_x = 0;
    char* word = buf;
    bool split = false;
    // True while the current piece starts its line: a split before its first
    // character would leave the line empty and place that character again.
    bool fresh_line = true;
    char* p = buf;
    for (;;) {
        char* at = p;
        unsigned code = (unsigned char)*at;
        if (code == ' ' || code == '\n' || code == 0) {
            if (!split && x > width && x - word_x > width) {
                // Wider than a whole line: read it again, splitting where lines fill up.
                p = word;
                x = word_x;
                split = true;
                continue;
            }
            if (!split && x > width) {
                float word_w = x - word_x;
                line++;
                x = indent + word_w;
                word_x = indent;
            }
            reportPiece(word_cb, word_x, line, word, at);
            if (code == '\n') {
                line++;
                x = indent;
                word_x = indent;
                fresh_line = true;
            } else {
                x += space;
                if (code == 0) {
                    last_line_width = x;
                    return line + 1;
                }
                word_x = x;
                fresh_line = false;
            }
            split = false;
            p = at + 1;
            word = p;
            continue;
        }
        const char* next = at;
        code = utf8GetChar(next);
        p = (char*)next;
        float advance = 0;
        if (code == '\t') {
            float stop = tab > 0 ? (std::floor(x / tab) + 1) * tab : x;
            advance = stop - x;
        } else if (const FontCharInfo* g = glyphForText(code)) {
            advance = glyphAdvance(g, xscale, pad_adv);
        }
        x += advance;
        if (split && x >= width && (at > word || !fresh_line)) {
            reportPiece(word_cb, word_x, line, word, at);
            line++;
            word_x = indent;
            word = at;
            x = indent + advance;
            fresh_line = true;
        }
    }
}

int TarnFont::WrapLines(float width, float indent, float size, const char* text, const TarnFontWordCallback& word_cb) {
    float xscale = font_info ? size / (float)font_info->font_size : 0.0f;
    return WrapLinesScaled(width, indent, xscale, text, word_cb);
}

int TarnFont::WrapLinesScaledW(float width, float indent, float xscale, const wchar_t* text,
                               const TarnFontWordCallback& word_cb) {
    assert_util(!word_cb);
    std::string utf8;
    if (text) {
        utf8.resize(utf8WideToUTF8Len(text) + 1);
        utf8WideToUTF8(&utf8[0], utf8.size(), text);
    }
    return WrapLinesScaled(width, indent, xscale, utf8.c_str(), TarnFontWordCallback());
}

int TarnFont::WrapLinesW(float width, float indent, float size, const wchar_t* text,
                         const TarnFontWordCallback& word_cb) {
    float xscale = font_info ? size / (float)font_info->font_size : 0.0f;
    return WrapLinesScaledW(width, indent, xscale, text, word_cb);
}
