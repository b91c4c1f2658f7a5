// Manifests, the signed hash list and the comparison of an update.
#include "scriptUpdateManifest.h"

#include "utilArray.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilHashTable.h"

#include <openssl/evp.h>


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

ParseInfo parse_ManifestFileEntry[] = {
    PARSE_ROW(ManifestFileEntry, "filename", PARSER_STRING, filename),
    PARSE_ROW(ManifestFileEntry, "crc", PARSER_INT, crc),
    PARSE_ROW(ManifestFileEntry, "time", PARSER_INT, time),
    PARSE_ROW(ManifestFileEntry, "size", PARSER_INT, size),
    PARSE_ROW(ManifestFileEntry, "author", PARSER_STRING, author),
    PARSE_ROW(ManifestFileEntry, "flags", PARSER_INT, flags),
    PARSE_ROW(ManifestFileEntry, "deleteme", PARSER_U8, deleteme),
    PARSE_ROW(ManifestFileEntry, "nobackup", PARSER_U8, nobackup),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_Manifest[] = {
    PARSE_ROW(Manifest, "Version", PARSER_INT, version),
    PARSE_ROW_STRUCTARRAY(Manifest, "ManifestFileEntry", rows, parse_ManifestFileEntry),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

static const char WRONG_VERSION[] = "Cannot read manifest file: wrong version.  Try downloading the latest Pickwell.";

static bool isHex64(const std::string& s) {
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!isdigit((unsigned char)c) && !(c >= 'a' && c <= 'f'))
            return false;
    return true;
}

bool manifestHashListParse(const char* text, size_t len, ManifestHashList* out) {
    *out = ManifestHashList();
    std::string all(text ? text : "", text ? len : 0);
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            const char* digits = line.c_str() + 7;
            if (line.compare(0, 7, "serial ") || line.size() == 7 || line.size() > 7 + UPDATE_SERIAL_DIGITS ||
                strspn(digits, "0123456789") != line.size() - 7)
                return false;
            out->serial = atoll(digits);
            continue;
        }
        if (out->manifest_sha256.empty()) {
            if (line.compare(0, 9, "manifest ") || !isHex64(line.substr(9)))
                return false;
            out->manifest_sha256 = line.substr(9);
            continue;
        }
        if (out->version.empty() && out->sha256.empty() && !line.compare(0, 8, "version ")) {
            out->version = line.substr(8);
            if (!updateVersionTextValid(out->version.c_str()))
                return false;
            continue;
        }
        if (line.size() < 67 || line.compare(64, 2, "  "))
            return false;
        std::string hex = line.substr(0, 64), name = line.substr(66);
        if (!isHex64(hex) || name.empty() || name.find('\0') != std::string::npos)
            return false;
        if (!out->sha256.emplace(name, hex).second)
            return false;
    }
    return !out->manifest_sha256.empty();
}

std::string manifestHashListText(const ManifestHashList& list) {
    std::string out = "serial " + std::to_string(list.serial) + "\nmanifest " + list.manifest_sha256 + "\n";
    if (!list.version.empty())
        out += "version " + list.version + "\n";
    for (const auto& [name, hex] : list.sha256)
        out += hex + "  " + name + "\n";
    return out;
}

const char UPDATE_STAGING_FOLDER[] = ".pickwell-update";
const char UPDATE_REPLACED_FOLDER[] = ".pickwell-replaced";
const char UPDATE_LOCK_FILE[] = ".pickwell-update.lock";

// The record files an update writes under a collection's data/ folder.
static const char* const RECORD_FILES[] = {
    "manifest.txt",     "manifest.base.txt", "version.txt",
    "last_updated.bin", "update_serial.txt", "update_serial.base.txt",
};

bool updateNameReserved(const char* name) {
    static const char* const server_files[] = {
        "version.txt", "version.txt.sig", "manifest.txt", "manifest.txt.sig", "manifest.sha256", "manifest.sha256.sig",
    };
    for (const char* r : server_files)
        if (!strcmp(name, r))
            return true;
    if (strncmp(name, "data/", 5))
        return false;
    for (const char* r : RECORD_FILES)
        if (!strcmp(name + 5, r))
            return true;
    return false;
}

