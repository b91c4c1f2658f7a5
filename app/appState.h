// The application's states: the values of the engine's g_AppState, which picks
// the frame function and the key bindings that fire. Main thread only.
#pragma once

enum AppState {
    APP_STATE_MENU = 0,         // the main menu
    APP_STATE_SCRIPT_HOST = 1,  // the script host (the engine fires its bindings in every state)
    APP_STATE_UPDATER = 2,      // the script and program updater
    APP_STATE_VEGBOT = 3,       // the vegetable bot
};
