// The version checks and the message of the day.
#include "updateCheck.h"

#include "Settings.h"
#include "appInfo.h"
#include "scriptUpdate.h"
#include "scriptUpdateManifest.h"
#include "updateChannel.h"
#include "updateSignature.h"
#include "utilFetch.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilStrSafe.h"
#include "utilSystem.h"

#include <atomic>
#include <mutex>
#include <cctype>
#include <cstdlib>
#include <cstring>

enum { TEXT_SIZE = 1024 };

// The program check. The texts belong to the worker while the result is 1.
static std::atomic<int> update_result{UPDATE_CHECK_NONE};
static char newest_version[TEXT_SIZE];
// The server the program check asks (written before its fetch starts).
struct UpdateServer {
    char host[256];
    int port;
};
static UpdateServer check_server;

// The message of the day, fetched once per process: written by its worker,
// then published by motd_done.
static bool motd_started;  // main thread
static std::atomic<bool> motd_done{false};
static char motd_text[TEXT_SIZE];
static char motd_url[TEXT_SIZE];

struct ScriptUpdateCheck {
    std::atomic<int> result{UPDATE_CHECK_NONE};
    char newest[TEXT_SIZE];
    char local[TEXT_SIZE];
    char game[TEXT_SIZE];
    char server_path[TEXT_SIZE];
    // The installed version read before the fetch; local_found false when the
    // file could not be read. Written by the main thread before the fetch starts.
    char local_read[TEXT_SIZE];
    bool local_found;
    // Guards local_read and local_found once the fetch has started: an update
    // that installs a version while the check runs changes them.
    std::mutex local_mutex;
};

// game -> ScriptUpdateCheck*, made on first use (main thread).
static HashTable* per_game_data;

// settings.txt's server, else the one the release was built with.
static const char* updateServerText() {
    return settings.update_host && settings.update_host[0] ? settings.update_host : PICKWELL_UPDATE_HOST;
}

bool updateServerGet(char* host, size_t host_size, int* port) {
    host[0] = 0;
    *port = 80;
    const char* text = updateServerText();
    if (!text[0])
        return false;
    const char* colon = strchr(text, ':');
    size_t host_len = colon ? (size_t)(colon - text) : strlen(text);
    if (!host_len || host_len >= host_size)
        return false;
    for (size_t i = 0; i < host_len; i++)
        if (!isalnum((unsigned char)text[i]) && text[i] != '.' && text[i] != '-')
            return false;
    int p = 80;
    if (colon) {
        const char* digits = colon + 1;
        size_t n = strlen(digits);
        if (!n || n > 5 || strspn(digits, "0123456789") != n)
            return false;
        p = atoi(digits);
        if (p < 1 || p > 65535)
            return false;
    }
    memcpy(host, text, host_len);
    host[host_len] = 0;
    *port = p;
    return true;
}

std::string updateServerProblem() {
    char host[256];
    int port;
    if (updateServerGet(host, sizeof(host), &port))
        return "";
    const char* text = updateServerText();
    if (!text[0])
        return "No update server is set: add to settings.txt the lines Pair, K update_host, V host[:port], EndPair";
    // Only settings.txt can hold a malformed server: the build option is
    // checked when the program is configured.
    std::string quoted;
    for (const char* c = text; *c && quoted.size() < 200; c++)
        quoted += (unsigned char)*c < 0x20 || *c == 0x7F ? '?' : *c;
    return "The update server \"" + quoted +
           "\" set by update_host in settings.txt is not host or host:port (port 1-65535), written without \"http://\"";
}

// Copies length bytes of a fetched body (it may hold NULs) as a text, cut to fit.
static void copyBody(char* dest, const void* body, size_t length) {
    size_t n = length < TEXT_SIZE - 1 ? length : TEXT_SIZE - 1;
    memcpy(dest, body, n);
    dest[n] = 0;
}

// The build's release serial and version as lines of the program file, where
// publish reads them back (updateReleaseSerialFind, updateReleaseVersionFind).
// Defined for the program file, not read here: kept even though nothing
// refers to them.
extern const char pickwell_release_serial_line[];
[[gnu::used]] const char pickwell_release_serial_line[] =
    "\npickwell-release-serial " PICKWELL_RELEASE_SERIAL_TEXT "\n";
