// Markup text: each input line is split into segments (text, image, link),
// measured, then placed with alignment, shrinking and wrapping, and drawn.
#include "TarnMarkup.h"

#include "TarnFont.h"
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilStrSafe.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const float DEFAULT_SIZE = 22;
const float NULL_DISPLAY_SIZE = 24;
const char* const BROKEN_IMAGE = "data/graphics/ui/BrokenImage.png";
const int MAX_SEGMENTS = 1024;
const float SORT_DEFAULT = -1e20f;

enum SegmentKind { SEG_TEXT, SEG_IMAGE, SEG_LINK };

struct Segment {
    SegmentKind kind;
    float width, height;
    const char* text;  // text and links: in the scratch buffer
    TarnTile* tile;    // images; null when even the broken-image mark is missing
};

// One shared table: the printer is not re-entrant.
Segment segments[MAX_SEGMENTS];

std::function<TarnTile*(const char*)> image_loader;

TarnTile* loadImage(const char* path) {
    return image_loader ? image_loader(path) : tarnUIGetTexture(path);
}

TarnFontStyle colouredStyle(u32 colour) {
    TarnFontStyle s = {};
    s.color = colour;
    return s;
}

const TarnFontStyle default_link_style = colouredStyle(0x8080FFFF);
const TarnFontStyle default_link_hover_style = colouredStyle(0x6060FFFF);

// What one print needs: the display's look with its defaults resolved.
struct Layout {
    TarnMarkupDisplay* display;
    TarnMarkupDims* dims;
    TarnFont* font;
    const TarnFontStyle* text_style;
    const TarnFontStyle* link_style;
    const TarnFontStyle* link_hover_style;
    float sx, sy;
    bool drawing;
};

// Splits one input line into segments: text pieces go into the scratch
// buffer. Past the segment table's end, or with the buffer full, splitting
// stops and the rest of the line is one text piece.
class LineParser {
public:
    LineParser(const Layout& layout, char* scratch, size_t scratch_size)
        : l(layout), buf(scratch), buf_size(scratch_size) {}

    // Returns the segment count; *line_h becomes the tallest segment (at least sy).
    int parse(const char* line, size_t len, float* line_h) {
        count = 0;
        pen = 0;
        height = l.sy;
        piece_start = buf_idx;
        const float tab_w = 4 * l.sx;
        size_t i = 0;
        while (i < len) {
            // One step adds at most two segments, and the end one more.
            if (count >= MAX_SEGMENTS - 3 || buf_idx + 2 >= buf_size) {
                // No room to split further: the rest stays as written.
                appendText(line + i, len - i);
                break;
            }
            const char* at = line + i;
            size_t rest = len - i;
            size_t used = 0;
            if (*at == '[' && (used = bracketTag(at, rest)) != 0) {
                i += used;
            } else if (*at == '[' && (used = imageTag(at, rest)) != 0) {
                i += used;
            } else if (*at == '[' && (used = linkTag(at, rest)) != 0) {
                i += used;
            } else if (*at == '\t') {
                float piece_w = measure(piece());
                float stop = ((int)((pen + piece_w) / tab_w) + 1) * tab_w;
                for (i++; i < len && line[i] == '\t'; i++)
                    stop += tab_w;
                endPiece(stop - pen);
            } else if (*at == ' ' && (l.display->flags & MARKUP_WRAP)) {
                appendText(at, 1);
                i++;
                endPiece(-1);
            } else {
                appendText(at, 1);
                i++;
            }
        }
        endPiece(-1);
        *line_h = height;
        return count;
    }

private:
    const Layout& l;
    char* buf;
    size_t buf_size;
    size_t buf_idx = 0;
    size_t piece_start = 0;
    int count = 0;
    float pen = 0;
    float height = 0;

    const char* piece() {
        buf[buf_idx] = 0;
        return buf + piece_start;
    }

    float measure(const char* text) { return l.font->GetStringWidth(l.text_style, l.sx, text); }