// The parts of a path as the system matches names: in lower case, each
// without the dots and blanks that end it.
static std::vector<std::string> matchedParts(const char* path) {
    std::vector<std::string> parts(1);
    for (const char* p = path; *p; p++) {
        if (*p == '/' || *p == '\\')
            parts.emplace_back();
        else
            parts.back() += (char)tolower((unsigned char)*p);
    }
    for (std::string& part : parts)
        while (!part.empty() && (part.back() == '.' || part.back() == ' '))
            part.pop_back();
    return parts;
}

bool updateInstallPathReserved(const char* path) {
    std::vector<std::string> parts = matchedParts(path ? path : "");
    size_t at = 0;  // the first part inside a root
    if (parts.size() >= 2 && parts[0] == "games")
        at = 1;
    if (at == 0 && parts.size() == 1 && parts[0] == UPDATE_LOCK_FILE)
        return true;
    if (parts.size() > at && (parts[at] == UPDATE_STAGING_FOLDER || parts[at] == UPDATE_REPLACED_FOLDER))
        return true;
    // data/<record> of the program, games/<game>/data/<record> of a game.
    size_t data = parts.size() - 2;
    if (parts.size() < 2 || parts[data] != "data" || (data != 0 && !(data == 2 && parts[0] == "games")))
        return false;
    for (const char* r : RECORD_FILES)
        if (parts.back() == r)
            return true;
    return false;
}

bool updateReleaseNameReserved(const char* collection, const char* name) {
    return updateNameReserved(name) || updateInstallPathReserved((std::string(collection) + name).c_str());
}

