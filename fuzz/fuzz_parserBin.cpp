// Fuzzes the binary struct reader with the all-types test record: no input may
// stop the program or read outside the buffer, and whatever the reader accepts
// writes back to bytes that read again to the same bytes.
#include "../tests/libUtil/support_parserFixture.cpp"

#include "fuzzSupport.h"
#include "utilAssert.h"
#include "utilParserBin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void checkOne(const uint8_t* data, size_t size) {
    FixtureRecord* rec = fixtureNew();
    bool ok = parserDeserialize2(rec, parse_FixtureRecord, 0, data, (int)size);
    if (ok) {
        int len_a = 0;
        u8* a = parserSerialize2(rec, parse_FixtureRecord, 0, len_a);
        FixtureRecord* back = fixtureNew();
        if (!parserDeserialize2(back, parse_FixtureRecord, 0, a, len_a)) {
            abort();
        }
        int len_b = 0;
        u8* b = parserSerialize2(back, parse_FixtureRecord, 0, len_b);
        if (len_a != len_b || memcmp(a, b, (size_t)len_a) != 0) {
            abort();
        }
        free(a);
        free(b);
        parserDestroy(back, parse_FixtureRecord, true);
    }
    parserDestroy(rec, parse_FixtureRecord, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) {
        return 0;
    }
    // Both production modes: some checks (the text copy, bytes left over) run
    // only outside it.
    for (int production = 0; production < 2; production++) {
        g_is_production_mode = production;
        checkOne(data, size);
    }
    g_is_production_mode = 0;
    return 0;
}