    void appendText(const char* text, size_t n) {
        n = std::min(n, buf_size - 1 - buf_idx);
        memcpy(buf + buf_idx, text, n);
        buf_idx += n;
    }

    void add(SegmentKind kind, float width, float h, const char* text, TarnTile* tile) {
        segments[count++] = Segment{kind, width, h, text, tile};
        pen += width;
    }

    // Ends the pending text piece as a segment of the given width (-1: its
    // measured width). An empty piece makes a segment only with a width.
    void endPiece(float width) {
        const char* text = piece();
        if (!*text && width < 0)
            return;
        add(SEG_TEXT, width < 0 ? measure(text) : width, l.sy, text, nullptr);
        buf_idx++;  // past the piece's terminator
        piece_start = buf_idx;
    }

    size_t bracketTag(const char* at, size_t rest) {
        static const char tag[] = "[bracket]";
        if (rest < sizeof(tag) - 1 || strncmp(at, tag, sizeof(tag) - 1) != 0)
            return 0;
        appendText("[", 1);
        return sizeof(tag) - 1;
    }

    // Finds "[<name>...]content[/<name>]"; returns the length of the whole tag
    // (0 when not closed) with the header's end and the content.
    static size_t findTag(const char* at, size_t rest, const char* name, const char** header_end, const char** content,
                          size_t* content_len) {
        std::string open = std::string("[") + name;
        std::string close = std::string("[/") + name + "]";
        if (rest < open.size() || strncmp(at, open.c_str(), open.size()) != 0)
            return 0;
        const char* end = at + rest;
        const char* bracket = std::find(at + open.size(), end, ']');
        if (bracket == end)
            return 0;
        const char* closing = std::search(bracket + 1, end, close.begin(), close.end());
        if (closing == end)
            return 0;
        *header_end = bracket;
        *content = bracket + 1;
        *content_len = (size_t)(closing - (bracket + 1));
        return (size_t)(closing + close.size() - at);
    }

    size_t imageTag(const char* at, size_t rest) {
        const char *header_end, *content;
        size_t content_len;
        size_t used = findTag(at, rest, "img", &header_end, &content, &content_len);
        if (!used)
            return 0;
        endPiece(-1);
        std::string path(content, content_len);
        std::string size_part(at + 4, header_end + 1);
        TarnTile* tile = loadImage(path.c_str());
        if (!tile)
            tile = loadImage(BROKEN_IMAGE);
        float w = 0, h = 0;
        imageSize(tile, size_part.c_str(), &w, &h);
        add(SEG_IMAGE, w, h, nullptr, tile);
        height = std::max(height, h);
        return used;
    }

    // The image's size from the tag's size part ("=WxH]", "=*xH]", "=Wx*]") in
    // 24ths of the text size, the missing side keeping the image's aspect;
    // anything else takes the image's own size.
    void imageSize(TarnTile* tile, const char* size_part, float* w, float* h) {
        const float u = l.sx / 24, v = l.sy / 24;
        TarnTexture* tex = tile ? tile->GetTexture(0) : nullptr;
        float tex_w = tex ? (float)tex->width : 0, tex_h = tex ? (float)tex->height : 0;
        int a = 0, b = 0;
        char end = 0;
        if (sscanf(size_part, "=%dx%d%c", &a, &b, &end) == 3 && end == ']') {
            *w = a * u;
            *h = b * v;
        } else if (sscanf(size_part, "=*x%d%c", &b, &end) == 2 && end == ']') {
            *h = b * v;
            *w = tex_h > 0 ? *h * tex_w / tex_h : 0;
        } else if (sscanf(size_part, "=%dx*%c", &a, &end) == 2 && end == ']') {
            *w = a * u;
            *h = tex_w > 0 ? *w * tex_h / tex_w : 0;
        } else {
            *w = tex_w * u;
            *h = tex_h * v;
        }
    }

