// The updater's records and their work: manifest and list fetches, the
// comparison, the downloads into staging, and the install of the whole update.
#include "scriptUpdate.h"

#include "TarnInput.h"
#include "luaDriven.h"
#include "scriptUpdateApply.h"
#include "updateCheck.h"
#include "updateProgramData.h"
#include "updateSignature.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFetch.h"
#include "utilFile.h"
#include "utilSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

std::vector<ScriptUpdate*> updates;
int g_back_state;

// Records left by "Back" while their fetches still run; each frees itself when
// its last fetch completes. Guarded by the updater mutex.
static std::vector<ScriptUpdate*> detached;

static ScriptUpdateHost host = {luaDrivenInitGame, updateUpdateState, scriptUpdateTellWindow};

// Set by the first failure of the running update: no row starts after it and
// nothing of the update is installed.
static bool update_failed;
// Failures of the running update so far; a record's failure number tells
// which cause came first.
static int failures;
// Set by "Cancel": every transfer of the running update ends. Made anew for
// each update, because transfers of an earlier one may still hold the old.
static std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);

// The time a transfer may take: a fixed allowance plus its size at the
// slowest rate accepted (bytes per second).
static int transfer_base_ms = 60000;
static int transfer_min_rate = 4096;
// The largest manifest or hash list read.
enum { MANIFEST_MAX = 16 << 20 };

void scriptUpdateSetTransferTime(int base_ms, int min_rate) {
    transfer_base_ms = base_ms > 0 ? base_ms : 60000;
    transfer_min_rate = min_rate > 0 ? min_rate : 4096;
}

// The limits of a transfer of at most size bytes.
static FetchLimits transferLimits(size_t size) {
    FetchLimits limits;
    limits.max_body = size;
    long long ms = transfer_base_ms + (long long)size * 1000 / transfer_min_rate;
    limits.deadline_ms = (int)std::min<long long>(ms, 24LL * 3600 * 1000);
    limits.cancel = cancel_flag;
    return limits;
}

std::recursive_mutex& scriptUpdateMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void scriptUpdateSetHost(const ScriptUpdateHost& h) {
    host = h;
}

const ScriptUpdateHost& scriptUpdateHost() {
    return host;
}

typedef std::lock_guard<std::recursive_mutex> UpdateLock;

void scriptUpdateLog(ScriptUpdate* update, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        vsnprintf(&line[0], (size_t)n + 1, format, args);
    va_end(args);
    printf("%s\n", line.c_str());
    UpdateLock lock(scriptUpdateMutex());
    update->log.push_back(line);
}

// True when a record of this process holds the working folder's update lock:
// only then may the updater touch the folder's staging (the caller holds the
// updater mutex).
static bool holdsUpdateLock() {
    for (const std::vector<ScriptUpdate*>* list : {&updates, &detached})
        for (ScriptUpdate* u : *list)
            if (u->holds_lock)
                return true;
    return false;
}

// After a failure, once no fetch of any record runs any more (none can then
// write to it), the staging folder under root goes, unless an undo or
// roll-forward that could not finish keeps it (updateDiscardStaging).
static void discardWhenIdle(const std::string& root) {
    if (!update_failed || !holdsUpdateLock())
        return;
    for (ScriptUpdate* u : updates)
        if (u->in_flight > 0)
            return;
    for (ScriptUpdate* u : detached)
        if (u->in_flight > 0)
            return;
    updateDiscardStaging(root.c_str());
}

// A transfer's error as the user reads it.
static std::string describeFetchError(const char* error) {
    if (!strcmp(error, "HTTP answer too large"))
        return "longer than its signed size";
    return error;
}

// The record fails with text: shown, state 6, nothing of the update installed.
static void fail(ScriptUpdate* update, const std::string& text) {
    UpdateLock lock(scriptUpdateMutex());
    printf("%s\n", text.c_str());
    update->status = text;
    if (!update->error)
        update->failure_order = ++failures;
    update->error = true;
    update->state = StateDone;
    update_failed = true;
    discardWhenIdle(update->root);
}

// A record that cannot start: failed before it joins an update.
static ScriptUpdate* failedAtCreate(ScriptUpdate* update, const char* text) {
    update->status = text;
    update->error = true;
    update->state = StateDone;
    return update;
}

