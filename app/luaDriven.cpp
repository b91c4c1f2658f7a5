// The script host: the game list, the script tree and the choice of a script.
#include "luaDriven.h"

#include "ScreenReaderText.h"
#include "Settings.h"
#include "TarnCamera.h"
#include "TarnFont.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnLua.h"
#include "TarnPrimitives.h"
#include "TarnStartup.h"
#include "TarnUI.h"
#include "TarnUISelectionBox.h"
#include "appFrame.h"
#include "appInfo.h"
#include "appState.h"
#include "appStartup.h"
#include "luaDrivenFolders.h"
#include "luaDrivenFiles.h"
#include "luaDrivenRun.h"
#include "menu.h"
#include "scriptImageCache.h"
#include "scriptUpdate.h"
#include "thistle.h"
#include "updateCheck.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"
#include "utilSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

static HostState host_state;
static char current_game[4096];
static char game_folder[4096 + 8];      // "games/<game>"
static char scripts_folder[4096 + 16];  // "games/<game>/scripts"
static char chosen_script[4096];
// Set by "-run" (both) or from the stored last game (game only); owned copies.
static char* pending_game;
static char* pending_script;
// The "-run" value while its game and script are being looked for, and what
// the game list shows when its game was not found.
static char* run_request;
static std::string run_notice;
static SelectionBox list;
static ScrollArea game_area;
static ScrollArea tree_area;
static int tree_focused = -1;  // the selection last brought into view
static int update_colour = (int)0xFFFFFFFF;
// Set once a frame of the host runs with no last game stored.
static bool seen_without_last_game;
// The last error of each game that is not the chosen one: the error shown
// belongs to the chosen game, and comes back when that game is chosen again.
static std::map<std::string, std::string> game_errors;

// The script tree: parallel arrays, one entry per folder or script.
static std::vector<std::string> current_scripts;  // path relative to the scripts folder
static std::vector<std::string> current_labels;
static std::vector<int> scripts_tree_parent;  // -1 at the top level
static std::vector<int> scripts_tree_opened;
static std::vector<int> scripts_tree_is_folder;
static std::vector<int> current_indices;  // the tree entry of each visible row

static const int ROW_H = 24;

const char* luaDrivenGameFolder() {
    return current_game[0] ? game_folder : nullptr;
}

const char* luaDrivenGameName() {
    return current_game;
}

static void setPending(char** slot, const char* text) {
    free(*slot);
    *slot = text ? strdup(text) : nullptr;
}

void luaDrivenSetAppRoot(const char* root) {
    strncpy_s(app_root, sizeof(app_root), root, _TRUNCATE);
}

void luaDrivenAutoChoose(const char* value) {
    char copy[4096];
    strncpy_s(copy, sizeof(copy), value, _TRUNCATE);
    forwardSlashes(copy);
    char* slash = strchr(copy, '/');
    if (!slash) {
        printf("Missing slash in -run %s\n", copy);
        // The window says it too, beside the game list as a game not found.
        run_notice = std::string("Missing slash in -run ") + copy +
                     ": give the game and the script as GAME/SCRIPT, the script a path below games/GAME/scripts";
        return;
    }
    setPending(&run_request, copy);
    *slash = 0;
    setPending(&pending_game, copy);
    setPending(&pending_script, slash + 1);
}

// Where folder (relative to the working folder, as the host reads it) was
// looked for: the working folder's, then that of each search folder that
// holds it, joined with ", ".
static std::string foldersLookedIn(const std::string& folder) {
    std::string cwd = hostWorkingFolder();
    std::string looked = (cwd.empty() ? std::string(".") : cwd) + "/" + folder;
    for (char** dirs : {g_file_override_dirs, g_file_core_dirs})
        for (int i = 0; i < _arrayGetSize(&dirs); i++) {
            std::string there = std::string(dirs[i]) + "/" + folder;
            if (dirExists(there.c_str()))
                looked += ", " + there;
        }
    return looked;
}

