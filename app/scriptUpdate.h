// The script and program updater (application mode 2): one ScriptUpdate record
// per collection being updated, fetched against a signed manifest and hash
// list, downloaded into a staging folder, checked file by file, and installed
// in one journalled step once every file of every record is checked.
//
// Threads: the frame and everything that touches the host run on the main
// thread; the fetch completions run on the HTTP client's workers and change
// records only under the recursive updater mutex. The counters the frame reads
// are atomic.
#pragma once

#include "scriptUpdateManifest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

enum UpdateState {
    StateStart = 0,
    StateManifest = 1,
    StateChecking = 2,
    StateConfirm = 3,
    StateDownloading = 4,
    StateOrphansCheck = 5,
    StateDone = 6,
};

enum UpdateMode {
    UpdateModeScripts = 0,
    UpdateModeBase = 1,
};

struct ScriptUpdate {
    std::atomic<int> state{StateStart};
    int mode = UpdateModeScripts;
    char name[UPDATE_PATH_MAX] = {0};                 // game folder; empty for the program
    char remote_file_format[UPDATE_PATH_MAX] = {0};   // server path with "%s" for the name
    char local_file_format[UPDATE_PATH_MAX] = {0};    // "games/<game>/%s" or "%s"
    char manifest_path[UPDATE_PATH_MAX] = {0};        // server path of the manifest
    char local_manifest_path[UPDATE_PATH_MAX] = {0};  // installation's manifest
    Manifest remote{};
    Manifest local{};
    std::string status;
    std::atomic<int> manifest_bytes{0}, files_checked{0}, files_listed{0}, file_bytes{0};
    int download_size_shown = 0;
    int orphans_removed = 0;
    bool error = false;
    bool holds_lock = false;  // joined able to run: the working folder's update lock is held for it
    int failure_order = 0;    // 1 for the update's first failure, 2 for the next...
    int next_file = 0, files_finished = 0;
    std::vector<ManifestFileEntry*> download;  // deletions first
    int download_size = 0;
    int deletions = 0;
    // Rows replaced or removed without a backup while their file is as installed, with their installed row.
    std::unordered_map<const ManifestFileEntry*, const ManifestFileEntry*> as_installed;
    std::vector<std::string> orphans;
    std::vector<std::string> log;

    // Staging and install.
    std::string root;                   // staging root: "games/" or "" (the install folder)
    std::string prefix;                 // the collection below the root: "<game>/" or ""
    std::string newest_version;         // the signed list's version text, written to data/version.txt
    ManifestHashList list;              // the signed hash list
    std::string serial_path;            // where the list's serial is kept, below root
    int in_flight = 0;                  // fetches started and not yet completed
    int files_running = 0;              // file transfers in progress
    std::vector<std::string> fetching;  // the files of those transfers, below root, oldest first
    bool staged = false;                // every row is checked and staged (or nothing to do)
    bool applied = false;
    bool detached = false;  // left by "Back" while fetches still run
    // After the install: what is pending under root (updatePending), when the
    // undo of a failed apply or the steps after a commit could not finish.
    std::string pending;
};

// The records of the running update, in order (guarded by the updater mutex).
extern std::vector<ScriptUpdate*> updates;
// The application state to return to: the menu after a program update, the
// script host after a script update (appState.h).
extern int g_back_state;
// The updater's process-wide recursive mutex.
std::recursive_mutex& scriptUpdateMutex();

// What the updater needs of the script host; tests replace it to record the
// calls. Members may be null (the call is then skipped).
struct ScriptUpdateHost {
    void (*initGame)(const char* game);                           // luaDrivenInitGame
    void (*updateState)();                                        // updateUpdateState
    void (*tell)(const char* title, const char* text) = nullptr;  // scriptUpdateTellWindow
};
// Shows text under title in the window with one "OK" button and waits for it.
void scriptUpdateTellWindow(const char* title, const char* text);
void scriptUpdateSetHost(const ScriptUpdateHost& host);
// The calls set by scriptUpdateSetHost (the script host's own by default).
const ScriptUpdateHost& scriptUpdateHost();

