// Staging, journal, apply and recovery of an update.
#include "scriptUpdateApply.h"

#include "scriptUpdateManifest.h"
#include "utilFile.h"
#include "utilHashTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

static const char JOURNAL_HEAD[] = "pickwell-update-journal\n";
static const char STATE_APPLYING[] = "APPLYING";
static const char STATE_COMMITTED[] = "COMMITTED";
enum { BACKUP_LIMIT = 5 };  // backups .000 to .005 are kept

// The file operations of the running apply are counted for the test seam;
// recovery does not count.
static int apply_steps = -1;

static void stepDone() {
    if (apply_steps < 0)
        return;
    apply_steps++;
    if (updateApplyTestStep)
        updateApplyTestStep(apply_steps);
}

static std::string stagingDir(const std::string& root) {
    return root + UPDATE_STAGING_FOLDER + "/";
}

// The first failure of the last undo or roll-forward of each root that could
// not finish, for the text that tells what is pending; dropped once it
// finishes. Main thread.
static std::map<std::string, std::string> pending_causes;

bool updateIsOwnPath(const std::string& root, const std::string& path) {
    for (const char* name : {UPDATE_STAGING_FOLDER, UPDATE_REPLACED_FOLDER}) {
        std::string own = root + name;
        if (!path.compare(0, own.size(), own) && (path.size() == own.size() || path[own.size()] == '/'))
            return true;
    }
    return false;
}

// Whether anything is at path in the user's tree (a link counting as itself).
static bool exists(const std::string& path) {
    return updatePathExists(path.c_str());
}

// Whether anything is at path under root, the updater's own folders walked
// without following a link.
static bool entryExists(const std::string& root, const std::string& path) {
    UpdatePath at(root, path, false);
    return updatePathEntryExists(at);
}

// The cause of a failed operation on a and b, as ": <cause>".
static std::string causeOf(const UpdatePath& a, const UpdatePath& b) {
    return !a.error.empty() ? a.error : b.error;
}

// Removes path under root with everything below it. A link, wherever it is
// found, is removed as a link: nothing it leads to is touched. False when
// something could not be removed.
static bool removeTree(const std::string& root, const std::string& path) {
    UpdatePath at(root, path, false);
    if (!at.ok)
        return at.missing;
    return updatePathRemoveTree(at);
}

// Renames from over to (the folders on to's way made); fresh as for
// updatePathRename. *cause gets ": <cause>" on failure.
static bool moveFile(const std::string& root, const std::string& from, const std::string& to, bool fresh,
                     std::string* cause) {
    UpdatePath source(root, from, false), target(root, to, true);
    bool ok = updatePathRename(source, target, fresh);
    if (!ok && cause)
        *cause = causeOf(source, target);
    stepDone();
    return ok;
}

static bool removeFile(const std::string& root, const std::string& path) {
    bool ok = removeTree(root, path);
    stepDone();
    return ok;
}

static bool writeFile(const std::string& root, const std::string& path, const std::string& bytes, std::string* cause) {
    UpdatePath at(root, path, true);
    bool ok = updatePathWrite(at, bytes, false);
    if (!ok)
        *cause = at.error;
    stepDone();
    return ok;
}

std::string updateStageFile(const char* root, const char* name, const char* shown_path, const void* data, size_t len,
                            int size, const std::string& sha256_hex, int crc, bool executable) {
    char text[UPDATE_PATH_MAX + 64];
    const char* why = nullptr;
    if (size < 0 || len != (size_t)size)
        why = "Size mismatch";
    else if (updateSha256Hex(data, len) != sha256_hex)
        why = "SHA-256 mismatch";
    else if (hashCRC32((const char*)data, len) != (unsigned)crc)
        why = "CRC Failure";
    if (why) {
        snprintf(text, sizeof(text), "Error downloading %s: %s", shown_path, why);
        return text;
    }
    std::string path = stagingDir(root) + "stage/" + name;
    UpdatePath at(root, path, true);
    if (!updatePathWrite(at, std::string((const char*)data, len), executable)) {
        // The cause (a full disk, a link that cannot be removed) is part of
        // the text.
        snprintf(text, sizeof(text), "Error writing %s%s", path.c_str(), at.error.c_str());
        return text;
    }
    return "";
}