ScriptUpdate* scriptUpdateCreate(int mode, const char* name) {
    // The parser registers its tables on first use, which must happen here on
    // the main thread before workers read manifests.
    parserGetParseInfoData(parse_Manifest);
    parserGetParseInfoData(parse_ManifestFileEntry);
    ScriptUpdate* u = new ScriptUpdate();
    u->mode = mode;
    const char* text = name ? name : "";
    if (mode == UpdateModeBase) {
        u->root = "";
        u->prefix = "";
        u->serial_path = "data/update_serial.base.txt";
        snprintf(u->local_file_format, sizeof(u->local_file_format), "%%s");
        snprintf(u->local_manifest_path, sizeof(u->local_manifest_path), "data/manifest.base.txt");
        if (!updateVersionTextValid(text))
            return failedAtCreate(u, "Invalid version text");
        snprintf(u->remote_file_format, sizeof(u->remote_file_format), "/Pickwell/base/%s/%%s", text);
        snprintf(u->manifest_path, sizeof(u->manifest_path), "/Pickwell/base/%s/manifest.txt", text);
        if (!runsFromInstallFolder())
            return failedAtCreate(u, "Program update must run from the install folder");
        return u;
    }
    snprintf(u->name, sizeof(u->name), "%s", text);
    u->root = "games/";
    u->prefix = std::string(text) + "/";
    u->serial_path = u->prefix + "data/update_serial.txt";
    snprintf(u->remote_file_format, sizeof(u->remote_file_format), "/Pickwell/games/%s/%%s", text);
    snprintf(u->local_file_format, sizeof(u->local_file_format), "games/%s/%%s", text);
    snprintf(u->manifest_path, sizeof(u->manifest_path), "/Pickwell/games/%s/manifest.txt", text);
    snprintf(u->local_manifest_path, sizeof(u->local_manifest_path), "games/%s/data/manifest.txt", text);
    if (!fileIsSafeRelativeName(text) || strchr(text, '/') || strlen(text) > 200)
        return failedAtCreate(u, "Invalid game name");
    return u;
}

void scriptUpdateDestroy(ScriptUpdate** update) {
    if (!update || !*update)
        return;
    parserDestroy(&(*update)->remote, parse_Manifest, false);
    parserDestroy(&(*update)->local, parse_Manifest, false);
    delete *update;
    *update = nullptr;
}

const char UPDATE_TEXT_NO_COMMON[] = "The update server publishes no common scripts, which every game's update needs";
const char UPDATE_TEXT_CANCELLED[] = "Update cancelled";
const char UPDATE_TEXT_OTHER_FAILED[] = "Nothing was installed because another part of the update failed";
const char UPDATE_TEXT_PARTS_DISAGREE[] = "The update's manifest and hash list do not belong together";
const char UPDATE_TEXT_STILL_FINISHING[] = "Previous update still finishing";
const char UPDATE_TEXT_OTHER_PROGRAM[] = "Another Pickwell is updating this folder";
const char UPDATE_TEXT_PENDING_TITLE[] = "Update not finished";
const char UPDATE_TEXT_SERVER_SET_LATE[] = "The update server was set after the update began: start it again";

// Gives the working folder's update lock back once no record of any update is
// left (the caller holds the updater mutex).
static void releaseLockWhenIdle() {
    if (updates.empty() && detached.empty())
        updateLockRelease();
}

bool scriptUpdateQueue(ScriptUpdate* update, std::string* refused) {
    UpdateLock lock(scriptUpdateMutex());
    // A record that cannot run (failed as it was made, or with no update
    // server to ask) touches nothing in the working folder: it takes no lock,
    // so that an update that never ran leaves no lock file behind.
    char server[256];
    int port = 80;
    bool runs = !update->error && updateServerGet(server, sizeof(server), &port);
    bool held = holdsUpdateLock();
    if (!detached.empty() || (runs && !held && !updateLockTake())) {
        if (refused)
            *refused = detached.empty() ? UPDATE_TEXT_OTHER_PROGRAM : UPDATE_TEXT_STILL_FINISHING;
        printf("%s\n", detached.empty() ? UPDATE_TEXT_OTHER_PROGRAM : UPDATE_TEXT_STILL_FINISHING);
        scriptUpdateDestroy(&update);
        return false;
    }
    if (updates.empty()) {
        update_failed = false;
        failures = 0;
        cancel_flag = std::make_shared<std::atomic<bool>>(false);
    }
    // The lock was taken just now: an interrupted update is finished first.
    if (runs && !held)
        updateRecoverAll();
    // What an undo or roll-forward that could not finish keeps is the user's:
    // no update of that folder starts until it is done.
    std::string pending = runs ? updatePending(update->root.c_str()) : "";
    if (!pending.empty()) {
        if (refused)
            *refused = pending;
        printf("%s\n", pending.c_str());
        scriptUpdateDestroy(&update);
        releaseLockWhenIdle();
        return false;
    }
    update->holds_lock = runs;
    // A record made failed fails the update it joins.
    if (update->error) {
        update->failure_order = ++failures;
        printf("%s\n", update->status.c_str());
        update_failed = true;
    }
    updates.push_back(update);
    return true;
}

