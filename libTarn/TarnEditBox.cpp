// The edit box: text storage and editing, keys, drawing, the caret and the
// input method's composition.
#include "TarnEditBox.h"

#include "TarnCamera.h"
#include "TarnClipboard.h"
#include "TarnFont.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnSpriteList.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilAssert.h"
#include "utilString.h"
#include "utilUTF8.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The caret blinks in step in every field.
bool caret_visible = true;
unsigned caret_blink_ms;

const unsigned BLINK_MS = 250;
const int FADE_W = 20;
const u32 WHITE = tarn_ui_style.field;
const u32 CLEAR_WHITE = tarn_ui_style.field_fade;
const int RED = (int)tarn_ui_style.field_invalid;
const int COMPOSITION_FRAME = (int)tarn_ui_style.composition_frame;
const int COMPOSITION_TEXT = (int)tarn_ui_style.composition_text;

void restartBlink() {
    caret_visible = true;
    caret_blink_ms = 0;
}

// The UTF-8 bytes of code into out (room for 4); values past Unicode and
// surrogates are encoded as U+FFFD. Returns the count.
int encode(unsigned code, char* out) {
    const unsigned one[2] = {code ? code : 0xFFFD, 0};
    char bytes[5];
    size_t n = utf8UTF32ToUTF8(bytes, one);
    memcpy(out, bytes, n);
    return (int)n;
}

