// The script image cache and the script functions on it.
#include "scriptImageCache.h"

#include "ScreenReaderSearch.h"
#include "ScreenReaderSave.h"
#include "ScreenReaderText.h"
#include "TarnImageHandler.h"
#include "TarnTile.h"
#include "luaDrivenFiles.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"
#include "scriptPaths.h"
#include "utilAssert.h"
#include "utilHashTable.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// Key to TarnImage*, key to the TarnTile* drawn by srShowImageDebug, and key
// to the TarnTile* of lsButtonImg; each made on first use, case-sensitive.
static HashTable* image_cache;
static HashTable* debug_image_tiles;
static HashTable* button_tile_cache;

// "<game>/<name>"; the whole name is the key, however long.
static std::string cacheKey(const char* name) {
    return std::string(luaDrivenGameName()) + "/" + name;
}

static void* cacheFind(HashTable*& table, const std::string& key) {
    if (!table)
        table = hashtableCreate(16, 0);
    void* value = nullptr;
    return hashtableFind(table, key.c_str(), &value) ? value : nullptr;
}

// Reports and refuses a missing name, "0" and names the file-name rule refuses.
static bool nameUsable(const char* name) {
    if (!name || !strcmp(name, "0") || scriptFileNameProblem(name, strlen(name), ScriptNameUse::Read)) {
        Errorf("Invalid image specified: %s", name ? name : "(null)");
        return false;
    }
    return true;
}

// The image file name found in the game's images, decoded (format: the
// wanted one, 0 for the file's own) from the file checked where it was
// opened; null, reported, when it is missing, unreadable or a link takes it
// out of the game's folder.
static TarnImage* readGameImage(const char* name, TarnTextureFormat& format) {
    char path[1024];
    if (!findGameFile(path, sizeof(path), "images", name))
        return nullptr;
    bool outside = false;
    size_t size = 0;
    char* bytes = scriptReadInsideGame(path, &size, &outside);
    if (outside)
        Errorf("Invalid image specified: %s: %s", path, SCRIPT_PATH_OUTSIDE);
    TarnImage* image = nullptr;
    if (bytes && size <= (size_t)INT_MAX)
        image = getImageEx(path, (const u8*)bytes, (int)size, format);
    free(bytes);
    return image;
}

TarnImage* loadCachedImage(const char* name) {
    if (!nameUsable(name))
        return nullptr;
    std::string key = cacheKey(name);
    if (TarnImage* cached = (TarnImage*)cacheFind(image_cache, key))
        return cached;
    TarnTextureFormat format = TextureFormat_RGBA;
    TarnImage* image = readGameImage(name, format);
    if (!image)
        return nullptr;
    if (image->format != TextureFormat_RGBA) {
        tarnImageFree(image);
        return nullptr;
    }
    // The searches compare rows in the capture's bottom-up order.
    flipImage(image);
    hashtableAdd(image_cache, key.c_str(), image);
    return image;
}

TarnTile* loadCachedTile(const char* name) {
    if (!nameUsable(name))
        return nullptr;
    std::string key = cacheKey(name);
    if (TarnTile* cached = (TarnTile*)cacheFind(button_tile_cache, key))
        return cached;
    TarnTextureFormat format = TextureFormat_None;
    TarnImage* image = readGameImage(name, format);
    if (!image)
        return nullptr;
    TarnTile* tile = new TarnTile();
    if (!tile->CreateTileFromData(image->size[0], image->size[1], image->data, image->format, Filter_Linear,
                                  Filter_Linear, 1, nullptr)) {
        delete tile;
        tile = nullptr;
    }
    tarnImageFree(image);
    if (tile)
        hashtableAdd(button_tile_cache, key.c_str(), tile);
    return tile;
}

// The image name at index; raises SCRIPT_ERR_INVALID_FILE_NAME, as
// lsFileLocate does, when it is longer than a file name may be
// (SCRIPT_FILE_NAME_MAX bytes); null, reported, when it holds a NUL byte or
// the name rule refuses it otherwise.
static const char* imageNameArg(lua_State* L, int index) {
    size_t len = 0;
    const char* name = argText(L, index, &len);
    if (len > SCRIPT_FILE_NAME_MAX)
        luaErrorf(L, SCRIPT_ERR_INVALID_FILE_NAME);
    if (name && strlen(name) != len) {
        Errorf("Invalid image specified: %s", name);
        return nullptr;
    }
    return nameUsable(name) ? name : nullptr;
}

TarnImage* scriptImageArg(lua_State* L, int index, const char** name_out) {
    const char* name = imageNameArg(L, index);
    const char* text = argText(L, index);
    *name_out = text ? text : "";
    return name ? loadCachedImage(name) : nullptr;
}

TarnTile* scriptImageTileArg(lua_State* L, int index) {
    const char* name = imageNameArg(L, index);
    return name ? loadCachedTile(name) : nullptr;
}

// ---- Reload -------------------------------------------------------------------

static bool endsWithNoCase(const char* text, const char* end) {
    size_t n = strlen(text), m = strlen(end);
    return n >= m && !strcasecmp(text + n - m, end);
}

