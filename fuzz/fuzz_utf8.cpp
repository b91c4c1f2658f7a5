// Feeds arbitrary bytes through the UTF-8 decoder, walkers and converters and
// checks that outputs stay inside their buffers and convert back consistently.
#include "utilUTF8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    const char* s = text.c_str();  // stops at the first NUL, as callers' strings do
    size_t len = strlen(s);

    // Decoding never reads past the terminator.
    for (const char* p = s; *p;) {
        utf8GetChar(p);
        if (p > s + len)
            abort();
    }
    int count = 0;
    for (int idx = 0; utf8CharNext(s, idx);)
        count++;
    if (count != utf8CharCount(s))
        abort();
    for (int idx = (int)len; utf8CharPrev(s, idx);) {
        if (idx < 0)
            abort();
    }
    for (size_t i = 0; i < len; i++) {
        utf8IsTerminal(s, (int)i);
        utf8IsSpace(s, (int)i);
    }

    // Small buffers: results are cut at character boundaries and terminated.
    size_t room = 1 + (size ? data[0] % 24 : 0);
    wchar_t wide[32];
    size_t nw = utf8ToWide(wide, room, s);
    if (nw >= room || wide[nw] != 0)
        abort();
    char narrow[32];
    size_t nb = utf8WideToUTF8(narrow, room, wide);
    if (nb >= room || narrow[nb] != 0)
        abort();

    // Whole conversions agree with the measured length.
    wchar_t* all_wide = utf8ToWideAlloc(s);
    size_t expected = utf8WideToUTF8Len(all_wide);
    char* back = utf8WideToUTF8Alloc(all_wide);
    if (strlen(back) != expected)
        abort();
    // One pass normalises: converting the result again gives the same bytes.
    wchar_t* again = utf8ToWideAlloc(back);
    char* back2 = utf8WideToUTF8Alloc(again);
    if (strcmp(back, back2) != 0)
        abort();
    free(back2);
    free(again);
    free(back);
    free(all_wide);

    char cut[16];
    long kept = utf8Truncate(cut, sizeof(cut), s, (size_t)-1);
    if (kept < 0 || kept >= (long)sizeof(cut) || (kept > 0 && !utf8IsTerminal(cut, (int)kept - 1)))
        abort();
    return 0;
}
