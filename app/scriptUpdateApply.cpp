// Staging, journal, apply and recovery of an update.
#include "scriptUpdateApply.h"

#include "scriptUpdateManifest.h"
#include "utilFile.h"
#include "utilHashTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

const char UPDATE_STAGING_FOLDER[] = ".pickwell-update";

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

static bool moveFile(const std::string& from, const std::string& to) {
    makeDirsForFile(to.c_str());
    bool ok = fileRename(from.c_str(), to.c_str());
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
    makeDirsForFile(path.c_str());
    if (!fileWriteAtomic(path.c_str(), data, len) || (executable && chmod(path.c_str(), 0755) != 0)) {
        snprintf(text, sizeof(text), "Error writing %s", path.c_str());
        return text;
    }
    return "";
}

// The journal's text for a plan in a state.
static std::string journalText(const UpdatePlan& plan, const char* state) {
    std::string out = JOURNAL_HEAD;
    out += state;
    out += '\n';
    for (const UpdatePlanRow& r : plan.rows)
        out += std::string(r.remove ? "del " : "put ") + (r.keep_backup ? "1 " : "0 ") + r.name + "\n";
    for (size_t k = 0; k < plan.records.size(); k++)
        out += "rec " + std::to_string(k) + " " + plan.records[k].name + "\n";
    return out;
}

// Reads a journal back; false when it is not one (a torn write cannot happen:
// journals are replaced in one rename).
static bool journalRead(const std::string& path, UpdatePlan* plan, std::string* state) {
    std::string text;
    if (!updateReadDiskFile(path.c_str(), &text) || text.compare(0, strlen(JOURNAL_HEAD), JOURNAL_HEAD))
        return false;
    size_t pos = strlen(JOURNAL_HEAD);
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return false;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            *state = line;
            first = false;
        } else if (line.size() > 6 && (!line.compare(0, 4, "put ") || !line.compare(0, 4, "del "))) {
            UpdatePlanRow row;
            row.remove = line[0] == 'd';
            row.keep_backup = line[4] == '1';
            row.name = line.substr(6);
            plan->rows.push_back(row);
        } else if (!line.compare(0, 4, "rec ")) {
            size_t blank = line.find(' ', 4);
            if (blank == std::string::npos)
                return false;
            plan->records.push_back({line.substr(blank + 1), std::string()});
        } else {
            return false;
        }
    }
    return !first;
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
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The steps after the commit point; each can be repeated.
static bool rollForward(const std::string& root, const UpdatePlan& plan) {
    std::string dir = stagingDir(root);
    bool ok = true;
    for (const UpdatePlanRow& r : plan.rows) {
        std::string old_path = dir + "old/" + r.name;
        if (!exists(old_path))
            continue;
        if (r.keep_backup)
            ok = rotateIntoBackups(old_path, root + r.name) && ok;
        else
            ok = removeFile(old_path) && ok;
    }
    for (size_t k = 0; k < plan.records.size(); k++) {
        std::string tmp = dir + "records/" + std::to_string(k);
        if (exists(tmp))
            ok = moveFile(tmp, root + plan.records[k].name) && ok;
    }
    if (ok)
        finish(root);
    return ok;
}

// Undoes the steps before the commit point, last row first: a file that was
// moved in goes back to stage/, a file that was moved aside comes back.
static void rollBack(const std::string& root, const UpdatePlan& plan) {
    std::string dir = stagingDir(root);
    for (size_t i = plan.rows.size(); i-- > 0;) {
        const UpdatePlanRow& r = plan.rows[i];
        std::string target = root + r.name, staged = dir + "stage/" + r.name, old_path = dir + "old/" + r.name;
        if (!r.remove && !exists(staged) && exists(target))
            moveFile(target, staged);
        if (exists(old_path))
            moveFile(old_path, target);
    }
    finish(root);
}

bool updateApply(const char* root_text, const UpdatePlan& plan, std::string* error) {
    std::string root = root_text ? root_text : "";
    std::string dir = stagingDir(root);
    apply_steps = 0;
    auto fail = [&](const std::string& text) {
        rollBack(root, plan);
        apply_steps = -1;
        if (error)
            *error = text;
        return false;
    };
    if (!writeFile(dir + "journal", journalText(plan, STATE_APPLYING)))
        return fail("Error writing " + dir + "journal");
    for (const UpdatePlanRow& r : plan.rows) {
        std::string target = root + r.name;
        if (exists(target) && !moveFile(target, dir + "old/" + r.name))
            return fail("Error backing up " + target);
        if (!r.remove && !moveFile(dir + "stage/" + r.name, target))
            return fail("Error writing " + target);
    }
    for (size_t k = 0; k < plan.records.size(); k++)
        if (!writeFile(dir + "records/" + std::to_string(k), plan.records[k].bytes))
            return fail("Error writing " + root + plan.records[k].name);
    if (!writeFile(dir + "journal", journalText(plan, STATE_COMMITTED)))
        return fail("Error writing " + dir + "journal");
    // Committed: the new files are in. What follows only tidies up and is
    // finished by the next recovery when it cannot be done now.
    bool tidy = rollForward(root, plan);
    apply_steps = -1;
    if (!tidy)
        printf("Update installed; backups or records will be finished at the next start\n");
    return true;
}

void updateRecover(const char* root_text) {
    std::string root = root_text ? root_text : "";
    std::string dir = stagingDir(root);
    if (!exists(dir))
        return;
    UpdatePlan plan;
    std::string state;
    if (journalRead(dir + "journal", &plan, &state)) {
        if (state == STATE_COMMITTED) {
            printf("Finishing an interrupted update in \"%s\"\n", root.c_str());
            rollForward(root, plan);
            return;
        }
        if (state == STATE_APPLYING) {
            printf("Undoing an interrupted update in \"%s\"\n", root.c_str());
            rollBack(root, plan);
            return;
        }
    }
    finish(root);
}

void updateRecoverAll() {
    updateRecover("");
    updateRecover("games/");
}

void updateDiscardStaging(const char* root) {
    std::error_code ec;
    std::filesystem::remove_all(stagingDir(root ? root : ""), ec);
}