    size_t linkTag(const char* at, size_t rest) {
        const char *header_end, *content;
        size_t content_len;
        size_t used = findTag(at, rest, "url", &header_end, &content, &content_len);
        if (!used)
            return 0;
        endPiece(-1);
        appendText(content, content_len);
        const char* text = piece();
        add(SEG_LINK, l.font->GetStringWidth(l.link_style, l.sx, text), l.sy, text, nullptr);
        buf_idx++;
        piece_start = buf_idx;
        return used;
    }
};

// Draws a link and opens its address when clicked; underlined while hovered.
void drawLink(const Layout& l, const Segment& seg, float x, float y, float z, float sx) {
    int left = (int)x, top = (int)y, w = (int)seg.width, h = (int)l.sy;
    if (tarnMouseClick(left, top, w, h, 1, nullptr, nullptr))
        tarnUIOpenURL(seg.text);
    bool hovered = tarnMouseOver(left, top, w, h, nullptr, nullptr);
    const TarnFontStyle* style = hovered ? l.link_hover_style : l.link_style;
    l.font->DrawSized(style, x, y, z, sx, l.sy, seg.text, SORT_DEFAULT);
    if (hovered) {
        float line_y = y + 0.9f * l.sy;
        drawLine(x, line_y, x + seg.width, line_y, z - 0.01f, l.sy / 12, 0.9f, (int)style->color);
    }
}

// Places and (when drawing) draws one line's segments from (x, y); returns
// the height it took.
float placeLine(const Layout& l, int count, float line_h, float x, float y, float z) {
    const TarnMarkupDisplay* d = l.display;
    float sx = l.sx;
    float line_w = 0;
    for (int i = 0; i < count; i++)
        line_w += segments[i].width;
    if ((d->flags & MARKUP_SHRINK) && line_w > d->width && line_w > 0) {
        float s = d->width / line_w;
        sx *= s;
        for (int i = 0; i < count; i++)
            segments[i].width *= s;
        line_w = d->width;
    }
    float left = x;
    if ((d->flags & 3) == MARKUP_ALIGN_HCENTER)
        left = x + (d->width - line_w) / 2;
    else if ((d->flags & 3) == MARKUP_ALIGN_RIGHT)
        left = x + d->width - line_w;
    if ((d->flags & 12) == MARKUP_ALIGN_VCENTER)
        y = y + (d->height - line_h) / 2;
    else if ((d->flags & 12) == MARKUP_ALIGN_BOTTOM)
        y = y + d->height - line_h;
    l.dims->min_x = std::min(l.dims->min_x, left);
    l.dims->min_y = std::min(l.dims->min_y, y);

    const bool wrap = (d->flags & MARKUP_WRAP) != 0;
    float wrap_w = d->width;
    float pen = left;
    int lines = 1;
    const u32 text_colour = l.text_style ? l.text_style->color : 0xFFFFFFFF;
    for (int i = 0; i < count; i++) {
        const Segment& seg = segments[i];
        if (wrap && pen + seg.width > left + wrap_w && pen != left) {
            l.dims->width = std::max(l.dims->width, pen - left);
            if (lines == 1) {
                left += d->wrap_indent;
                wrap_w -= d->wrap_indent;
            }
            pen = left;
            y += line_h;
            lines++;
        }
        if (seg.kind == SEG_IMAGE) {
            if (l.drawing && seg.tile)
                seg.tile->DrawStretched(pen, y + (line_h - seg.height) / 2, z, seg.width, seg.height, 0, 255,
                                        SORT_DEFAULT);
        } else if (seg.kind == SEG_LINK) {
            if (l.drawing)
                drawLink(l, seg, pen, y, z, sx);
        } else if (wrap && seg.width > wrap_w) {
            // A piece longer than a whole line: wrapped word by word.
            float drawn_h;
            if (l.drawing) {
                drawn_h = (float)l.font->DrawSizedColorWrapped(l.text_style, pen, y, z, wrap_w, 0, sx, l.sy,
                                                               (int)text_colour, seg.text, SORT_DEFAULT);
            } else {
                l.font->FontApplyStyle(l.text_style);
                drawn_h = l.font->WrapLines(wrap_w, 0, sx, seg.text, nullptr) * l.sy;
            }
            for (float extra = drawn_h - line_h; extra > 0; extra -= line_h) {
                y += line_h;
                lines++;
            }
            pen = left + l.font->LastLineWidth();
            continue;
        } else if (l.drawing) {
            l.font->DrawSized(l.text_style, pen, y, z, sx, l.sy, seg.text, SORT_DEFAULT);
        }
        pen += seg.width;
    }
    l.dims->total_height += lines * line_h;
    l.dims->width = std::max(l.dims->width, pen - left);
    return lines * line_h;
}