// Reports that the "-run" request names what the host did not find, on
// standard output and in the window (the game list's notice, or the script
// tree's error line), and forgets the request.
static void reportRunNotFound(const std::string& what, const std::string& folder, bool in_tree) {
    std::string text = std::string("Cannot start -run ") + run_request + ": " + what + " was not found in " + folder +
                       " (looked in " + foldersLookedIn(folder) + ")";
    printf("%s\n", text.c_str());
    fflush(stdout);
    if (in_tree)
        tarnLuaSetLastError(("Error running Lua(-run):" + text).c_str());
    else
        run_notice = text;
    setPending(&run_request, nullptr);
    setPending(&pending_script, nullptr);
}

// ---------------------------------------------------------------------------
// The list's items

static void clearItems() {
    selectionBoxClearItems(&list, free);
}

int luaDrivenRowCount() {
    return _arrayGetSize(&list.options.items);
}

const char* luaDrivenRow(int row) {
    return row >= 0 && row < luaDrivenRowCount() ? list.options.items[row] : nullptr;
}

// ---------------------------------------------------------------------------
// The game list

static void enumDirNamesAddFile(const char* name, bool starts_with_dot, bool is_folder, void* user) {
    if (is_folder && !starts_with_dot)
        _arrayAdd((char***)user, strdup(name));
}

char** enumDirNames(const char* folder) {
    char** names = nullptr;
    mapDirFiles(folder, enumDirNamesAddFile, &names);
    return names;
}

void luaDrivenInit() {
    clearItems();
    mapDirFiles("games", enumDirNamesAddFile, &list.options.items);
    // Folders that hold no game of their own: the shared scripts and the old
    // layouts of ATITD.
    for (int i = _arrayGetSize(&list.options.items) - 1; i >= 0; i--) {
        const char* name = list.options.items[i];
        if (!strcasecmp(name, "common") || !strcasecmp(name, "ATITD") || !strcasecmp(name, "ATITD10"))
            free(_arrayRemoveIdxSlow(&list.options.items, i));
    }
    if (list.options.items)
        qsort(list.options.items, (size_t)_arrayGetSize(&list.options.items), sizeof(char*), cmpStringForSort);
    // Changed images and character files under "games" drop their cached
    // copies; registered once, though the list is made again on every visit.
    static bool reload_registered = false;
    if (!reload_registered) {
        addReloadCallback("games", luaDrivenReloadCallback);
        reload_registered = true;
    }
}

// ---------------------------------------------------------------------------
// The script tree

static void clearTree() {
    current_scripts.clear();
    current_labels.clear();
    scripts_tree_parent.clear();
    scripts_tree_opened.clear();
    scripts_tree_is_folder.clear();
    current_indices.clear();
}

int treeFindIndex(const char* path) {
    for (int i = (int)current_scripts.size() - 1; i >= 0; i--)
        if (current_scripts[i] == path)
            return i;
    return -1;
}

// The parent entry of path: -1 at the top level; a missing folder is inserted.
static int treeParentOf(const char* path) {
    char dir[4096];
    if (!fileGetDirName(dir, path))
        return -1;
    int parent = treeFindIndex(dir);
    if (parent < 0) {
        treeInsert(dir, true);
        parent = (int)current_scripts.size() - 1;
    }
    return parent;
}

void treeInsert(const char* path, bool is_folder) {
    int parent = treeParentOf(path);
    std::string label;
    for (const char* p = path; *p; p++)
        if (*p == '/')
            label += "    ";
    if (is_folder)
        label += "- ";
    const char* last = strrchr(path, '/');
    label += last ? last + 1 : path;
    current_scripts.push_back(path);
    current_labels.push_back(label);
    scripts_tree_parent.push_back(parent);
    scripts_tree_opened.push_back(0);
    scripts_tree_is_folder.push_back(is_folder ? 1 : 0);
}

static bool treeVisible(int entry) {
    for (int p = scripts_tree_parent[entry]; p >= 0; p = scripts_tree_parent[p])
        if (!scripts_tree_opened[p])
            return false;
    return true;
}

