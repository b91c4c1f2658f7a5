// Look-alike lookup: a binary search over the generated rows.
#include "TarnUnicode.h"

char unicodeReplacementChar(unsigned code) {
    if (code < UNICODE_REPLACEMENT_FIRST || code > UNICODE_REPLACEMENT_LAST)
        return 0;
    int lo = 0, hi = unicode_replacement_count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        unsigned c = unicode_replacement_chars[mid].code;
        if (c == code)
            return unicode_replacement_chars[mid].c;
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}