// One fetch of the record ended: a detached record is freed after its last.
static void fetchEnded(ScriptUpdate* update) {
    UpdateLock lock(scriptUpdateMutex());
    update->in_flight--;
    std::string root = update->root;
    if (update->detached && update->in_flight == 0) {
        for (size_t i = 0; i < detached.size(); i++)
            if (detached[i] == update)
                detached.erase(detached.begin() + i);
        scriptUpdateDestroy(&update);
        releaseLockWhenIdle();
    }
    discardWhenIdle(root);
}

// The collection a record updates, as its failures name it.
static std::string collectionName(const ScriptUpdate* u) {
    return u->mode == UpdateModeBase ? "the program" : u->root + u->prefix.substr(0, u->prefix.size() - 1);
}

// The text a failed fetch of a manifest or hash list gives: a signature that
// does not verify, named with its collection, or the transfer's error with the
// path it was for. These files have no signed size: an answer over the
// largest one read says that limit.
static std::string fetchFailure(const ScriptUpdate* u, const char* error, const std::string& path) {
    if (strncmp(error, "Cannot verify ", 14) == 0)
        return "Cannot verify manifest signature of " + collectionName(u) + " (" + path + ")";
    size_t unfetched = strlen(UPDATE_TEXT_SIGNATURE_UNFETCHED);
    if (strncmp(error, UPDATE_TEXT_SIGNATURE_UNFETCHED, unfetched) == 0)
        return "Cannot fetch the manifest signature of " + collectionName(u) + " (" + path +
               ".sig): " + (strstr(error, ".sig: ") ? strstr(error, ".sig: ") + 6 : error);
    if (!strcmp(error, "HTTP answer too large"))
        return path + ": longer than the largest manifest or hash list (" + std::to_string(MANIFEST_MAX >> 20) +
               " MiB)";
    // Every game's update fetches the shared scripts with it: a server
    // without them fails every game, which only its operator can put right.
    const std::string list = "manifest.sha256";
    if (!strcmp(u->name, "common") && !strncmp(error, "404 ", 4) && path.size() >= list.size() &&
        !path.compare(path.size() - list.size(), list.size(), list))
        return std::string(UPDATE_TEXT_NO_COMMON) + " (" + path + ": " + error + "): tell the operator of the server";
    return path + ": " + error;
}

static void startManifestFetch(ScriptUpdate* u) {
    char host_name[256];
    int port = 80;
    if (!updateServerGet(host_name, sizeof(host_name), &port)) {
        fail(u, updateServerProblem());
        return;
    }
    if (!u->holds_lock) {  // a server set after the record joined without the lock
        fail(u, UPDATE_TEXT_SERVER_SET_LATE);
        return;
    }
    std::string list_path = u->manifest_path;
    list_path.replace(list_path.size() - strlen("manifest.txt"), std::string::npos, "manifest.sha256");
    std::string host_copy = host_name, manifest_path = u->manifest_path;
    u->in_flight++;
    printf("Fetching manifest \"%s\"\n", u->manifest_path);
    // These files have no signed size: their time is that of the size the
    // server announces (the largest one read when it announces none).
    FetchLimits limits = transferLimits(MANIFEST_MAX);
    limits.announced_base_ms = transfer_base_ms;
    limits.announced_rate = transfer_min_rate;
    updateFetchVerified(
        host_name, port, list_path.c_str(), limits,
        [u, host_copy, port, manifest_path, list_path, limits](void*, const char* error, void* data, size_t length) {
            if (error || !manifestHashListParse((const char*)data, length, &u->list)) {
                free(data);
                fail(u, error ? fetchFailure(u, error, list_path) : "Cannot read the manifest's hash list");
                fetchEnded(u);
                return;
            }
            free(data);
            scriptUpdateManifestProgress(u, (int)length);
            updateFetchVerified(
                host_copy.c_str(), port, manifest_path.c_str(), limits,
                [u, manifest_path](void*, const char* error2, void* data2, size_t length2) {
                    if (error2) {
                        fail(u, fetchFailure(u, error2, manifest_path));
                        fetchEnded(u);
                        return;
                    }
                    scriptUpdateManifestFinish(u, nullptr, (char*)data2, length2);
                    fetchEnded(u);
                },
                nullptr);
        },
        nullptr);
}

