// The finders of a script's files in the current game's and the common folder.
#include "luaDrivenFiles.h"

#include "luaDriven.h"
#include "utilFile.h"

#include <cstdio>
#include <initializer_list>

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
