// The updater's questions and screens: the start of a program or script
// update, and the frame of mode 2 that shows the records' progress, asks for
// confirmation, lists orphans and ends with "Back" or "Restart".
#include "scriptUpdate.h"

#include "TarnCamera.h"
#include "TarnFont.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnUI.h"
#include "TarnUIModalDialogs.h"
#include "TarnUIScrollArea.h"
#include "appInfo.h"
#include "appState.h"
#include "updateCheck.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <cstdio>
#include <cstring>

// The size of the record list, named as the frame's check reports it.
#define arraySize(list) ((int)(list)->size())

enum { KEY_ENTER = 13, KEY_ESCAPE = 27, KEY_N = 110, KEY_Y = 121 };
enum { MODAL_OK = 1, MODAL_YES = 2, MODAL_NO = 4 };

static ScrollArea* details_area;
static ScrollArea* orphans_area;
static ScrollArea* status_area;

// A smaller text than the other boxes: what an update left pending, with its
// cause and paths, fits the program's small window.
void scriptUpdateTellWindow(const char* title, const char* text) {
    tarnUIModalMessageBox(title, text, MODAL_OK, 0.7f);
}

// Shows text under title through the host's tell (the window's notice).
static void tell(const char* title, const char* text) {
    if (scriptUpdateHost().tell)
        scriptUpdateHost().tell(title, text);
}

// Shows a one-button notice of why the new update cannot start (an earlier
// one still finishing, or what it left pending); true when it was queued.
static bool queueOrTell(ScriptUpdate* update) {
    std::string refused;
    if (scriptUpdateQueue(update, &refused))
        return true;
    tell("Update", refused.c_str());
    return false;
}

// Before the question of an update of root: an undo or roll-forward that
// still cannot finish there is told at once, with the folder that keeps the
// user's files and what to do, and no update starts (true). The server is
// not asked.
static bool tellPending(const char* root) {
    bool recovered = false;
    std::string pending = scriptUpdatePendingBefore(root, &recovered);
    // A recovery of the games put files back and took an update's away: the
    // script list shown is read again, so that it names only what is there.
    const ScriptUpdateHost& host = scriptUpdateHost();
    if (recovered && root[0] && host.initGame)
        host.initGame(nullptr);
    if (pending.empty())
        return false;
    tell(UPDATE_TEXT_PENDING_TITLE, pending.c_str());
    return true;
}

// The update server as the texts name it: its configured address.
static std::string serverName() {
    char host[256];
    int port = 80;
    if (!updateServerGet(host, sizeof(host), &port))
        return "the update server";
    return port == 80 ? std::string(host) : std::string(host) + ":" + std::to_string(port);
}

// The width of a question's buttons.
static int buttonWidth(float right) {
    return right < 340 ? (int)((right - 20) * 0.5f - 10) : 150;
}

std::string scriptUpdateProgramQuestion(const char* site) {
    std::string text = "This will automatically download and install a new version of the Pickwell executable.  ";
    if (site[0])
        text += std::string("Alternatively, you may visit ") + site +
                " to download and install the new version manually.  ";
    return text + "Do you wish to continue?";
}

void startUpdateBase(const char* version) {
    if (!scriptUpdateMayProceed("-elevatebase", version, "Update Pickwell?"))
        return;
    if (tellPending(""))
        return;
    std::string text = scriptUpdateProgramQuestion(PICKWELL_SITE);
    if (tarnUIModalMessageBox("Update Pickwell?", text.c_str(), MODAL_YES | MODAL_NO, 1) != MODAL_YES)
        return;
    fileDisableReloadCallbacks();
    ScriptUpdate* update = scriptUpdateCreate(UpdateModeBase, version);
    if (!queueOrTell(update))
        return;
    g_back_state = APP_STATE_MENU;
    g_AppState = APP_STATE_UPDATER;
}

// One collection's line of the question: "<name>:\n  " and its check result.
static void appendCheck(std::string& out, const char* game, bool* stop_after) {
    char line[1024];
    int result = scriptUpdateCheckGetResult(game);
    snprintf(line, sizeof(line), "%s:\n  ", game);
    out += line;
    switch (result) {
    case UPDATE_CHECK_RUNNING: out += "Checking for updates..."; break;
    case UPDATE_CHECK_FAILED: out += updateCheckFailedText(scriptUpdateCheckGetNewestVersionString(game)); break;
    case UPDATE_CHECK_CURRENT:
        snprintf(line, sizeof(line), "#%s (No newer version)", scriptUpdateCheckGetLocalVersionString(game));
        out += line;
        break;
    case UPDATE_CHECK_NEWER:
        if (!strcmp(scriptUpdateCheckGetLocalVersionString(game), "UNKNOWN")) {
            snprintf(line, sizeof(line), "no version installed\n  latest version: #%s",
                     scriptUpdateCheckGetNewestVersionString(game));
            *stop_after = true;
        } else {
            snprintf(line, sizeof(line), "installed version: #%s\n  latest version: #%s",
                     scriptUpdateCheckGetLocalVersionString(game), scriptUpdateCheckGetNewestVersionString(game));
        }
        out += line;
        break;
    case UPDATE_CHECK_GIT: out += "Git repo (will not update)"; break;
    default: break;
    }
}