void scriptUpdateManifestProgress(ScriptUpdate* update, int bytes) {
    UpdateLock lock(scriptUpdateMutex());
    update->status = "Downloading...";
    update->manifest_bytes += bytes;
}

void scriptUpdateManifestFinish(ScriptUpdate* u, const char* error, char* text, size_t length) {
    std::string body = text ? std::string(text, length) : std::string();
    free(text);
    {
        UpdateLock lock(scriptUpdateMutex());
        if (update_failed && !u->error) {
            fail(u, UPDATE_TEXT_OTHER_FAILED);
            return;
        }
    }
    if (error) {
        bool signature = strncmp(error, "Cannot verify ", 14) == 0 ||
                         strncmp(error, UPDATE_TEXT_SIGNATURE_UNFETCHED, strlen(UPDATE_TEXT_SIGNATURE_UNFETCHED)) == 0;
        fail(u, signature ? fetchFailure(u, error, u->manifest_path) : error);
        return;
    }
    scriptUpdateManifestProgress(u, (int)length);
    std::string collection = u->root + u->prefix;
    // The serial installed last, and for the program never less than the
    // serial of the release it is, so that a folder that has never updated
    // (or lost its record) takes no older release either.
    std::string record = u->root + u->serial_path;
    long long installed = updateSerialRead(record.c_str());
    if (installed == UPDATE_SERIAL_UNREADABLE) {
        fail(u, "Cannot read " + record +
                    ", the record of the update installed last: without it no update can be "
                    "told from an older one (delete it to take the server's release)");
        return;
    }
    if (u->mode == UpdateModeBase)
        installed = std::max(installed, updateProgramReleaseSerial());
    if (u->list.serial < installed) {
        fail(u, "Refusing an older update");
        return;
    }
    // The manifest and the list are signed apart: the list names the
    // manifest's hash, so that an older manifest cannot be paired with a newer
    // list (or the other way round).
    if (updateSha256Hex(body.data(), body.size()) != u->list.manifest_sha256) {
        fail(u, UPDATE_TEXT_PARTS_DISAGREE);
        return;
    }
    if (u->mode == UpdateModeScripts)
        u->newest_version = u->list.version;
    parserDestroy(&u->remote, parse_Manifest, false);
    parserDestroy(&u->local, parse_Manifest, false);
    std::string err = manifestReadServer(body.data(), body.size(), &u->remote);
    if (err.empty())
        err = manifestCheckNames(u->remote, collection.c_str());
    if (err.empty())
        err = manifestListDisagreement(u->remote, u->list);
    // A program release without this system's program would install the
    // other files and leave the installation offered the release for ever.
    if (err.empty() && u->mode == UpdateModeBase && !u->list.sha256.count(UPDATE_PROGRAM_FILE))
        err = updateNoProgramText();
    if (err.empty()) {
        manifestLoadLocal(
            (u->root + u->prefix + (u->mode == UpdateModeBase ? "data/manifest.base.txt" : "data/manifest.txt"))
                .c_str(),
            &u->local);
        err = manifestCheckNames(u->local, collection.c_str());
    }
    if (!err.empty()) {
        fail(u, err);
        return;
    }
    printf("Searching for changes...\n");
    {
        UpdateLock lock(scriptUpdateMutex());
        u->state = StateChecking;
        u->status.clear();
        u->files_checked = 0;
        u->files_listed = _arrayGetSize(&u->remote.rows);
    }
    ManifestCompare result;
    manifestCompare(collection.c_str(), u->remote, u->local, u->mode == UpdateModeScripts, &result, &u->files_checked);
    for (const std::string& line : result.log)
        scriptUpdateLog(u, "%s", line.c_str());
    UpdateLock lock(scriptUpdateMutex());
    if (update_failed) {
        // Cancelled, or another record failed, while the files were compared.
        fail(u, cancel_flag->load() ? UPDATE_TEXT_CANCELLED : UPDATE_TEXT_OTHER_FAILED);
        return;
    }
    // A program release that would delete a file the program needs to start
    // leaves an installation that never starts again: nothing is installed.
    std::string deletes_needed = u->mode == UpdateModeBase ? updateProgramDataDeleted(u->remote, result.download) : "";
    if (!deletes_needed.empty()) {
        fail(u, deletes_needed);
        return;
    }
    u->download = result.download;
    u->download_size = result.download_size;
    u->deletions = result.deletions;
    u->as_installed = result.as_installed;
    u->orphans = result.orphans;
    if (u->download.empty()) {
        u->status = "All files up to date";
        u->staged = true;  // only the records remain to be written
        u->state = u->orphans.empty() ? StateDone : StateOrphansCheck;
    } else {
        u->download_size_shown = u->download_size;
        u->state = StateConfirm;
    }
}