// Asks and queues a program update to version (the menu's button, "-elevatebase").
void startUpdateBase(const char* version);
// Asks and queues an update of game's scripts and of "common" (the script
// host's "Update" button, "-elevate").
void startUpdatePerGame(const char* game);
// One frame of mode 2 (frame time in ms).
void scriptUpdateFrame(int frame_ms);

// A new record with its paths: for UpdateModeScripts name is the game folder,
// for UpdateModeBase the version text. A version text that may not form a path
// gives a record already failed with "Invalid version text"; a program update
// outside the install folder fails with "Program update must run from the
// install folder". Main thread.
ScriptUpdate* scriptUpdateCreate(int mode, const char* name);
// Frees a record with its lists and sets *update to null (null is ignored).
void scriptUpdateDestroy(ScriptUpdate** update);
// The first failure of a cancelled update, and the failure of the other
// records of a failed update.
extern const char UPDATE_TEXT_CANCELLED[];     // "Update cancelled"
extern const char UPDATE_TEXT_OTHER_FAILED[];  // "Nothing was installed because another part of the update failed"
// The start of the failure of a game's update when the server publishes no
// common scripts (their hash list is not found): the text goes on with the
// path and the server's answer in brackets and ": tell the operator of the
// server".
extern const char UPDATE_TEXT_NO_COMMON[];  // "The update server publishes no common scripts, which ..."
// The failure of an update whose signed manifest and hash list were not
// published together.
extern const char UPDATE_TEXT_PARTS_DISAGREE[];
// The texts of a refused scriptUpdateQueue.
extern const char UPDATE_TEXT_STILL_FINISHING[];  // "Previous update still finishing"
extern const char UPDATE_TEXT_OTHER_PROGRAM[];    // "Another Pickwell is updating this folder"
// The failure of a record that joined with no update server set (so without
// the update lock) when the server is set before it starts.
extern const char UPDATE_TEXT_SERVER_SET_LATE[];  // "The update server was set after the update began: ..."
// The title of the notice of an undo or roll-forward that could not finish.
extern const char UPDATE_TEXT_PENDING_TITLE[];  // "Update not finished"

// Appends a record to updates. The first record of an update takes the
// working folder's update lock (held until the last record is freed) and
// recovers an interrupted earlier update. False (record freed, *refused set
// when not null) while records of an earlier update are still finishing their
// transfers, when another program holds the lock, or while an undo or
// roll-forward under the record's root could not finish (*refused is then
// updatePending's text).
bool scriptUpdateQueue(ScriptUpdate* update, std::string* refused = nullptr);
// Before an update of root ("games/" or "" for the program) is asked for:
// finishes an interrupted update as scriptUpdateQueue would (the cause of an
// earlier failed undo may have been put right) and returns what is still
// pending under root (updatePending's text), "" when nothing is. Asks no
// server. With nothing to recover, or while another program holds the update
// lock, nothing is touched and no lock file is made. *recovered (when given)
// tells whether a recovery ran, which may have changed the user's files. When
// the recovery changed the program file this process runs from, the installed
// program is started in its place as at a start (scriptUpdateRecoverAtStart);
// when that fails, the text says that a restart is needed (before what is
// pending). Main thread.
std::string scriptUpdatePendingBefore(const char* root, bool* recovered = nullptr);
// The start-up recovery: when there is something to recover
// (updateRecoverPending), and unless another program holds the update lock
// (then nothing is touched and the answer is false), rolls an interrupted
// update back or forward; what could not finish is shown through the host's
// tell under UPDATE_TEXT_PENDING_TITLE. A start with nothing to recover
// leaves the folder as it is (no lock file). When the recovery changed the
// program file this process runs from, the installed program is started in
// its place (scriptUpdateRestart); when that fails, the text that says a
// restart is needed is told too, before what is pending.
bool scriptUpdateRecoverAtStart();

