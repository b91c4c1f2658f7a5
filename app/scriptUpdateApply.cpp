// Staging, journal, apply and recovery of an update.
#include "scriptUpdateApply.h"

#include "scriptUpdateManifest.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilHashTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

static bool exists(const std::string& path) {
    return updatePathExists(path.c_str());
}

// The entries of a folder (not followed when it is a link), as paths.
static std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (updatePathIsLink(folder.c_str()))
        return names;
    fsListFolder(
        folder.c_str(), [](const char* name, bool, void* user) { ((std::vector<std::string>*)user)->push_back(name); },
        &names);
    for (std::string& name : names)
        name = folder + "/" + name;
    return names;
}

// Removes path with everything below it. A link, wherever it is found, is
// removed as a link: nothing it leads to is touched. False when something
// could not be removed.
static bool removeTree(const std::string& path) {
    if (!exists(path))
        return true;
    bool ok = true;
    if (!updatePathIsLink(path.c_str()) && fsKind(path.c_str()) == FS_FOLDER)
        for (const std::string& entry : folderEntries(path))
            ok = removeTree(entry) && ok;
    return updateRemoveEntry(path.c_str()) && ok;
}

// Removes every link at path or below it (as a link), so that what the
// updater reads, moves or writes there next is its own.
static void removeLinks(const std::string& path) {
    if (updatePathIsLink(path.c_str())) {
        updateRemoveEntry(path.c_str());
        return;
    }
    if (fsKind(path.c_str()) == FS_FOLDER)
        for (const std::string& entry : folderEntries(path))
            removeLinks(entry);
}

// Before the updater writes into root's staging folder: a link at the
// folder's name or at one of its own parts is removed.
static void unlinkOwnFolders(const std::string& root) {
    std::string dir = root + UPDATE_STAGING_FOLDER;
    for (const char* part : {"", "/stage", "/old", "/records", "/journal"}) {
        std::string path = dir + part;
        if (updatePathIsLink(path.c_str()))
            updateRemoveEntry(path.c_str());
    }
}

static bool moveFile(const std::string& from, const std::string& to) {
    makeDirsForFile(to.c_str());
    bool ok = fileRename(from.c_str(), to.c_str());
    stepDone();
    return ok;
}

// Puts a staged file in place of target.
static bool installFile(const std::string& root, const std::string& staged, const std::string& target) {
    makeDirsForFile(target.c_str());
    bool ok = updateReplaceFile(root.c_str(), staged.c_str(), target.c_str());
    stepDone();
    return ok;
}

static bool removeFile(const std::string& path) {
    bool ok = fileDelete(path.c_str());
    stepDone();
    return ok;
}

static bool writeFile(const std::string& path, const std::string& bytes) {
    makeDirsForFile(path.c_str());
    bool ok = fileWriteAtomic(path.c_str(), bytes.data(), bytes.size());
    stepDone();
    return ok;
}

// The system's reason for the last failed file operation, as ": <reason>".
static std::string reason() {
    int e = errno;
    return e ? std::string(": ") + strerror(e) : std::string();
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
    unlinkOwnFolders(root);
    std::string path = stagingDir(root) + "stage/" + name;
    makeDirsForFile(path.c_str());
    errno = 0;
    if (!fileWriteAtomic(path.c_str(), data, len) || (executable && chmod(path.c_str(), 0755) != 0)) {
        // The system's reason (a full disk, say) is part of the text.
        snprintf(text, sizeof(text), "Error writing %s%s", path.c_str(), reason().c_str());
        return text;
    }
    return "";
}

// A plan row as the journal keeps it: with whether its target existed when
// the apply began, which decides what undoing the row means.
struct JournalRow {
    UpdatePlanRow row;
    bool existed = false;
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
        out += std::string(r.row.remove ? "del " : "put ") + (r.row.keep_backup ? "1" : "0") +
               (r.existed ? "1 " : "0 ") + r.row.name + "\n";
    for (size_t k = 0; k < j.records.size(); k++)
        out += "rec " + std::to_string(k) + " " + j.records[k].name + "\n";
    for (const std::string& folder : j.made_folders)
        out += "dir " + folder + "\n";
    return out;
}

