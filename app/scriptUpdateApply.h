// Staged installation of an update with a journal, so that a failed check, a
// failed file operation or a killed process leaves either the old or the new
// files, never a mix.
//
// Everything lives under one disk root R ("games/" for script updates, the
// install folder "" for the program; ends with "/" unless empty), in the
// hidden folder R/.pickwell-update/: downloads are checked and written to
// stage/<name>; replaced files move to old/<name>; the update's own records
// (manifest, version, stamp, serial) are written to records/<k>; the journal
// names every step. All renames stay inside R, so each is atomic.
#pragma once

#include "scriptUpdateManifest.h"

#include <cstddef>
#include <string>
#include <vector>

// The staging folder (UPDATE_STAGING_FOLDER) and the folder of replaced files
// (UPDATE_REPLACED_FOLDER) inside a root, and the lock file, are named in
// scriptUpdateManifest.h. The replaced folder holds files still in use when
// they were replaced (Windows: a running program's image), until a later
// start removes them. None of them is ever followed when it is a link: a link
// found at one of these names, or inside these folders, is removed as a link.

// One file of an update, its name relative to the root.
struct UpdatePlanRow {
    std::string name;
    bool remove = false;      // delete the file instead of installing stage/<name>
    bool keep_backup = true;  // the replaced or removed file becomes <name>.000 (else it is deleted)
    // A file left without a backup because it is as it was installed: that
    // size and CRC-32. The apply keeps the backup after all when the file it
    // moves aside no longer has them (an edit saved after the comparison).
    bool as_installed = false;
    long long installed_size = 0;
    unsigned installed_crc = 0;
};

// A small file the update writes at its end (relative name and content).
struct UpdatePlanRecord {
    std::string name;
    std::string bytes;
};

struct UpdatePlan {
    std::vector<UpdatePlanRow> rows;
    std::vector<UpdatePlanRecord> records;
};

// Checks data (len bytes) against the row's size, SHA-256 (lower-case hex) and
// CRC-32 (stored signed), in that order, and writes it to stage/<name> under
// root, mode 0755 when executable. Returns "" or the failure text:
// "Error downloading %s: Size mismatch" / "...: SHA-256 mismatch" /
// "...: CRC Failure" with shown_path, or "Error writing %s: <the system's
// reason>" with the staged path.
std::string updateStageFile(const char* root, const char* name, const char* shown_path, const void* data, size_t len,
                            int size, const std::string& sha256_hex, int crc, bool executable);

// Installs a plan whose download rows are all staged: writes the journal
// (APPLYING), moves every target aside and the staged files in, keeps a backup
// of every file moved aside that is no longer as installed (as_installed),
// writes the records, switches the journal to COMMITTED, then rotates the
// backups (keeping <name>.000 to .005), moves the records into place and
// removes the journal and the staging folder. A replaced file stays under its name until the new file
// is renamed over it. An entry in the way of a new file (a folder where a file
// is to go, a file where a folder is needed) first moves aside whole and is
// kept like a replaced file, as <name>.000; the removals inside a folder moved
// aside go with it. A link at or on the way to a name of the plan (the user's
// entry, which the update neither follows nor moves) refuses the update before
// anything moves, naming the link. A failure before the commit rolls back what
// the apply changed and returns false with *error set (may be null; the text
// names the file and the system's reason); a step of that undo that fails is
// named too, and what it could not put back stays in the staging folder for
// the next recovery to finish (updatePending tells it). A step after the
// commit that fails leaves the same for the recovery and still returns true.
// While an undo or roll-forward is pending under root, nothing is touched and
// *error is the pending text. The caller holds the update lock.
bool updateApply(const char* root, const UpdatePlan& plan, std::string* error);

// What a recovery did.
enum UpdateRecovery {
    UPDATE_RECOVERED_NOTHING = 0,  // no interrupted update (a bare staging folder is removed)
    UPDATE_RECOVERED_BACK = 1,     // the files the interrupted apply had changed are back
    UPDATE_RECOVERED_FORWARD = 2,  // the committed update's backups and records are finished
};

// Removes the files earlier updates moved into root's UPDATE_REPLACED_FOLDER
// that are no longer in use, then finishes or undoes an interrupted update
// under root: a journal in state
// APPLYING is rolled back (only the rows the journal says the apply reached;
// the staging folder is kept until every step succeeded),
// one in state COMMITTED rolled forward (the staging folder is kept until
// every step succeeded). A journal that cannot be read whole, or that does not
// name every file in old/, is never acted on: a staging folder whose old/
// holds files is then kept as it is (updatePending tells it); one without
// (the downloads of an update that never began its apply) is removed. The
// caller holds the update lock (updateLockTake).
UpdateRecovery updateRecover(const char* root);
// Whether a start has anything to recover: a staging folder or a folder of
// replaced files (or a link named like one) under the program's root ("") or
// the scripts' root ("games/"). Takes no lock and changes nothing.
bool updateRecoverPending();
// updateRecover of the program's root ("") and of the scripts' root
// ("games/"). True when the program's root was rolled back or forward, that
// is when the program files may have changed. Same rule as updateRecover.
bool updateRecoverAll();
// What is pending under root: "" when nothing, else, while root's staging
// folder holds the journal of an undo or a roll-forward that could not finish,
// the text that names it, its first failure (when this process saw it), the
// folder that keeps the user's files and what the user can do; also while
// root's old/ holds files under a journal that cannot be read (the text then
// says why, where the files are, and to copy back what the user needs, then
// remove the folder). The caller
// holds the update lock (a link at the updater's own names is removed).
std::string updatePending(const char* root);
// The text updatePending gives for an undo (back) or a roll-forward under root
// that could not finish, with its first failure (cause, "" when this process
// did not see it) and what to put right: room on the disk when the cause is a
// full disk.
std::string updatePendingText(const std::string& root, bool back, const std::string& cause);
// Removes root's staging folder with everything in it (the downloads of an
// update that never reached its apply). False, touching nothing, while an
// undo or roll-forward is pending there (updatePending): only their finish
// removes that folder.
bool updateDiscardStaging(const char* root);