void updateTree() {
    current_indices.clear();
    clearItems();
    for (int i = 0; i < (int)current_scripts.size(); i++) {
        if (!treeVisible(i))
            continue;
        current_indices.push_back(i);
        char* label = strdup(current_labels[i].c_str());
        if (scripts_tree_is_folder[i] && scripts_tree_opened[i]) {
            char* dash = strchr(label, '-');
            if (dash)
                *dash = '+';
        }
        _arrayAdd(&list.options.items, label);
    }
}

const char* luaDrivenRowPath(int row) {
    return row >= 0 && row < (int)current_indices.size() ? current_scripts[current_indices[row]].c_str() : nullptr;
}

bool luaDrivenRowIsFolder(int row) {
    return row >= 0 && row < (int)current_indices.size() && scripts_tree_is_folder[current_indices[row]];
}

void luaDrivenActivateRow(int row) {
    if (row < 0 || row >= (int)current_indices.size())
        return;
    int entry = current_indices[row];
    if (scripts_tree_is_folder[entry]) {
        scripts_tree_opened[entry] = !scripts_tree_opened[entry];
        updateTree();
    } else {
        strcpy_s(chosen_script, sizeof(chosen_script), current_scripts[entry].c_str());
        host_state = HOST_RUN_SCRIPT;
    }
}

const char* luaDrivenChosenScript() {
    return chosen_script;
}

// ---------------------------------------------------------------------------
// Choosing a game and its update state

unsigned daysSinceLastUpdate(const char* game) {
    char path[4200];
    sprintf_s(path, sizeof(path), "games/%s/data/last_updated.bin", game);
    s64 len = 0;
    unsigned char* data = (unsigned char*)fload(path, "rb", &len);
    unsigned days = 1000000;
    if (data && len >= 4) {
        u32 stamp = (u32)data[0] | (u32)data[1] << 8 | (u32)data[2] << 16 | (u32)data[3] << 24;
        days = ((u32)timeGet() - stamp) / 86400;
    }
    free(data);
    return days;
}

int updateColourForDays(unsigned d) {
    if (d > 30)
        return (int)0xFF0000FF;
    if (d >= 15)
        return (int)0xFFFF00FF;
    if (d >= 2)
        return 0x00FF00FF;
    return (int)0x808080FF;
}

void updateUpdateState() {
    scriptUpdateCheckStart("common");
    if (current_game[0]) {
        scriptUpdateCheckStart(current_game);
        update_colour = updateColourForDays(daysSinceLastUpdate(current_game));
    }
}

// Puts the chosen game's last error away with it and takes up the last error
// of game, which is chosen next (none when it has none). An error made before
// any game was chosen goes to the first one.
static void swapGameErrors(const char* game) {
    if (!current_game[0] || !strcmp(game, current_game))
        return;
    if (const char* error = tarnLuaGetLastError())
        game_errors[current_game] = error;
    else
        game_errors.erase(current_game);
    auto kept = game_errors.find(game);
    if (kept == game_errors.end()) {
        tarnLuaClearLastError();
        return;
    }
    tarnLuaSetLastError(kept->second.c_str());
    game_errors.erase(kept);
}

void luaDrivenInitGame(const char* game) {
    if (game && game != current_game) {
        swapGameErrors(game);
        strcpy_s(current_game, sizeof(current_game), game);
        sprintf_s(game_folder, sizeof(game_folder), "games/%s", current_game);
        sprintf_s(scripts_folder, sizeof(scripts_folder), "games/%s/scripts", current_game);
    }
    if (!current_game[0])
        return;
    settingsSetLastGame(current_game);

    clearTree();
    char** scripts = enumFileNames(scripts_folder, "lua");
    int count = _arrayGetSize(&scripts);
    if (scripts)
        qsort(scripts, (size_t)count, sizeof(char*), cmpStringForSort);
    for (int i = 0; i < count; i++)
        treeInsert(scripts[i], false);
    _arrayDestroyEx(&scripts, free);
    tree_focused = -1;
    list.result.selected = 0;
    updateTree();

    char path[4200];
    sprintf_s(path, sizeof(path), "games/%s/data/charTemplate.txt", current_game);
    // A script pack's link must not bring in a file from elsewhere.
    if (fileExists(path) && scriptPathInsideGame(path))
        atitdSetCharacterFile(path, true);
    updateUpdateState();
}