// Starts rows while fewer than five transfers run and the update has not failed.
static void fillTransfers(ScriptUpdate* u) {
    UpdateLock lock(scriptUpdateMutex());
    while (!update_failed && u->next_file < (int)u->download.size() && u->files_running < 5)
        scriptUpdateStartFile(u, u->next_file++);
    if (!update_failed && u->files_finished == (int)u->download.size())
        u->staged = true;
}

// The status while files are fetched names the oldest transfer still running.
static void showFetching(ScriptUpdate* u) {
    u->status = u->fetching.empty() ? "Downloading..." : "Downloading " + u->root + u->fetching.front() + "...";
}

void scriptUpdateStartFile(ScriptUpdate* u, int index) {
    ManifestFileEntry* row = u->download[index];
    row->owner = u;
    if (row->deleteme) {
        // Removed at install time, with everything else.
        printf("Finished downloading %s.\n", row->filename);
        u->files_finished++;
        return;
    }
    char host_name[256];
    int port = 80;
    char path[UPDATE_PATH_MAX * 2];
    snprintf(path, sizeof(path), u->remote_file_format, row->filename);
    if (!updateServerGet(host_name, sizeof(host_name), &port)) {
        fail(u, updateServerProblem());
        return;
    }
    if (!u->holds_lock) {
        fail(u, UPDATE_TEXT_SERVER_SET_LATE);
        return;
    }
    u->files_running++;
    u->in_flight++;
    u->fetching.push_back(u->prefix + row->filename);
    showFetching(u);
    // A listed file is read up to its signed size and no further. The
    // progress counts what arrives, the HTTP head too; once the file is
    // there, its count becomes the file's own bytes.
    auto received = std::make_shared<std::atomic<int>>(0);
    fetchLimited(
        host_name, port, path, transferLimits((size_t)std::max(row->size, 0)),
        [row, received](void*, const char* error, void* data, size_t length) {
            ScriptUpdate* owner = row->owner;
            if (!error)
                owner->file_bytes += (int)length - received->load();
            scriptUpdateFileFinish(row, error, data, length);
            fetchEnded(owner);
        },
        [row, received](void*, int bytes) {
            *received += bytes;
            scriptUpdateFileProgress(row, bytes);
        },
        nullptr);
    printf("Starting to download %s...\n", path);
}

void scriptUpdateFileProgress(ManifestFileEntry* row, int bytes) {
    row->owner->file_bytes += bytes;
}