// The work of one frame without drawing: starts new records, moves failed
// orphan screens on, and installs the update once every record has checked and
// staged its files. Main thread.
void scriptUpdateTick();
// The answer to the confirmation: yes starts the downloads of every record in
// state 3; no frees every record and returns to g_back_state. Main thread.
void scriptUpdateConfirm(bool yes);
// "Cancel" while manifests are fetched, files compared or downloaded: every
// transfer of the update ends, the update fails with "Update cancelled", and
// nothing of it is installed (its staging folder goes once no transfer runs).
void scriptUpdateCancel();
// The time a transfer may take: base_ms plus its size at min_rate bytes per
// second (0 or less restores 60 s and 4 KiB/s). For updates started later.
void scriptUpdateSetTransferTime(int base_ms, int min_rate);
// "Okay" on the orphans screen: records in state 5 go to 6.
void scriptUpdateOrphansOkay();
// "X" beside an orphan: moves the file aside as a backup and drops the name.
void scriptUpdateRemoveOrphan(ScriptUpdate* update, int index);
// "Back" on the end screen: frees finished records, keeps the others detached
// until their transfers end, rebuilds the game and returns to g_back_state.
void scriptUpdateBack();
// "Restart" after a program update: replaces this process with the install
// folder's PickwellLinux "--restart", every descriptor but 0-2 closed on exec
// (Windows: starts the program's own path, quoted, with "--restart", no
// handles inherited, in the same working folder, then ends this process).
// Returns only on failure, with the error text.
std::string scriptUpdateRestart();
// Before an update's confirmation (Windows): when the working folder cannot be
// written, starts the program again elevated with option and value and ends
// this copy (false), or, where that is not possible, asks the user under title
// whether to try anyway (false unless Yes). True to go on. Linux: true.
bool scriptUpdateMayProceed(const char* option, const char* value, const char* title);

// The sums over all records that the screens show.
struct ScriptUpdateTotals {
    int manifest_bytes = 0, files_checked = 0, files_listed = 0, download_rows = 0, deletions = 0, download_size = 0,
        file_bytes = 0, orphans = 0, orphans_removed = 0;
};
ScriptUpdateTotals scriptUpdateTotals();
// The record the screen shows: the first of the lowest state, a failed record
// before any other, then one with something pending (among failed ones the
// one that failed first, which holds the cause); null when there is none.
// Mutex held.
ScriptUpdate* scriptUpdateShown();
// The confirmation's question for totals.
std::string scriptUpdateConfirmText(const ScriptUpdateTotals& totals);
// The download progress line "%1.0f%% (%d bytes)" (0% for a size of 0, at most 99%).
std::string scriptUpdateProgressText(const ScriptUpdateTotals& totals);
// The program update's question, naming site as the place to download the
// program by hand unless site is "".
std::string scriptUpdateProgramQuestion(const char* site);
// status as the download screen's line shows it within width (the default
// font at the UI's text size): whole when it fits, else its first word, "..."
// and as much of its end as fits (without the first word when that does not
// fit; at least "..." and the last character). Main thread.
std::string scriptUpdateStatusFitted(const std::string& status, float width);

// Fetch completions and progress (worker threads).
void scriptUpdateManifestFinish(ScriptUpdate* update, const char* error, char* text, size_t length);
void scriptUpdateManifestProgress(ScriptUpdate* update, int bytes);
void scriptUpdateFileFinish(ManifestFileEntry* row, const char* error, void* data, size_t length);
void scriptUpdateFileProgress(ManifestFileEntry* row, int bytes);
// Starts the work on row index of the record's download list (mutex held).
void scriptUpdateStartFile(ScriptUpdate* update, int index);
// Formats a line, prints it and keeps it in the record's log.
void scriptUpdateLog(ScriptUpdate* update, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether the working folder is writable (probed once with a temporary file).
bool testHasAccess();
// The program file of this system as a program release names it and this
// program looks itself up: "PickwellLinux" (Windows: "Pickwell.exe"). A
// program release without it serves only other systems.
extern const char UPDATE_PROGRAM_FILE[];
// Whether the working folder holds the running program (the install folder):
// its program file is the very file running, not a copy.
bool runsFromInstallFolder();

// Test-program seam: when defined, the path of the running program used to
// check that a program update runs from the install folder.
const char* scriptUpdateTestExePath() __attribute__((weak));
