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

// Appends one "key value" line at the given indent.
void field(std::string& out, const char* indent, const char* key, const std::string& value) {
    out += indent;
    out += key;
    out += ' ';
    out += value;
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
        field(out, "\t", "c", std::to_string(g.c));
        field(out, "\t", "x0", floatText(g.x0));
        field(out, "\t", "y0", floatText(g.y0));
        field(out, "\t", "yoffs", floatText(g.yoffs));
        field(out, "\t", "xpad", floatText(g.xpad));
        field(out, "\t", "sc", floatText(g.sc));
        field(out, "\t", "w", std::to_string(g.w));
        field(out, "\t", "h", std::to_string(g.h));
        field(out, "\t", "imgIdx", std::to_string(g.imgIdx));
        out += "End\n";
    }
    field(out, "", "font_size", std::to_string(header.font_size));
    field(out, "", "imageW", std::to_string(header.imageW));
    field(out, "", "imageH", std::to_string(header.imageH));
    field(out, "", "spread", std::to_string(header.spread));
    field(out, "", "noFilter", std::to_string(header.noFilter));
    field(out, "", "channels", std::to_string(header.channels));
    out += "End\n";
    return out;
}
