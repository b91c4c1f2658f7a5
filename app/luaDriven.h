// The script host (APP_STATE_SCRIPT_HOST): lists the games (the folders under
// "games"), shows the chosen game's scripts as a tree of folders and files,
// runs the one the user picks, and offers the game's script update. Host
// states: 0 not initialised, 1 game list, 2 script tree, 3 run the chosen
// script. Main thread only.
#pragma once

// The chosen game's folder and name (luaDrivenGameFolder, luaDrivenGameName)
// are declared with the scripting API's context.
#include "scriptContext.h"

#include <string>

// Chooses a game (null: the current game again): puts the last error away
// with the game chosen before and takes up the new game's own (showLuaError),
// stores it as the last game, builds its script tree, makes its character file
// the one text reading uses, starts the version checks of "common" and of the
// game and sets the colour of the "Update" button.
void luaDrivenInitGame(const char* game);

// The host's frame; frame_ms is this frame's time.
void luaDrivenDoFrame(unsigned frame_ms);
// Lists the games: the folders under "games" not starting with "." and not
// named "common", "ATITD" or "ATITD10" (any case), sorted without regard to
// case. Registers the reload callback on "games".
void luaDrivenInit();
// Takes "GAME/SCRIPT" from "-run" (backslashes count as slashes): the game and
// the script become pending, so the host chooses the game and starts the
// script as soon as they are listed (both matched without regard to case).
// Without a slash prints "Missing slash in -run %s", sets no game or script
// and shows it in the window as the game list's notice (as a game "-run" named
// that was not found). The pending names are the host's own copies.
void luaDrivenAutoChoose(const char* value);
// Copies root into app_root, the scripts' library root (at most 2,047 characters).
void luaDrivenSetAppRoot(const char* root);
// Restarts the version checks of "common" and of the current game and sets the
// "Update" button's colour from the days since the game's last update.
void updateUpdateState();
// Whole days since the stamp in games/<game>/data/last_updated.bin (4 bytes,
// little-endian seconds since 1970), in unsigned 32-bit arithmetic; 1,000,000
// when the file is missing or shorter than 4 bytes.
unsigned daysSinceLastUpdate(const char* game);
// The "Update" button's colour for a game d days after its last update: above
// 30 red, 15-30 yellow, 2-14 green, below 2 grey.
int updateColourForDays(unsigned d);

// The script tree: rebuilds the visible rows and the list's items.
void updateTree();
// Appends a tree entry for path (relative to the scripts folder), first
// inserting its missing parent folders.
void treeInsert(const char* path, bool is_folder);
// Index of the entry with exactly this path (searched from the last), -1 for none.
int treeFindIndex(const char* path);
// The names of the folders in folder (through the search folders) that do not
// begin with "."; a new growable array of new texts (null when none).
char** enumDirNames(const char* folder);
// Draws one whole frame that shows only text.
void displayStatusMessage(const char* text);
// The last Lua error, or the title and the game's name, at the top of the
// script tree at y. Returns the y just below what it drew. An error's box
// grows with its message up to a third of the window, a longer message cut
// with a note that the whole of it is on the console; its heading says that a
// click on it (or on the box) clears it. The error shown is the chosen game's:
// luaDrivenInitGame puts one game's away and brings back the other's.
int showLuaError(int y);
// The part of a last Lua error that the script tree shows: after the
// "Error running Lua(<where>):" heading (a stop's "Stopped running Lua("), the message as Lua gave it ("file:4:
// ')' expected"), less the ":" that begins the scripting API's own errors;
// other errors after their second ":" (after their first when there is only
// one). Null for an error without ":".
const char* luaErrorShownText(const char* error);
// text as the error box shows it at width in at most max_lines lines of its
// text size: whole when it fits, else cut at a character and ended with a
// note that the whole message is on the console (where the run printed it).
// Valid until the next call.
const std::string& luaErrorBoxText(const char* text, float width, int max_lines);

// What the host shows and holds, for its callers and tests.
// The host's states.
enum HostState {
    HOST_START = 0,        // the host starts afresh on its next frame
    HOST_GAME_LIST = 1,    // the list of games
    HOST_SCRIPT_TREE = 2,  // the chosen game's script tree
    HOST_RUN_SCRIPT = 3,   // a script was chosen: the next frame runs it
};
// The host state.
HostState luaDrivenHostState();
// The list's rows: game names in HOST_GAME_LIST, the tree's visible labels in
// HOST_SCRIPT_TREE.
int luaDrivenRowCount();
const char* luaDrivenRow(int row);
// The path (relative to the scripts folder) of visible tree row row.
const char* luaDrivenRowPath(int row);
// Whether visible tree row row is a folder (false outside the rows).
bool luaDrivenRowIsFolder(int row);
// Acts on visible tree row row as Space, Enter or a click does: a folder opens
// or closes, a script becomes the chosen script and the host state
// HOST_RUN_SCRIPT.
void luaDrivenActivateRow(int row);
// The chosen script's path ("" before one is chosen).
const char* luaDrivenChosenScript();
// The current colour of the "Update" button.
int luaDrivenUpdateColour();
// The line the script tree shows beside its texts when the current game's
// version check failed: "Update check failed" and the cause; "" otherwise.
std::string luaDrivenUpdateNote();
// The row of the game list (or of the visible tree) that matches the pending
// game (or script) without regard to case; a match clears the pending name.
// -1 when nothing is pending or no row matches.
int luaDrivenTakePendingGame();
int luaDrivenTakePendingScript();
// The first step of the host's frame. Notes a frame with no last game stored;
// otherwise, when no such frame ran yet, the program check reports a newer
// version, no script is pending and no script runs: clears the last game,
// sends the program to the menu (HOST_START, APP_STATE_MENU) and returns true.
bool luaDrivenNewerVersionGate();
// The pending game and script ("" when none).
const char* luaDrivenPendingGame();
const char* luaDrivenPendingScript();