extern const char pickwell_release_version_line[];
[[gnu::used]] const char pickwell_release_version_line[] = "\npickwell-version " PICKWELL_RELEASE_VERSION "\n";

long long updateProgramReleaseSerial() {
    long long serial = atoll(PICKWELL_SERIAL);
    return serial > 0 ? serial : 0;
}

std::string updateCheckFailedText(const char* cause) {
    return cause[0] ? std::string("Update check failed: ") + cause : std::string("Update check failed");
}

size_t updateVersionTextLength(const char* body, size_t length) {
    if (length && body[length - 1] == '\n') {
        length--;
        if (length && body[length - 1] == '\r')
            length--;
    }
    return length;
}

std::string updateNoProgramText() {
    return std::string("The latest release holds no program for this system (") + UPDATE_PROGRAM_FILE + ")";
}

// Completion of the newer release's hash list (worker thread): the release is
// offered unless its signed list shows that it holds no program for this
// system, which an update would never install (the installation would be
// offered it again after every restart). A list that cannot be had leaves
// the offer; the update then fails with its cause.
static void updateCheckListFinish(void*, const char* error, void* data, size_t length) {
    ManifestHashList list;
    bool read = !error && manifestHashListParse((const char*)data, length, &list);
    free(data);
    bool holds = !read || list.sha256.count(UPDATE_PROGRAM_FILE);
    update_result.store(holds ? UPDATE_CHECK_NEWER : UPDATE_CHECK_NO_PROGRAM, std::memory_order_release);
}

static FetchLimits smallFileLimits();
static FetchLimits listLimits();

// Completion of the program's version file (worker thread).
static void updateCheckFinish(void* server, const char* error, void* data, size_t length) {
    int result;
    if (data)
        length = updateVersionTextLength((const char*)data, length);
    if (error) {
        strncpy_s(newest_version, sizeof(newest_version), error, _TRUNCATE);
        result = UPDATE_CHECK_FAILED;
    } else if (!length) {
        strcpy_s(newest_version, sizeof(newest_version), "The server's version file is empty");
        result = UPDATE_CHECK_FAILED;
    } else {
        copyBody(newest_version, data, length);
        bool same = length == strlen(PICKWELL_VERSION) && !memcmp(data, PICKWELL_VERSION, length);
        result = same ? UPDATE_CHECK_CURRENT : UPDATE_CHECK_NEWER;
    }
    free(data);
    // A newer release is offered once its hash list is seen to hold this
    // system's program (a version text that may form no path is offered as
    // it is: its update fails with "Invalid version text").
    if (result == UPDATE_CHECK_NEWER && updateVersionTextValid(newest_version)) {
        const UpdateServer* s = (const UpdateServer*)server;
        std::string path = std::string("/Pickwell/base/") + newest_version + "/manifest.sha256";
        updateFetchVerified(s->host, s->port, path.c_str(), listLimits(), updateCheckListFinish, nullptr);
        return;
    }
    update_result.store(result, std::memory_order_release);
}

// True when url is an address the browser may be asked to open.
static bool isWebLink(const char* url) {
    return !strncmp(url, "http://", 7) || !strncmp(url, "https://", 8);
}

// Completion of the message of the day (worker thread). "link$text" or "text";
// a link other than http(s) is dropped and its text shown plain. A failure
// shows its error text, except a missing file, which shows nothing.
static void motdFinish(void*, const char* error, void* data, size_t length) {
    if (error && !strncmp(error, "404 ", 4)) {
        motd_text[0] = 0;  // none is published: nothing to show
    } else if (error) {
        strncpy_s(motd_text, sizeof(motd_text), error, _TRUNCATE);
    } else {
        char body[TEXT_SIZE];
        copyBody(body, data, length);
        char* dollar = strchr(body, '$');
        if (dollar) {
            *dollar = 0;
            strcpy_s(motd_url, sizeof(motd_url), isWebLink(body) ? body : "");
            strcpy_s(motd_text, sizeof(motd_text), dollar + 1);
        } else {
            strcpy_s(motd_text, sizeof(motd_text), body);
        }
    }
    free(data);
    motd_done.store(true, std::memory_order_release);
}

