#include "appStartup.h"

#include "appProgramData.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"
#include "utilSystem.h"

#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <unistd.h>

char app_root[2048] = ".";

// Copies value into out (255 bytes), cut to 254 characters.
static void copyValue(char* out, const char* value) {
    strncpy_s(out, 255, value, 254);
}

// A game folder's own name: one safe path component.
static bool isPlainFolderName(const char* name) {
    return fileIsSafeRelativeName(name) && !strchr(name, '/');
}

void appOptionsParse(int argc, const char* const* argv, AppOptions* out) {
    *out = AppOptions();
    strcpy_s(out->thistle_game, sizeof(out->thistle_game), "ATITD");
    bool seen_elevate = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcasecmp(arg, "-thistle") || !strcasecmp(arg, "-thistles")) {
            if (value && value[0] && value[0] != '-') {
                if (!out->thistle)
                    copyValue(out->thistle_game, value);
                i++;
            }
            out->thistle = true;
        } else if (!strcasecmp(arg, "-run")) {
            if (!out->run)
                copyValue(out->run_value, value ? value : "");
            out->run = true;
            i += value ? 1 : 0;
        } else if (!strcasecmp(arg, "-elevate")) {
            if (value && !seen_elevate) {
                seen_elevate = true;
                bool plain = isPlainFolderName(value);
                out->elevate = plain;
                out->elevate_refused = !plain;
                copyValue(plain ? out->elevate_game : out->elevate_refused_value, value);
            }
            i += value ? 1 : 0;
        } else if (!strcasecmp(arg, "-elevatebase")) {
            if (value && !out->elevate_base) {
                out->elevate_base = true;
                copyValue(out->elevate_version, value);
            }
            i += value ? 1 : 0;
        } else {
            out->engine_args.push_back(arg);
        }
    }
}

void appFindDataRoot(char* root, size_t size) {
    appFindDataRootFrom(getExecutableDir(), root, size);
}

// The program's data laid out below an installed prefix, and below a build
// tree, relative to the executable's folder.
static const char program_data_dir[] = "../share/pickwell";

void appFindDataRootFrom(const char* exe_dir, char* root, size_t size) {
    char path[4096];
    char data_dir[4096];
    sprintf_s(data_dir, sizeof(data_dir), "%s/%s", exe_dir, program_data_dir);
    char data_licence[4096];
    sprintf_s(data_licence, sizeof(data_licence), "%s/LICENSE.TXT", data_dir);
    bool have_data_dir = fileExistsRaw(data_licence);
    root[0] = 0;
    if (!fileExists("LICENSE.TXT")) {
        sprintf_s(path, sizeof(path), "%s/LICENSE.TXT", exe_dir);
        if (fileExistsRaw(path)) {
            fileAddSearchDir(exe_dir, false);
            strcpy_s(root, size, exe_dir);
        } else if (have_data_dir) {
            fileAddSearchDir(data_dir, false);
            strcpy_s(root, size, data_dir);
        } else {
            sprintf_s(root, size, "%s/../..", exe_dir);
            sprintf_s(path, sizeof(path), "%s/LICENSE.TXT", root);
            if (fileExistsRaw(path))
                fileAddSearchDir(root, false);
        }
    } else if (have_data_dir) {
        // A working folder with its own licence (a checkout, a laid-out
        // folder) keeps the root; what it lacks of the program's data comes
        // from the program's own folder.
        fileAddSearchDir(data_dir, false);
    }
    if (!fileExists("data/shaders/font.fp")) {
        // The engine's own data beside a development checkout.
        sprintf_s(path, sizeof(path), "%s/../../../../../TARN/libTarn", exe_dir);
        fileAddSearchDir(path, false);
    }
    fileAddSearchDir("images", false);
    if (root[0]) {
        sprintf_s(path, sizeof(path), "%s/images", root);
        fileAddSearchDir(path, false);
        strcpy_s(app_root, sizeof(app_root), root);
    }
}

bool appCheckProgramData(FILE* out) {
    bool complete = true;
    for (const char* name : APP_PROGRAM_DATA_FILES) {
        if (fileExists(name))
            continue;
        if (complete)
            fprintf(out, "Pickwell cannot start: the program's data is incomplete.\n");
        complete = false;
        fprintf(out, "  Missing: %s\n", name);
    }
    if (complete)
        return true;
    char cwd[4096];
    fprintf(out, "Looked in the working folder (%s)", getcwd(cwd, sizeof(cwd)) ? cwd : "?");
    for (int i = 0; i < _arrayGetSize(&g_file_override_dirs); i++)
        fprintf(out, ", %s", g_file_override_dirs[i]);
    for (int i = 0; i < _arrayGetSize(&g_file_core_dirs); i++)
        fprintf(out, ", %s", g_file_core_dirs[i]);
    fprintf(out, ".\n%s\n", appDataPlaceText());
    return false;
}
