// Wraps arbitrary text at arbitrary widths and indents (the first eight bytes,
// as two floats) with a font of uneven advances: the wrap must end, report
// every character exactly once, and use a number of lines bounded by the
// text's length.
#include "fuzzSupport.h"
#include "TarnFont.h"
#include "utilParser.h"
#include "utilUTF8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Glyphs for the printable ASCII characters with advances from 1 to 40 texels,
// a wide one for U+00E9 and the missing-glyph symbol.
static TarnFont* makeFont() {
    std::string text;
    auto glyph = [&](int c, int w, int xpad) {
        text += "CharInfo c " + std::to_string(c) + " x0 0 y0 0 w " + std::to_string(w) + " h 10 xpad " +
                std::to_string(xpad) + " sc 1 imgIdx 0 End\n";
    };
    for (int c = 32; c <= 126; c++)
        glyph(c, c % 37, (c % 5) - 1);
    glyph(0xE9, 60, 2);
    glyph(0xFFFD, 12, 0);
    text += "font_size 32 spread 4 End\n";
    FontInfo* info = (FontInfo*)calloc(1, sizeof(FontInfo));
    if (!parserLoadFromMem(&text[0], info, parse_FontInfo, 0))
        abort();
    TarnFont* font = new TarnFont();
    if (!font->TarnFontCreateFromInfo(info, {{64, 64}}, "fuzz"))
        abort();
    return font;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TarnFont* font = makeFont();
    if (size < 8)
        return 0;
    float width, indent;
    memcpy(&width, data, 4);
    memcpy(&indent, data + 4, 4);
    std::string text((const char*)data + 8, size - 8);
    text = text.c_str();  // the wrapper reads up to the first NUL
    std::string reported;
    int lines = font->WrapLinesScaled(width, indent, 1.0f, text.c_str(), [&](float, int line, const char* word) {
        if (line < 0)
            abort();
        reported += word;
    });
    // Every character but the blank and line feed bytes that end words, as the
    // decoder splits the text (a malformed sequence may swallow the next byte,
    // and an overlong encoding of a line feed is an ordinary character).
    std::string expected;
    for (const char* s = text.c_str(); *s;) {
        const char* start = s;
        utf8GetChar(s);
        if (*start != ' ' && *start != '\n')
            expected.append(start, s);
    }
    if (reported != expected)
        abort();
    if (lines < 1 || (size_t)lines > 2 * text.size() + 1)
        abort();
    return 0;
}