static void reloadImageCallback(const char* key, void* image, void* name) {
    if (endsWithNoCase(key, (const char*)name)) {
        TarnImage* dropped = (TarnImage*)image;
        tarnImageFree(dropped);
        hashtableRemove(image_cache, key);
    }
}

void reloadImage(const char* name) {
    if (image_cache && name)
        hashtableForEach(image_cache, (void*)name, reloadImageCallback);
}

void luaDrivenReloadCallback(const char* path) {
    if (endsWithNoCase(path, ".png")) {
        const char* slash = strrchr(path, '/');
        const char* backslash = strrchr(path, '\\');
        const char* base = slash > backslash ? slash : backslash;
        reloadImage(base ? base + 1 : path);
    }
    if (strstr(path, "charTemplate.txt"))
        atitdReloadCharacterFile(path);
}

// ---- Lua entry points -----------------------------------------------------------

const char* scriptSaveNameArg(lua_State* L, int index) {
    size_t len = 0;
    const char* file = argText(L, index, &len);
    const char* problem = scriptFileNameProblem(file, len, ScriptNameUse::SavePng);
    if (!problem)
        return file;
    bool tell = !strcmp(problem, SCRIPT_NAME_INVALID) || !strcmp(problem, SCRIPT_NAME_TOO_LONG);
    // The shown name is a temporary: it is gone before the raise.
    char shown[4200];
    snprintf(shown, sizeof(shown), "%s", scriptFileNameShown(file, len).c_str());
    luaErrorf(L, SCRIPT_ERR_SAVE_PATH, luaDrivenGameFolder(), shown, tell ? ": " : "", tell ? problem : "");
}

void scriptSaveEnded(lua_State* L, ScriptSaveResult result, const char* error) {
    switch (result) {
    case SCRIPT_SAVED: break;
    case SCRIPT_SAVE_PATH_REFUSED: luaErrorf(L, "%s", error);
    case SCRIPT_SAVE_WRITE_FAILED: Errorf("%s", error); break;
    }
}

static int srImageSize(lua_State* L) {
    const char* name;
    TarnImage* image = scriptImageArg(L, 1, &name);
    if (!image)
        luaErrorf(L, SCRIPT_ERR_IMAGE_LOAD, name);
    pushPoint(L, image->size[0], image->size[1]);
    return 1;
}

static int srMakeImage(lua_State* L) {
    scriptNeedCapture(L, "srMakeImage");
    bool stripped = argFlag(L, 6);
    if (stripped)
        scriptNeedStrip(L, "srMakeImage");
    ScriptRect r = argRect(L, 2);
    scriptNeedImageSize(L, r.w, r.h, "srMakeImage");
    const char* name = imageNameArg(L, 1);
    if (!name)
        return 0;
    TarnImage* image = makeImage(r.x, r.y, r.w, r.h, stripped);
    if (!image)
        return 0;
    std::string key = cacheKey(name);
    if (TarnImage* old = (TarnImage*)cacheFind(image_cache, key)) {
        hashtableRemove(image_cache, key.c_str());
        tarnImageFree(old);
    }
    if (TarnTile* tile = (TarnTile*)cacheFind(debug_image_tiles, key)) {
        hashtableRemove(debug_image_tiles, key.c_str());
        delete tile;
    }
    hashtableAdd(image_cache, key.c_str(), image);
    return 0;
}

static int srShowImageDebug(lua_State* L) {
    const char* f = "srShowImageDebug";
    float x = argCoordNum(L, 2, f), y = argCoordNum(L, 3, f), z = argCoordNum(L, 4, f), scale = argScale(L, 5, f);
    if (scale == 0)
        scale = 4;
    const char* name;
    TarnImage* image = scriptImageArg(L, 1, &name);
    if (!image)
        return 0;
    std::string key = cacheKey(name);
    TarnTile* tile = (TarnTile*)cacheFind(debug_image_tiles, key);
    if (!tile) {
        tile = new TarnTile();
        if (!tile->CreateTileFromData(image->size[0], image->size[1], image->data, image->format, Filter_Linear,
                                      Filter_Nearest, 1, nullptr)) {
            delete tile;
            return 0;
        }
        hashtableAdd(debug_image_tiles, key.c_str(), tile);
    }
    float w = image->size[0] * scale, h = image->size[1] * scale;
    // A negative height turns the bottom-up rows the right way up.
    tile->DrawStretchedColor(x, y + h, z, w, -h, 0, 0xFFFFFFFF, -1e20f);
    return 0;
}

static int srSaveImageDebug(lua_State* L) {
    const char* name;
    TarnImage* image = scriptImageArg(L, 1, &name);
    if (!image)
        return 0;
    const char* file = scriptSaveNameArg(L, 2);
    char error[4200];
    scriptSaveEnded(L, saveImageDebug(file, image, error, sizeof(error)), error);
    return 0;
}

TarnTile* scriptImageDebugTile(const char* name) {
    return (TarnTile*)cacheFind(debug_image_tiles, cacheKey(name));
}

// clang-format off
const luaL_Reg script_api_image_functions[] = {
    {"srImageSize", srImageSize},
    {"srMakeImage", srMakeImage},
    {"srShowImageDebug", srShowImageDebug},
    {"srSaveImageDebug", srSaveImageDebug},
    {nullptr, nullptr},
};
// clang-format on