HostState luaDrivenHostState() {
    return host_state;
}

int luaDrivenUpdateColour() {
    return update_colour;
}

std::string luaDrivenUpdateNote() {
    if (!current_game[0] || scriptUpdateCheckGetResult(current_game) != UPDATE_CHECK_FAILED)
        return "";
    return updateCheckFailedText(scriptUpdateCheckGetNewestVersionString(current_game));
}

const char* luaDrivenPendingGame() {
    return pending_game ? pending_game : "";
}

const char* luaDrivenPendingScript() {
    return pending_script ? pending_script : "";
}

// ---------------------------------------------------------------------------
// Drawing

// The zoomed-out camera of the game list and the tree; writes its right and
// bottom edges.
static void setZoomedCamera(float* right, float* bottom) {
    *right = screen_x_physical * 1.5f / tarnGraphicsDPIScaleX();
    *bottom = screen_y_physical * 1.5f / tarnGraphicsDPIScaleY();
    tarnCameraSet2D(nullptr, 0, 0, *right, *bottom, false);
}

// The DPI-aware camera; writes its right and bottom edges.
static void setScreenCamera(float* right, float* bottom) {
    tarnCameraSet2DScreenDPIAware();
    *right = tarnCameraGet2D()->x1;
    *bottom = tarnCameraGet2D()->y1;
}

// The row whose text matches *pending without regard to case; the match clears
// *pending. -1, leaving it, when no row matches or nothing is pending.
static int takePending(char** pending, const char* (*text)(int row)) {
    if (!*pending)
        return -1;
    for (int i = 0; i < luaDrivenRowCount(); i++)
        if (!strcasecmp(text(i), *pending)) {
            setPending(pending, nullptr);
            return i;
        }
    return -1;
}

int luaDrivenTakePendingGame() {
    return takePending(&pending_game, luaDrivenRow);
}

int luaDrivenTakePendingScript() {
    return takePending(&pending_script, luaDrivenRowPath);
}

// Selects row as if it had been clicked and scrolls it into view; -1 does nothing.
static void selectAsClicked(int row, ScrollArea* area) {
    if (row < 0)
        return;
    list.result.selected = row;
    list.result.clicked = true;
    area->pos = std::max(ROW_H * row - 12, 0);
}

// Space or Enter went down this frame, or the list was clicked.
static bool listChosen() {
    bool keys = tarnInputKeyDownHit(32) || tarnInputKeyDownHit(13);
    return keys || list.result.clicked;
}

static void doGameList() {
    float right, bottom;
    setZoomedCamera(&right, &bottom);
    // A game named by "-run" goes first; otherwise the stored game is tried.
    if (!pending_game && settingsGetLastGame())
        setPending(&pending_game, settingsGetLastGame());
    prnt(nullptr, 10, 10, 1, 2, 2, 0x404040FF, "Choose Game");
    scrollAreaBegin(&game_area, 0, 80, 0, (int)right - 180, (int)bottom - 80, (int)0xFFFFFFFF);
    int h = doSelectionBox(&list, 16, 0, 1, (int)right - 212);
    // Beside each game, a button that shows the game's folder.
    for (int row = 0; hostFolderButtons() && row < luaDrivenRowCount(); row++)
        if (tarnUIButtonText(0, row * ROW_H, 1, 16, (int)0xFFE791FF, "o", 0))
            hostShowFolder(hostGameFolder(hostWorkingFolder(), luaDrivenRow(row)));
    selectAsClicked(luaDrivenTakePendingGame(), &game_area);
    bool chosen = listChosen() && list.result.selected >= 0 && list.result.selected < luaDrivenRowCount();
    if (chosen) {
        std::string game = list.options.items[list.result.selected];
        luaDrivenInitGame(game.c_str());
        host_state = HOST_SCRIPT_TREE;
    }
    scrollAreaEnd(&game_area, h);
    int x = game_area.x + game_area.w + 4;
    int t = prntWrapped(nullptr, x, game_area.y, 1, (int)right - x, 1, 1, (int)0xFFFFFFFF, "%s",
                        hostFolderButtons()
                            ? "Select the game to view available scripts.  To open the game's folder, click "
                              "the 'o' next to a game."
                            : "Select the game to view available scripts.");
    if (!run_notice.empty())
        prntWrapped(nullptr, x, game_area.y + t + 10, 1, (int)right - x, 0.8f, 0.8f, (int)0xFF7F7FFF, "%s",
                    run_notice.c_str());
    setScreenCamera(&right, &bottom);
    if (tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, (int)0xFFFFFFFF, "Back", 0)) {
        settingsSetLastGame(nullptr);
        host_state = HOST_START;
        g_AppState = APP_STATE_MENU;
    }
    // A pending game is tried in one frame only; one that "-run" named is
    // reported when it was not listed.
    if (pending_game && run_request)
        reportRunNotFound(std::string("the game \"") + pending_game + "\"", "games", false);
    setPending(&pending_game, nullptr);
    // A game chosen while the notice stands (the stored game, taken in the
    // next frame, or the user's) carries it to the script tree's error box,
    // so that it is seen whichever screen follows.
    if (chosen && !run_notice.empty()) {
        tarnLuaSetLastError(("Error running Lua(-run):" + run_notice).c_str());
        run_notice.clear();
    }
}

