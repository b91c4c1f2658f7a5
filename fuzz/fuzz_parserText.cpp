// Fuzzes the struct text reader with the all-types test record and a flat
// top-level table, and checks that whatever the reader accepts, the writer writes
// in a form that reads back to the same text.
#include "../tests/libUtil/support_parserFixture.cpp"

#include "fuzzSupport.h"
#include "utilAssert.h"
#include "utilParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static bool readText(const std::string& text, void* record, ParseInfo* table) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return parserLoadFromMem(buf.data(), record, table, 0);
}

template <class T>
static void roundTrip(const std::string& text, ParseInfo* table) {
    T* rec = (T*)calloc(1, sizeof(T));
    readText(text, rec, table);
    std::string written;
    if (parserWriteStruct(written, rec, table, 0, 0) && !written.empty()) {
        T* back = (T*)calloc(1, sizeof(T));
        if (!readText(written, back, table)) {
            abort();
        }
        std::string again;
        if (!parserWriteStruct(again, back, table, 0, 0) || again != written) {
            abort();
        }
        parserDestroy(back, table, true);
    }
    parserDestroy(rec, table, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the table; the rest, up to a NUL, is the text.
    std::string text((const char*)data + 1, size - 1);
    text = text.c_str();
    if (data[0] & 1) {
        roundTrip<FixtureFlat>(text, parse_FixtureFlat);
    } else {
        roundTrip<FixtureRecord>(text, parse_FixtureRecord);
    }
    return 0;
}
