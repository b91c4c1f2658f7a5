// Files: search folders and name resolution, whole-file loads and writes,
// numbered backups, folder listings merged across the search folders, path
// parts, the check for names that come from outside, and reload callbacks.
//
// A relative name is never opened directly: it is looked up in the override
// folders, then the default folder, then the core folders (reads through the
// file wrapper also look in the packs registered as global). All names use "/"
// as the separator; a "\" handed to the lookup functions is turned into "/".
#pragma once

#include "utilTypes.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

// Size of every path buffer of this module.
#define FILE_PATH_MAX 4096

// Override folders (searched first), in the order added; owned strings.
extern char** g_file_override_dirs;
// Prefix put directly before a name; empty by default; ends with "/" when set.
extern char g_file_default_dir[FILE_PATH_MAX];
// Core folders (searched last), in the order added; owned strings.
extern char** g_file_core_dirs;

// ---------------------------------------------------------------------------
// Names from outside
// ---------------------------------------------------------------------------

// Null when the name is a safe relative name for a file inside a folder, else
// a short text saying why it is not. A safe name is not empty, is not absolute
// (no leading "/" or "\"), has no empty, "." or ".." component, and holds no
// backslash, no ":" (so no drive letter and no "pack::" form) and no control
// character (bytes below 0x20 and 0x7F), and is shorter than FILE_PATH_MAX.
// A null name is unsafe.
const char* fileUnsafeNameReason(const char* name);
// True when fileUnsafeNameReason finds nothing wrong with the name. Every
// caller that takes a file name from outside (downloaded manifests, scripts,
// the network) checks it with this before handing it to a file function.
bool fileIsSafeRelativeName(const char* name);
// As fileIsSafeRelativeName, and when the name is unsafe also reports
// "Refusing unsafe file name \"%s\" from %s: %s" through Errorf (what names the
// source, for example "manifest"; null prints "outside").
bool fileCheckSafeRelativeName(const char* name, const char* what);

// ---------------------------------------------------------------------------
// Search folders and name resolution
// ---------------------------------------------------------------------------

// Adds a copy of folder to the override list (override true) or the core list
// only when dirExists says it is a folder; otherwise does nothing. Search
// folders are meant to change only during start-up. On Windows an added folder
// also gets a folder watcher (and the working folder one, once).
void fileAddSearchDir(const char* folder, bool override);
// Empties and frees both search lists.
void fileSearchDirsClear();
// Copies text into g_file_default_dir, adding "/" when it is not empty and does
// not end with one. Text that does not fit fails a check.
void fileSetDefaultDir(const char* text);
// The default folder prefix (never null, may be empty).
const char* fileGetDefaultDir();
// True when fname starts with "/", has ":" as its second character or starts
// with "./". A null name fails the check "fname".
bool fileIsAbsolutePath(const char* fname);
// Writes the disk path for name into out: the name itself when absolute, else
// the first "folder/name" of an override folder holding it as a regular file,
// else default+name when that is a file, else the first core folder's, else
// default+name. Sets *is_override (when given) to whether an override folder
// supplied it. A candidate that does not fit FILE_PATH_MAX is skipped; a name
// or a result that does not fit gives an empty path (which opens nothing): a
// cut path could name another file.
void fileLocate_s(char* out, size_t out_size, const char* name, bool* is_override = nullptr);
template <size_t N>
inline void fileLocate_s(char (&out)[N], const char* name, bool* is_override = nullptr) {
    fileLocate_s(out, N, name, is_override);
}
// Where a write of name goes: as fileLocate_s, except that a core folder never
// supplies the path (core folders hold the program's own data, which is
// read-only): a name found only there is written to the default folder. An
// override folder holding the name still takes the write.
void fileLocateForWrite_s(char* out, size_t out_size, const char* name);
// The same search with exact-case tests, without the absolute-name shortcut and
// the override report; a result that does not fit out leaves it empty.
void fileLocateCS_s(char* out, size_t out_size, const char* name);
// Exact-case check of a located path; does nothing on Linux. On Windows,
// while the check is switched on, a path that exists only in another case
// fails the check "Win32 File error: Mismatched case on disk! (%s)", once per
// path. The file layer calls it for every file it opens from disk and every
// file fileLocate_s finds.
void fileCheckCase(const char* path);

// ---------------------------------------------------------------------------
// Existence and metadata
// ---------------------------------------------------------------------------