// Reads a journal back; false when it is not one. The head is written in one
// rename; the "at" lines after it are appended one by one, so a last line cut
// by a kill (no line feed) is ignored: its row was not yet touched.
static bool journalRead(const std::string& path, Journal* j) {
    std::string text;
    if (!updateReadDiskFile(path.c_str(), &text) || text.compare(0, strlen(JOURNAL_HEAD), JOURNAL_HEAD))
        return false;
    size_t pos = strlen(JOURNAL_HEAD);
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            j->state = line;
            first = false;
        } else if (line.size() > 7 && (!line.compare(0, 4, "put ") || !line.compare(0, 4, "del ")) && line[6] == ' ') {
            JournalRow r;
            r.row.remove = line[0] == 'd';
            r.row.keep_backup = line[4] == '1';
            r.existed = line[5] == '1';
            r.row.name = line.substr(7);
            if (!fileIsSafeRelativeName(r.row.name.c_str()))
                return false;
            j->rows.push_back(r);
        } else if (!line.compare(0, 4, "rec ")) {
            size_t blank = line.find(' ', 4);
            if (blank == std::string::npos || !fileIsSafeRelativeName(line.c_str() + blank + 1))
                return false;
            j->records.push_back({line.substr(blank + 1), std::string()});
        } else if (!line.compare(0, 4, "dir ")) {
            if (!fileIsSafeRelativeName(line.c_str() + 4))
                return false;
            j->made_folders.push_back(line.substr(4));
        } else if (!line.compare(0, 3, "at ") && line.size() > 3 &&
                   strspn(line.c_str() + 3, "0123456789") == line.size() - 3) {
            j->reached = std::max(j->reached, atoi(line.c_str() + 3));
        } else {
            return false;
        }
    }
    return !first;
}

// Appends "at <index>" to the journal before row index is changed, so that
// undoing touches only the rows the apply reached.
static bool journalMark(const std::string& path, size_t index) {
    FILE* f = fopen(path.c_str(), "ab");
    if (!f)
        return false;
    std::string line = "at " + std::to_string(index) + "\n";
    bool ok = fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = fclose(f) == 0 && ok;
    stepDone();
    return ok;
}

// Keeps the file at from under the name to as well (a hard link, or a copy
// where links cannot be made), so that from stays in place until something is
// renamed over it.
static bool keepAside(const std::string& from, const std::string& to) {
    makeDirsForFile(to.c_str());
    std::error_code ec;
    std::filesystem::remove(to, ec);
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) {
        ec.clear();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec)
            std::filesystem::permissions(to, std::filesystem::status(from, ec).permissions(), ec);
    }
    stepDone();
    return !ec;
}

// Moves a replaced file (old/<name>) into the backups of target: the backups
// above the first free number move one up (a full set drops .005), then the
// file becomes .000. Repeating it after an interruption continues where it
// stopped, because it only ever fills the first gap.
static bool rotateIntoBackups(const std::string& old_path, const std::string& target) {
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
        if (!removeFile(slot(BACKUP_LIMIT)))
            return false;
    }
    for (int k = free_slot; k > 0; k--)
        if (!moveFile(slot(k - 1), slot(k)))
            return false;
    return moveFile(old_path, slot(0));
}

// Removes the journal, then the staging folder.
static void finish(const std::string& root) {
    std::string dir = stagingDir(root);
    if (exists(dir + "journal"))
        removeFile(dir + "journal");
    removeTree(root + UPDATE_STAGING_FOLDER);
}

// The steps after the commit point; each can be repeated. The staging folder
// (journal, records, replaced files) goes only when every step succeeded;
// otherwise the next recovery finishes the rest.
static bool rollForward(const std::string& root, const Journal& j) {
    std::string dir = stagingDir(root);
    bool ok = true;
    for (const JournalRow& jr : j.rows) {
        const UpdatePlanRow& r = jr.row;
        std::string old_path = dir + "old/" + r.name;
        if (!exists(old_path))
            continue;
        if (r.keep_backup)
            ok = rotateIntoBackups(old_path, root + r.name) && ok;
        else
            ok = removeFile(old_path) && ok;
    }
    for (size_t k = 0; k < j.records.size(); k++) {
        std::string tmp = dir + "records/" + std::to_string(k);
        if (exists(tmp))
            ok = moveFile(tmp, root + j.records[k].name) && ok;
    }
    if (ok)
        finish(root);
    return ok;
}

// Undoes the steps before the commit point, last row first, for the rows the
// journal says the apply reached: a replaced or removed file comes back from
// old/ (renamed over whatever is in its place, so the name never goes
// missing), a file that did not exist before goes back to stage/.
static void rollBack(const std::string& root, const Journal& j) {
    std::string dir = stagingDir(root);
    for (int i = std::min(j.reached, (int)j.rows.size() - 1); i >= 0; i--) {
        const JournalRow& jr = j.rows[(size_t)i];
        std::string target = root + jr.row.name, staged = dir + "stage/" + jr.row.name,
                    old_path = dir + "old/" + jr.row.name;
        if (jr.existed) {
            if (exists(old_path))
                moveFile(old_path, target);
        } else if (!jr.row.remove && !exists(staged) && exists(target)) {
            moveFile(target, staged);
        }
    }
    // The folders made for new files go again once empty, deepest first; a
    // link in their place is not a folder the apply made.
    for (auto it = j.made_folders.rbegin(); it != j.made_folders.rend(); ++it) {
        std::error_code ec;
        std::string folder = root + *it;
        if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::directory &&
            std::filesystem::is_empty(folder, ec) && !ec)
            std::filesystem::remove(folder, ec);
    }
    finish(root);
}