// Whether s is well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFE (what the library's decoder reads back unchanged).
bool isWellFormed(const char* s) {
    const unsigned char* p = (const unsigned char*)s;
    while (*p) {
        unsigned b = *p;
        int extra;
        unsigned c, min;
        if (b < 0x80) {
            p++;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        for (int i = 1; i <= extra; i++) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFE || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// s decoded leniently and encoded again, so every malformed part is U+FFFD.
std::string wellFormedCopy(const char* s) {
    std::string out;
    while (*s) {
        unsigned c = utf8GetChar(s);
        char bytes[4];
        out.append(bytes, (size_t)encode(c, bytes));
    }
    return out;
}

// New capacity when need bytes (text and terminator) do not fit in size.
int grownSize(int size, bool has_buffer, long long need) {
    long long grown = !has_buffer || size < 20 ? 20 : (long long)size * 3 / 2;
    grown = std::max(grown, need);
    assert_util(grown <= INT_MAX);
    return (int)grown;
}

// Whole-text readings the bound fields use.
bool readWholeInt(const char* s, int* out) {
    size_t n = strlen(s);
    // strAtoi reads "", "-" and "0x" as 0; a field needs a digit at the end.
    if (n == 0 || !isxdigit((unsigned char)s[n - 1]))
        return false;
    return strAtoi(s, out);
}

bool readWholeFloat(const char* s, float* out) {
    char* end = nullptr;
    float v = strtof(s, &end);
    if (end == s || *end)
        return false;
    *out = v;
    return true;
}

bool isExactlyOneInt(const char* s) {
    int v;
    char c;
    return sscanf(s, "%d%c", &v, &c) == 1;
}

bool isExactlyOneFloat(const char* s) {
    float v;
    char c;
    return sscanf(s, "%f%c", &v, &c) == 1;
}

int saturatedSum(int a, int b) {
    long long s = (long long)a + b;
    return (int)std::min<long long>(INT_MAX, std::max<long long>(INT_MIN, s));
}

// Is the character before idx, or at idx, an ASCII blank? (false at either end)
bool spaceBefore(const char* text, int idx) {
    if (idx <= 0)
        return false;
    utf8CharPrev(text, idx);
    return utf8IsSpace(text, idx);
}

bool spaceAt(const char* text, int idx) {
    return utf8IsSpace(text, idx);
}

float widthOf(TarnFont* font, float size, const char* text, int bytes) {
    std::string part(text, (size_t)bytes);
    return font->GetStringWidth(&UIFontStyle, size, part.c_str());
}

// The composition cursor as a byte offset inside text, on a character start.
int compositionCursor(const TarnIMEState* ime) {
    int len = (int)strnlen(ime->text, sizeof(ime->text));
    int cursor = std::max(0, std::min(ime->cursor, len));
    while (cursor > 0 && utf8IsPartial(ime->text, cursor))
        cursor--;
    return cursor;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text storage

bool delBackwards(char* text, int& cur_idx, int& text_len) {
    if (!text || cur_idx <= 0)
        return false;
    int prev = cur_idx;
    utf8CharPrev(text, prev);
    memmove(text + prev, text + cur_idx, (size_t)(text_len - cur_idx + 1));
    text_len -= cur_idx - prev;
    cur_idx = prev;
    return true;
}

bool delForwards(char* text, int& cur_idx, int& text_len) {
    if (!text || cur_idx >= text_len)
        return false;
    int next = cur_idx;
    utf8CharNext(text, next);
    memmove(text + cur_idx, text + next, (size_t)(text_len - next + 1));
    text_len -= next - cur_idx;
    return true;
}

TarnEditBox::TarnEditBox(const char* initial) {
    editBoxSetText(initial);
}

TarnEditBox::~TarnEditBox() {
    free(text);
    text = nullptr;
    text_len = size = cur_idx = 0;
}

TarnEditBox::TarnEditBox(TarnEditBox&& other) noexcept {
    *this = std::move(other);
}

TarnEditBox& TarnEditBox::operator=(TarnEditBox&& other) noexcept {
    if (this == &other)
        return *this;
    free(text);
    text = other.text;
    text_len = other.text_len;
    size = other.size;
    cur_idx = other.cur_idx;
    max_length = other.max_length;
    last_synced_int = other.last_synced_int;
    last_synced_float = other.last_synced_float;
    step = other.step;
    big_step = other.big_step;
    controller_keys_off = other.controller_keys_off;
    history = other.history;
    history_filter = other.history_filter;
    other.text = nullptr;
    other.text_len = other.size = other.cur_idx = 0;
    return *this;
}

void TarnEditBox::editBoxSetText(const char* s) {
    if (!s) {
        if (text) {
            text[0] = 0;
            text_len = cur_idx = 0;
        }
        return;
    }
    std::string repaired;
    if (!isWellFormed(s)) {
        repaired = wellFormedCopy(s);
        s = repaired.c_str();
    }
    size_t n = strlen(s);
    if (max_length > 0 && n > (size_t)max_length)
        n = (size_t)max_length;
    assert_util(n < INT_MAX);
    if (!text) {
        size = std::max(20, (int)n + 1);
        text = (char*)calloc((size_t)size, 1);
    } else if ((size_t)size <= n) {
        size = (int)n + 1;
        text = (char*)realloc(text, (size_t)size);
    }
    text_len = cur_idx = (int)utf8Truncate(text, (size_t)size, s, n);
}

// Makes room for extra more bytes (extra > 0) at the caret and returns where
// they go; text_len and cur_idx are not moved yet.
static char* openGap(TarnEditBox& box, int extra) {
    if (box.text_len + extra >= box.size) {
        int new_size = grownSize(box.size, box.text != nullptr, (long long)box.text_len + extra + 1);
        if (!box.text) {
            box.text = (char*)calloc((size_t)new_size, 1);
        } else {
            box.text = (char*)realloc(box.text, (size_t)new_size);
        }
        box.size = new_size;
    }
    char* at = box.text + box.cur_idx;
    memmove(at + extra, at, (size_t)(box.text_len - box.cur_idx + 1));
    return at;
}

// Inserts bytes (whole characters) at the caret and moves the caret past them.
static void insertBytes(TarnEditBox& box, const char* bytes, int n) {
    if (n <= 0)
        return;
    memcpy(openGap(box, n), bytes, (size_t)n);
    box.text_len += n;
    box.cur_idx += n;
}

void TarnEditBox::editBoxAddChar(unsigned code) {
    if (code < 32)
        return;
    char bytes[4];
    int n = encode(code, bytes);
    if (max_length > 0 && text_len + n > max_length)
        return;
    insertBytes(*this, bytes, n);
}

void TarnEditBox::editBoxAddString(const char* s) {
    if (!s)
        return;
    // Collects what editBoxAddChar would take one character at a time, then
    // moves the tail once.
    std::string accepted;
    long long len = text_len;
    while (*s) {
        // A run of printable ASCII goes in whole, up to the limit.
        size_t run = 0;
        while ((unsigned char)s[run] >= 32 && (unsigned char)s[run] < 0x80)
            run++;
        if (run) {
            long long room = max_length > 0 ? std::max(0LL, max_length - len) : (long long)run;
            size_t take = std::min(run, (size_t)room);
            accepted.append(s, take);
            len += (long long)take;
            s += run;
            continue;
        }
        unsigned code = utf8GetChar(s);
        if (code < 32)
            continue;
        char bytes[4];
        int n = encode(code, bytes);
        if (max_length > 0 && len + n > max_length)
            continue;
        accepted.append(bytes, (size_t)n);
        len += n;
    }
    assert_util(len < INT_MAX);
    insertBytes(*this, accepted.data(), (int)accepted.size());
}

void TarnEditBox::editBoxSetMaxLength(int bytes) {
    max_length = bytes;
}

void TarnEditBox::editBoxSetFocused() {
    cur_idx = text_len;
    tarnUITextFocusSteal(this);
}

bool TarnEditBox::editBoxIsFocused() {
    return tarnUITextFocused(this);
}

const char* TarnEditBox::getText() const {
    return text ? text : "";
}

// ---------------------------------------------------------------------------
// Keys

namespace {

bool isPad(const TarnEditBox& box, int key, int pad) {
    return !box.controller_keys_off && key == pad;
}

// Replaces the text by the history's current entry, keeping the caret's byte
// index where the new text is long enough.
void showHistoryEntry(TarnEditBox& box) {
    int caret = box.cur_idx;
    box.editBoxSetText(nullptr);
    box.editBoxAddString(box.history->current());
    box.cur_idx = std::min(caret, box.text_len);
    while (box.cur_idx > 0 && utf8IsPartial(box.text, box.cur_idx))
        box.cur_idx--;
}

void moveLeft(TarnEditBox& box, bool ctrl) {
    if (!box.text)
        return;
    utf8CharPrev(box.text, box.cur_idx);
    while (ctrl && box.cur_idx > 0 && !spaceBefore(box.text, box.cur_idx))
        utf8CharPrev(box.text, box.cur_idx);
}

void moveRight(TarnEditBox& box, bool ctrl) {
    if (!box.text)
        return;
    utf8CharNext(box.text, box.cur_idx);
    if (!ctrl)
        return;
    while (box.cur_idx < box.text_len && !spaceAt(box.text, box.cur_idx))
        utf8CharNext(box.text, box.cur_idx);
    if (spaceAt(box.text, box.cur_idx))
        utf8CharNext(box.text, box.cur_idx);
}

void backspace(TarnEditBox& data, bool ctrl) {
    if (!delBackwards(data.text, data.cur_idx, data.text_len) || !ctrl)
        return;
    while (data.cur_idx != 0 && !spaceBefore(data.text, data.cur_idx))
        assert_util(delBackwards(data.text, data.cur_idx, data.text_len));
    if (spaceBefore(data.text, data.cur_idx) && spaceAt(data.text, data.cur_idx))
        assert_util(delBackwards(data.text, data.cur_idx, data.text_len));
    if (data.cur_idx == 0 && spaceAt(data.text, data.cur_idx))
        assert_util(delForwards(data.text, data.cur_idx, data.text_len));
}

void deleteKey(TarnEditBox& data, bool ctrl) {
    if (!delForwards(data.text, data.cur_idx, data.text_len) || !ctrl)
        return;
    while (data.cur_idx < data.text_len && !spaceAt(data.text, data.cur_idx))
        assert_util(delForwards(data.text, data.cur_idx, data.text_len));
    if (data.cur_idx != 0 && spaceBefore(data.text, data.cur_idx) && spaceAt(data.text, data.cur_idx))
        assert_util(delForwards(data.text, data.cur_idx, data.text_len));
}

void stepNumber(TarnEditBox& box, bool down, bool shift) {
    int value;
    if (!box.text || !readWholeInt(box.text, &value))
        return;
    bool triggers = !box.controller_keys_off &&
                    (tarnInputKeyDown(TARN_PAD_RIGHT_TRIGGER) || tarnInputKeyDown(TARN_PAD_LEFT_TRIGGER));
    int amount = box.big_step && (shift || triggers) ? box.big_step : box.step;
    if (down)
        amount = amount == INT_MIN ? INT_MAX : -amount;
    char number[16];
    snprintf(number, sizeof(number), "%d", saturatedSum(value, amount));
    box.editBoxSetText(number);
}

void ctrlCharacter(TarnEditBox& box, int key) {
    if (key == 'v') {
        box.editBoxAddString(clipboardGet());
    } else if ((key == 'x' || key == 'c') && box.text_len > 0) {
        clipboardSet(box.text);
        if (key == 'x')
            box.editBoxSetText("");
    }
}

// Handles one queue entry; returns the frame's result so far.
int handleKey(TarnEditBox& box, int key, int result) {
    bool ctrl = tarnInputQueueKeyMod(TARN_KEY_CTRL);
    bool up = key == SDLK_UP || isPad(box, key, TARN_PAD_UP);
    bool down = key == SDLK_DOWN || isPad(box, key, TARN_PAD_DOWN);
    if (key == SDLK_HOME || key == SDLK_END) {
        box.cur_idx = key == SDLK_HOME ? 0 : box.text_len;
        restartBlink();
    } else if (key == SDLK_LEFT || key == SDLK_RIGHT) {
        if (key == SDLK_LEFT)
            moveLeft(box, ctrl);
        else
            moveRight(box, ctrl);
        restartBlink();
    } else if (key == 8) {
        backspace(box, ctrl);
    } else if (key == 127) {
        deleteKey(box, ctrl);
    } else if (key == 13 || key == SDLK_KP_ENTER || isPad(box, key, TARN_PAD_A)) {
        result = EDITBOX_ENTER;
        if (box.history) {
            const char* t = box.getText();
            if (t[0] && (!box.history_filter || box.history_filter(t)))
                box.history->add(t);
            box.history->reset();
        }
    } else if (key == 27 || isPad(box, key, TARN_PAD_B)) {
        result = EDITBOX_ESCAPE;
        if (box.history)
            box.history->reset();
    } else if (box.history && (up || down)) {
        if (up ? box.history->previous(box.getText(), box.cur_idx) : box.history->next(box.getText(), box.cur_idx))
            showHistoryEntry(box);
        else if (down && box.text)
            box.text[box.text_len = box.cur_idx] = 0;
    } else if (!box.history && box.step && (up || down)) {
        stepNumber(box, down, tarnInputQueueKeyMod(TARN_KEY_SHIFT));
    } else if (key < 32 || key > 0x40000000 || (key >= 0xE000 && key <= 0xF8FF)) {
        // function keys and the engine's virtual keys type nothing
    } else if (ctrl) {
        ctrlCharacter(box, key);
    } else {
        box.editBoxAddChar((unsigned)key);
    }
    return result;
}

// A horizontal fade, 20 wide, from transparent to opaque white toward the cut side.
void drawFade(float x, float y, float h, float z, bool opaque_left) {
    u32 left = opaque_left ? WHITE : CLEAR_WHITE;
    u32 right = opaque_left ? CLEAR_WHITE : WHITE;
    if (TarnTiles)
        TarnTiles->DrawStretched4Color(x, y, z, (float)FADE_W, h, 1, 0, left, right, right, left, -1e20f);
}

// The Windows input method's candidate list under (or over) the composition
// frame whose outer edges are given.
void drawCandidates(TarnFont* font, const TarnIMEState* ime, float left, float top, float bottom, int h, float bx,
                    int y, int z) {
    const TarnCamera2D* cam = tarnCameraGet2D();
    float box_h = (float)h + 14;
    float box_top = bottom - 1;
    if (box_top + box_h > cam->applied_y1)
        box_top = top + 1 - box_h;
    float box_w = 2;
    for (int i = 0; i < TARN_IME_CANDIDATES; i++) {
        if (ime->candidates[i][0])
            box_w += font->GetStringWidthW(&UIFontStyle, (float)h, ime->candidates[i]) + 12;
    }
    float box_x = left;
    if (box_x + box_w > cam->applied_x1 && cam->applied_x1 - box_w > cam->applied_x0)
        box_x = cam->applied_x1 - box_w;
    drawRect(box_x, box_top, box_x + box_w, box_top + box_h, 9990, (int)WHITE);
    drawRect(box_x + 1, box_top + 1, box_x + box_w - 1, box_top + box_h - 1, 9991, COMPOSITION_FRAME);
    float pen = box_x + 7;
    for (int i = 0; i < TARN_IME_CANDIDATES; i++) {
        if (!ime->candidates[i][0])
            continue;
        float cw = font->GetStringWidthW(&UIFontStyle, (float)h, ime->candidates[i]);
        bool selected = i == ime->candidate_selected;
        if (selected)
            drawRect(pen - 5, box_top + 2, pen + cw + 5, box_top + box_h - 2, 9992, (int)WHITE);
        font->DrawSizedColorW(&UIFontStyle, pen, box_top + 1 + 6, 9993, (float)h, (float)h,
                              selected ? (int)tarn_ui_style.candidate_selected_text : COMPOSITION_TEXT,
                              ime->candidates[i]);
        pen += cw + 12;
    }
    prnt(nullptr, (int)bx, y + 2 * h, z + 20, 1, 1, (int)tarn_ui_style.composition_debug, "%d %d %d",
         ime->candidate_count, ime->candidate_selected, ime->candidate_reference);
}

}  // namespace

// ---------------------------------------------------------------------------
// The widget

namespace {

// Where a field's text lies this frame: the caret before and after the
// composition, and the composition's width, in pixels from the text's start;
// the text's shift against the field's left edge.
struct FieldLayout {
    int caret_x;
    int caret_x_before;
    int comp_w;
    int offset;
};

// Draws the text (with room for the composition) at (x, y, z + 1), w wide and
// h high. Text wider than the field is clipped and faded at the cut side; a
// focused field keeps the caret in view.
FieldLayout drawFieldText(const TarnEditBox& box, TarnFont* font, const TarnIMEState* ime, bool focused, int x, int y,
                          int z, int w, int h, int colour) {
    const float L = (float)h / tarn_ui_style.text_size;
    FieldLayout f = {};
    f.caret_x = box.text ? (int)widthOf(font, (float)h, box.text, box.cur_idx) - 2 : 0;
    f.caret_x_before = f.caret_x;
    f.offset = 2;
    const bool composing = ime && ime->composing;
    if (box.text_len <= 0 && !composing)
        return f;
    const char* shown = box.getText();
    int total_w = (int)font->GetStringWidth(&UIFontStyle, (float)h, shown);
    if (composing) {
        f.comp_w = (int)font->GetStringWidth(&UIFontStyle, (float)h, ime->text);
        total_w = std::max(total_w, f.caret_x + f.comp_w);
        int cursor = compositionCursor(ime);
        if (cursor != 0)
            f.caret_x += (int)widthOf(font, (float)h, ime->text, cursor);
    }
    if (total_w <= w - 4) {
        prnt(nullptr, x + 2, y, z + 1, L, L, colour, "%s", shown);
        return f;
    }
    if (focused) {
        f.offset = w - 2 - total_w;
        if (f.caret_x + f.offset < w / 2) {
            f.offset = w / 2 - f.caret_x;
            drawFade((float)(x + w - FADE_W), (float)y, (float)h, (float)z + 2, false);
        }
        if (f.offset > 0)
            f.offset = 0;
        if (f.offset < 0)
            drawFade((float)x, (float)y, (float)h, (float)z + 2, true);
    } else {
        drawFade((float)(x + w - FADE_W), (float)y, (float)h, (float)z + 2.1f, false);
    }
    spriteListClipperPush((float)x + 1, (float)y, (float)w - 2, (float)h);
    prnt(nullptr, x + f.offset, y, z + 1, L, L, colour, "%s", shown);
    spriteListClipperPop();
    return f;
}

// Puts the caret before the character under a press at rel pixels from the
// field's left edge, the text shifted by offset.
void placeCaretAt(TarnEditBox& box, TarnFont* font, int h, int offset, int rel_x) {
    if (!box.text)
        return;
    float pen = (float)offset;
    float rel = (float)rel_x;
    box.cur_idx = 0;
    while (box.cur_idx < box.text_len) {
        int next = box.cur_idx;
        const char* p = box.text + box.cur_idx;
        unsigned code = utf8GetChar(p);
        utf8CharNext(box.text, next);
        float cw = font->GetCharacterWidth(&UIFontStyle, (float)h, code);
        if (!(rel > pen + cw))
            break;
        pen += cw;
        box.cur_idx = next;
    }
}

// The blinking caret of a focused field, and the composition over the text
// with its candidate list.
void drawCaretAndComposition(TarnFont* font, const TarnIMEState* ime, const FieldLayout& f, int x, int y, int z, int h,
                             int colour) {
    const float L = (float)h / tarn_ui_style.text_size;
    const bool composing = ime && ime->composing;
    caret_blink_ms += tarnGetThisFrameTime();
    if (caret_blink_ms > BLINK_MS) {
        caret_blink_ms -= BLINK_MS;
        caret_visible = !caret_visible;
    }
    if (caret_visible) {
        float cx = (float)(x + f.offset + f.caret_x) + 2.5f * L;
        drawLine(cx, (float)y + L, cx, (float)(y + h) - L, (float)z + 4, 2 * L, 0.95f, composing ? (int)WHITE : colour);
    }
    if (composing) {
        float bx = (float)(x + f.offset + f.caret_x_before + 2);
        drawRect(bx - 5, (float)y - 5, bx + (float)f.comp_w + 5, (float)(y + h) + 5, (float)z + 2.1f, (int)WHITE);
        drawRect(bx - 4, (float)y - 4, bx + (float)f.comp_w + 4, (float)(y + h) + 4, (float)z + 2.2f,
                 COMPOSITION_FRAME);
        prnt(nullptr, (int)bx, y, z + 3, L, L, COMPOSITION_TEXT, "%s", ime->text);
        if (ime->candidates_shown)
            drawCandidates(font, ime, bx - 5, (float)y - 5, (float)(y + h) + 5, h, bx, y, z);
    }
}

}  // namespace

int TarnEditBox::doEditBox(int x, int y, int z, int w, int h, int colour) {
    TarnFont* font = tarnDefaultFont();
    if (TarnTiles)
        TarnTiles->DrawStretchedColor((float)x, (float)y, (float)z, (float)w, (float)h, 1, WHITE, -1e20f);

    int result = EDITBOX_NONE;
    bool focused = tarnUICheckFocus(this);
    if (focused) {
        tarnInputWantTextInput((float)x, (float)y, (float)w, (float)h);
        while (int key = tarnInputQueuePop())
            result = handleKey(*this, key, result);
        tarnInputStealKeyEvents();
    }

    const TarnIMEState* ime = focused ? tarnInputGetIMEState() : nullptr;
    FieldLayout layout = drawFieldText(*this, font, ime, focused, x, y, z, w, h, colour);

    TarnUIItem field = tarnUIItemBehavior(x, y, w, h, this, TARN_ITEM_FOCUS_ON_PRESS | TARN_ITEM_NO_HOVER);
    if (field.pressed) {
        restartBlink();
        placeCaretAt(*this, font, h, layout.offset, field.press_x - x);
    }
    if (focused)
        drawCaretAndComposition(font, ime, layout, x, y, z, h, colour);
    return result;
}

int TarnEditBox::doEditBoxInt(int& value, int x, int y, int z, int w, int h, int colour) {
    if (value != last_synced_int || !text) {
        char number[16];
        snprintf(number, sizeof(number), "%d", value);
        editBoxSetText(number);
        last_synced_int = value;
    }
    if (!isExactlyOneInt(getText()))
        colour = RED;
    int result = doEditBox(x, y, z, w, h, colour);
    int read;
    if (readWholeInt(getText(), &read))
        value = last_synced_int = read;
    return result;
}

int TarnEditBox::doEditBoxFloat(const char* format, float& value, int x, int y, int z, int w, int h, int colour) {
    if (value != last_synced_float || !text) {
        char number[64];
        snprintf(number, sizeof(number), format, value);
        editBoxSetText(number);
        last_synced_float = value;
    }
    if (!isExactlyOneFloat(getText()))
        colour = RED;
    int result = doEditBox(x, y, z, w, h, colour);
    float read;
    if (readWholeFloat(getText(), &read))
        value = last_synced_float = read;
    return result;
}