// True when stat of the path, unchanged, succeeds and it is a regular file.
bool fileExistsRaw(const char* path);
// fileExistsRaw, and every component of the path, up to the first "./", "../"
// or drive prefix, has exactly this case on disk (the same as fileExistsRaw on
// Linux, whose names are exact). False for a path of FILE_PATH_MAX bytes or more.
bool fileExistsRawCS(const char* path);
// True when the file wrapper finds the name (override folders, global packs,
// default folder, core folders, or pack::entry). Uses the exists cache while
// it is switched on.
bool fileExists(const char* name);
// Switches the exists cache on (creating it) or off (freeing its entries).
void fileExistsCacheEnable(bool enable);
// True when fileStat of the name succeeds and it is a folder. Folders are
// never "found" in search folders, so this tests the default-folder form.
bool dirExists(const char* name);
// stat of the path that fileLocate_s gives; 0 on success, -1 on failure.
int fileStat(const char* name, struct stat* st);
// Modification time (seconds) from the file wrapper; 1 for a pack entry; -1
// when not found.
s64 fileLastChanged(const char* name);
// Size through the file wrapper (packs included); 0 when not found.
s64 fsize(const char* name);
// Size of the file opened with fopenCS (no search); 0 when it cannot be opened.
s64 fsizeCS(const char* path);

// ---------------------------------------------------------------------------
// Opening, loading and writing
// ---------------------------------------------------------------------------

// Opens the path, unchanged, only when its name has the disk's case
// (fileExistsRawCS); null on failure. A mode beginning with 'r' on a name
// that does not match gives null quietly; any other mode on a file that exists
// in another case prints "Error trying to open %s, file exists on disk with a
// different case\n" to standard error, fails a check and gives null. On Linux
// the plain open.
FILE* fopenCS(const char* path, const char* mode);
// fopen of the path from fileLocate_s (fileLocateForWrite_s for a mode that
// writes: "w", "a" or "+"); packs are not consulted. Null on failure.
FILE* fileOpen(const char* name, const char* mode);
// Whether a file of size bytes can be loaded into one buffer with a NUL after
// it (size + 1 bytes within PTRDIFF_MAX): false for a negative size and for
// one the address range cannot hold (2 GiB less a byte or more on a 32-bit
// system).
bool fileSizeLoadable(s64 size);
// Loads the whole file (through the file wrapper) into a new NUL-terminated
// buffer the caller frees with free. A mode containing "t" turns CR LF and lone
// CR into LF (and cuts at a NUL byte). Sets *length_out (when given) to the
// bytes returned, 0 with a null result when the file is not found. A file too
// large to load (fileSizeLoadable, or no memory for it) gives a null result
// with *length_out set to its size, nothing allocated.
char* fload(const char* name, const char* mode, s64* length_out);
// fload, then removes comments: "//" and "/* */" (or "#" line comments with
// hash_comments), never inside double quotes or, with keep_blocks, inside
// "<<" ">>" blocks; newlines are always kept. A leading UTF-8 signature is
// dropped. Caller frees; null with fload's length when not found (0) or too
// large (its size).
char* fload_commented(const char* name, const char* mode, s64* length_out, bool hash_comments, bool keep_blocks);
// The comment removal of fload_commented on length bytes at data (malloc'd,
// with a NUL after the end), done in place; returns data or its shrunk copy
// (the caller frees that) with the new length in *length_out (may be null).
char* textUncomment(char* data, s64 length, s64* length_out, bool hash_comments, bool keep_blocks);
// Writes the whole buffer. A pack::entry name goes to that pack (true). Other
// names are resolved with fileLocateForWrite_s (never into a core folder),
// their folders are made, and the data
// replaces the file through fileWriteAtomic (a mode containing "a" appends in
// place instead). False when the file cannot be written; the old content is
// then left as it was. data may be null only when length is 0.
bool fdump(const char* name, const char* mode, const void* data, s64 length);
// Safe whole-file write to the disk path, unchanged (no search): writes a
// temporary file in the same folder, checks every write, flushes it to disk,
// checks the close, then renames it over path. On any failure the temporary
// file is removed, false is returned and the old file is untouched. A new file
// gets mode 0666 less the umask; a replaced file keeps its permission bits. A
// link is written through to its target; a device or pipe is written in
// place; a folder is never replaced (false).
bool fileWriteAtomic(const char* path, const void* data, size_t size);
// Creates every folder named before each "/" of path (mode 0777), ignoring
// errors; the last component is not created. A path of FILE_PATH_MAX bytes or
// more makes nothing.
void makeDirsForFile(const char* path);
// unlink of the path, unchanged; true on success.
bool fileDelete(const char* path);
// rename of the paths, unchanged; true on success.
bool fileRename(const char* from, const char* to);
// Numbered backups "%s.%03d": .000 is the newest. Moves each existing backup
// one number up (at most n + 1 backups, .000 to .n, are kept; n 0 places no
// bound; each move replaces its target in one step) and then moves path to
// .000. True when path does not exist or the last move succeeded.
bool fileBackup(const char* path, int n);

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

typedef void (*MapDirFilesCallback)(const char* name, bool starts_with_dot, bool is_folder, void* user);

struct MapDirFilesParam {
    bool skip_override;            // when true the override folders are not listed
    const char* folder;            // relative to each search root
    MapDirFilesCallback callback;  // called once per distinct entry name
    void* user;
};

