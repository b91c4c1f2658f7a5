// The version checks and the message of the day: the program's version file and
// each game's script version, fetched from the update server and verified
// against their signatures, and the unsigned message of the day.
//
// Threads: fetches complete on worker threads. A completion writes its texts
// while its result is 1 (checking) and publishes the result last (release); the
// main thread reads a result with acquire and reads texts only once the result
// is no longer 1. The per-game table and its records are made on the main thread
// only, each record before its fetch starts.
#pragma once

#include <cstddef>
#include <string>

// Results of the program check: 0 not started, 1 checking, 2 failed, 3 no newer
// version, 4 a newer version exists. A game's check adds 5: the game folder is a
// Git checkout and is never updated here.
enum {
    UPDATE_CHECK_NONE = 0,
    UPDATE_CHECK_RUNNING = 1,
    UPDATE_CHECK_FAILED = 2,
    UPDATE_CHECK_CURRENT = 3,
    UPDATE_CHECK_NEWER = 4,
    UPDATE_CHECK_GIT = 5,
    // The program check only: the newer release holds no program for this
    // system (its signed hash list lists no UPDATE_PROGRAM_FILE), so it is
    // not offered.
    UPDATE_CHECK_NO_PROGRAM = 6,
};

// What the menu says of a release that holds no program for this system, and
// the updater's failure when it is asked to install one: "The latest release
// holds no program for this system (PickwellLinux)".
std::string updateNoProgramText();

// Reads the update server from settings.update_host ("host[:port]", port 80
// when none is given), or when that is empty from the build option
// PICKWELL_UPDATE_HOST, into host (host_size bytes) and *port. False, with
// host empty, when no server is set or the text is not a host with an optional
// port of 1-65535.
bool updateServerGet(char* host, size_t host_size, int* port);
// Why updateServerGet gives no server: the text naming the setting that sets
// one when none is set, or one quoting a malformed update_host and giving its
// form; "" when a server is set.
std::string updateServerProblem();

// Starts the program check and the message of the day, unless the check is
// running or has a result (1, 3, 4 or 6). A newer version is offered (4)
// unless its release's signed hash list (/Pickwell/base/<version>/
// manifest.sha256) lists no program for this system (6); a list that cannot
// be fetched, read or verified leaves the offer, whose update then names the
// cause. With no update server set nothing is sent and the result stays 0;
// with a malformed one nothing is sent and the result is 2 with
// updateServerProblem() as its text. Deletes a leftover "Pickwell.exe.000"
// (three attempts). Main thread.
void updateCheckStart();
// The time each fetch of the checks (a version file, its signature, the
// message of the day) may take before it fails with "Transfer of <path> took
// longer than <time>": 60 s; 0 or less restores that. Applies to fetches
// started afterwards.
void updateCheckSetDeadline(int ms);
// The program check's result (any thread).
int updateCheckGetResult();
// The server's version text, or after a failure the text of its cause; ""
// while the result is 0 or 1. Main thread.
const char* updateCheckGetNewestVersionString();

// The message of the day and its link ("" until the fetch ends; the link stays
// "" unless the message names an "http://" or "https://" address). Main thread.
const char* motdGetString();
const char* motdGetURL();
// True once the message's fetch has ended (a missing message leaves the text
// ""). Any thread.
bool motdFetched();

// Starts the check of game's script version (game not null): nothing while one
// runs; 5 when games/<game>/.git exists (nothing sent); 0 when no update server
// is set; 2 with updateServerProblem() as its text when it is malformed. The local version (games/<game>/data/version.txt) is read here, on the
// main thread, before the fetch starts. Main thread.
void scriptUpdateCheckStart(const char* game);
// game's check result (0 for a game never checked). Main thread.
int scriptUpdateCheckGetResult(const char* game);
// The server's text or the error text; "" while checking. Main thread.
const char* scriptUpdateCheckGetNewestVersionString(const char* game);
// The installed version text, "UNKNOWN" while it is empty or being checked. Main thread.
const char* scriptUpdateCheckGetLocalVersionString(const char* game);
// After an update of game's scripts installed version: that is the local text
// from now on, and the result 3 (also for a check still running, which then
// compares the server's text with version). Main thread.
void scriptUpdateSetUpToDate(const char* game, const char* version);

// The serial of the program release this program is (the build option
// PICKWELL_RELEASE_SERIAL; 0 when it names none). An installation that has
// never updated its program takes no program update below it.
long long updateProgramReleaseSerial();

// The line a failed check shows: "Update check failed" and its cause (the
// newest text of a result of 2), when there is one.
std::string updateCheckFailedText(const char* cause);

// The text of a version file as served: one final line end ("\n" or "\r\n",
// as "echo 2.74 > version.txt" leaves) is not part of the version. Returns the
// length without it.
size_t updateVersionTextLength(const char* body, size_t length);

// A game's check record; made on first use, kept for the process.
struct ScriptUpdateCheck;
// Finds or makes game's record (game not null). Main thread.
ScriptUpdateCheck* findByGame(const char* game);