void scriptUpdateFileFinish(ManifestFileEntry* row, const char* error, void* data, size_t length) {
    ScriptUpdate* u = row->owner;
    UpdateLock lock(scriptUpdateMutex());
    u->files_running--;
    auto at = std::find(u->fetching.begin(), u->fetching.end(), u->prefix + row->filename);
    if (at != u->fetching.end())
        u->fetching.erase(at);
    if (!u->error)
        showFetching(u);
    std::string local_path = u->root + u->prefix + row->filename;
    if (update_failed) {
        free(data);
        return;
    }
    if (error) {
        fail(u, "Error downloading " + local_path + ": " + describeFetchError(error));
        return;
    }
    auto hash = u->list.sha256.find(row->filename);
    std::string err = updateStageFile(u->root.c_str(), (u->prefix + row->filename).c_str(), local_path.c_str(), data,
                                      length, row->size, hash == u->list.sha256.end() ? "" : hash->second, row->crc,
                                      u->mode == UpdateModeBase && strcmp(row->filename, "PickwellLinux") == 0);
    free(data);
    if (!err.empty()) {
        fail(u, err);
        return;
    }
    printf("Finished downloading %s.\n", local_path.c_str());
    u->files_finished++;
    fillTransfers(u);
}

// The little-endian 4-byte stamp of now.
static std::string stampBytes() {
    u32 now = (u32)timeGet();
    std::string out(4, '\0');
    for (int i = 0; i < 4; i++)
        out[i] = (char)((now >> (8 * i)) & 0xFF);
    return out;
}

// Installs every record of the update in one journalled step per root.
static void installUpdate() {
    std::vector<std::string> roots;
    for (ScriptUpdate* u : updates)
        if (std::find(roots.begin(), roots.end(), u->root) == roots.end())
            roots.push_back(u->root);
    for (const std::string& root : roots) {
        UpdatePlan plan;
        std::vector<ScriptUpdate*> members;
        for (ScriptUpdate* u : updates) {
            if (u->root != root)
                continue;
            members.push_back(u);
            bool scripts = u->mode == UpdateModeScripts;
            // A script file edited by the user is backed up; one as it was
            // installed is not (nor one the manifest marks nobackup). Whether
            // it is still as installed, the apply tells from the file it moves
            // aside, so that an edit saved after the comparison is kept.
            for (ManifestFileEntry* row : u->download) {
                UpdatePlanRow plan_row{u->prefix + row->filename, row->deleteme != 0, !(scripts && row->nobackup)};
                auto was = u->as_installed.find(row);
                if (was != u->as_installed.end()) {
                    plan_row.keep_backup = false;
                    plan_row.as_installed = true;
                    plan_row.installed_size = was->second->size;
                    plan_row.installed_crc = (unsigned)was->second->crc;
                }
                plan.rows.push_back(plan_row);
            }
            char* manifest = parserWriteToMem(&u->remote, parse_Manifest, 0);
            if (!manifest) {
                fail(u, "Error saving manifest");
                return;
            }
            plan.records.push_back({u->prefix + (scripts ? "data/manifest.txt" : "data/manifest.base.txt"), manifest});
            free(manifest);
            if (scripts) {
                plan.records.push_back({u->prefix + "data/last_updated.bin", stampBytes()});
                if (!u->newest_version.empty())
                    plan.records.push_back({u->prefix + "data/version.txt", u->newest_version});
            }
            plan.records.push_back({u->serial_path, std::to_string(u->list.serial)});
        }
        std::string error;
        bool applied = updateApply(root.c_str(), plan, &error);
        std::string pending = updatePending(root.c_str());
        for (ScriptUpdate* u : members)
            u->pending = pending;
        if (!applied) {
            for (ScriptUpdate* u : members)
                fail(u, error);
            return;
        }
        for (ScriptUpdate* u : members) {
            u->applied = true;
            u->status = u->download.empty() ? "All files up to date" : "";
            u->state = u->orphans.empty() ? StateDone : StateOrphansCheck;
            if (u->mode == UpdateModeScripts && !u->newest_version.empty())
                scriptUpdateSetUpToDate(u->name, u->newest_version.c_str());
        }
    }
    bool scripts = false;
    for (ScriptUpdate* u : updates)
        scripts = scripts || u->mode == UpdateModeScripts;
    if (scripts && host.updateState)
        host.updateState();
}