// Calls callback once per distinct entry name of folder across the search
// folders (override, default, core; the first folder holding a name wins).
// "." and ".." are not reported; a missing folder lists nothing.
void mapDirFiles(const char* folder, MapDirFilesCallback callback, void* user);
// The same walk described by param (not null); with skip_override set the
// override folders are not listed.
void mapDirFiles(const MapDirFilesParam* param);
// Every file below folder (recursive, relative to it, hidden names skipped)
// whose name ends with ext without regard to case (null or "" matches all),
// from disk then the global packs. A new growable array of new strings the
// caller frees (array functions and free); null when nothing was found or the
// folder's name does not fit FILE_PATH_MAX.
char** enumFileNames(const char* folder, const char* ext);
// Sets the switch of the case-insensitive fallback of disk opens.
void fileAllowCaseInsensitiveSearch(bool allow);
// With the switch on, looks in path's folder for an entry equal to its last
// component without regard to case and writes "folder/entry" into out
// (the last such entry wins). False when the switch is off or nothing matched.
bool fileCaseInsensitiveSearch(char* out, size_t out_size, const char* path);
// Picks a random file of folder whose name ends with one of exts (growable
// array; the first call for a folder fixes its listing for the process) and
// writes "folder/name" into out. seed 0 uses the C library's generator. False
// when the folder holds no such file, or the path picked does not fit out.
bool fileRandomFromFolder(char* out, size_t out_size, const char* folder, const char** exts, u32 seed);

// ---------------------------------------------------------------------------
// Path parts (no file access)
// ---------------------------------------------------------------------------

// The part after the last "/" or "\"; the whole text when there is none.
const char* fileGetName(const char* path);
// The text after the last "." behind the last separator; "" when none.
const char* fileGetExt(const char* path);
// Copies path into out (unless the same buffer) and cuts it at its last "."
// anywhere in it. Returns out. A path that does not fit fails a check.
char* fileGetBaseName(char* out, size_t out_size, const char* path);
// Copies path (unless the same buffer), normalises its slashes, cuts at the
// last "/" and returns out; with no "/" out becomes empty and null is returned.
char* fileGetDirName(char* out, size_t out_size, const char* path);
// Copies path and replaces everything from its last "." with ext (which holds
// its own dot). Null (out holding the plain copy) when path has no ".".
char* fileChangeExtension(char* out, size_t out_size, const char* path, const char* ext);
template <size_t N>
inline char* fileGetBaseName(char (&out)[N], const char* path) {
    return fileGetBaseName(out, N, path);
}
template <size_t N>
inline char* fileGetDirName(char (&out)[N], const char* path) {
    return fileGetDirName(out, N, path);
}
template <size_t N>
inline char* fileChangeExtension(char (&out)[N], const char* path, const char* ext) {
    return fileChangeExtension(out, N, path, ext);
}

// ---------------------------------------------------------------------------
// Reload callbacks and the rest
// ---------------------------------------------------------------------------

typedef void (*FileReloadCallback)(const char* path);

// Records the pair; the prefix is copied and its slashes normalised. On
// Windows the working folder's watcher starts with the first call.
void addReloadCallback(const char* prefix, FileReloadCallback callback);
// Per-frame hook of the frame driver (main thread): while reload callbacks are
// enabled, hands the names the folder watchers reported to fireReloadCallbacks
// (dirWatchProcessChanges). Nothing is ever reported on Linux.
void checkReloadCallbacks();
// Calls, in registration order, every callback whose prefix begins path
// without regard to case, passing path.
void fireReloadCallbacks(const char* path);
// Clears the reload-enabled flag: reported names then stay pending.
void fileDisableReloadCallbacks();

// Folder watchers (Windows; on Linux these do nothing and nothing is reported).
// A watcher reports every name changed below its folder, relative to it with
// "/" separators, as many times as the system reports it.

// Starts a watcher on folder on a thread of its own (it waits for changes for
// the life of the process, or until reading them fails, which it reports
// once). Returns the watched folder's handle, 0 when the folder cannot be
// opened (always on Linux).
uintptr_t dirWatchStart(const char* folder);
// On its first call sets the watching-started flag and watches the working
// folder ("."); later calls do nothing.
void dirWatchStartOnce();
// Main thread. Once watching has started, takes every pending name in the
// order reported and hands each to fireReloadCallbacks; the watchers can add
// names meanwhile (the callbacks run outside the pending list's lock).
void dirWatchProcessChanges();
// Runs a command on a worker of the global pool and returns at once. The text
// is split into arguments at blanks (double quotes group) and the program is
// started directly, without a shell.
void system_detatch(const char* command);
// Opens the file in an editor; does nothing on Linux.
void fileOpenWithEditor(const char* path);
// Waits until the located file can be locked exclusively. Gives up (false)
// after 21 tries that found the file absent or after about two seconds of
// failed opens; true once the lock was taken and released.
bool fileWaitForExclusiceAccess(const char* name);