bool updateVersionTextValid(const char* text) {
    if (!text)
        return false;
    size_t n = strlen(text);
    if (n < 1 || n > 32)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        if (!isalnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string manifestReadServer(const char* bytes, size_t len, Manifest* out) {
    static const char prefix[] = "Version 1\n";
    if (!bytes || len < sizeof(prefix) - 1 || memcmp(bytes, prefix, sizeof(prefix) - 1) != 0)
        return WRONG_VERSION;
    std::string text(bytes, len);
    if (text.find('\0') != std::string::npos)
        return WRONG_VERSION;
    // The table's end written out as a final "" line is not a keyword of the
    // reader: drop one such line.
    for (const char* tail : {"\n\"\"\n", "\n\"\""}) {
        size_t n = strlen(tail);
        if (text.size() >= n && text.compare(text.size() - n, n, tail) == 0) {
            text.resize(text.size() - n + 1);
            break;
        }
    }
    if (!parserLoadFromMem(&text[0], out, parse_Manifest, 0) || out->version != 1)
        return WRONG_VERSION;
    return "";
}

void manifestLoadLocal(const char* path, Manifest* out) {
    std::string text;
    if (updateReadDiskFile(path, &text) && !text.empty() && text.find('\0') == std::string::npos)
        parserLoadFromMem(&text[0], out, parse_Manifest, 0);
}

// The name as it may be shown: control characters become '?'.
static std::string printable(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return s;
}

std::string manifestCheckNames(const Manifest& manifest, const char* prefix) {
    size_t plen = strlen(prefix);
    for (int i = 0; i < _arrayGetSize(&manifest.rows); i++) {
        const char* name = manifest.rows[i]->filename;
        if (!fileIsSafeRelativeName(name) || plen + strlen(name) >= UPDATE_PATH_MAX ||
            updateReleaseNameReserved(prefix, name))
            return "Cannot read manifest file: invalid file name " + printable(name);
    }
    return "";
}

std::string manifestListDisagreement(const Manifest& manifest, const ManifestHashList& list) {
    size_t downloads = 0;
    for (int i = 0; i < _arrayGetSize(&manifest.rows); i++) {
        const ManifestFileEntry* row = manifest.rows[i];
        if (row->deleteme)
            continue;
        downloads++;
        if (!list.sha256.count(row->filename))
            return "Cannot verify manifest: no hash for " + printable(row->filename);
    }
    if (downloads != list.sha256.size())
        return "Cannot verify manifest: the hash list names other files";
    return "";
}

bool updateReadDiskFile(const char* path, std::string* out) {
    out->clear();
    FILE* f = fopenCS(path, "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool updateFileCrc(const char* path, unsigned* crc) {
    std::string data;
    bool ok = updateReadDiskFile(path, &data);
    *crc = hashCRC32(data.data(), data.size());
    return ok;
}

std::string updateSha256Hex(const void* data, size_t len) {
    unsigned char digest[32];
    unsigned int dlen = 0;
    EVP_Digest(data, len, digest, &dlen, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < dlen; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Every regular file below root + folder, names relative to root; names
// beginning with "." (the staging folder among them) are skipped.
static void listDiskFiles(const std::string& root, const std::string& folder, std::vector<std::string>* out) {
    struct Listing {
        const std::string& root;
        const std::string& folder;
        std::vector<std::string>* out;
    } listing{root, folder, out};
    std::string dir = root + folder;
    fsListFolder(
        dir.empty() ? "." : dir.c_str(),
        [](const char* name, bool, void* user) {
            Listing* l = (Listing*)user;
            if (name[0] == '.')
                return;
            std::string rel = l->folder + name;
            // Links followed: a link to a folder is listed as the folder.
            FsKind kind = fsKind((l->root + rel).c_str());
            if (kind == FS_FOLDER)
                listDiskFiles(l->root, rel + "/", l->out);
            else if (kind == FS_FILE)
                l->out->push_back(rel);
        },
        &listing);
}

static std::string lowerCase(std::string s) {
    for (char& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

void manifestCompare(const char* root, const Manifest& remote, Manifest& local, bool scripts, ManifestCompare* out,
                     std::atomic<int>* checked) {
    *out = ManifestCompare();
    std::string base = root ? root : "";
    std::unordered_set<std::string> remote_names;
    std::unordered_map<std::string, const ManifestFileEntry*> installed;
    for (int i = 0; i < _arrayGetSize(&local.rows); i++)
        installed[local.rows[i]->filename] = local.rows[i];
    char line[UPDATE_PATH_MAX + 128];
    for (int i = 0; i < _arrayGetSize(&remote.rows); i++) {
        ManifestFileEntry* row = remote.rows[i];
        remote_names.insert(row->filename);
        std::string path = base + row->filename;
        s64 size = 0;
        bool exists = fsKind(path.c_str(), nullptr, &size) == FS_FILE;
        bool listed = false;
        if (!exists) {
            // Nothing to remove when a row to delete has no file.
            if (!row->deleteme) {
                snprintf(line, sizeof(line), "%s : New file", path.c_str());
                listed = true;
            }
        } else if (size == row->size) {
            unsigned crc = 0;
            if (!updateFileCrc(path.c_str(), &crc) || crc != (unsigned)row->crc) {
                snprintf(line, sizeof(line), "%s : CRC mismatch: local: %x manifest: %x", path.c_str(), crc,
                         (unsigned)row->crc);
                listed = true;
            }
        } else if (size != 0) {
            snprintf(line, sizeof(line), "%s : Size mismatch", path.c_str());
            listed = true;
        } else {
            snprintf(line, sizeof(line), "%s : New file", path.c_str());
            listed = true;
        }
        // A script file as it was installed (its bytes still those of its row
        // in the local manifest) is replaced without a backup: backups are
        // kept for the user's edits, which the full set would push out.
        if (listed && exists && scripts) {
            auto was = installed.find(row->filename);
            unsigned crc = 0;
            if (was != installed.end() && was->second->size == size && updateFileCrc(path.c_str(), &crc) &&
                crc == (unsigned)was->second->crc)
                out->as_installed[row] = was->second;
        }
        if (listed) {
            out->log.push_back(line);
            out->download.push_back(row);
            out->download_size += row->size;
        }
        if (checked)
            checked->store(i + 1);
    }

    for (int i = 0; i < _arrayGetSize(&local.rows); i++) {
        ManifestFileEntry* row = local.rows[i];
        if (remote_names.count(row->filename))
            continue;
        std::string path = base + row->filename;
        if (!fileExistsRawCS(path.c_str()))
            continue;
        snprintf(line, sizeof(line), "%s : Not in new manifest, deleting", path.c_str());
        out->log.push_back(line);
        row->deleteme = 1;
        unsigned crc = 0;
        row->nobackup = updateFileCrc(path.c_str(), &crc) && crc == (unsigned)row->crc;
        if (scripts)
            out->as_installed[row] = row;
        out->download.insert(out->download.begin(), row);
        out->deletions++;
    }

    if (!scripts)
        return;
    // One set of the old names in lower case, so each file is one lookup.
    std::unordered_set<std::string> local_lower;
    for (int i = 0; i < _arrayGetSize(&local.rows); i++)
        local_lower.insert(lowerCase(local.rows[i]->filename));
    std::vector<std::string> files;
    listDiskFiles(base, "", &files);
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        const char* ext = fileGetExt(name.c_str());
        if (strcmp(ext, "lua") && strcmp(ext, "inc") && strcmp(ext, "png"))
            continue;
        if (remote_names.count(name) || local_lower.count(lowerCase(name)))
            continue;
        out->orphans.push_back(name);
    }
}

long long updateSerialRead(const char* path) {
    FILE* f = fopenCS(path, "rb");
    if (!f) {
        // Only a name with nothing at it is no record: anything there that
        // does not open (a folder, a link to nothing or to itself) is a
        // record that cannot be read.
        std::error_code ec;
        auto kind = std::filesystem::symlink_status(std::filesystem::u8path(path), ec).type();
        return kind == std::filesystem::file_type::not_found ? UPDATE_SERIAL_NONE : UPDATE_SERIAL_UNREADABLE;
    }
    char buf[32] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    buf[n] = 0;
    // One line end, as an editor saves the file, is allowed; nothing else.
    size_t digits = n;
    if (digits && buf[digits - 1] == '\n')
        digits--;
    if (digits && buf[digits - 1] == '\r' && digits < n)
        digits--;
    if (!digits || strspn(buf, "0123456789") != digits || digits > UPDATE_SERIAL_DIGITS)
        return UPDATE_SERIAL_UNREADABLE;
    return atoll(buf);
}

const char UPDATE_RELEASE_SERIAL_MARK[] = "\npickwell-release-serial ";

long long updateReleaseSerialFind(const char* bytes, size_t len) {
    std::string_view all(bytes ? bytes : "", bytes ? len : 0);
    const size_t mark_len = strlen(UPDATE_RELEASE_SERIAL_MARK);
    for (size_t at = all.rfind(UPDATE_RELEASE_SERIAL_MARK); at != std::string_view::npos;
         at = at ? all.rfind(UPDATE_RELEASE_SERIAL_MARK, at - 1) : std::string_view::npos) {
        size_t start = at + mark_len, n = 0;
        while (start + n < all.size() && n <= (size_t)UPDATE_SERIAL_DIGITS && isdigit((unsigned char)all[start + n]))
            n++;
        if (n && n <= (size_t)UPDATE_SERIAL_DIGITS && start + n < all.size() && all[start + n] == '\n')
            return atoll(std::string(all.substr(start, n)).c_str());
    }
    return -1;
}

const char UPDATE_RELEASE_VERSION_MARK[] = "\npickwell-version ";

std::string updateReleaseVersionFind(const char* bytes, size_t len) {
    std::string_view all(bytes ? bytes : "", bytes ? len : 0);
    const size_t mark_len = strlen(UPDATE_RELEASE_VERSION_MARK);
    for (size_t at = all.rfind(UPDATE_RELEASE_VERSION_MARK); at != std::string_view::npos;
         at = at ? all.rfind(UPDATE_RELEASE_VERSION_MARK, at - 1) : std::string_view::npos) {
        size_t start = at + mark_len, end = all.find('\n', start);
        if (end == std::string_view::npos || end - start > 64)
            continue;
        std::string version(all.substr(start, end - start));
        if (updateVersionTextValid(version.c_str()))
            return version;
    }
    return "";
}
