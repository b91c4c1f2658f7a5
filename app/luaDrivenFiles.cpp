// The finders of a script's files in the current game's and the common folder.
#include "luaDrivenFiles.h"

#include "scriptContext.h"
#include "utilArray.h"
#include "utilFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <string>

// Resolves the formatted name through the search folders into out; true when
// the file exists. A name that does not fit the buffer counts as missing.
static bool locateExisting(char* out, size_t out_size, const char* relative) {
    fileLocate_s(out, out_size, relative);
    return out[0] && fileExists(relative);
}

const char* findScriptFile(char* out, size_t out_size, const char* name) {
    const char* game = luaDrivenGameName();
    char relative[4096];
    if (snprintf(relative, sizeof(relative), "games/%s/%s", game, name) < (int)sizeof(relative) &&
        locateExisting(out, out_size, relative))
        return out;
    if (snprintf(relative, sizeof(relative), "games/common/%s", name) < (int)sizeof(relative) &&
        locateExisting(out, out_size, relative))
        return out;
    snprintf(out, out_size, "games/%s/%s", game, name);
    return out;
}

const char* findScriptFileForWrite(char* out, size_t out_size, const char* name) {
    const char* game = luaDrivenGameName();
    char relative[4096];
    for (const char* folder : {game, "common"}) {
        if (snprintf(relative, sizeof(relative), "games/%s/%s", folder, name) >= (int)sizeof(relative))
            continue;
        fileLocateForWrite_s(out, out_size, relative);
        if (out[0] && fileExistsRaw(out))
            return out;
    }
    snprintf(relative, sizeof(relative), "games/%s/%s", game, name);
    fileLocateForWrite_s(out, out_size, relative);
    return out;
}

const char* findGameFile(char* out, size_t out_size, const char* folder, const char* name) {
    const char* game = luaDrivenGameName();
    char relative[4096];
    for (int step = 0; step < 4; step++) {
        int n;
        switch (step) {
        case 0: n = snprintf(relative, sizeof(relative), "games/%s/%s/%s", game, folder, name); break;
        case 1: n = snprintf(relative, sizeof(relative), "games/common/%s/%s", folder, name); break;
        case 2: n = snprintf(relative, sizeof(relative), "games/%s/%s", game, name); break;
        default: n = snprintf(relative, sizeof(relative), "games/common/%s", name); break;
        }
        if (n < (int)sizeof(relative) && locateExisting(out, out_size, relative))
            return out;
    }
    snprintf(out, out_size, "Could not find %s in either games/%s/%s or games/common/%s", name, game, folder, folder);
    return nullptr;
}

void (*script_open_hook)(const char* path);

// Whether real lies inside the real path of root + folder, or with or_above
// is that folder or one above it.
static bool insideFolderOf(const std::string& real, const std::string& root, const char* folder, bool or_above) {
    std::string resolved;
    if (!scriptRealPath((root + folder).c_str(), &resolved) || resolved.empty())
        return false;
    if (resolved.back() != '/')
        resolved += '/';
    if (or_above) {
        std::string above = real;
        if (above.empty() || above.back() != '/')
            above += '/';
        if (resolved.compare(0, above.size(), above) == 0)
            return true;
    }
    return real.size() > resolved.size() && real.compare(0, resolved.size(), resolved) == 0;
}

// Whether real lies inside folder as the working folder holds it, or as any
// search folder does (the program's own data holds shipped games too).
static bool insideFolder(const std::string& real, const char* folder, bool or_above) {
    if (insideFolderOf(real, fileGetDefaultDir(), folder, or_above))
        return true;
    for (char** list : {g_file_override_dirs, g_file_core_dirs})
        for (int i = 0; i < _arrayGetSize(&list); i++)
            if (insideFolderOf(real, std::string(list[i]) + "/", folder, or_above))
                return true;
    return false;
}

bool scriptRealPathInsideGame(const std::string& real, bool or_above) {
    char game[4200];
    snprintf(game, sizeof(game), "games/%s", luaDrivenGameName());
    return insideFolder(real, game, or_above) || insideFolder(real, "games/common", or_above);
}

bool scriptPathInsideGame(const char* path) {
    std::string real;
    if (!path || !path[0] || !scriptRealPath(path, &real))
        return false;
    return scriptRealPathInsideGame(real, false);
}

char* scriptReadInsideGame(const char* path, size_t* length, bool* outside, bool* not_regular) {
    *length = 0;
    FILE* f = scriptOpenInsideGame(path, "rb", false, outside, not_regular);
    if (!f)
        return nullptr;
    size_t size = 0, capacity = 4096;
    char* data = (char*)malloc(capacity + 1);
    while (data) {
        size += fread(data + size, 1, capacity - size, f);
        if (size < capacity)
            break;
        capacity *= 2;
        char* grown = (char*)realloc(data, capacity + 1);
        if (!grown)
            free(data);
        data = grown;
    }
    int failed = ferror(f);
    fclose(f);
    if (data && failed) {
        free(data);
        data = nullptr;
        errno = EIO;
    }
    if (!data)
        return nullptr;
    data[size] = '\0';
    *length = size;
    return data;
}
