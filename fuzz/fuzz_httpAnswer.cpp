// Interprets arbitrary bytes as an HTTP answer (and as a request path): no
// read outside the data, and a body handed over is a part of the answer with
// a 0 byte after it.
#include "utilFetch.h"

#include <cstdlib>
#include <cstring>

static void check(bool ok) {
    if (!ok)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly size + 1 bytes, so that a read past the terminating 0 is caught.
    char* buffer = (char*)malloc(size + 1);
    memcpy(buffer, data, size);
    buffer[size] = 0;
    FetchAnswer out;
    fetchInterpretAnswer(buffer, size, &out);
    if (out.error) {
        check(out.body == nullptr && out.length == 0);
        check(strlen(out.error) < 256);
    } else {
        check(out.body != nullptr && out.length <= size && out.body[out.length] == 0);
        // The body is the tail of the answer or a cut of it.
        check(out.length == 0 || memmem(data, size, out.body, out.length) != nullptr);
        free(out.body);
    }

    char* text = (char*)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    char* path = fetchNormalisePath(text);
    if (path) {
        for (const unsigned char* p = (const unsigned char*)path; *p; p++)
            check(*p > 0x20 && *p < 0x7F);
        free(path);
    }
    free(text);
    return 0;
}