// The update lock of the working folder: one exclusive lock on the file
// UPDATE_LOCK_FILE, held by the process that runs an update from its first
// record until the last is freed, and tried by every recovery that has
// something to do, so that a second program in the same folder neither
// recovers a running update nor starts its own. The lock file is made the
// first time it is needed and stays; a link at its name is removed, never
// followed. The lock is not inherited by programs started later and goes with
// the process.
//
// Takes the lock unless this process holds it already; false when another
// process holds it (or the file cannot be opened).
bool updateLockTake();
// Releases the lock when this process holds it.
void updateLockRelease();

// Test-program seam: a test may define this function (the program does not, so
// the weak reference stays null). The apply and the recovery call it after each
// file operation with the operation's number, starting at 1.
void updateApplyTestStep(int step) __attribute__((weak));

// Whether anything exists at path, a link counting as itself (a link whose
// target is missing exists).
bool updatePathExists(const char* path);
// Whether path itself is a link: a symbolic link, or on Windows a reparse
// point that stands for another name (a symbolic link or a junction).
bool updatePathIsLink(const char* path);
// Removes the entry at path itself: a link (never what it leads to), a file or
// an empty folder. False when it could not.
bool updateRemoveEntry(const char* path);
// One file operation's path below root, resolved for the updater: opened part
// by part from root (root itself may be a link), never following a link at any
// depth (with make, each missing folder on the way is made). Inside root's
// staging folder or folder of replaced files, a link met on the way is removed
// as a link; in the user's tree it is the user's and stops the walk (error
// ": <path> is a link"). The folder reached stays open (Linux: a descriptor;
// Windows: a handle on every part, which keeps each from being renamed or
// removed) while the object lives, and the operations below work relative to
// it.
struct UpdatePath {
    UpdatePath(const std::string& root, const std::string& path, bool make);
    ~UpdatePath();
    UpdatePath(const UpdatePath&) = delete;
    UpdatePath& operator=(const UpdatePath&) = delete;

    std::string root, path;  // the root and the whole path, as given
    bool own = false;        // inside the updater's own folders
    bool ok = false;         // resolved; else error says why
    bool missing = false;    // not resolved because a folder on the way is not there
    std::string error;       // ": <cause>" (a link that could not be removed, or the system's reason)
    // The system's view of the folder reached and of the last part.
    int dir = -1;
    std::vector<void*> held;
    std::string leaf;
};

// The operations on resolved paths. Each is false when it fails, with the
// cause in the error of the path concerned. A file moved out of the updater's
// own folders with fresh set must be a plain file with no other name (no
// link, no hard link to a file elsewhere). Windows does not let a running
// program's image be replaced, only renamed: such a target moves into root's
// UPDATE_REPLACED_FOLDER first (moved back when the new file cannot follow).
bool updatePathRename(UpdatePath& from, UpdatePath& to, bool fresh);
// Keeps the file from under the name to as well: a hard link, or a copy with
// the same permission bits where links cannot be made. A link at to is
// replaced, never followed.
bool updatePathKeep(UpdatePath& from, UpdatePath& to);
// Writes bytes to a new file beside to, flushed, then renamed over to (a link
// at to is replaced, never written through); mode 0755 when executable.
bool updatePathWrite(UpdatePath& to, const std::string& bytes, bool executable);
// Appends bytes to the existing file (never through a link) and flushes them
// to the disk.
bool updatePathAppend(UpdatePath& to, const std::string& bytes);
// Reads the whole file (never through a link).
bool updatePathRead(UpdatePath& from, std::string* out);
// Whether the entry exists (a link counting as itself).
bool updatePathEntryExists(const UpdatePath& at);
// Whether the entry itself is a link (on Windows a reparse point that stands
// for another name).
bool updatePathEntryIsLink(const UpdatePath& at);
// Removes the empty folder at the entry; never a link or a folder with
// entries. False when nothing was removed.
bool updatePathRemoveEmptyFolder(UpdatePath& at);
// Removes the entry with everything below it; a link anywhere is removed as a
// link. False when something could not be removed.
bool updatePathRemoveTree(UpdatePath& at);
// Test-program seam: a test may define this function; updateLockTake calls
// it between its link check and its open of the lock file.
void updateLockTestBetween() __attribute__((weak));

// Whether path is root's staging folder or folder of replaced files or lies
// inside one.
bool updateIsOwnPath(const std::string& root, const std::string& path);
