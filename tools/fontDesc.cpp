#include "fontDesc.h"

#include <locale>
#include <sstream>

namespace {

// Shortest text of v with at most six significant digits, in the C locale
// (the loader reads floats with a '.' decimal point).
std::string floatText(float v) {
    if (v == 0.0f)
        return "0";  // also turns -0 into 0
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << (double)v;
    return out.str();
}

void intField(std::string& out, const char* key, long long v) {
    out += '\t';
    out += key;
    out += ' ';
    out += std::to_string(v);
    out += '\n';
}

void floatField(std::string& out, const char* key, float v) {
    out += '\t';
    out += key;
    out += ' ';
    out += floatText(v);
    out += '\n';
}

void headerField(std::string& out, const char* key, int v) {
    out += key;
    out += ' ';
    out += std::to_string(v);
    out += '\n';
}

}  // namespace

std::string fontDescText(const FontDescHeader& header, const std::vector<FontDescGlyph>& glyphs,
                         const std::vector<std::string>& comment) {
    std::string out;
    for (const std::string& line : comment)
        out += "// " + line + "\n";
    for (const FontDescGlyph& g : glyphs) {
        out += "CharInfo\n";
        intField(out, "c", g.c);
        floatField(out, "x0", g.x0);
        floatField(out, "y0", g.y0);
        floatField(out, "yoffs", g.yoffs);
        floatField(out, "xpad", g.xpad);
        floatField(out, "sc", g.sc);
        intField(out, "w", g.w);
        intField(out, "h", g.h);
        intField(out, "imgIdx", g.imgIdx);
        out += "End\n";
    }
    headerField(out, "font_size", header.font_size);
    headerField(out, "imageW", header.imageW);
    headerField(out, "imageH", header.imageH);
    headerField(out, "spread", header.spread);
    headerField(out, "noFilter", header.noFilter);
    headerField(out, "channels", header.channels);
    out += "End\n";
    return out;
}
