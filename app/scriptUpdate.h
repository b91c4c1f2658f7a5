// The script and program updater (application state 2).
#pragma once

// Starts the update of game's scripts (and the common scripts) and shows its
// confirmation. Placeholder until the updater lands: prints that updating is
// not available.
void startUpdatePerGame(const char* game);
// Starts the program's update to version. Placeholder as above.
void startUpdateBase(const char* version);
// The updater's frame (g_AppState 2). Placeholder: returns to the menu.
void scriptUpdateFrame(unsigned frame_ms);