// The folders below root that installing the new files of rows makes, each
// after its parent.
static std::vector<std::string> foldersToMake(const std::string& root, const std::vector<JournalRow>& rows) {
    std::vector<std::string> made;
    for (const JournalRow& jr : rows) {
        if (jr.row.remove || jr.existed)
            continue;
        for (size_t slash = jr.row.name.find('/'); slash != std::string::npos;
             slash = jr.row.name.find('/', slash + 1)) {
            std::string folder = jr.row.name.substr(0, slash);
            if (!exists(root + folder) && std::find(made.begin(), made.end(), folder) == made.end())
                made.push_back(folder);
        }
    }
    return made;
}

bool updateApply(const char* root_text, const UpdatePlan& plan, std::string* error) {
    std::string root = root_text ? root_text : "";
    std::string dir = stagingDir(root);
    std::string journal = dir + "journal";
    Journal j;
    for (const UpdatePlanRow& r : plan.rows)
        j.rows.push_back({r, exists(root + r.name)});
    j.records = plan.records;
    unlinkOwnFolders(root);
    j.made_folders = foldersToMake(root, j.rows);
    apply_steps = 0;
    auto fail = [&](const std::string& text) {
        rollBack(root, j);
        apply_steps = -1;
        if (error)
            *error = text;
        return false;
    };
    errno = 0;
    if (!writeFile(journal, journalText(j, STATE_APPLYING)))
        return fail("Error writing " + journal + reason());
    for (size_t i = 0; i < j.rows.size(); i++) {
        const UpdatePlanRow& r = j.rows[i].row;
        std::string target = root + r.name, old_path = dir + "old/" + r.name;
        errno = 0;
        if (!journalMark(journal, i))
            return fail("Error writing " + journal + reason());
        j.reached = (int)i;
        if (r.remove) {
            if (j.rows[i].existed && !moveFile(target, old_path))
                return fail("Error backing up " + target + reason());
            continue;
        }
        // The old file keeps its name until the new one is renamed over it:
        // a kill between the two steps still leaves a file (the program
        // itself, in a program update) in place.
        if (j.rows[i].existed && !keepAside(target, old_path))
            return fail("Error backing up " + target + reason());
        errno = 0;
        if (!installFile(root, dir + "stage/" + r.name, target))
            return fail("Error writing " + target + reason());
    }
    for (size_t k = 0; k < plan.records.size(); k++) {
        errno = 0;
        if (!writeFile(dir + "records/" + std::to_string(k), plan.records[k].bytes))
            return fail("Error writing " + root + plan.records[k].name + reason());
    }
    errno = 0;
    if (!writeFile(journal, journalText(j, STATE_COMMITTED)))
        return fail("Error writing " + journal + reason());
    // Committed: the new files are in. What follows only tidies up and is
    // finished by the next recovery when it cannot be done now.
    bool tidy = rollForward(root, j);
    apply_steps = -1;
    if (!tidy)
        printf("Update installed; backups or records will be finished at the next start\n");
    return true;
}

// Removes the files an earlier update moved aside because they were in use,
// and their folder once it is empty; a file still in use (the old program
// has not ended yet) stays for a later start.
static void removeReplaced(const std::string& root) {
    removeTree(root + UPDATE_REPLACED_FOLDER);
}

UpdateRecovery updateRecover(const char* root_text) {
    std::string root = root_text ? root_text : "";
    removeReplaced(root);
    std::string dir = stagingDir(root);
    // Only the updater's own files are read and moved: links are dropped first.
    removeLinks(root + UPDATE_STAGING_FOLDER);
    if (!exists(dir))
        return UPDATE_RECOVERED_NOTHING;
    Journal j;
    if (journalRead(dir + "journal", &j)) {
        if (j.state == STATE_COMMITTED) {
            printf("Finishing an interrupted update in \"%s\"\n", root.c_str());
            rollForward(root, j);
            return UPDATE_RECOVERED_FORWARD;
        }
        if (j.state == STATE_APPLYING) {
            printf("Undoing an interrupted update in \"%s\"\n", root.c_str());
            rollBack(root, j);
            return UPDATE_RECOVERED_BACK;
        }
    }
    finish(root);
    return UPDATE_RECOVERED_NOTHING;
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

void updateDiscardStaging(const char* root) {
    removeTree(std::string(root ? root : "") + UPDATE_STAGING_FOLDER);
}