// Shuts the engine down and hands the process to the console thistle planner.
[[noreturn]] static void startThistleMode() {
    std::string game = current_game;
    tarnShutdown(false, false);
    newConsoleWindow();
    printf("NOTE: You can access thistle mode directly with the command line parameter of -thistle %s\n", game.c_str());
    thistleMain(game.c_str());
}

// Opens the closed folders above the script that is pending (matched without
// regard to case), so that "-run" reaches a script in a subfolder.
static void openPendingScriptFolders() {
    if (!pending_script)
        return;
    for (size_t i = 0; i < current_scripts.size(); i++) {
        if (scripts_tree_is_folder[i] || strcasecmp(current_scripts[i].c_str(), pending_script))
            continue;
        for (int p = scripts_tree_parent[i]; p >= 0; p = scripts_tree_parent[p])
            scripts_tree_opened[p] = 1;
        updateTree();
        return;
    }
}

static void doScriptTree() {
    g_want_topmost = true;
    restoreTopmost();
    float right, bottom;
    setZoomedCamera(&right, &bottom);
    // The list and the text beside it start below the error's box, however
    // many lines its message takes.
    int top = std::max(80, showLuaError(0) + 4);
    if (list.result.selected != tree_focused) {
        tree_focused = list.result.selected;
        scrollAreaFocus(&tree_area, ROW_H * tree_focused, ROW_H * tree_focused + ROW_H, (int)bottom - top);
    }
    scrollAreaBegin(&tree_area, 0, top, 0, (int)right - 180, (int)bottom - top, (int)0xFFFFFFFF);
    int h = doSelectionBox(&list, 16, 0, 1, (int)right - 212);
    // Beside each row, a button that shows a folder or edits a script.
    for (int row = 0; hostFolderButtons() && row < luaDrivenRowCount(); row++) {
        bool folder = luaDrivenRowIsFolder(row);
        if (tarnUIButtonText(0, row * ROW_H, 1, 16, folder ? (int)0xFFE791FF : 0x78BDCCFF, folder ? "o" : "e", 0)) {
            std::string path = hostScriptPath(hostWorkingFolder(), scripts_folder, luaDrivenRowPath(row));
            if (folder)
                hostShowFolder(path);
            else
                hostEditFile(path);
        }
    }
    openPendingScriptFolders();
    selectAsClicked(luaDrivenTakePendingScript(), &tree_area);
    if (listChosen())
        luaDrivenActivateRow(list.result.selected);
    scrollAreaEnd(&tree_area, h);
    int x = tree_area.x + tree_area.w + 4;
    int y = tree_area.y;
    int t = prntWrapped(nullptr, x, y, 1, (int)right - x, 1, 1, (int)0xFFFFFFFF, "%s",
                        hostFolderButtons() ? "Select the script to run.  To edit, click the 'e' next to a script to "
                                              "open in Notepad or associated editor."
                                            : "Select the script to run.");
    if (hostFolderButtons()) {
        if (tarnUIButtonText(x, y + t + 4, 1, 160, (int)0xFFE791FF, "Open Folder", 0))
            hostShowFolder(hostScriptPath(hostWorkingFolder(), scripts_folder, ""));
        t += 34;  // the block below starts under the button
    }
    // A failed check leaves the Update button in its days colour: say why here.
    std::string note = luaDrivenUpdateNote();
    if (!note.empty())
        t += prntWrapped(nullptr, x, y + t + 4, 1, (int)right - x - 4, 1, 1, (int)0xFF7F7FFF, "%s", note.c_str()) + 8;
    if (!strncmp(current_game, "ATITD", 5)) {
        prnt(nullptr, x, y + t + 4, 1, 1, 1, (int)0xFFFFFFFF, "ATITD special:");
        if (tarnUIButtonText(x, y + t + 28, 1, 160, (int)0xFFFFFFFF, "Thistle Mode", 0))
            startThistleMode();
        if (tarnUIButtonText(x, y + t + 54, 1, 160, (int)0xFFFFFFFF, "Feedback / Bugs", 0) &&
            PICKWELL_SCRIPTS_ISSUES_URL[0]) {
            std::string url = std::string(PICKWELL_SCRIPTS_ISSUES_URL) + current_game;
            tarnUIOpenURL(url.c_str());
        }
    }
    setScreenCamera(&right, &bottom);
    switch (scriptUpdateCheckGetResult(current_game)) {
    case UPDATE_CHECK_CURRENT:
    case UPDATE_CHECK_GIT: update_colour = (int)0x808080FF; break;
    case UPDATE_CHECK_NEWER: update_colour = 0x00FF00FF; break;
    case UPDATE_CHECK_RUNNING: update_colour = (int)0xFFFFFFFF; break;
    default: break;  // not checked or failed: the colour from the days stays
    }
    if (tarnUIButtonText((int)right - 110, (int)bottom - 108, 1, 100, update_colour, "Update", 0))
        startUpdatePerGame(current_game);
    if (hostFolderButtons() &&
        tarnUIButtonText((int)right - 110, (int)bottom - 82, 1, 100, (int)0xFFFFFFFF, "Console", 0))
        hostOpenConsole();
    if (tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, (int)0xFFFFFFFF, "Back", 0)) {
        settingsSetLastGame(nullptr);
        host_state = HOST_START;
    }
    // A pending script is tried once: when the tree shown did not hold it, it
    // is dropped, and reported when "-run" named it.
    if (pending_script && run_request)
        reportRunNotFound(std::string("the script \"") + pending_script + "\"", scripts_folder, true);
    setPending(&pending_script, nullptr);
    setPending(&run_request, nullptr);
}