// The time each of those fetches may take, however its bytes arrive: a
// server sending a byte now and then would otherwise keep a check running
// for ever, each byte renewing the time allowed per read.
enum { CHECK_DEADLINE_DEFAULT_MS = 60000 };
static std::atomic<int> check_deadline_ms{CHECK_DEADLINE_DEFAULT_MS};

void updateCheckSetDeadline(int ms) {
    check_deadline_ms.store(ms > 0 ? ms : CHECK_DEADLINE_DEFAULT_MS);
}

// The version files and the message of the day are fetched at start-up with no
// user action: a few bytes each, never more than a small fixed size, within
// the check's deadline.
static FetchLimits smallFileLimits() {
    FetchLimits limits;
    limits.max_body = UPDATE_SMALL_FILE_MAX;
    limits.deadline_ms = check_deadline_ms.load();
    return limits;
}

// A newer release's hash list, a line per file, is read up to the size of the
// largest the updater reads, within the same deadline.
static FetchLimits listLimits() {
    FetchLimits limits = smallFileLimits();
    limits.max_body = 16 << 20;
    return limits;
}

void updateCheckStart() {
    int r = update_result.load(std::memory_order_acquire);
    if (r == UPDATE_CHECK_RUNNING || r == UPDATE_CHECK_CURRENT || r == UPDATE_CHECK_NEWER ||
        r == UPDATE_CHECK_NO_PROGRAM)
        return;
    char host[256];
    int port;
    if (updateServerGet(host, sizeof(host), &port)) {
        update_result.store(UPDATE_CHECK_RUNNING, std::memory_order_release);
        // The server asked, for the hash list fetched after the version file.
        strcpy_s(check_server.host, sizeof(check_server.host), host);
        check_server.port = port;
        updateFetchVerified(host, port, "/Pickwell/base/version.txt", smallFileLimits(), updateCheckFinish,
                            &check_server);
        if (!motd_started) {
            motd_started = true;
            fetchLimited(host, port, "/Pickwell/motd.txt", smallFileLimits(), motdFinish, FetchProgressCallback(),
                         nullptr);
        }
    } else if (updateServerText()[0]) {
        // A malformed server is a failure that names it, not "no server".
        strncpy_s(newest_version, sizeof(newest_version), updateServerProblem().c_str(), _TRUNCATE);
        update_result.store(UPDATE_CHECK_FAILED, std::memory_order_release);
    }
    // The backup a program update of the Windows build leaves behind.
    for (int attempt = 0; attempt < 3 && fileExists("Pickwell.exe.000"); attempt++) {
        if (fileDelete("Pickwell.exe.000"))
            break;
        if (attempt < 2)
            utilSleep(1000);
    }
}

int updateCheckGetResult() {
    return update_result.load(std::memory_order_acquire);
}

const char* updateCheckGetNewestVersionString() {
    int r = update_result.load(std::memory_order_acquire);
    return r == UPDATE_CHECK_NONE || r == UPDATE_CHECK_RUNNING ? "" : newest_version;
}

const char* motdGetString() {
    return motd_done.load(std::memory_order_acquire) ? motd_text : "";
}

bool motdFetched() {
    return motd_done.load(std::memory_order_acquire);
}

const char* motdGetURL() {
    return motd_done.load(std::memory_order_acquire) ? motd_url : "";
}

ScriptUpdateCheck* findByGame(const char* game) {
    if (!per_game_data)
        per_game_data = hashtableCreate(16, 0);
    void* found = nullptr;
    if (hashtableFind(per_game_data, game, &found))
        return (ScriptUpdateCheck*)found;
    ScriptUpdateCheck* rec = new ScriptUpdateCheck();
    memset(rec->newest, 0, sizeof(rec->newest));
    rec->local[0] = rec->server_path[0] = rec->local_read[0] = 0;
    rec->local_found = false;
    strncpy_s(rec->game, sizeof(rec->game), game, _TRUNCATE);
    hashtableAdd(per_game_data, game, rec);
    return rec;
}

