// Manifests of the update server and of the installation, the signed SHA-256
// list published beside each manifest, and the comparison that decides which
// files an update downloads, deletes or reports as orphans.
//
// A collection (the program, one game's scripts, or "common") lives under one
// disk root: "games/<game>/" for scripts, the install folder ("") for the
// program. Everything here reads that root on disk only, never through search
// folders or packs, so the files compared are the files later replaced.
#pragma once

#include "utilParser.h"
#include "utilTypes.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct ScriptUpdate;

enum { UPDATE_PATH_MAX = 1024 };

// One row of a manifest.
struct ManifestFileEntry {
    char* filename;       // relative to the collection's root, forward slashes
    int crc;              // CRC-32 of the bytes, stored signed
    int time;             // carried
    int size;             // bytes
    char* author;         // carried
    int flags;            // carried
    u8 deleteme;          // remove the file instead of downloading it
    u8 nobackup;          // replace or remove without keeping a backup (scripts only)
    ScriptUpdate* owner;  // the record installing the row; not read or written
};

// A whole manifest: the format version (1) and its rows.
struct Manifest {
    int version;
    ManifestFileEntry** rows;  // growable array
};

extern ParseInfo parse_ManifestFileEntry[];
extern ParseInfo parse_Manifest[];

// The signed list "manifest.sha256": the line "serial N", the line
// "manifest <64 lower-case hex>" (the SHA-256 of the manifest published with
// it, which binds the two), optionally "version <text>" (the collection's
// version text, installed as data/version.txt), then one
// "<64 lower-case hex>  <name>" line per file.
struct ManifestHashList {
    long long serial = -1;
    std::string manifest_sha256;
    std::string version;
    std::map<std::string, std::string> sha256;  // name -> hex
};

// Reads the list text (len bytes, any bytes). False when the first line is not
// "serial N" with N a whole number, the second not "manifest <hash>", a
// version text is not updateVersionTextValid, or a later line is not a hash,
// two blanks and a name, or a name appears twice. Lines end in a line feed; a
// final line without one counts.
bool manifestHashListParse(const char* text, size_t len, ManifestHashList* out);
// The text of a list (the form manifestHashListParse reads).
std::string manifestHashListText(const ManifestHashList& list);

// The updater's own names: its staging folder and the folder of replaced files
// inside each root ("" and "games/"), and its lock file in the working folder.
extern const char UPDATE_STAGING_FOLDER[];   // ".pickwell-update"
extern const char UPDATE_REPLACED_FOLDER[];  // ".pickwell-replaced"
extern const char UPDATE_LOCK_FILE[];        // ".pickwell-update.lock"

// The most digits a list serial has, and so the largest serial the program
// reads (999999999999999999): a serial always fits a long long.
constexpr int UPDATE_SERIAL_DIGITS = 18;
constexpr long long updateSerialLimit(int digits) {
    return digits ? updateSerialLimit(digits - 1) * 10 + 9 : 0;
}
constexpr long long UPDATE_SERIAL_MAX = updateSerialLimit(UPDATE_SERIAL_DIGITS);

// Names a collection may not hold, because the updater keeps its own records
// under them or the server serves its own files there: the record files under
// data/ (manifests, version, stamp, serial) and, at the top, "version.txt",
// "manifest.txt", "manifest.sha256" and their ".sig" files.
bool updateNameReserved(const char* name);
// Whether path (relative to the working folder) is one of the updater's own
// files there: the lock file, anything inside a root's staging or replaced
// folder, or a record file under data/ of the program or of any game (the
// names of updateNameReserved). Letter case and the dots and blanks that end a
// part of the path are ignored, as Windows ignores them.
bool updateInstallPathReserved(const char* path);
// Whether a release of the collection installed under collection ("" for the
// program, "games/<game>/" for scripts) may not hold the file name: reserved
// by updateNameReserved, or landing on one of the updater's own files
// (updateInstallPathReserved of collection + name).
bool updateReleaseNameReserved(const char* collection, const char* name);

// True when text is a version text that may form a server path: 1 to 32
// characters of [0-9A-Za-z._-]. Null is not.
bool updateVersionTextValid(const char* text);