void scriptUpdateTick() {
    UpdateLock lock(scriptUpdateMutex());
    bool all_staged = !updates.empty();
    bool any_running = false;
    for (ScriptUpdate* u : updates) {
        if (u->state == StateStart) {
            u->state = StateManifest;
            u->error = false;
            u->status = "Initiating download...";
            startManifestFetch(u);
        }
        if (u->state == StateOrphansCheck && u->error)
            u->state = StateDone;
        all_staged = all_staged && u->staged && !u->applied && !u->error;
        any_running = any_running || u->in_flight > 0;
    }
    if (update_failed) {
        // Every record of a failed update ends failed once its fetches are done.
        for (ScriptUpdate* u : updates)
            if (!u->error && u->in_flight == 0 && u->state != StateManifest && u->state != StateChecking)
                fail(u, UPDATE_TEXT_OTHER_FAILED);
        return;
    }
    if (all_staged && !any_running)
        installUpdate();
}

void scriptUpdateConfirm(bool yes) {
    UpdateLock lock(scriptUpdateMutex());
    if (!yes) {
        for (ScriptUpdate* update : updates)
            assert_util(update->state == StateConfirm || update->state == StateDone ||
                        update->state == StateOrphansCheck);
        bool held = holdsUpdateLock();
        for (ScriptUpdate* u : updates) {
            if (held)
                updateDiscardStaging(u->root.c_str());
            scriptUpdateDestroy(&u);
        }
        updates.clear();
        releaseLockWhenIdle();
        g_AppState = g_back_state;
        return;
    }
    for (ScriptUpdate* update : updates) {
        if (update->state == StateOrphansCheck || update->state == StateDone)
            continue;
        assert_util(update->state == StateConfirm);
        update->state = StateDownloading;
        update->status = "Downloading...";
        update->files_finished = 0;
        update->next_file = 0;
        fillTransfers(update);
    }
}

void scriptUpdateCancel() {
    UpdateLock lock(scriptUpdateMutex());
    cancel_flag->store(true);
    // The cause is shown on one record at once; the others fail as their
    // transfers end. A record comparing files fails when the comparison ends.
    for (ScriptUpdate* u : updates) {
        if (!u->error && u->state != StateChecking) {
            fail(u, UPDATE_TEXT_CANCELLED);
            return;
        }
    }
    update_failed = true;
}

void scriptUpdateOrphansOkay() {
    UpdateLock lock(scriptUpdateMutex());
    for (ScriptUpdate* u : updates) {
        if (u->state != StateOrphansCheck)
            continue;
        u->state = StateDone;
        if (u->status == "All files up to date")
            u->status.clear();
    }
}

void scriptUpdateRemoveOrphan(ScriptUpdate* u, int index) {
    UpdateLock lock(scriptUpdateMutex());
    if (index < 0 || index >= (int)u->orphans.size())
        return;
    std::string path = u->root + u->prefix + u->orphans[index];
    u->orphans_removed++;
    fileBackup(path.c_str(), 5);
    u->orphans.erase(u->orphans.begin() + index);
}

void scriptUpdateBack() {
    {
        UpdateLock lock(scriptUpdateMutex());
        for (ScriptUpdate* u : updates) {
            if (u->in_flight > 0) {
                u->detached = true;
                detached.push_back(u);
            } else {
                scriptUpdateDestroy(&u);
            }
        }
        updates.clear();
        releaseLockWhenIdle();
    }
    if (host.initGame)
        host.initGame(nullptr);
    g_AppState = g_back_state;
}

ScriptUpdateTotals scriptUpdateTotals() {
    UpdateLock lock(scriptUpdateMutex());
    ScriptUpdateTotals t;
    for (ScriptUpdate* u : updates) {
        t.manifest_bytes += u->manifest_bytes;
        t.files_checked += u->files_checked;
        t.files_listed += u->files_listed;
        int state = u->state;
        if (state != StateChecking) {  // the comparison owns the lists while it runs
            t.download_rows += (int)u->download.size();
            t.deletions += u->deletions;
            t.download_size += u->download_size;
            t.orphans += (int)u->orphans.size();
        }
        t.file_bytes += u->file_bytes;
        t.orphans_removed += u->orphans_removed;
    }
    return t;
}

ScriptUpdate* scriptUpdateShown() {
    ScriptUpdate* shown = nullptr;
    for (ScriptUpdate* u : updates) {
        bool better;
        if (!shown)
            better = true;
        else if (u->error != shown->error)
            better = u->error;
        else if (u->pending.empty() != shown->pending.empty())  // what is left to finish is told
            better = !u->pending.empty();
        else if (u->error)  // the first cause, not its echoes in the other records
            better = u->failure_order < shown->failure_order;
        else
            better = u->state < shown->state;
        if (better)
            shown = u;
    }
    return shown;
}

