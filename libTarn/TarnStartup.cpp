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
#include <ctime>
#include <string>

bool tarnGeneralStartup(const char* command_line) {
    loadstartf("tarnGeneralStartup()...");
    srand((unsigned)time(nullptr));
    asyncStartup();
    asyncFileStartup(1);
    tarnStateInit();
    tarnPlatformStartup();
    fileAddSearchDir("../../../TARN/libTarn", false);
    checkForSillyProgrammers();
    tarnSettingsLoad();
    tarnParseArgs(command_line);
    tarnPackInit();
    tarnGameControllerInit();
    loadendf("done");
    return true;
}

bool tarnGeneralStartupArgv(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; i++) {
        if (i)
            line += ' ';
        line += argv[i];
    }
    return tarnGeneralStartup(line.c_str());
}

void tarnPackInit() {
    if (!g_pack_only)
        return;
    if (!fileExists(g_pack_only)) {
        printf_wrapped("Unable to find %s\n", g_pack_only);
        fflush(nullptr);
        exit(1);
    }
    bool done = false;
    // A file shorter than a pack header loads as an empty pack.
    int size = (int)std::max<s64>(fsize(g_pack_only), TARNPACK_MIN_IMAGE);
    TarnPackDisk::create(g_pack_only, size, [&done](TarnPack* pack) {
        packfileAddGlobal(pack);
        done = true;
    });
    while (!done) {
        utilSleep(1);
        asyncPumpEvents(1);
    }
    fileSearchDirsClear();
    fileAddSearchDir("./override", true);
}

void tarnShutdown(bool animate, bool fast_exit) {
    tarnSoundSetVolumeOverride(0, 0, 4);
    if (animate && tarnRenderer() != GR_ERROR)
        tarnAnimateShutdown();
    tarnMouseHideSytemMouse(false);
    if (fast_exit)
        tarnFastExit();
    tarnGraphicsShutdown();
    tarnRawMouseShutdown();
}