// Whether name is entry or lies below it.
static bool atOrBelow(const std::string& name, const std::string& entry) {
    return !name.compare(0, entry.size(), entry) && (name.size() == entry.size() || name[entry.size()] == '/');
}

// A plan row as the journal keeps it: with whether its target existed when
// the apply began, which decides what undoing the row means. An aside row
// moves an entry that stands in the way of the new files whole into old/: a
// folder where a file is to go, or a file where a folder is to be made.
struct JournalRow {
    UpdatePlanRow row;
    bool existed = false;
    bool aside = false;
};

struct Journal {
    std::vector<JournalRow> rows;
    std::vector<UpdatePlanRecord> records;  // names only when read back
    std::string state;
    int reached = -1;  // the last row the apply began to change ("at" lines)
    // The folders below the root that the apply makes for new files, each
    // after its parent; undoing the apply removes those left empty.
    std::vector<std::string> made_folders;
};

// The journal's text for a plan in a state.
static std::string journalText(const Journal& j, const char* state) {
    std::string out = JOURNAL_HEAD;
    out += state;
    out += '\n';
    for (const JournalRow& r : j.rows)
        out += std::string(r.aside        ? "off "
                           : r.row.remove ? "del "
                                          : "put ") +
               (r.row.keep_backup ? "1" : "0") + (r.existed ? "1 " : "0 ") + r.row.name + "\n";
    for (size_t k = 0; k < j.records.size(); k++)
        out += "rec " + std::to_string(k) + " " + j.records[k].name + "\n";
    for (const std::string& folder : j.made_folders)
        out += "dir " + folder + "\n";
    return out;
}

// Reads a journal back; "" when it reads whole, else why it cannot be read.
// The head is written in one rename; the "at" lines after it are appended one
// by one, so a last line cut by a kill (part of an "at" line, no line feed) is
// ignored: its row was not yet touched. Anything else (a line this reader does
// not know, a line end of another system, a cut inside the head, a name that
// is not a safe name below the root) makes the journal unreadable.
static std::string journalRead(const std::string& root, const std::string& path, Journal* j) {
    std::string text;
    UpdatePath at(root, path, false);
    if (!updatePathEntryExists(at))
        return "it is missing";
    if (!updatePathRead(at, &text))
        return "it cannot be read" + at.error;
    if (text.find("\r\n") != std::string::npos)
        return "its lines end in CR LF";
    if (text.compare(0, strlen(JOURNAL_HEAD), JOURNAL_HEAD))
        return "it does not begin as a journal";
    size_t pos = strlen(JOURNAL_HEAD);
    bool first = true;
    for (int number = 2; pos < text.size(); number++) {
        std::string line_name = "line " + std::to_string(number);
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            std::string rest = text.substr(pos);
            // The start of an "at" line: "a", "at", "at " or "at " and digits.
            // Right after the head (no state yet) it ends the reading too, and
            // the missing state is what makes the journal unreadable.
            bool torn_mark = std::string("at ").compare(0, rest.size(), rest) == 0 ||
                             (!rest.compare(0, 3, "at ") && strspn(rest.c_str() + 3, "0123456789") == rest.size() - 3);
            if (torn_mark)
                break;
            return "it is cut short inside " + line_name;
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != STATE_APPLYING && line != STATE_COMMITTED)
                return line_name + " is not a state this program knows";
            j->state = line;
            first = false;
        } else if (line.size() > 7 &&
                   (!line.compare(0, 4, "put ") || !line.compare(0, 4, "del ") || !line.compare(0, 4, "off ")) &&
                   line[6] == ' ') {
            JournalRow r;
            r.row.remove = line[0] == 'd';
            r.aside = line[0] == 'o';
            r.row.keep_backup = line[4] == '1';
            r.existed = line[5] == '1';
            r.row.name = line.substr(7);
            if (!fileIsSafeRelativeName(r.row.name.c_str()))
                return line_name + " names a file outside the folder";
            j->rows.push_back(r);
        } else if (!line.compare(0, 4, "rec ")) {
            size_t blank = line.find(' ', 4);
            if (blank == std::string::npos || !fileIsSafeRelativeName(line.c_str() + blank + 1))
                return line_name + " names a file outside the folder";
            j->records.push_back({line.substr(blank + 1), std::string()});
        } else if (!line.compare(0, 4, "dir ")) {
            if (!fileIsSafeRelativeName(line.c_str() + 4))
                return line_name + " names a file outside the folder";
            j->made_folders.push_back(line.substr(4));
        } else if (!line.compare(0, 3, "at ") && line.size() > 3 &&
                   strspn(line.c_str() + 3, "0123456789") == line.size() - 3) {
            j->reached = std::max(j->reached, atoi(line.c_str() + 3));
        } else {
            return line_name + " is not a line this program knows";
        }
    }
    if (first)
        return "it is cut short before its state";
    return "";
}

