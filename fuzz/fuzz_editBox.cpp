// Runs edit-box operations read from the input (characters of any value, byte
// strings, set text, deletes both ways, caret moves) and checks after each that
// the text is well-formed UTF-8 of strlen bytes, the caret on a character
// boundary, and the text within the byte limit.
#include "TarnEditBox.h"
#include "utilUTF8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool wellFormed(const unsigned char* p) {
    while (*p) {
        unsigned b = *p, c, min;
        int extra;
        if (b < 0x80) {
            p++;
            continue;
        }
        if ((b & 0xE0) == 0xC0)
            extra = 1, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            extra = 2, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            extra = 3, c = b & 0x07, min = 0x10000;
        else
            return false;
        for (int i = 1; i <= extra; i++) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

void check(const TarnEditBox& box) {
    if (!box.text) {
        if (box.text_len || box.cur_idx)
            abort();
        return;
    }
    if ((int)strlen(box.text) != box.text_len || box.text_len >= box.size)
        abort();
    if (!wellFormed((const unsigned char*)box.text))
        abort();
    if (box.cur_idx < 0 || box.cur_idx > box.text_len)
        abort();
    if (box.cur_idx < box.text_len && (box.text[box.cur_idx] & 0xC0) == 0x80)
        abort();
    if (box.max_length > 0 && box.text_len > box.max_length)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TarnEditBox box;
    size_t i = 0;
    auto byte = [&]() -> unsigned { return i < size ? data[i++] : 0; };
    // The limit is set once, before any text, so every later text must keep it.
    box.editBoxSetMaxLength((int)(byte() % 4 == 0 ? 0 : byte() * 2));
    while (i < size) {
        unsigned op = byte() % 7;
        if (op == 0) {
            unsigned code = byte() << 24 | byte() << 16 | byte() << 8 | byte();
            box.editBoxAddChar(code);
        } else if (op == 1 || op == 2) {
            size_t n = byte() % 64;
            std::string s((const char*)data + i, std::min(n, size - i));
            i += s.size();
            if (op == 1)
                box.editBoxAddString(s.c_str());
            else
                box.editBoxSetText(byte() % 8 ? s.c_str() : nullptr);
        } else if (op == 3) {
            delBackwards(box.text, box.cur_idx, box.text_len);
        } else if (op == 4) {
            delForwards(box.text, box.cur_idx, box.text_len);
        } else if (box.text) {
            unsigned steps = byte() % 8;
            for (unsigned k = 0; k < steps; k++) {
                if (op == 5)
                    utf8CharPrev(box.text, box.cur_idx);
                else
                    utf8CharNext(box.text, box.cur_idx);
            }
        }
        check(box);
    }
    return 0;
}
