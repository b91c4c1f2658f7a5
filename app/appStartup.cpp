#include "appStartup.h"

#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"
#include "utilSystem.h"

#include <cstdlib>
#include <cstring>

char app_root[2048] = ".";

char* appJoinOptions(int argc, const char* const* argv) {
    size_t len = 1;
    for (int i = 1; i < argc; i++)
        len += strlen(argv[i]) + 1;
    char* options = (char*)malloc(len);
    if (!options)
        abort();
    options[0] = 0;
    size_t at = 0;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            options[at++] = ' ';
        size_t n = strlen(argv[i]);
        memcpy(options + at, argv[i], n);
        at += n;
    }
    options[at] = 0;
    return options;
}

// The value of option name: the text offset characters behind its first
// occurrence up to the next blank, at most 254 characters, into out (255
// bytes). False when the option is absent. A value that would start past the
// end of the string is empty.
static bool optionValue(const char* options, const char* name, size_t offset, char* out) {
    out[0] = 0;
    const char* p = stristr(options, name);
    if (!p)
        return false;
    if (strlen(p) > offset) {
        strncpy_s(out, 255, p + offset, 254);
        char* blank = strchr(out, ' ');
        if (blank)
            *blank = 0;
    }
    return true;
}

// A game folder's own name: one safe path component.
static bool isPlainFolderName(const char* name) {
    return fileIsSafeRelativeName(name) && !strchr(name, '/');
}

void appOptionsParse(const char* options, AppOptions* out) {
    memset(out, 0, sizeof(*out));
    strcpy_s(out->thistle_game, sizeof(out->thistle_game), "ATITD");
    if (!options)
        return;
    const char* p = stristr(options, "-thistle");
    if (p) {
        out->thistle = true;
        p += strlen("-thistle");
        if (*p == 's')
            p++;
        if (*p == ' ') {
            char game[256];
            strncpy_s(game, sizeof(game), p + 1, 254);
            char* blank = strchr(game, ' ');
            if (blank)
                *blank = 0;
            if (game[0])
                strcpy_s(out->thistle_game, sizeof(out->thistle_game), game);
        }
    }
    out->run = optionValue(options, "-run", 5, out->run_value);
    char value[255];
    if (optionValue(options, "-elevate ", 9, value)) {
        if (isPlainFolderName(value)) {
            out->elevate = true;
            strcpy_s(out->elevate_game, sizeof(out->elevate_game), value);
        } else {
            out->elevate_refused = true;
            strcpy_s(out->elevate_refused_value, sizeof(out->elevate_refused_value), value);
        }
    }
    out->elevate_base = optionValue(options, "-elevatebase ", 13, out->elevate_version);
}

void appFindDataRoot(char* root, size_t size) {
    appFindDataRootFrom(getExecutableDir(), root, size);
}

void appFindDataRootFrom(const char* exe_dir, char* root, size_t size) {
    char path[4096];
    root[0] = 0;
    if (!fileExists("LICENSE.TXT")) {
        sprintf_s(path, sizeof(path), "%s/LICENSE.TXT", exe_dir);
        if (fileExistsRaw(path)) {
            fileAddSearchDir(exe_dir, false);
            strcpy_s(root, size, exe_dir);
        } else {
            sprintf_s(root, size, "%s/../..", exe_dir);
            sprintf_s(path, sizeof(path), "%s/LICENSE.TXT", root);
            if (fileExistsRaw(path))
                fileAddSearchDir(root, false);
        }
    }
    if (!fileExists("data/shaders/font.fp")) {
        // The engine's own data beside a development checkout.
        sprintf_s(path, sizeof(path), "%s/../../../../../TARN/libTarn", exe_dir);
        fileAddSearchDir(path, false);
    }
    if (!fileExists("data/shaders/font.fp")) {
        // This repository keeps the engine's data in libTarn/ under the root.
        if (root[0])
            sprintf_s(path, sizeof(path), "%s/libTarn", root);
        fileAddSearchDir(root[0] ? path : "libTarn", false);
    }
    // Data made at build time (the default font, the interface skin) beside
    // the build's program folder.
    sprintf_s(path, sizeof(path), "%s/../generated", exe_dir);
    fileAddSearchDir(path, false);
    fileAddSearchDir("images", false);
    if (root[0]) {
        sprintf_s(path, sizeof(path), "%s/images", root);
        fileAddSearchDir(path, false);
        strcpy_s(app_root, sizeof(app_root), root);
    }
}
