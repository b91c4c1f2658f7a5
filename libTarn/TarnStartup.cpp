// Engine start-up and shutdown.
#include "TarnStartup.h"

#include "TarnGameController.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnSound.h"
#include "TarnState.h"
#include "TarnTransition.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilAsyncFile.h"
#include "utilFile.h"
#include "utilPackFile.h"
#include "utilSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

// The general start-up with parse_options applying the command line's options
// once the settings are loaded.
static bool generalStartup(const std::function<void()>& parse_options) {
    loadstartf("tarnGeneralStartup()...");
    srand((unsigned)time(nullptr));
    asyncStartup();
    asyncFileStartup(1);
    tarnStateInit();
    tarnPlatformStartup();
    if (tarnHasPackResource()) {
        free(g_pack_only);
        g_pack_only = strdup(TARN_PACK_RESOURCE_MARKER);
    }
    fileAddSearchDir("../../../TARN/libTarn", false);
    checkForSillyProgrammers();
    tarnSettingsLoad();
    parse_options();
    tarnPackInit();
    tarnGameControllerInit();
    loadendf("done");
    return true;
}

bool tarnGeneralStartup(const char* command_line) {
    return generalStartup([command_line] { tarnParseArgs(command_line); });
}

bool tarnGeneralStartupArgv(int argc, const char* const* argv) {
    return generalStartup([argc, argv] { tarnParseArguments(argc, argv); });
}

// A heap copy of the executable's pack, at least a pack header long (a shorter
// one loads as an empty pack, as a short file does); null when there is none.
static char* packResourceImage(int* size) {
    char* bytes = tarnCopyPackResource(size);
    if (!bytes || *size >= TARNPACK_MIN_IMAGE)
        return bytes;
    char* image = (char*)calloc(1, TARNPACK_MIN_IMAGE);
    assert_util(image);
    memcpy(image, bytes, (size_t)*size);
    free(bytes);
    *size = TARNPACK_MIN_IMAGE;
    return image;
}

void tarnPackInit() {
    if (!g_pack_only)
        return;
    TarnPack* mounted = nullptr;
    auto mount = [&mounted](TarnPack* pack) { mounted = pack; };
    int size = 0;
    char* image = strcmp(g_pack_only, TARN_PACK_RESOURCE_MARKER) == 0 ? packResourceImage(&size) : nullptr;
    if (image) {
        // The buffer is the pack's image for the rest of the process.
        TarnPackMem::create(image, size, mount);
    } else if (!fileExists(g_pack_only)) {
        printf_wrapped("Unable to find %s\n", g_pack_only);
        fflush(nullptr);
        exit(1);
    } else {
        // A file shorter than a pack header loads as an empty pack.
        size = (int)std::max<s64>(fsize(g_pack_only), TARNPACK_MIN_IMAGE);
        TarnPackDisk::create(g_pack_only, size, mount);
    }
    while (!mounted) {
        utilSleep(1);
        asyncPumpEvents(1);
    }
    packfileAddGlobal(mounted);
    fileSearchDirsClear();
    fileAddSearchDir("./override", true);
}

void tarnShutdown(bool animate, bool fast_exit) {
    tarnSoundSetVolumeOverride(0, 0, 4);
    if (animate && tarnRenderer() != GR_ERROR && !tarnGraphicsWindowLost())
        tarnAnimateShutdown();
    tarnMouseHideSytemMouse(false);
    if (fast_exit)
        tarnFastExit();
    tarnGraphicsShutdown();
    tarnRawMouseShutdown();
}