std::string scriptUpdateConfirmText(const ScriptUpdateTotals& t) {
    char text[1024];
    size_t len = 0;
    text[0] = 0;
    int n = t.download_rows - t.deletions;
    if (n)
        len += snprintf(text + len, sizeof(text) - len, "%d file%s need%s updating for a download size of %d bytes. ",
                        n, n == 1 ? "" : "s", n == 1 ? "s" : "", t.download_size);
    if (t.deletions)
        len += snprintf(text + len, sizeof(text) - len, "%d file%s need%s to be removed. ", t.deletions,
                        t.deletions == 1 ? "" : "s", t.deletions == 1 ? "s" : "");
    snprintf(text + len, sizeof(text) - len, "%s%s", "Any locally modified script files will be backed up first.  ",
             "Download and apply these updates?  This should take less than a minute on most connections.");
    return text;
}

std::string scriptUpdateProgressText(const ScriptUpdateTotals& t) {
    double percent = t.download_size ? 100.0 * t.file_bytes / t.download_size : 0.0;
    if (percent > 99)
        percent = 99;
    char text[64];
    snprintf(text, sizeof(text), "%1.0f%% (%d bytes)", percent, t.file_bytes);
    return text;
}

// After a recovery that changed the program files (program_changed): when
// this process was started from the install folder's program file (installed)
// and that file is no longer this program, the installed program is started in
// its place, so that the version running is the version of the files
// installed. Returns "" when no restart was needed, else (the restart failed)
// the text that says one is needed.
static std::string restartWhenProgramChanged(bool installed, bool program_changed) {
    if (!program_changed || !installed || runsFromInstallFolder())
        return "";
    printf("The program was changed by finishing an interrupted update; starting it again\n");
    std::string error = scriptUpdateRestart();
    return "The program was changed by finishing an interrupted update and must be started again: " + error;
}

std::string scriptUpdatePendingBefore(const char* root, bool* recovered) {
    if (recovered)
        *recovered = false;
    UpdateLock lock(scriptUpdateMutex());
    // While an update of this process holds the lock nothing is recovered
    // under it: what is pending is read as it stands.
    if (holdsUpdateLock())
        return updatePending(root);
    if (!updateRecoverPending() || !updateLockTake())
        return "";
    bool installed = runsFromInstallFolder();
    bool program_changed = updateRecoverAll();
    if (recovered)
        *recovered = true;
    std::string pending = updatePending(root);
    updateLockRelease();
    std::string restart = restartWhenProgramChanged(installed, program_changed);
    return restart.empty() ? pending : restart + (pending.empty() ? "" : "\n\n" + pending);
}

bool scriptUpdateRecoverAtStart() {
    // A start with nothing to recover takes no lock and so makes no lock file.
    if (!updateRecoverPending())
        return true;
    if (!updateLockTake()) {
        printf("%s; its files are left alone\n", UPDATE_TEXT_OTHER_PROGRAM);
        return false;
    }
    bool installed = runsFromInstallFolder();
    bool program_changed = updateRecoverAll();
    std::string pending;
    for (const char* root : {"", "games/"}) {
        std::string text = updatePending(root);
        if (!text.empty())
            pending += (pending.empty() ? "" : "\n\n") + text;
    }
    updateLockRelease();
    // A restart that fails is told before what is pending, as at an Update
    // press; one that succeeds leaves the telling to the program started.
    std::string restart = restartWhenProgramChanged(installed, program_changed);
    if (!restart.empty())
        pending = restart + (pending.empty() ? "" : "\n\n" + pending);
    if (!pending.empty() && host.tell)
        host.tell(UPDATE_TEXT_PENDING_TITLE, pending.c_str());
    return true;
}

bool testHasAccess() {
    static int answer = -1;
    if (answer < 0) {
        char name[] = "./.pickwell-probe-XXXXXX";
        int fd = mkstemp(name);
        answer = fd >= 0 && write(fd, "TEST", 4) == 4;
        if (fd >= 0) {
            close(fd);
            answer = unlink(name) == 0 && answer;
        }
    }
    return answer == 1;
}
