// The program's start-up and main loop, shared by both entry points
// (mainLinux.cpp's main and the Windows program's WinMain).
#include "main.h"

#include "Settings.h"
#include "ScreenReaderCapture.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnSound.h"
#include "TarnStartup.h"
#include "appFrame.h"
#include "appStartup.h"
#include "appState.h"
#include "luaDriven.h"
#include "menu.h"
#include "scriptUpdate.h"
#include "scriptUpdateApply.h"
#include "thistle.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilSystem.h"

#include <cstdio>

int appRun(int argc, const char* const* argv, void* icon_handle) {
    g_is_production_mode = 0;
    fileAllowCaseInsensitiveSearch(true);
    g_AppState = APP_STATE_MENU;
    tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
    tarnSoundSetInactiveVolume(false, 0, 0, 1.0f);

    char data_root[4096];
    appFindDataRoot(data_root, sizeof(data_root));
    tarnGraphicsSetInitialResolution(300, 350, true);

    AppOptions opts;
    appOptionsParse(argc, argv, &opts);
    if (opts.thistle)
        thistleMain(opts.thistle_game);
    if (opts.run) {
        g_AppState = APP_STATE_SCRIPT_HOST;
        luaDrivenAutoChoose(opts.run_value);
    }

    if (!appCheckProgramData(stderr))
        return 1;
    appChooseVideoDriver();
    if (!appDisplayAvailable(stderr))
        return 1;
    if (!tarnGeneralStartupArgv((int)opts.engine_args.size(), opts.engine_args.data()))
        return 1;
    char title[] = "Pickwell";
    TarnGraphicsStartupInfo info;
    info.window_title = title;
    info.renderer = (TarnRenderer)0;
    info.icon_image = "data/graphics/pickwell_64.png";
    info.icon_handle = icon_handle;
    g_screen_center_mode = 2;
    // Before the window exists: its handler of X errors also lets the window
    // system's requests about a window another client destroyed fail quietly,
    // from the start-up's own event pump on (the update question of
    // "-elevate" among the screens before the menu).
    screenReaderInit();
    bool started = tarnGraphicsStartupEx(&info);
    // The engine's own connection holds the display from here.
    appDisplayCheckDone();
    if (!started)
        return 1;
    tarnGraphicsMonitorExtraImageDirectory("images");
    // An update that a crash or kill interrupted is rolled back or completed
    // before anything reads the files it touched.
    scriptUpdateRecoverAtStart();
    menuInit();
    settingsTellNotRead();

    if (opts.elevate) {
        luaDrivenInitGame(opts.elevate_game);
        startUpdatePerGame(opts.elevate_game);
    } else if (opts.elevate_refused) {
        printf("Ignoring -elevate %s: not a plain game folder name\n", opts.elevate_refused_value);
    }
    if (opts.elevate_base)
        startUpdateBase(opts.elevate_version);
    if (fileExistsRaw("ThistlesReference.txt") || fileExistsRaw("luaScripts/flax_auto.lua"))
        migrate();
    if (!dirExists("games/ATITD11"))
        makeDirsForFile("games/ATITD11/placeholder");

    while (!tarnShouldQuit()) {
        AutoTimer::beginNewFrame();
        AutoTimer frame_timer("main_loop");
        exampleAppDoFrame();
        settingsTellNotSaved();
        utilSleep(1);
        restoreTopmost();
    }
    // A setting changed while another copy held the file is written now, or
    // it would be lost with the process.
    tarnSettingsSaveAtExit();
    tarnShutdown(true, true);
    return 0;
}