// Reads a server manifest (len bytes, not changed) into out, which must be
// zeroed or destroyed. Returns "" on success, else the failure text:
// "Cannot read manifest file: wrong version.  Try downloading the latest
// Pickwell." unless the bytes begin with exactly "Version 1" and a line feed.
// One final line "\"\"" (the table's end written out) is accepted.
std::string manifestReadServer(const char* bytes, size_t len, Manifest* out);

// Loads the installation's manifest from the disk path into out (zeroed or
// destroyed). A missing file leaves out empty and is no failure.
void manifestLoadLocal(const char* path, Manifest* out);

// Returns "" when every row's filename is a safe relative name and prefix +
// filename fits UPDATE_PATH_MAX, else "Cannot read manifest file: invalid file
// name %s" with the first bad name (control characters shown as '?'). Rows
// that would overwrite the updater's own files (updateReleaseNameReserved with
// prefix, the collection's place in the working folder) are refused the same
// way.
std::string manifestCheckNames(const Manifest& manifest, const char* prefix);

// Returns "" when the list names exactly the rows to download (deleteme not
// set), one hash each, else a failure text naming the first disagreement.
std::string manifestListDisagreement(const Manifest& manifest, const ManifestHashList& list);

// The outcome of a comparison. Rows are borrowed from the manifests compared.
struct ManifestCompare {
    std::vector<ManifestFileEntry*> download;  // deletions first
    int download_size = 0;                     // sum of the sizes of rows to download
    int deletions = 0;
    std::vector<std::string> orphans;  // names relative to the root
    std::vector<std::string> log;      // one line per decision
    // Rows that need no backup as long as their file stays as it was
    // installed, each with its row in the installation's manifest (scripts
    // only): a file to replace that was so at the comparison, and every
    // deletion (its own row).
    std::unordered_map<const ManifestFileEntry*, const ManifestFileEntry*> as_installed;
};

// Compares the files under root (disk, "" for the working folder; ends with
// "/" unless empty) with remote and with local (the previous installation),
// both already checked by manifestCheckNames. Rows of local that remote no
// longer lists and whose file exists become deletions (deleteme set, nobackup
// set when the file still has the old crc). With scripts set, a file to be
// replaced whose size and crc are still those of its row in local, and every
// deletion, are in as_installed (only edited files are backed up; the install
// looks at each file again when it moves it aside), and "lua", "inc" and
// "png" files that no manifest names (local names ignoring case) are orphans.
// *checked (may be null) counts the remote rows done.
void manifestCompare(const char* root, const Manifest& remote, Manifest& local, bool scripts, ManifestCompare* out,
                     std::atomic<int>* checked);

// Reads the whole file at the disk path as bytes into out; false (out empty or
// partial) when it cannot be read.
bool updateReadDiskFile(const char* path, std::string* out);
// CRC-32 of the whole file at the disk path read as bytes; false when it cannot
// be read.
bool updateFileCrc(const char* path, unsigned* crc);
// Lower-case hex SHA-256 of len bytes.
std::string updateSha256Hex(const void* data, size_t len);

// The highest list serial installed for a collection, kept in the disk file at
// path as decimal text (one line end after it allowed, as an editor saves it);
// -1 when nothing is at path. A record that is there but does not hold a
// serial (emptied, edited, made unreadable, a folder, a link that does not
// open) gives -2: no update may be taken against it, since it can no longer
// say which are older.
long long updateSerialRead(const char* path);
enum { UPDATE_SERIAL_NONE = -1, UPDATE_SERIAL_UNREADABLE = -2 };

// The release serial a program file carries: the build writes the line
// "pickwell-release-serial N" into the program (updateProgramReleaseSerial),
// and publish reads it back to check that a program release is published
// under the serial it was built with. Finds the last such line (a line feed,
// the mark, 1 to UPDATE_SERIAL_DIGITS digits, a line feed) in len bytes;
// -1 when there is none.
extern const char UPDATE_RELEASE_SERIAL_MARK[];  // "\npickwell-release-serial "
long long updateReleaseSerialFind(const char* bytes, size_t len);
// The version a program file carries, written by the build the same way as
// the serial: the last line "pickwell-version V" (a line feed, the mark, a
// version text of updateVersionTextValid's form, a line feed) in len bytes;
// "" when there is none.
extern const char UPDATE_RELEASE_VERSION_MARK[];  // "\npickwell-version "
std::string updateReleaseVersionFind(const char* bytes, size_t len);
