// Tokenizers, number parsing and path edits over arbitrary text: no reads or
// writes outside the text and the token arrays, and the token invariants hold.
#include "utilArray.h"
#include "utilString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void checkInside(char** tokens, int count, const char* begin, size_t len) {
    for (int i = 0; i < count; i++) {
        if (tokens[i] < begin || tokens[i] > begin + len)
            abort();
        (void)strlen(tokens[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    size_t len = strlen(text.c_str());  // the part before any NUL
    const char* delims = " \t\r\n";

    std::vector<char> buf(text.c_str(), text.c_str() + len + 1);
    char** tokens = nullptr;
    int n = tokenizeStringQuotedAlloc(buf.data(), delims, &tokens);
    checkInside(tokens, n, buf.data(), len);
    _arrayDestroy(&tokens);

    buf.assign(text.c_str(), text.c_str() + len + 1);
    n = tokenizeStringAlloc(buf.data(), delims, &tokens);
    if (n < 1)
        abort();  // always at least one token
    checkInside(tokens, n, buf.data(), len);
    for (int i = 0; i < n; i++) {
        if (i > 0 && !*tokens[i])
            abort();  // only the first token may be empty
    }
    _arrayDestroy(&tokens);

    // Room for every possible token and the end entry.
    std::vector<char*> out(len + 2);
    buf.assign(text.c_str(), text.c_str() + len + 1);
    n = tokenizeStringQuoted(buf.data(), delims, out.data(), (int)out.size());
    checkInside(out.data(), n + 1, buf.data(), len);

    buf.assign(text.c_str(), text.c_str() + len + 1);
    n = tokenizeString(buf.data(), delims, out.data(), (int)out.size());
    checkInside(out.data(), n + 1, buf.data(), len);

    char** keep_strings = nullptr;
    buf.assign(text.c_str(), text.c_str() + len + 1);
    n = tokenizeStringAlloc2(buf.data(), delims, "=;,", &tokens, &keep_strings);
    for (int i = 0; i < n; i++)
        (void)strlen(tokens[i]);
    _arrayDestroy(&tokens);
    for (int i = 0; i < _arrayGetSize(&keep_strings); i++)
        free(keep_strings[i]);
    _arrayDestroy(&keep_strings);

    long long v64;
    int v32;
    unsigned long long vu;
    bool ok64 = strAtoi(text.c_str(), &v64);
    bool ok32 = strAtoi(text.c_str(), &v32);
    if (ok32 && (!ok64 || v64 != v32))
        abort();
    strAtoi(text.c_str(), &vu);

    buf.assign(text.c_str(), text.c_str() + len + 1);
    forwardSlashes(buf.data());
    if (strchr(buf.data(), '\\'))
        abort();
    buf.assign(text.c_str(), text.c_str() + len + 1);
    backSlashes(buf.data());

    // Natural order: antisymmetric between the two halves of the input.
    std::string a = text.substr(0, len / 2), b = text.substr(len / 2, len - len / 2);
    int ab = strSmartCompare(a.c_str(), b.c_str());
    int ba = strSmartCompare(b.c_str(), a.c_str());
    if ((ab > 0) != (ba < 0) || (ab == 0) != (ba == 0))
        abort();
    return 0;
}
