// Fuzzes the settings loader (current, key/value and legacy forms) on a record
// shaped like the engine's settings, then checks that the record saves and that
// the saved text loads back to the same record.
#include "../tests/libUtil/settingsFixture.h"

#include "fuzzSupport.h"
#include "utilAssert.h"
#include "utilParser.h"
#include "utilSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    text = text.c_str();
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    AppSettings rec = {};
    rec.tarn_settings.version = 3;
    settingsKVPairLoadFromMem(buf.data(), &rec, parse_AppSettings, parse_EngineSettings);
    // The struct text forms may carry nan or inf, which the key/value form refuses
    // on load; such a record does not come back the same by design.
    bool finite = std::isfinite(rec.volume) && std::isfinite(rec.tarn_settings.scale);
    char* saved = finite ? settingsKVPairSaveToMem(&rec, parse_AppSettings) : nullptr;
    if (saved) {
        AppSettings back = {};
        std::string copy = saved;
        settingsKVPairLoadFromMem(saved, &back, parse_AppSettings, parse_EngineSettings);
        char* again = settingsKVPairSaveToMem(&back, parse_AppSettings);
        if (!again || copy != again) {
            abort();
        }
        free(again);
        parserDestroy(&back, parse_AppSettings, false);
        free(saved);
    }
    parserDestroy(&rec, parse_AppSettings, false);
    return 0;
}