void layOut(const Layout& l, float x, float y, float z, const char* text) {
    l.dims->min_x = l.dims->min_y = FLT_MAX;
    l.dims->width = l.dims->total_height = 0;
    size_t len = strlen(text);
    size_t scratch_size = 2 * len + 1;
    std::vector<char> scratch(scratch_size);
    // Input lines; runs of line feeds count as one, so empty lines vanish.
    std::vector<std::pair<const char*, size_t>> lines;
    for (const char* p = text; *p;) {
        const char* end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n)
            lines.emplace_back(p, n);
        p += n;
        while (*p == '\n')
            p++;
    }
    if (lines.size() > 1 && (l.display->flags & 12))
        y -= (lines.size() - 1) * l.display->size_y / 2;
    for (const auto& line : lines) {
        LineParser parser(l, scratch.data(), scratch_size);
        float line_h;
        int count = parser.parse(line.first, line.second, &line_h);
        y += placeLine(l, count, line_h, x, y, z);
    }
}

Layout makeLayout(TarnMarkupDisplay* display, TarnMarkupDims* dims, bool drawing) {
    static TarnMarkupDisplay built_in;
    if (!display) {
        built_in = TarnMarkupDisplay{};
        built_in.size_x = built_in.size_y = NULL_DISPLAY_SIZE;
        display = &built_in;
    }
    Layout l;
    l.display = display;
    l.dims = dims ? dims : &display->dims;
    l.font = display->font ? display->font : tarnDefaultFont();
    l.text_style = display->text_style;
    l.link_style = display->link_style ? display->link_style : &default_link_style;
    l.link_hover_style = display->link_hover_style ? display->link_hover_style : &default_link_hover_style;
    l.sx = display->size_x ? display->size_x : DEFAULT_SIZE;
    l.sy = display->size_y ? display->size_y : DEFAULT_SIZE;
    l.drawing = drawing;
    return l;
}

}  // namespace

float tarnMarkupPrint(TarnMarkupDisplay* display, float x, float y, float z, const char* text) {
    Layout l = makeLayout(display, nullptr, true);
    layOut(l, x, y, z, text);
    return l.dims->total_height;
}

float tarnMarkupPrintf(TarnMarkupDisplay* display, float x, float y, float z, const char* format, ...) {
    char stack_buf[2048];
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int len = _vscprintf_p(format, measure);
    va_end(measure);
    char* text = stack_buf;
    if (len >= (int)sizeof(stack_buf))
        text = (char*)malloc((size_t)len + 1);
    vsprintf_s(text, text == stack_buf ? sizeof(stack_buf) : (size_t)len + 1, format, args);
    va_end(args);
    float h = tarnMarkupPrint(display, x, y, z, text);
    if (text != stack_buf)
        free(text);
    return h;
}

void tarnMarkupGetDims(TarnMarkupDims* dims, TarnMarkupDisplay* display, const char* text) {
    Layout l = makeLayout(display, dims, false);
    layOut(l, 0, 0, 0, text);
}

void tarnMarkupSetImageLoader(std::function<TarnTile*(const char* path)> loader) {
    image_loader = std::move(loader);
}