// The files below root's old/, as names below old/. Folders and links are
// not counted: the update never moves a link of the user's, so a link there is
// not the user's file (the recovery removes it as a link). The listing follows
// no link.
static std::vector<std::string> filesKept(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    fs::path old_dir = fs::u8path(stagingDir(root) + "old");
    std::error_code ec;
    if (fs::symlink_status(old_dir, ec).type() != fs::file_type::directory)
        return names;
    for (auto it = fs::recursive_directory_iterator(old_dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::file_type type = it->symlink_status(ec).type();
        if (type != fs::file_type::directory && type != fs::file_type::symlink)
            names.push_back(it->path().lexically_relative(old_dir).generic_u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads root's journal and checks that it accounts for every file the apply
// moved into old/: each must lie at or below a row the apply reached (every
// row once committed). A journal that lost rows or marks (a power loss before
// its lines reached the disk, a hand edit) would otherwise let the recovery
// remove the user's only copy. "" or why the journal cannot be trusted.
static std::string journalLoad(const std::string& root, Journal* j) {
    std::string cause = journalRead(root, stagingDir(root) + "journal", j);
    if (!cause.empty())
        return cause;
    int last = j->state == STATE_COMMITTED ? (int)j->rows.size() - 1 : std::min(j->reached, (int)j->rows.size() - 1);
    for (const std::string& name : filesKept(root)) {
        bool covered = false;
        for (int i = 0; i <= last && !covered; i++)
            covered = atOrBelow(name, j->rows[(size_t)i].row.name);
        if (!covered)
            return "it does not name " + stagingDir(root) + "old/" + name + ", which the update moved there";
    }
    return "";
}

// Appends "at <index>" to the journal before row index is changed, so that
// undoing touches only the rows the apply reached.
static bool journalMark(const std::string& root, const std::string& path, size_t index, std::string* cause) {
    UpdatePath at(root, path, false);
    bool ok = updatePathAppend(at, "at " + std::to_string(index) + "\n");
    if (!ok)
        *cause = at.error;
    stepDone();
    return ok;
}

// Keeps the file at from under the name to as well (a hard link, or a copy
// where links cannot be made), so that from stays in place until something is
// renamed over it.
static bool keepAside(const std::string& root, const std::string& from, const std::string& to, std::string* cause) {
    UpdatePath source(root, from, false), target(root, to, true);
    bool ok = updatePathKeep(source, target);
    if (!ok)
        *cause = causeOf(source, target);
    stepDone();
    return ok;
}

// Moves a replaced file from old/ back into the user's tree. A link found
// there instead is not the user's file (the update never moves a link of the
// user's): it never leaves the updater's folder and is removed as a link.
static bool moveBackOut(const std::string& root, const std::string& from, const std::string& to, std::string* cause) {
    if (moveFile(root, from, to, false, cause))
        return true;
    UpdatePath at(root, from, false);
    return updatePathEntryIsLink(at) && removeFile(root, from);
}

// Moves a replaced file (old/<name>) into the backups of target: the backups
// above the first free number move one up (a full set drops .005), then the
// file becomes .000. Repeating it after an interruption continues where it
// stopped, because it only ever fills the first gap.
// *cause gets ": <cause>" when a step fails.
static bool rotateIntoBackups(const std::string& root, const std::string& old_path, const std::string& target,
                              std::string* cause) {
    auto slot = [&](int k) {
        char suffix[8];
        snprintf(suffix, sizeof(suffix), ".%03d", k);
        return target + suffix;
    };
    int free_slot = 0;
    while (free_slot <= BACKUP_LIMIT && exists(slot(free_slot)))
        free_slot++;
    if (free_slot > BACKUP_LIMIT) {
        free_slot = BACKUP_LIMIT;
        if (!removeFile(root, slot(BACKUP_LIMIT))) {
            *cause = ": cannot remove " + slot(BACKUP_LIMIT);
            return false;
        }
    }
    for (int k = free_slot; k > 0; k--)
        if (!moveFile(root, slot(k - 1), slot(k), false, cause))
            return false;
    return moveBackOut(root, old_path, slot(0), cause);
}

// Removes the staging folder once its undo or roll-forward has finished: what
// is left beside the journal first, the journal last, so that a kill on the
// way leaves the journal, whose steps are then found done.
static void finish(const std::string& root) {
    std::string dir = stagingDir(root);
    pending_causes.erase(root);
    for (const char* part : {"stage", "records", "old"})
        removeTree(root, dir + part);
    if (entryExists(root, dir + "journal"))
        removeFile(root, dir + "journal");
    removeTree(root, root + UPDATE_STAGING_FOLDER);
}

// The steps after the commit point; each can be repeated. The staging folder
// (journal, records, replaced files) goes only when every step succeeded;
// otherwise the next recovery finishes the rest.
static bool rollForward(const std::string& root, const Journal& j) {
    std::string dir = stagingDir(root);
    std::string first;
    auto failed = [&](const std::string& text) {
        if (first.empty())
            first = text;
    };
    for (const JournalRow& jr : j.rows) {
        const UpdatePlanRow& r = jr.row;
        std::string old_path = dir + "old/" + r.name, cause;
        if (!entryExists(root, old_path))
            continue;
        if (r.keep_backup) {
            if (!rotateIntoBackups(root, old_path, root + r.name, &cause))
                failed("Error keeping the replaced " + root + r.name + " as " + root + r.name + ".000" + cause);
        } else if (!removeFile(root, old_path)) {
            failed("Error removing the replaced " + old_path);
        }
    }
    for (size_t k = 0; k < j.records.size(); k++) {
        std::string tmp = dir + "records/" + std::to_string(k), cause;
        if (entryExists(root, tmp) && !moveFile(root, tmp, root + j.records[k].name, true, &cause))
            failed("Error writing " + root + j.records[k].name + cause);
    }
    if (!first.empty()) {
        pending_causes[root] = first;
        return false;
    }
    finish(root);
    return true;
}

// Whether anything is at path under root, every folder on the way walked
// without following a link; *cause gets ": <cause>" when that cannot be told
// (a link in the user's tree on the way, a folder that cannot be read).
static bool walkedExists(const std::string& root, const std::string& path, std::string* cause) {
    UpdatePath at(root, path, false);
    if (!at.ok && !at.missing)
        *cause = at.error;
    return updatePathEntryExists(at);
}

// Undoes the steps before the commit point, last row first, for the rows the
// journal says the apply reached: a replaced or removed file comes back from
// old/ (renamed over whatever is in its place, so the name never goes
// missing), a file that did not exist before goes back to stage/. The entries
// moved aside come back last, once the folders made in their place are gone.
// Every step goes through the same walk as the apply's, and a step that fails
// does not stop the others. The staging folder, with what could not be put
// back, goes only when every step succeeded; otherwise *error (may be null)
// gets the first failure and the next recovery takes the undo up again.
static bool rollBack(const std::string& root, const Journal& j, std::string* error) {
    std::string dir = stagingDir(root);
    int last = std::min(j.reached, (int)j.rows.size() - 1);
    std::string first;
    auto failed = [&](const std::string& text) {
        if (first.empty())
            first = text;
    };
    auto undo = [&](const JournalRow& jr) {
        std::string target = root + jr.row.name, staged = dir + "stage/" + jr.row.name,
                    old_path = dir + "old/" + jr.row.name, cause;
        if (jr.existed) {
            if (entryExists(root, old_path) && !moveBackOut(root, old_path, target, &cause))
                failed("Error putting back " + target + cause);
        } else if (!jr.row.remove && !entryExists(root, staged)) {
            bool there = walkedExists(root, target, &cause);
            if (!cause.empty() || (there && !moveFile(root, target, staged, false, &cause)))
                failed("Error taking back " + target + cause);
        }
    };
    for (int i = last; i >= 0; i--)
        if (!j.rows[(size_t)i].aside)
            undo(j.rows[(size_t)i]);
    // The folders made for new files go again once empty, deepest first; a
    // link in their place is not a folder the apply made, and a folder the
    // user has put something in stays.
    for (auto it = j.made_folders.rbegin(); it != j.made_folders.rend(); ++it) {
        UpdatePath folder(root, root + *it, false);
        updatePathRemoveEmptyFolder(folder);
    }
    for (int i = last; i >= 0; i--)
        if (j.rows[(size_t)i].aside)
            undo(j.rows[(size_t)i]);
    if (!first.empty()) {
        pending_causes[root] = first;
        if (error)
            *error = first;
        return false;
    }
    finish(root);
    return true;
}

// Whether the file at path under root (a file moved aside) still has the size
// and CRC-32 row was installed with; false when it cannot be read.
static bool stillAsInstalled(const std::string& root, const std::string& path, const UpdatePlanRow& row) {
    UpdatePath at(root, path, false);
    std::string bytes;
    return updatePathRead(at, &bytes) && (long long)bytes.size() == row.installed_size &&
           hashCRC32(bytes.data(), bytes.size()) == row.installed_crc;
}

// The journal's rows for a plan: first the entries in the way of its new files
// (a folder where a file goes, a file or a link to no folder where a folder is
// needed), moved aside whole and kept as a backup like a replaced file; then
// the plan's rows, without the removals the moves aside already cover.
static std::vector<JournalRow> journalRows(const std::string& root, const UpdatePlan& plan) {
    std::vector<std::string> in_way;
    auto add = [&](const std::string& name) {
        for (const std::string& other : in_way)
            if (atOrBelow(name, other))
                return;
        in_way.push_back(name);
    };
    for (const UpdatePlanRow& r : plan.rows) {
        if (r.remove)
            continue;
        std::error_code ec;
        for (size_t slash = r.name.find('/'); slash != std::string::npos; slash = r.name.find('/', slash + 1)) {
            std::string folder = r.name.substr(0, slash);
            if (exists(root + folder) && !std::filesystem::is_directory(root + folder, ec)) {
                add(folder);
                break;
            }
        }
        if (std::filesystem::is_directory(root + r.name, ec))
            add(r.name);
    }
    std::vector<JournalRow> rows;
    for (const std::string& name : in_way) {
        JournalRow jr;
        jr.row = {name, false, true};
        for (const UpdatePlanRow& r : plan.rows)
            if (r.remove && r.name == name) {
                jr.row = r;
                jr.row.remove = false;
            }
        jr.existed = true;
        jr.aside = true;
        rows.push_back(jr);
    }
    for (const UpdatePlanRow& r : plan.rows) {
        bool moved =
            std::any_of(in_way.begin(), in_way.end(), [&](const std::string& e) { return atOrBelow(r.name, e); });
        if (r.remove && moved)
            continue;
        JournalRow jr;
        jr.row = r;
        jr.existed = !moved && exists(root + r.name);
        rows.push_back(jr);
    }
    return rows;
}

// The folders below root that installing the new files of rows makes, each
// after its parent (a file moved aside leaves its name to a folder).
static std::vector<std::string> foldersToMake(const std::string& root, const std::vector<JournalRow>& rows) {
    std::vector<std::string> made;
    auto moved = [&](const std::string& folder) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const JournalRow& jr) { return jr.aside && atOrBelow(folder, jr.row.name); });
    };
    for (const JournalRow& jr : rows) {
        if (jr.row.remove || jr.aside || jr.existed)
            continue;
        for (size_t slash = jr.row.name.find('/'); slash != std::string::npos;
             slash = jr.row.name.find('/', slash + 1)) {
            std::string folder = jr.row.name.substr(0, slash);
            if ((!exists(root + folder) || moved(folder)) && std::find(made.begin(), made.end(), folder) == made.end())
                made.push_back(folder);
        }
    }
    return made;
}

// The first link at or on the way to a name the plan changes or writes under
// root, or "". A link in the user's tree is the user's entry: the update
// neither follows it nor moves it (its backup would be a link, which never
// leaves the updater's folders), so it refuses to start instead.
static std::string linkInTheWay(const std::string& root, const UpdatePlan& plan) {
    std::vector<std::string> names;
    for (const UpdatePlanRow& r : plan.rows)
        names.push_back(r.name);
    for (const UpdatePlanRecord& r : plan.records)
        names.push_back(r.name);
    for (const std::string& name : names) {
        for (size_t end = name.find('/');; end = name.find('/', end + 1)) {
            std::string at = root + name.substr(0, end);
            if (updatePathIsLink(at.c_str()))
                return at;
            if (end == std::string::npos || !exists(at))
                break;
        }
    }
    return "";
}

bool updateApply(const char* root_text, const UpdatePlan& plan, std::string* error) {
    std::string root = root_text ? root_text : "";
    std::string dir = stagingDir(root);
    std::string journal = dir + "journal";
    // The journal and the replaced files of an undo or roll-forward that has
    // not finished are the user's only copies: nothing is written over them.
    std::string pending = updatePending(root.c_str());
    if (!pending.empty()) {
        if (error)
            *error = pending;
        return false;
    }
    std::string link = linkInTheWay(root, plan);
    if (!link.empty()) {
        updateDiscardStaging(root.c_str());
        if (error)
            *error = "Cannot update " + link +
                     ": it is a link, which the update neither follows nor replaces. Replace the link by the folder "
                     "or file it leads to (move that into its place), then update again; a link at " +
                     (root.empty() ? std::string("the install folder") : root) + " as a whole is fine";
        return false;
    }
    Journal j;
    j.rows = journalRows(root, plan);
    j.records = plan.records;
    j.made_folders = foldersToMake(root, j.rows);
    apply_steps = 0;
    auto fail = [&](const std::string& text) {
        std::string undo_error;
        bool undone = rollBack(root, j, &undo_error);
        apply_steps = -1;
        if (error)
            *error = undone ? text : text + "; " + undo_error;
        return false;
    };
    std::string cause;
    if (!writeFile(root, journal, journalText(j, STATE_APPLYING), &cause))
        return fail("Error writing " + journal + cause);
    for (size_t i = 0; i < j.rows.size(); i++) {
        const UpdatePlanRow& r = j.rows[i].row;
        std::string target = root + r.name, old_path = dir + "old/" + r.name;
        if (!journalMark(root, journal, i, &cause))
            return fail("Error writing " + journal + cause);
        j.reached = (int)i;
        if (r.remove || j.rows[i].aside) {
            if (j.rows[i].existed && !moveFile(root, target, old_path, false, &cause))
                return fail("Error backing up " + target + cause);
            continue;
        }
        // The old file keeps its name until the new one is renamed over it:
        // a kill between the two steps still leaves a file (the program
        // itself, in a program update) in place.
        if (j.rows[i].existed && !keepAside(root, target, old_path, &cause))
            return fail("Error backing up " + target + cause);
        if (!moveFile(root, dir + "stage/" + r.name, target, true, &cause))
            return fail("Error writing " + target + cause);
    }
    // A file left without a backup because it was as installed keeps one
    // after all when what moved aside is no longer so: an edit saved at any
    // moment before its file moved is the user's.
    for (JournalRow& jr : j.rows)
        if (jr.row.as_installed)
            jr.row.keep_backup = !stillAsInstalled(root, dir + "old/" + jr.row.name, jr.row);
    for (size_t k = 0; k < plan.records.size(); k++) {
        if (!writeFile(root, dir + "records/" + std::to_string(k), plan.records[k].bytes, &cause))
            return fail("Error writing " + root + plan.records[k].name + cause);
    }
    if (!writeFile(root, journal, journalText(j, STATE_COMMITTED), &cause))
        return fail("Error writing " + journal + cause);
    // Committed: the new files are in. What follows only tidies up and is
    // finished by the next recovery when it cannot be done now.
    bool tidy = rollForward(root, j);
    apply_steps = -1;
    if (!tidy)
        printf("%s\n", updatePending(root.c_str()).c_str());
    return true;
}

// Removes the files an earlier update moved aside because they were in use,
// and their folder once it is empty; a file still in use (the old program
// has not ended yet) stays for a later start.
static void removeReplaced(const std::string& root) {
    removeTree(root, root + UPDATE_REPLACED_FOLDER);
}

UpdateRecovery updateRecover(const char* root_text) {
    std::string root = root_text ? root_text : "";
    removeReplaced(root);
    std::string dir = stagingDir(root);
    // Only the updater's own files are read and moved: every path below its
    // folder is walked without following a link, and a link met is removed.
    if (!exists(root + UPDATE_STAGING_FOLDER))
        return UPDATE_RECOVERED_NOTHING;
    Journal j;
    if (journalLoad(root, &j).empty()) {
        if (j.state == STATE_COMMITTED) {
            printf("Finishing an interrupted update in \"%s\"\n", root.c_str());
            if (!rollForward(root, j))
                printf("%s\n", updatePending(root.c_str()).c_str());
            return UPDATE_RECOVERED_FORWARD;
        }
        printf("Undoing an interrupted update in \"%s\"\n", root.c_str());
        if (!rollBack(root, j, nullptr))
            printf("%s\n", updatePending(root.c_str()).c_str());
        return UPDATE_RECOVERED_BACK;
    }
    // old/ is made only once an apply began: the files in it are the user's
    // and stay, whatever befell the journal, until the user has taken them.
    if (!filesKept(root).empty()) {
        printf("%s\n", updatePending(root.c_str()).c_str());
        return UPDATE_RECOVERED_NOTHING;
    }
    // Downloads of an update that never reached its apply.
    finish(root);
    return UPDATE_RECOVERED_NOTHING;
}

std::string updatePending(const char* root_text) {
    std::string root = root_text ? root_text : "";
    std::string dir = stagingDir(root);
    Journal j;
    if (!exists(root + UPDATE_STAGING_FOLDER))
        return "";
    std::string where = root.empty() ? "the install folder" : root;
    std::string unreadable = journalLoad(root, &j);
    if (!unreadable.empty()) {
        if (filesKept(root).empty())
            return "";
        return "An update of " + where + " was stopped and cannot be undone or finished: the update's journal " +
               "cannot be read: " + unreadable + ". The files it replaced or removed are kept in " + dir +
               "old/. Copy back from there what you need, then remove the folder " + dir +
               ". Until then no update of " + where + " starts.";
    }
    auto cause = pending_causes.find(root);
    return updatePendingText(root, j.state == STATE_APPLYING,
                             cause == pending_causes.end() ? std::string() : cause->second);
}

std::string updatePendingText(const std::string& root, bool back, const std::string& cause) {
    std::string where = root.empty() ? "the install folder" : root, dir = stagingDir(root);
    std::string text = back ? "An update of " + where + " could not be undone"
                            : "An update of " + where + " was installed but could not be finished";
    if (!cause.empty())
        text += ": " + cause;
    text += back ? ". The files not yet back are kept in " + dir
                 : ". The files it replaced are kept in " + dir + "old/ until they become their backups";
    // A full disk is named as what to put right.
    bool full = cause.find(strerror(ENOSPC)) != std::string::npos;
    text += full ? ". Put that right (room made on the disk, which is full)"
                 : ". Put that right (a folder made writable, what stands at the name moved away, a link replaced by "
                   "its folder or file)";
    text += ", then press Update or start Pickwell again.";
    return text + " Until then no update of " + where + " starts.";
}

bool updateRecoverPending() {
    for (const char* root : {"", "games/"})
        for (const char* name : {UPDATE_STAGING_FOLDER, UPDATE_REPLACED_FOLDER})
            if (exists(std::string(root) + name))
                return true;
    return false;
}

bool updateRecoverAll() {
    bool program = updateRecover("") != UPDATE_RECOVERED_NOTHING;
    updateRecover("games/");
    return program;
}

bool updateDiscardStaging(const char* root) {
    std::string r = root ? root : "";
    if (!updatePending(r.c_str()).empty())
        return false;
    removeTree(r, r + UPDATE_STAGING_FOLDER);
    return true;
}
