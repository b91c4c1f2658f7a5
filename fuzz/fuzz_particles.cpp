// Reads arbitrary text as a particle definition file through the loader and
// its fix-ups (textures are not read); every definition kept has a name and a
// capacity below 10,000, and nothing may stop or touch memory outside its
// arrays.
#include "fuzzSupport.h"
#include "TarnParticles.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// One temporary folder per run, holding data/particles/fuzz.txt.
static std::string folder() {
    static std::string path;
    if (path.empty()) {
        path = fuzzTempFolder("pickwell_fuzz_particles");
        std::string sub = path + "/data";
        mkdir(sub.c_str(), 0700);
        sub += "/particles";
        mkdir(sub.c_str(), 0700);
        fileAddSearchDir(path.c_str(), false);
        TarnTextures::no_load_textures = true;
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = folder() + "/data/particles/fuzz.txt";
    FILE* out = fopen(file.c_str(), "wb");
    if (!out)
        abort();
    fwrite(data, 1, size, out);
    fclose(out);
    particlesLoadFiles();
    // Every kept definition has a name a lookup can read, and a capacity the
    // creation can allocate.
    for (int i = 0; i < _arrayGetSize(&particle_system_infos); i++) {
        const ParticleSystemInfo* info = particle_system_infos[i];
        if (!info->name || particleSystemInfoFromName(info->name) == nullptr)
            abort();
        if (info->MaxParts < 0 || info->MaxParts >= 10000)
            abort();
    }
    return 0;
}
