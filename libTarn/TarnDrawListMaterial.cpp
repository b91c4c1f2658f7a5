// Materials of the 3D draw list: loaded once by name from "<name>.txt",
// reloaded in place, and their texture scrolls advanced every frame. Material
// files are outside input: texture names are bounded and at most eight
// textures are kept, so the renderers bind no more units than they have.
#include "TarnDrawList.h"

#include "TarnTextures.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

ParseInfo parse_TextureScroll[] = {
    PARSE_ROW(TextureScroll, "Texture", PARSER_POOLEDSTRING, texture),
    PARSE_ROW(TextureScroll, "rate", PARSER_VEC2, rate),
    PARSE_ROW(TextureScroll, "scale", PARSER_VEC2, scale),
    PARSE_ROW(TextureScroll, "range", PARSER_VEC4, range),
    PARSE_ROW_END("EndTextureScroll"),
    PARSE_ROW_NULL,
};

ParseInfo parse_Material[] = {
    PARSE_ROW(Material, "Texture", PARSER_STRINGARRAY, texture_names),
    PARSE_ROW_STRUCTARRAY(Material, "TextureScroll", scrolls, parse_TextureScroll),
    PARSE_ROW(Material, "ShaderParam", PARSER_VEC4, shader_param),
    PARSE_ROW_END("EndMaterial"),
    PARSE_ROW_NULL,
};

ParseInfo parse_Materials[] = {
    PARSE_ROW_STRUCTARRAY(Materials, "Material", materials, parse_Material),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

Material** loaded_materials;

// Texture names are copied into a buffer of this size.
static const size_t TEXTURE_NAME_BUFFER = 4096;

// A heap copy of name with forward slashes, cut at its last '.'.
static char* materialNameOf(const char* name) {
    char* copy = strdup(name);
    forwardSlashes(copy);
    char* dot = strrchr(copy, '.');
    if (dot)
        *dot = '\0';
    return copy;
}

void materialDestroy(Material* material) {
    if (!material)
        return;
    free(material->name);
    material->name = nullptr;
    _arrayDestroy(&material->textures);
    parserDestroy(material, parse_Material, true);
}

// The texture file a material names: a ".txt" ending dropped, ".png" added
// when no extension is left. False when the result does not fit the buffer.
static bool textureFileName(const char* source, char (&file)[TEXTURE_NAME_BUFFER]) {
    size_t length = strlen(source);
    if (length >= TEXTURE_NAME_BUFFER)
        return false;
    strcpy_s(file, source);
    if (strEndsWith(file, ".txt"))
        *strrchr(file, '.') = '\0';
    if (strchr(file, '.'))
        return true;
    if (strlen(file) + strlen(".png") >= TEXTURE_NAME_BUFFER)
        return false;
    strcat_s(file, ".png");
    return true;
}

void materialLoadTextures(Material* material) {
    TarnTextureLoadOptions options;
    options.min_filter = Filter_AutogenMipmap;
    options.no_copy = true;
    for (int i = 0; i < _arrayGetSize(&material->texture_names); i++) {
        const char* source = material->texture_names[i];
        char file[TEXTURE_NAME_BUFFER];
        if (!textureFileName(source, file)) {
            Errorf("Material %s refers to a texture name of %zu characters; it is left out", material->name,
                   strlen(source));
            continue;
        }
        if (_arrayGetSize(&material->textures) >= MATERIAL_MAX_TEXTURES) {
            Errorf("Material %s has more than %d textures; %s is left out", material->name, MATERIAL_MAX_TEXTURES,
                   file);
            continue;
        }
        TarnTexture* texture = TarnTextures::loadtex(file, &options);
        if (!texture) {
            Errorf("Material %s refers to non-existent texture %s", material->name, file);
            continue;
        }
        _arrayAdd(&material->textures, texture);
    }
}

// The first material of the file, taken out of its list; null when none.
static Material* parseMaterialFile(const char* file, const char* name_for_report) {
    Materials parsed = {};
    parserLoad(file, &parsed, parse_Materials, 0);
    int count = _arrayGetSize(&parsed.materials);
    Material* first = nullptr;
    if (count > 1)
        Errorf("Too many Materials (%d) in one file (%s)!", count, name_for_report);
    if (count > 0)
        first = (Material*)_arrayRemoveIdxSlow(&parsed.materials, 0);
    parserDestroy(&parsed, parse_Materials, false);
    return first;
}

Material* materialLoad(const char* file, const char* name) {
    Material* material = parseMaterialFile(file, name);
    if (!material)
        return nullptr;
    material->name = materialNameOf(name);
    materialLoadTextures(material);
    return material;
}

static void reloadMaterial(Material* old, const char* path) {
    printf_wrapped("reloading %s\n", path);
    Material* fresh = parseMaterialFile(path, path);
    if (!fresh)
        return;
    fresh->name = strdup(old->name);
    materialLoadTextures(fresh);
    // Everyone holding the old record sees the new content.
    Material swap = *old;
    *old = *fresh;
    *fresh = swap;
    materialDestroy(fresh);
}

void materialReloadCallback(const char* path) {
    if (!strEndsWith(path, ".txt"))
        return;
    char* name = materialNameOf(path);
    for (int i = 0; i < _arrayGetSize(&loaded_materials); i++) {
        if (!strcasecmp(loaded_materials[i]->name, name))
            reloadMaterial(loaded_materials[i], path);
    }
    free(name);
}

Material* materialFind(const char* name) {
    static bool reload_registered;
    if (!reload_registered) {
        reload_registered = true;
        addReloadCallback("", materialReloadCallback);
    }
    char* normal = materialNameOf(name);
    for (int i = 0; i < _arrayGetSize(&loaded_materials); i++) {
        if (!strcasecmp(loaded_materials[i]->name, normal)) {
            free(normal);
            return loaded_materials[i];
        }
    }
    size_t file_size = strlen(normal) + 5;
    char* file = (char*)malloc(file_size);
    sprintf_s(file, file_size, "%s.txt", normal);
    Material* material = parseMaterialFile(file, name);
    free(file);
    if (!material) {
        // No material file: the name itself is the one texture (an image file).
        material = (Material*)calloc(1, sizeof(Material));
        _arrayAdd(&material->texture_names, strdup(name));
    }
    material->name = normal;
    materialLoadTextures(material);
    _arrayAdd(&loaded_materials, material);
    return material;
}

void materialUpdateAll(unsigned elapsed_ms) {
    float seconds = (float)elapsed_ms / 1000.0f;
    for (int i = 0; i < _arrayGetSize(&loaded_materials); i++) {
        Material* material = loaded_materials[i];
        for (int k = 0; k < _arrayGetSize(&material->scrolls); k++) {
            TextureScroll* scroll = material->scrolls[k];
            scroll->offset[0] += scroll->rate[0] * seconds;
            scroll->offset[1] += scroll->rate[1] * seconds;
        }
    }
}