// Completion of a game's version file (worker thread): touches only its record.
static void scriptUpdateCheckFinish(void* user, const char* error, void* data, size_t length) {
    ScriptUpdateCheck* rec = (ScriptUpdateCheck*)user;
    int result;
    if (data)
        length = updateVersionTextLength((const char*)data, length);
    std::lock_guard<std::mutex> lock(rec->local_mutex);
    if (error) {
        strncpy_s(rec->newest, sizeof(rec->newest), error, _TRUNCATE);
        result = UPDATE_CHECK_FAILED;
    } else if (rec->local_found) {
        bool same = length == strlen(rec->local_read) && !memcmp(data, rec->local_read, length);
        if (!same)
            copyBody(rec->newest, data, length);
        else
            strcpy_s(rec->newest, sizeof(rec->newest), rec->local_read);
        strcpy_s(rec->local, sizeof(rec->local), rec->local_read);
        result = same ? UPDATE_CHECK_CURRENT : UPDATE_CHECK_NEWER;
    } else {
        copyBody(rec->newest, data, length);
        result = UPDATE_CHECK_NEWER;
    }
    free(data);
    rec->result.store(result, std::memory_order_release);
}

void scriptUpdateCheckStart(const char* game) {
    ScriptUpdateCheck* rec = findByGame(game);
    if (rec->result.load(std::memory_order_acquire) == UPDATE_CHECK_RUNNING)
        return;
    char path[TEXT_SIZE + 32];
    sprintf_s(path, sizeof(path), "games/%s/.git", game);
    if (dirExists(path)) {
        rec->result.store(UPDATE_CHECK_GIT, std::memory_order_release);
        return;
    }
    char host[256];
    int port;
    if (!updateServerGet(host, sizeof(host), &port)) {
        if (updateServerText()[0]) {
            // A malformed server is a failure that names it, not "no server".
            std::lock_guard<std::mutex> lock(rec->local_mutex);
            strncpy_s(rec->newest, sizeof(rec->newest), updateServerProblem().c_str(), _TRUNCATE);
            rec->result.store(UPDATE_CHECK_FAILED, std::memory_order_release);
        }
        return;
    }
    // The installed version, read here so that the worker needs no file access.
    sprintf_s(path, sizeof(path), "games/%s/data/version.txt", game);
    s64 len = 0;
    char* local = fload(path, "rb", &len);
    {
        std::lock_guard<std::mutex> lock(rec->local_mutex);
        rec->local_found = local != nullptr;
        copyBody(rec->local_read, local ? local : "", local ? (size_t)len : 0);
    }
    free(local);
    sprintf_s(rec->server_path, sizeof(rec->server_path), "/Pickwell/games/%s/version.txt", game);
    rec->result.store(UPDATE_CHECK_RUNNING, std::memory_order_release);
    updateFetchVerified(host, port, rec->server_path, smallFileLimits(), scriptUpdateCheckFinish, rec);
}

int scriptUpdateCheckGetResult(const char* game) {
    return findByGame(game)->result.load(std::memory_order_acquire);
}

const char* scriptUpdateCheckGetNewestVersionString(const char* game) {
    ScriptUpdateCheck* rec = findByGame(game);
    return rec->result.load(std::memory_order_acquire) == UPDATE_CHECK_RUNNING ? "" : rec->newest;
}

const char* scriptUpdateCheckGetLocalVersionString(const char* game) {
    ScriptUpdateCheck* rec = findByGame(game);
    if (rec->result.load(std::memory_order_acquire) == UPDATE_CHECK_RUNNING || !rec->local[0])
        return "UNKNOWN";
    return rec->local;
}

void scriptUpdateSetUpToDate(const char* game, const char* version) {
    ScriptUpdateCheck* rec = findByGame(game);
    std::lock_guard<std::mutex> lock(rec->local_mutex);
    // A running check compares the server's text with what is installed now.
    rec->local_found = true;
    strncpy_s(rec->local_read, sizeof(rec->local_read), version, _TRUNCATE);
    if (rec->result.load(std::memory_order_acquire) == UPDATE_CHECK_RUNNING)
        return;  // the running check owns the other texts
    strncpy_s(rec->local, sizeof(rec->local), version, _TRUNCATE);
    strncpy_s(rec->newest, sizeof(rec->newest), version, _TRUNCATE);
    rec->result.store(UPDATE_CHECK_CURRENT, std::memory_order_release);
}