void startUpdatePerGame(const char* game) {
    if (scriptUpdateCheckGetResult(game) == UPDATE_CHECK_GIT) {
        tarnUIModalMessageBox("Git Repo",
                              "It looks like this folder is a Git repo, you need to update it using your Git tools. "
                              "If you wish to not use a Git repo and instead update automatically, delete all files "
                              "including the hidden .git folder, and then try updating.",
                              MODAL_OK, 1);
        return;
    }
    if (!scriptUpdateMayProceed("-elevate", game, "Update from GitHub?"))
        return;
    if (tellPending("games/"))
        return;
    int answer = 0;
    while (!answer) {
        tarnOncePerFrame();
        tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
        tarnCameraSet2DScreenDPIAware();
        float right = tarnCameraGet2D()->x1;
        std::string status;
        bool stop = false;
        appendCheck(status, game, &stop);
        if (!stop) {
            status += "\n";
            appendCheck(status, "common", &stop);
        }
        std::string server = serverName();
        // A long server name wraps the heading; the lines below move down.
        int h0 = prntWrapped(nullptr, 10, 10, 1, (int)right - 20, 0.825f, 0.825f, 0xFFFFFFFF, "Update from %s?",
                             server.c_str());
        int top = h0 + 13;  // 40 under a heading of one line
        int h1 = prntWrapped(nullptr, 10, top, 1, (int)right - 20, 0.75f, 0.75f, 0xBBBBBBFF, "%s", status.c_str());
        int h2 = prntWrapped(nullptr, 10, top + h1 + 10, 1, (int)right - 20, 0.75f, 0.75f, 0xFFFFFFFF,
                             "This will check for the latest scripts for the selected game from %s.  You will "
                             "have an opportunity to confirm after seeing which files have changed.  Do you wish to "
                             "continue?",
                             server.c_str());
        int y = top + h1 + h2 + 20, w = buttonWidth(right);
        if (tarnUIButtonText(10, y, 1, w, 0xFFFFFFFF, "Yes", 0) || tarnInputKeyDownHit(KEY_Y) ||
            tarnInputKeyDownHit(KEY_ENTER))
            answer = 1;
        if (tarnUIButtonText(w + 20, y, 1, w, 0xFFFFFFFF, "No", 0) || tarnInputKeyDownHit(KEY_N) ||
            tarnInputKeyDownHit(KEY_ESCAPE) || tarnShouldQuit())
            answer = 2;
        tarnRenderFrame(true);
    }
    if (answer != 1)
        return;
    bool with_common = scriptUpdateCheckGetResult("common") != UPDATE_CHECK_GIT;
    if (!queueOrTell(scriptUpdateCreate(UpdateModeScripts, game)))
        return;
    if (with_common)
        scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common"));
    g_back_state = APP_STATE_SCRIPT_HOST;
    g_AppState = APP_STATE_UPDATER;
}

// A local path as shown: without a leading "games/".
static const char* shownPath(const std::string& path) {
    return strncmp(path.c_str(), "games/", 6) == 0 ? path.c_str() + 6 : path.c_str();
}

static const char* plural(int n) {
    return n == 1 ? "" : "s";
}

std::string scriptUpdateStatusFitted(const std::string& status, float width) {
    TarnFont* font = tarnDefaultFont();
    float size = tarn_ui_style.text_size;
    auto fits = [&](const std::string& text) {
        return font->GetStringWidth(&UIFontStyle, size, text.c_str()) <= width;
    };
    if (!font || fits(status))
        return status;
    // The first word stays while it can; characters go from the front of the
    // rest, so that the end of a file's name is seen.
    size_t first = status.find(' ');
    std::string shown = "...";
    for (size_t keep : {first == std::string::npos ? (size_t)0 : first + 1, (size_t)0}) {
        for (size_t from = keep; from < status.size(); from++) {
            if (((unsigned char)status[from] & 0xC0) == 0x80)
                continue;  // inside a UTF-8 character
            shown = status.substr(0, keep) + "..." + status.substr(from);
            if (fits(shown))
                return shown;
        }
    }
    return shown;
}

