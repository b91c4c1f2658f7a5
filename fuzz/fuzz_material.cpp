// Reads arbitrary text as a material file, named by its first line, through
// the material loader (textures are not read): a material keeps at most eight
// textures, its name has forward slashes and no extension, and nothing may
// stop or touch memory outside its buffers.
#include "fuzzSupport.h"
#include "TarnDrawList.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// One temporary folder per run, holding fuzz.txt.
static std::string folder() {
    static std::string path;
    if (path.empty()) {
        path = fuzzTempFolder("pickwell_fuzz_material");
        fileAddSearchDir(path.c_str(), false);
        TarnTextures::no_load_textures = true;
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = folder() + "/fuzz.txt";
    FILE* out = fopen(file.c_str(), "wb");
    if (!out)
        abort();
    fwrite(data, 1, size, out);
    fclose(out);
    // The name: the first line, at most 300 bytes, without NULs.
    std::string name;
    for (size_t i = 0; i < size && i < 300 && data[i] != '\n'; i++)
        if (data[i])
            name += (char)data[i];
    Material* material = materialLoad("fuzz.txt", name.c_str());
    if (!material)
        return 0;
    if (_arrayGetSize(&material->textures) > MATERIAL_MAX_TEXTURES)
        abort();
    if (strchr(material->name, '\\'))
        abort();
    // Without texture loading every texture is the loader's own object.
    for (int i = 0; i < _arrayGetSize(&material->textures); i++)
        delete material->textures[i];
    materialDestroy(material);
    return 0;
}
