// Opens a pack image from memory: the parse must refuse malformed images
// cleanly, and whatever it accepted must serialise and parse back the same.
#include "utilAssert.h"
#include "utilPackFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class FuzzPack final : public TarnPack {
public:
    ~FuzzPack() {}

protected:
    void flushImp(const void*, int, Done done) override { done(); }
};

}  // namespace

// The parse reports each refused image on standard output; libFuzzer reports on
// standard error, so the reports are dropped to keep the run fast and its log small.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    g_is_production_mode = 1;  // a full image leaves entries out instead of stopping
    std::vector<u8> image(data, data + size);
    FuzzPack* pack = new FuzzPack();
    pack->createWithMem(image.data(), (int)image.size());

    if (image.size() >= TARNPACK_MIN_IMAGE) {
        // Rewrite the image from the accepted entries: the result must parse
        // back cleanly, entry for entry.
        pack->bulkStart();
        pack->put("fuzz/added", "added", 5);
        pack->remove("fuzz/added");
        pack->bulkEnd(nullptr);
        int used = 0;
        pack->getStats(&used, nullptr);
        if (used > (int)image.size())
            abort();
        std::vector<u8> copy = image;
        FuzzPack* again = new FuzzPack();
        if (!again->createWithMem(copy.data(), (int)copy.size()))
            abort();
        // Walk the rewritten index (well-formed by construction).
        size_t pos = 8;
        for (;;) {
            u32 start;
            memcpy(&start, &image[pos], 4);
            if (start == TARNPACK_TERMINATOR)
                break;
            const char* name = (const char*)&image[pos + 8];
            int a = -1, b = -1;
            const char* x = pack->get(name, &a);
            const char* y = again->get(name, &b);
            if (!x || !y || a != b || memcmp(x, y, (size_t)a + 1) != 0)
                abort();
            pos += 8 + strlen(name) + 1;
        }
        delete again;
    }
    delete pack;
    return 0;
}