static void drawConfirm(const ScriptUpdateTotals& totals, float right, float bottom) {
    std::string text = scriptUpdateConfirmText(totals);
    prnt(nullptr, 10, 10, 1, 0.75f, 0.75f, 0xFFFFFFFF, "%s", "Download update?");
    int h = prntWrapped(nullptr, 10, 40, 1, (int)right - 20, 0.75f, 0.75f, 0xFFFFFFFF, "%s", text.c_str());
    int w = buttonWidth(right), y = h + 50;
    int answer = 0;
    bool quit = tarnShouldQuit();
    if (tarnUIButtonText(10, y, 1, w, 0xFFFFFFFF, "Yes", 0) || tarnInputKeyDownHit(KEY_Y) ||
        tarnInputKeyDownHit(KEY_ENTER) || quit)
        answer = 1;
    // A later button overwrites an earlier answer, so quitting answers No.
    if (tarnUIButtonText(10 + w + 10, y, 1, w, 0xFFFFFFFF, "No", 0) || tarnInputKeyDownHit(KEY_N) || quit)
        answer = 2;

    if (!details_area)
        details_area = createScrollArea();
    int area_w = (int)right, area_h = (int)bottom - (h + 80) - 34;
    scrollAreaBegin(details_area, 0, h + 80, 0, area_w, area_h, 0xFFFFFFFF);
    int used = prntWrapped(nullptr, 10, 0, 1, area_w - 30, 0.72f, 0.72f, 0xFFFFFFFF, "%s", "Details:");
    for (ScriptUpdate* u : updates)
        for (const std::string& line : u->log)
            used += prntWrapped(nullptr, 10, used, 1, area_w - 30, 0.6f, 0.6f, 0xFFFFFFFF, "%s", shownPath(line));
    scrollAreaEnd(details_area, used);

    if (answer)
        scriptUpdateConfirm(answer == 1);
}

static void drawOrphans(float right, float bottom) {
    prnt(nullptr, 10, 0, 1, 1, 1, 0xFFFFFFFF, "%s", "Download complete.");
    int h = prntWrapped(nullptr, 10, 30, 1, (int)right - 20, 0.7f, 0.7f, 0xFFFFFFFF,
                        "Local files found which do not exist on %s, these are likely files you have created "
                        "yourself or manually downloaded, and are not being updated by Pickwell. You can delete "
                        "them below if they are no longer needed.",
                        serverName().c_str());
    if (!orphans_area)
        orphans_area = createScrollArea();
    int area_w = (int)right, area_h = (int)bottom - (h + 40) - 58;
    scrollAreaBegin(orphans_area, 0, h + 40, 0, area_w, area_h, 0xFFFFFFFF);
    int y = prntWrapped(nullptr, 10, 0, 1, area_w - 30, 0.84f, 0.84f, 0xFFFFFFFF, "%s", "Orphaned Files:");
    for (ScriptUpdate* u : updates) {
        for (int i = 0; i < (int)u->orphans.size();) {
            std::string path = u->root + u->prefix + u->orphans[i];
            int r = prntWrapped(nullptr, 29, y, 1, area_w - 30, 0.7f, 0.7f, 0xFFFFFFFF, "%s", shownPath(path));
            TarnCamera2D saved = *tarnCameraGet2D(), zoomed;
            tarnCameraZoom2D(&zoomed, &saved, 10, (float)y, 0.7f);
            tarnCameraSet2D(&zoomed, false);
            bool clicked = tarnUIButtonText(10, y, 2, 20, 0xBB0000FF, "X", 0);
            tarnCameraSet2D(&saved, false);
            if (clicked) {
                // The next row moves into this place and is drawn in the same frame.
                scriptUpdateRemoveOrphan(u, i);
                continue;
            }
            y += r + 3;
            i++;
        }
    }
    scrollAreaEnd(orphans_area, y + area_h + 4);
    if (tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, 0xFFFFFFFF, "Okay", 0))
        scriptUpdateOrphansOkay();
}