bool luaDrivenNewerVersionGate() {
    if (!settingsGetLastGame()) {
        seen_without_last_game = true;
        return false;
    }
    if (seen_without_last_game || updateCheckGetResult() != UPDATE_CHECK_NEWER || pending_script ||
        host_state == HOST_RUN_SCRIPT)
        return false;
    // Show the update offer on the menu before taking the user to the stored game.
    settingsSetLastGame(nullptr);
    host_state = HOST_START;
    g_AppState = APP_STATE_MENU;
    return true;
}

void luaDrivenDoFrame(unsigned) {
    if (host_state == HOST_START) {
        luaDrivenInit();
        host_state = HOST_GAME_LIST;
    }
    drawBG();
    if (luaDrivenNewerVersionGate())
        return;
    switch (host_state) {
    case HOST_GAME_LIST: doGameList(); break;
    case HOST_SCRIPT_TREE: doScriptTree(); break;
    case HOST_RUN_SCRIPT:
        luaDrivenRunScript(chosen_script);
        host_state = HOST_SCRIPT_TREE;
        break;
    default: break;
    }
}

const char* luaErrorShownText(const char* error) {
    const char* const heading = "Error running Lua(";
    const char* const stop_heading = "Stopped running Lua(";
    bool headed =
        strncmp(error, heading, strlen(heading)) == 0 || strncmp(error, stop_heading, strlen(stop_heading)) == 0;
    const char* end = headed ? strstr(error, "):") : nullptr;
    if (end) {
        const char* message = end + 2;
        return message[0] == ':' ? message + 1 : message;
    }
    const char* colon = strchr(error, ':');
    if (!colon)
        return nullptr;
    const char* second = strchr(colon + 1, ':');
    return second ? second + 1 : colon + 1;
}