static void drawEnd(ScriptUpdate* shown, const ScriptUpdateTotals& t, float right, float bottom) {
    if (shown->error)
        prnt(nullptr, 10, 0, 1, 1, 1, 0xA00000FF, "%s", "Update failed!");
    else if (!shown->pending.empty())  // installed, but its backups or records wait
        prnt(nullptr, 10, 0, 1, 1, 1, 0xA00000FF, "%s", "Update installed, not finished!");
    else
        prnt(nullptr, 10, 0, 1, 1, 1, 0xFFFFFFFF, "%s", "Update complete!");
    std::string text = shown->status;
    if (!shown->pending.empty())
        text += (text.empty() ? "" : "\n\n") + shown->pending;
    if (!text.empty()) {
        // A long text (a long file name in it) scrolls above the buttons
        // instead of running under them.
        if (!status_area)
            status_area = createScrollArea();
        int area_w = (int)right, area_h = (int)bottom - 34 - 62;
        scrollAreaBegin(status_area, 0, 34, 0, area_w, area_h, 0xFFFFFFFF);
        int used = prntWrapped(nullptr, 10, 0, 1, area_w - 30, 1, 1, 0xDDDDDDFF, "%s", text.c_str());
        scrollAreaEnd(status_area, used);
    } else {
        prnt(nullptr, 10, 34, 1, 1, 1, 0xDDDDDDFF, "%d bytes downloaded", t.file_bytes);
        prnt(nullptr, 10, 60, 1, 1, 1, 0xDDDDDDFF, "%d file%s updated", t.download_rows, plural(t.download_rows));
        if (t.orphans_removed)
            prnt(nullptr, 10, 86, 1, 1, 1, 0xDDDDDDFF, "%d orphan%s removed", t.orphans_removed,
                 plural(t.orphans_removed));
        if (t.orphans)
            prnt(nullptr, 10, t.orphans_removed ? 112 : 86, 1, 1, 1, 0xDDDDDDFF, "%d orphan%s remaining", t.orphans,
                 plural(t.orphans));
    }
    static std::string restart_error;
    if (shown->mode == UpdateModeBase) {
        // On success the process is replaced; a failure stays on this screen.
        if (tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, 0xFFFFFFFF, "Restart", 0))
            restart_error = scriptUpdateRestart();
        if (!restart_error.empty())
            prntWrapped(nullptr, 10, 140, 1, (int)right - 20, 1, 1, 0xA00000FF, "%s", restart_error.c_str());
    } else if (tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, 0xFFFFFFFF, "Back", 0)) {
        scriptUpdateBack();
    }
}

// The size of the three steps' headings: the longest, step 3's, fits the
// program's 300-wide window with the margin of its left.
static const float STEP_SCALE = 0.72f;

void scriptUpdateFrame(int frame_ms) {
    (void)frame_ms;
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    assert_util(arraySize(&updates));
    scriptUpdateTick();
    ScriptUpdate* shown = scriptUpdateShown();
    if (!shown)
        return;
    ScriptUpdateTotals totals = scriptUpdateTotals();
    tarnCameraSet2DScreenDPIAware();
    float right = tarnCameraGet2D()->x1, bottom = tarnCameraGet2D()->y1;
    int state = shown->state;
    switch (state) {
    case StateManifest:
        prnt(nullptr, 10, 0, 1, STEP_SCALE, STEP_SCALE, 0xFFFFFFFF, "%s", "Step 1 of 3: Downloading Manifest...");
        prnt(nullptr, 10, 30, 1, 1, 1, 0xDDDDDDFF, "%s", shown->status.c_str());
        if (totals.manifest_bytes)
            prnt(nullptr, 10, 60, 1, 1, 1, 0xDDDDDDFF, "%d bytes transferred", totals.manifest_bytes);
        break;
    case StateChecking:
        prnt(nullptr, 10, 0, 1, STEP_SCALE, STEP_SCALE, 0xFFFFFFFF, "%s", "Step 2 of 3: Checking files...");
        prnt(nullptr, 10, 30, 1, 1, 1, 0xDDDDDDFF, "%s", shown->status.c_str());
        prnt(nullptr, 10, 60, 1, 1, 1, 0xDDDDDDFF, "%d/%d files checked", totals.files_checked, totals.files_listed);
        break;
    case StateConfirm:
        if (shown->mode == UpdateModeBase)
            scriptUpdateConfirm(true);  // a program update asks nothing more
        else
            drawConfirm(totals, right, bottom);
        break;
    case StateDownloading:
        prnt(nullptr, 10, 0, 1, STEP_SCALE, STEP_SCALE, 0xFFFFFFFF, "%s", "Step 3 of 3: Downloading and installing...");
        // The file being fetched is named by the end of its path.
        prnt(nullptr, 10, 30, 1, 1, 1, 0xDDDDDDFF, "%s", scriptUpdateStatusFitted(shown->status, right - 20).c_str());
        prnt(nullptr, 10, 60, 1, 1, 1, 0xDDDDDDFF, "%s", scriptUpdateProgressText(totals).c_str());
        break;
    case StateOrphansCheck: drawOrphans(right, bottom); break;
    case StateDone: drawEnd(shown, totals, right, bottom); break;
    default: break;
    }
    // While anything is fetched or compared the update can be given up.
    if ((state == StateManifest || state == StateChecking || state == StateDownloading) &&
        tarnUIButtonText((int)right - 110, (int)bottom - 56, 1, 100, 0xFFFFFFFF, "Cancel", 0))
        scriptUpdateCancel();
}