// The error box's scale of the default text size.
static const float ERROR_TEXT_SCALE = 0.8f;

// The last cut is kept, as the box is drawn at every frame.
const std::string& luaErrorBoxText(const char* text, float width, int max_lines) {
    static std::string source, shown;
    static float source_width;
    static int source_lines;
    if (source == text && source_width == width && source_lines == max_lines)
        return shown;
    source = text;
    source_width = width;
    source_lines = max_lines;
    TarnFont* font = tarnDefaultFont();
    float size = tarn_ui_style.text_size * ERROR_TEXT_SCALE;
    auto fits = [&](const std::string& candidate) {
        return font->WrapLines(width, 0, size, candidate.c_str(), {}) <= max_lines;
    };
    shown = source;
    if (fits(shown))
        return shown;
    static const char cut_note[] = " ... (the whole message is on the console)";
    // The longest start of the text that fits with the note.
    size_t lo = 0, hi = source.size();
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (fits(source.substr(0, mid) + cut_note))
            lo = mid;
        else
            hi = mid - 1;
    }
    // Not inside a UTF-8 sequence.
    while (lo > 0 && ((unsigned char)source[lo] & 0xC0) == 0x80)
        lo--;
    shown = source.substr(0, lo) + cut_note;
    return shown;
}

int showLuaError(int y) {
    float right = tarnCameraGet2D()->x1;
    float bottom = tarnCameraGet2D()->y1;
    const char* error = tarnLuaGetLastError();
    if (!error) {
        prnt(nullptr, 10, y + 10, 1, 2, 2, 0x404040FF, "LUA Scripts");
        tarnDefaultFont()->DrawAlignedSized(nullptr, 0, (float)(y + 36), 2, 22, 22, FONT_ALIGN_RIGHT, (int)right - 20,
                                            22, current_game);
        return y + 58;
    }
    prnt(nullptr, 0, y, 1, 1, 1, (int)0xFF7F7FFF,
         tarnLuaLastErrorIsStop() ? "LUA Script Stopped (a click clears it):" : "Last LUA Error (a click clears it):");
    const char* text = luaErrorShownText(error);
    int h = 0;
    if (text) {
        // The box takes at most a third of the window, so that the list and
        // the buttons below it stay in view however long the message is.
        float line_h = tarn_ui_style.text_size * ERROR_TEXT_SCALE;
        int max_lines = std::max(1, (int)(bottom / 3 / line_h));
        h = prntWrapped(nullptr, 2, y + 30, 120, (int)right - 4, ERROR_TEXT_SCALE, ERROR_TEXT_SCALE, (int)0xFFFFFFFF,
                        "%s", luaErrorBoxText(text, right - 4, max_lines).c_str());
    }
    // The heading and the box clear the error.
    if (tarnMouseClick(0, y, (int)right - 2, 32 + h, 1, nullptr, nullptr))
        tarnLuaClearLastError();
    if (!text)
        return y + 24;
    bool over = tarnMouseOver(0, y + 28, (int)right - 2, h + 4, nullptr, nullptr);
    drawRect(0, (float)(y + 28), right - 2, (float)(y + 32 + h), 119, over ? 0x404040FF : 0x000000FF);
    return y + 32 + h;
}

void displayStatusMessage(const char* text) {
    tarnOncePerFrame();
    tarnGraphicsTopOfFrame();
    tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
    tarnCameraSet2DScreenDPIAware();
    prnt(nullptr, 5, (int)(0.25f * tarnCameraGet2D()->y1), 1, 1, 1, (int)0xFFFFFFFF, "%s", text);
    tarnRenderFrame(true);
}
