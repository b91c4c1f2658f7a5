// pickwell-sign: the publisher's tool for the update server's signed files.
//
//   pickwell-sign keygen <private key file> <public key file>
//       Makes an Ed25519 key pair: the private key as PEM (mode 0600), the
//       public key as its 32 raw bytes. Neither file may exist yet: a key is
//       never overwritten, and neither is left half written. Prints the public
//       key as hex, the form the build option PICKWELL_RELEASE_KEYS takes.
//   pickwell-sign sign <private key file> <server path> <file>
//       Writes <file>.sig: the signature of the file for that server path.
//   pickwell-sign publish <private key file> <source folder> <server folder> <server root>
//                         [--serial N] [--version TEXT] [--live-serial N]
//       Publishes a collection into <server root> (the folder the web server
//       serves as "/"): copies every file below the source folder (names
//       beginning with "." skipped) to <server root><server folder>, writes
//       manifest.txt, the hash list manifest.sha256 bound to it, the version
//       file, and the signatures of all three for their exact server paths.
//       A symbolic link in the source is refused, named by its own path.
//       The server folder is /Pickwell/games/<game>/ (version file
//       /Pickwell/games/<game>/version.txt, text --version or the serial) or
//       /Pickwell/base/<version>/ (version file /Pickwell/base/version.txt,
//       text <version>). The serial is one above the one already published
//       there; a folder without an earlier publication needs --serial.
//       --live-serial names the serial users have installed (what "serial"
//       shows for the live server): a serial not above it is refused. A
//       program release must also be above the release the server root's
//       base/version.txt names, when there is one; it must hold its program
//       (PickwellLinux or Pickwell.exe), and that file must be a build of the
//       program carrying the version and serial it is published under. No
//       serial above 999999999999999999 is published (the program reads no
//       larger one).
//   pickwell-sign serial <server root> <server folder>
//       Shows the serial of the publication there.
//   pickwell-sign verify <public key file> <server root> <server folder>
//       Checks a publication as the program will: signatures, the list's bond
//       to the manifest, file names, every file's size and hashes, the version
//       file. Prints what it found; exit status 1 at the first fault.
//
// The private key stays with the publisher: nothing of it enters the repository.
#include "scriptUpdateManifest.h"
#include "updateProgramData.h"
#include "updateSignature.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilHashTable.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The tool as it was started (argv[0]), for the commands it suggests.
static const char* tool_name = "pickwell-sign";

static int usage() {
    fprintf(stderr,
            "usage: pickwell-sign keygen <private key file> <public key file>\n"
            "       pickwell-sign sign <private key file> <server path> <file>\n"
            "       pickwell-sign publish <private key file> <source folder> <server folder> <server root>\n"
            "                             [--serial N] [--version TEXT] [--live-serial N]\n"
            "         --live-serial N: the live server's serial, which the new one must be above\n"
            "         (no serial above %lld is published: the program reads none larger)\n"
            "       pickwell-sign serial <server root> <server folder>\n"
            "       pickwell-sign verify <public key file> <server root> <server folder>\n",
            UPDATE_SERIAL_MAX);
    return 2;
}

static bool readFile(const std::string& path, std::string* out) {
    if (!updateReadDiskFile(path.c_str(), out)) {
        fprintf(stderr, "pickwell-sign: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

static bool writeFile(const std::string& path, const std::string& bytes) {
    makeDirsForFile(path.c_str());
    if (!fileWriteAtomic(path.c_str(), bytes.data(), bytes.size())) {
        fprintf(stderr, "pickwell-sign: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

static EVP_PKEY* loadPrivateKey(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "pickwell-sign: cannot open the private key %s\n", path);
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    fclose(f);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        fprintf(stderr, "pickwell-sign: %s is not an Ed25519 private key\n", path);
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// Signs body for the server path and writes the signature to out_path.
static bool signTo(EVP_PKEY* key, const std::string& server_path, const std::string& body,
                   const std::string& out_path) {
    std::string msg = updateSignatureMessage(server_path.c_str(), body.data(), body.size());
    unsigned char sig[UPDATE_SIGNATURE_SIZE];
    size_t len = sizeof(sig);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestSign(ctx, sig, &len, (const unsigned char*)msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        fprintf(stderr, "pickwell-sign: cannot sign %s\n", server_path.c_str());
        return false;
    }
    return writeFile(out_path, std::string((const char*)sig, len));
}

// A temporary file beside path holding bytes with mode, made anew (never a
// link followed) and flushed to disk; its name in *tmp, or false (nothing left).
static bool writeTemporary(const std::string& path, const std::string& bytes, mode_t mode, std::string* tmp) {
    *tmp = path + ".XXXXXX";
    int fd = mkstemp(&(*tmp)[0]);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok)
        unlink(tmp->c_str());
    return ok;
}

// Gives the finished temporary file tmp the name path, unless something
// (a file, a link, a folder) has that name: the name is taken whole or not at
// all, never through a link. The temporary name goes either way.
static bool placeNew(const std::string& tmp, const std::string& path) {
    int placed = link(tmp.c_str(), path.c_str());
    if (placed != 0 && errno != EEXIST)  // a file system without hard links
        placed = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return placed == 0;
}

// Why path cannot be a new key file's name, or "" when nothing has that name.
// Anything there, a dangling link too, is never written through; a path that
// cannot be looked at (a loop of links, a folder that may not be searched, a
// file where a folder should be) is named with the system's cause.
static std::string nameProblem(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0) {
        std::string what = "neither file nor folder";
        if (S_ISREG(st.st_mode)) {
            what = "a file";
        } else if (S_ISDIR(st.st_mode)) {
            what = "a folder";
        } else if (S_ISLNK(st.st_mode)) {
            // A link is named with where it leads, which need not exist.
            std::string target(4096, '\0');
            ssize_t n = readlink(path, &target[0], target.size());
            what = "a symbolic link to " + (n >= 0 ? target.substr(0, (size_t)n) : std::string("?"));
        }
        return std::string(path) + " exists already (" + what + "): keygen never overwrites a key file";
    }
    if (errno == ENOENT)
        return "";
    return std::string("cannot use ") + path + " for a new key: " + strerror(errno);
}

static int keygen(const char* private_path, const char* public_path) {
    // Neither file is replaced: a public key cannot be made again from
    // another private key, and a private key lost cannot sign again.
    for (const char* path : {private_path, public_path}) {
        std::string problem = nameProblem(path);
        if (!problem.empty()) {
            fprintf(stderr, "pickwell-sign: %s\n", problem.c_str());
            return 1;
        }
    }
    if (!strcmp(private_path, public_path)) {
        fprintf(stderr, "pickwell-sign: the private and the public key need two files\n");
        return 1;
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
        fprintf(stderr, "pickwell-sign: cannot make a key\n");
        EVP_PKEY_CTX_free(ctx);
        return 1;
    }
    EVP_PKEY_CTX_free(ctx);
    BIO* pem = BIO_new(BIO_s_mem());
    bool ok = pem && PEM_write_bio_PrivateKey(pem, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    char* pem_bytes = nullptr;
    long pem_len = ok ? BIO_get_mem_data(pem, &pem_bytes) : 0;
    std::string private_text = ok && pem_len > 0 ? std::string(pem_bytes, (size_t)pem_len) : std::string();
    BIO_free(pem);
    unsigned char raw[UPDATE_PUBLIC_KEY_SIZE];
    size_t len = sizeof(raw);
    ok = ok && !private_text.empty() && EVP_PKEY_get_raw_public_key(key, raw, &len) == 1;
    EVP_PKEY_free(key);
    if (!ok) {
        fprintf(stderr, "pickwell-sign: cannot make a key\n");
        return 1;
    }
    // Both files are written whole under temporary names first, then named:
    // a failure at any point leaves neither key file, and nothing half written.
    std::string private_tmp, public_tmp;
    if (!writeTemporary(private_path, private_text, 0600, &private_tmp)) {
        fprintf(stderr, "pickwell-sign: cannot write the new private key %s: %s\n", private_path, strerror(errno));
        return 1;
    }
    if (!writeTemporary(public_path, std::string((const char*)raw, len), 0644, &public_tmp)) {
        fprintf(stderr, "pickwell-sign: cannot write the new public key %s: %s\n", public_path, strerror(errno));
        unlink(private_tmp.c_str());
        return 1;
    }
    if (!placeNew(private_tmp, private_path)) {
        fprintf(stderr, "pickwell-sign: cannot make the private key %s (it must not exist yet): %s\n", private_path,
                strerror(errno));
        unlink(public_tmp.c_str());
        return 1;
    }
    if (!placeNew(public_tmp, public_path)) {
        fprintf(stderr, "pickwell-sign: cannot make the public key %s (it must not exist yet): %s\n", public_path,
                strerror(errno));
        unlink(private_path);  // the key just made: a private key without its public one is no pair
        return 1;
    }
    for (size_t i = 0; i < len; i++)
        printf("%02x", raw[i]);
    printf("\n");
    return 0;
}

static int signFile(const char* private_path, const char* server_path, const char* file) {
    EVP_PKEY* key = loadPrivateKey(private_path);
    std::string body;
    bool ok = key && readFile(file, &body) && signTo(key, server_path, body, std::string(file) + ".sig");
    EVP_PKEY_free(key);
    return ok ? 0 : 1;
}

// Where a collection's version file lives, and its text, for a server folder:
// "/Pickwell/games/<game>/" or "/Pickwell/base/<version>/", and where the
// collection installs in the working folder ("games/<game>/" or ""). False
// (with a message) for any other folder.
static bool versionFileFor(const std::string& folder, std::string* path, std::string* base_version,
                           std::string* collection) {
    static const char games[] = "/Pickwell/games/", base[] = "/Pickwell/base/";
    base_version->clear();
    for (const char* prefix : {games, base}) {
        size_t n = strlen(prefix);
        if (folder.size() <= n + 1 || folder.compare(0, n, prefix) || folder.back() != '/')
            continue;
        std::string middle = folder.substr(n, folder.size() - n - 1);
        if (middle.find('/') != std::string::npos)
            break;
        if (prefix == games) {
            if (!fileIsSafeRelativeName(middle.c_str()))
                break;
            *path = folder + "version.txt";
            *collection = "games/" + middle + "/";
        } else {
            if (!updateVersionTextValid(middle.c_str()))
                break;
            *path = std::string(base) + "version.txt";
            *base_version = middle;
            collection->clear();
        }
        return true;
    }
    fprintf(stderr, "pickwell-sign: the server folder must be /Pickwell/games/<game>/ or /Pickwell/base/<version>/\n");
    return false;
}

// The published list under root for folder; false when there is none.
static bool readPublishedList(const std::string& root, const std::string& folder, ManifestHashList* list,
                              std::string* text) {
    return updateReadDiskFile((root + folder + "manifest.sha256").c_str(), text) &&
           manifestHashListParse(text->data(), text->size(), list);
}

// Refuses a serial the program cannot read, naming the largest it reads.
static bool serialReadable(const std::string& serial) {
    if (serial.size() <= (size_t)UPDATE_SERIAL_DIGITS)
        return true;
    fprintf(stderr, "pickwell-sign: serial %s is above the largest the program reads, %lld\n", serial.c_str(),
            UPDATE_SERIAL_MAX);
    return false;
}

// The longest file name (in bytes, below the collection) a release may hold.
enum { NAME_MAX_BYTES = 512 };

// The program files a program release may hold at its top, one per system,
// named exactly as that system's program looks itself up: the updater of a
// system installs a program release only when it holds that system's file.
struct ProgramFile {
    const char* name;
    const char* system;
};
static const ProgramFile PROGRAM_FILES[] = {{"PickwellLinux", "Linux"}, {"Pickwell.exe", "Windows"}};

// Whether name (a path below the release) is a program file as a system may
// match it: in any letter case, and without the dots and blanks that end it
// ("pickwell.EXE." installs over Pickwell.exe on Windows).
static bool isProgramFile(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    for (const ProgramFile& program : PROGRAM_FILES)
        if (!strcasecmp(name.c_str(), program.name))
            return true;
    return false;
}

// Whether name is a system's program file exactly.
static bool isProgramFileExactly(const std::string& name) {
    for (const ProgramFile& program : PROGRAM_FILES)
        if (name == program.name)
            return true;
    return false;
}

// The public half of key as 64 lower-case hex digits, the form a program's
// line of built-in keys takes; "" when it cannot be had.
static std::string publicKeyHex(const unsigned char* raw, size_t len) {
    std::string hex;
    for (size_t i = 0; i < len; i++) {
        hex += "0123456789abcdef"[raw[i] >> 4];
        hex += "0123456789abcdef"[raw[i] & 15];
    }
    return hex;
}
static std::string publicKeyHex(EVP_PKEY* key) {
    unsigned char raw[UPDATE_PUBLIC_KEY_SIZE];
    size_t len = sizeof(raw);
    return EVP_PKEY_get_raw_public_key(key, raw, &len) == 1 && len == sizeof(raw) ? publicKeyHex(raw, len) : "";
}

// Whether the program file at path (its bytes) trusts the release key
// key_hex. A program whose built-in keys lack it installs this release, and
// then refuses every later one (it cannot verify their version file), so it
// is refused, naming the file, the keys it has and the build option to build
// it with. (Its keys line is there: programMatches checks that first.)
static bool programTrustsKey(const std::string& path, const std::string& bytes, const std::string& key_hex) {
    std::vector<std::string> keys;
    updateReleaseKeysFind(bytes.data(), bytes.size(), &keys);
    if (std::find(keys.begin(), keys.end(), key_hex) != keys.end())
        return true;
    std::string has;
    for (const std::string& k : keys)
        has += (has.empty() ? "" : ", ") + k;
    fprintf(stderr,
            "pickwell-sign: refusing %s: it was built without the release key %s, so it could verify no later "
            "update (its built-in keys: %s): build it with -DPICKWELL_RELEASE_KEYS=%s (or the public key file "
            "keygen wrote with this key)\n",
            path.c_str(), key_hex.c_str(), has.empty() ? "none" : has.c_str(), key_hex.c_str());
    return false;
}

// How the program release of version is laid out, as docs/releasing.md
// shows: a folder of its own holding the program with the contents of the
// build's share/pickwell/.
static std::string layoutText(const std::string& version) {
    const std::string folder = "release-" + version;
    return "Lay the release out in a folder of its own as docs/releasing.md shows, the program and the contents of "
           "the build's share/pickwell/ (LICENSE.TXT, data/, games/) at its top, and publish that folder:\n  mkdir "
           "-p " +
           folder + "\n  cp build-release/app/PickwellLinux " + folder + "/\n  cp -r build-release/share/pickwell/. " +
           folder + "/";
}

// A program release must hold its program, and be published under the
// version and the serial that program was built with (PICKWELL_VERSION,
// PICKWELL_RELEASE_SERIAL) and signed with a key it trusts
// (PICKWELL_RELEASE_KEYS): the menu offers an update whenever the server's
// version differs from the program's own, the serial is the one below which
// the program, before its first update, takes no release, and a program that
// does not trust the key can take no later release. True when names (the
// release's files) hold at least one system's program file, named exactly,
// and every program file there (in any letter case) carries the three lines,
// as every build of the program does, with those values; false, naming the
// file and the cause, for a release without its program (every installation
// would be offered it for ever), with a file that is no build of the program
// (it would be installed and started in its place), or with a program file
// named in another letter case (no system's program looks it up).
static bool programMatches(const char* source, const std::vector<std::string>& names, long long serial,
                           const std::string& version, const std::string& key_hex) {
    bool ok = true, found = false;
    for (const std::string& name : names) {
        if (!isProgramFile(name))
            continue;
        std::string path = std::string(source) + "/" + name, bytes;
        if (!isProgramFileExactly(name)) {
            fprintf(stderr,
                    "pickwell-sign: refusing %s: a system's program is named exactly PickwellLinux (Linux) or "
                    "Pickwell.exe (Windows), as that system looks it up: give it its exact name\n",
                    path.c_str());
            ok = false;
        }
        found = found || isProgramFileExactly(name);
        if (!readFile(path, &bytes)) {
            ok = false;
            continue;
        }
        std::string built_version = updateReleaseVersionFind(bytes.data(), bytes.size());
        long long built = updateReleaseSerialFind(bytes.data(), bytes.size());
        std::vector<std::string> keys;
        bool keys_line = updateReleaseKeysFind(bytes.data(), bytes.size(), &keys);
        if (built_version.empty() || built < 0 || !keys_line) {
            fprintf(stderr,
                    "pickwell-sign: refusing %s: it is no build of the program (it carries no %s, as every build "
                    "does): copy the program built for this release there\n",
                    path.c_str(),
                    built_version.empty() ? "version line"
                    : built < 0           ? "release serial line"
                                          : "release keys line");
            ok = false;
            continue;
        }
        if (built_version != version) {
            fprintf(stderr,
                    "pickwell-sign: %s was built as version %s, not %s: build it with -DPICKWELL_VERSION=%s, or "
                    "publish it in /Pickwell/base/%s/\n",
                    path.c_str(), built_version.c_str(), version.c_str(), version.c_str(), built_version.c_str());
            ok = false;
        }
        if (built != serial) {
            fprintf(stderr,
                    "pickwell-sign: %s was built with the release serial %lld, not %lld: build it with "
                    "-DPICKWELL_RELEASE_SERIAL=%lld (a program built without one says 0)\n",
                    path.c_str(), built, serial, serial);
            ok = false;
        }
        if (!programTrustsKey(path, bytes, key_hex))
            ok = false;
    }
    if (!found) {
        fprintf(stderr,
                "pickwell-sign: refusing %s: a program release holds its program at its top, and neither "
                "%s/PickwellLinux nor %s/Pickwell.exe is there (an installed prefix's bin/ and share/pickwell/ are "
                "no release). %s\n",
                source, source, source, layoutText(version).c_str());
        ok = false;
    }
    return ok;
}

// A program release holds the files the program needs to start: an
// installation that updated before deletes every file of its last release
// that the new one does not list, and would then never start again. True
// when names (the release's files) hold them; else false, naming what is
// missing and what to do (how).
static bool holdsProgramData(const std::string& where, const std::vector<std::string>& names, const std::string& how) {
    std::vector<std::string> missing = updateProgramDataMissing(names);
    if (missing.empty())
        return true;
    std::string list;
    for (const std::string& name : missing)
        list += "\n  " + name;
    fprintf(stderr,
            "pickwell-sign: refusing %s: a program release holds the files the program needs to start, and %zu of "
            "them are not there (every installation that updated before would delete them, and never start "
            "again):%s\n%s\n",
            where.c_str(), missing.size(), list.c_str(), how.c_str());
    return false;
}

// Tells which files of the live program release (the one the server root's
// base/version.txt names, live_folder) the new release (its files, names)
// does not hold: every installation that updated before deletes them when it
// takes the new one.
static void tellDropped(const std::string& root, const std::string& live_folder,
                        const std::vector<std::string>& names) {
    std::string text;
    Manifest live{};
    if (!updateReadDiskFile((root + live_folder + "manifest.txt").c_str(), &text) ||
        !manifestReadServer(text.data(), text.size(), &live).empty()) {
        parserDestroy(&live, parse_Manifest, false);
        return;  // (its hash list was read: the live serial checks stand)
    }
    std::string dropped;
    int count = 0;
    for (int i = 0; i < _arrayGetSize(&live.rows); i++) {
        const char* name = live.rows[i]->filename;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            dropped += std::string("\n  ") + name;
            count++;
        }
    }
    parserDestroy(&live, parse_Manifest, false);
    if (count)
        fprintf(stderr,
                "pickwell-sign: warning: the live release %s holds files this one does not (%d), and every "
                "installation that updated before deletes them when it takes this release:%s\n",
                live_folder.c_str(), count, dropped.c_str());
}

// The line naming the systems a program release (its files, names) serves:
// an installation takes the release only when it holds its own system's
// program, so a release for one system never reaches the other.
static std::string servedSystems(const std::vector<std::string>& names) {
    std::string served, missing;
    for (const ProgramFile& program : PROGRAM_FILES) {
        bool held = std::find(names.begin(), names.end(), program.name) != names.end();
        std::string& list = held ? served : missing;
        list += std::string(list.empty() ? "" : ", ") + program.system + " (" + program.name + ")";
    }
    if (served.empty())
        return "It serves no system: it holds neither program, named exactly.";
    if (missing.empty())
        return "It serves " + served + ".";
    return "It serves " + served + " only: it reaches no installation of " + missing +
           ", which is told that the latest release holds no program for its system; to serve both, put both "
           "programs in one release folder.";
}

// The serial of the program release the server root's base/version.txt names
// (the one users are offered now) in *live, or -1 when the root has no
// version file. False (with a message) when the version file is there but
// its release's serial cannot be read: a new release could then not be told
// from an older one.
static bool liveProgramSerial(const std::string& root, long long* live, std::string* live_folder) {
    *live = -1;
    const std::string version_path = root + "/Pickwell/base/version.txt";
    std::string version;
    if (!fileExistsRaw(version_path.c_str()) && !dirExists(version_path.c_str()))
        return true;
    ManifestHashList list;
    std::string text;
    bool read = updateReadDiskFile(version_path.c_str(), &version);
    // (A version file saved by an editor ends in a line feed.)
    if (!version.empty() && version.back() == '\n')
        version.pop_back();
    if (!version.empty() && version.back() == '\r')
        version.pop_back();
    *live_folder = "/Pickwell/base/" + version + "/";
    if (read && updateVersionTextValid(version.c_str()) && readPublishedList(root, *live_folder, &list, &text)) {
        *live = list.serial;
        return true;
    }
    fprintf(stderr,
            "pickwell-sign: %s names the live release %s, whose hash list cannot be read: without its serial a "
            "new release cannot be told from an older one\n",
            version_path.c_str(), live_folder->c_str());
    return false;
}

// A game's update fetches the shared "common" scripts with it, and fails when
// the server publishes none: after a game (or common) is published into
// root, a root without games/common/ warns, with the command that publishes
// an empty common collection there.
static void warnWithoutCommon(const char* private_path, const std::string& root) {
    ManifestHashList list;
    std::string text;
    if (readPublishedList(root, "/Pickwell/games/common/", &list, &text))
        return;  // (common itself has just been published there)
    fprintf(stderr,
            "pickwell-sign: warning: %s/Pickwell/games/common/ holds no publication, and every update of a game "
            "fetches the common scripts with it: until they are published every game update fails. Publish them "
            "(an empty folder when there are no shared scripts):\n"
            "  mkdir -p games-src/common && %s publish %s games-src/common /Pickwell/games/common/ %s --serial 1\n",
            root.c_str(), tool_name, private_path, root.c_str());
}

static int publish(int argc, char** argv) {
    const char* private_path = argv[2];
    const char* source = argv[3];
    std::string folder = argv[4];
    std::string root = argv[5];
    long long serial = -1, live = -1;
    std::string version;
    for (int i = 6; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[i + 1];
        bool digits = value[0] && strspn(value, "0123456789") == strlen(value);
        bool serial_option = !strcmp(argv[i], "--serial") || !strcmp(argv[i], "--live-serial");
        if (serial_option && !digits) {
            fprintf(stderr, "pickwell-sign: %s \"%s\" is not a whole number\n", argv[i], value);
            return usage();
        } else if (serial_option) {
            // Leading zeros do not make a serial larger.
            std::string number = value + std::min(strspn(value, "0"), strlen(value) - 1);
            if (!serialReadable(number))
                return 1;
            (!strcmp(argv[i], "--serial") ? serial : live) = atoll(number.c_str());
        } else if (!strcmp(argv[i], "--version")) {
            if (!updateVersionTextValid(value)) {
                fprintf(stderr, "pickwell-sign: --version \"%s\" is not 1-32 letters, digits, \".\", \"_\" or \"-\"\n",
                        value);
                return usage();
            }
            version = value;
        } else {
            fprintf(stderr, "pickwell-sign: unknown option %s\n", argv[i]);
            return usage();
        }
    }
    std::string version_path, base_version, collection;
    if (!versionFileFor(folder, &version_path, &base_version, &collection))
        return 1;
    if (!base_version.empty()) {
        if (!version.empty() && version != base_version) {
            fprintf(stderr, "pickwell-sign: a program publication's version is its folder's name, %s\n",
                    base_version.c_str());
            return 1;
        }
        version = base_version;
    }
    ManifestHashList old;
    std::string old_text;
    if (readPublishedList(root, folder, &old, &old_text)) {
        if (serial < 0) {
            if (!serialReadable(std::to_string(old.serial + 1)))
                return 1;
            serial = old.serial + 1;
        } else if (serial <= old.serial) {
            fprintf(stderr, "pickwell-sign: serial %lld is not above %lld, already published there\n", serial,
                    old.serial);
            return 1;
        }
    } else if (serial == 0) {
        // An installation with no record takes any serial from 0, so the
        // first release must be above that to be above anything.
        fprintf(stderr, "pickwell-sign: serial 0 is no release's serial: the first release is --serial 1\n");
        return 1;
    } else if (serial < 0) {
        fprintf(
            stderr,
            "pickwell-sign: nothing is published in %s%s yet: give --serial N, one above the serial of the "
            "live server (\"pickwell-sign serial\" shows it; --live-serial checks it; 1 for the very first release)\n",
            root.c_str(), folder.c_str());
        return 1;
    }
    if (live >= 0 && serial <= live) {
        fprintf(stderr, "pickwell-sign: serial %lld is not above the live serial %lld\n", serial, live);
        return 1;
    }
    // A program release goes into a folder of its own: the live release is
    // the one the root's version file names, and the new one must be above it
    // (the same folder's earlier publication is checked above).
    long long site_live = -1;
    std::string live_folder;
    if (!base_version.empty() && !liveProgramSerial(root, &site_live, &live_folder))
        return 1;
    if (site_live >= 0 && live_folder != folder && serial <= site_live) {
        fprintf(stderr,
                "pickwell-sign: %s/Pickwell/base/version.txt names the live release %s: serial %lld is not above "
                "its serial %lld\n",
                root.c_str(), live_folder.c_str(), serial, site_live);
        return 1;
    }
    if (version.empty())
        version = std::to_string(serial);
    EVP_PKEY* key = loadPrivateKey(private_path);
    if (!key)
        return 1;
    std::vector<std::string> names;
    std::error_code ec;
    bool links = false;
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The name below the source as it is listed: a link is not resolved.
        std::string rel = it->path().lexically_relative(source).generic_string();
        if (it->path().filename().string()[0] == '.') {
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        // A link would publish another file's bytes, or a file outside the
        // source, under its name: the operator puts the file itself there.
        if (it->is_symlink(ec)) {
            fprintf(stderr, "pickwell-sign: refusing %s: it is a symbolic link (put the file itself there)\n",
                    rel.c_str());
            links = true;
            continue;
        }
        if (it->is_regular_file(ec))
            names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    bool ok = !ec && !links;
    if (ec)
        fprintf(stderr, "pickwell-sign: cannot list %s\n", source);
    for (const std::string& name : names) {
        std::string why;
        const char* unsafe = fileUnsafeNameReason(name.c_str());
        if (name.size() >= NAME_MAX_BYTES)
            why = "it is " + std::to_string(name.size()) + " bytes long, and the updater takes names of at most " +
                  std::to_string(NAME_MAX_BYTES - 1);
        else if (unsafe)
            why = std::string("it is no name the updater installs (") + unsafe + ")";
        else if (updateReleaseNameReserved(collection.c_str(), name.c_str()))
            why = "the updater keeps that name for its own records or files";
        if (!why.empty()) {
            fprintf(stderr, "pickwell-sign: refusing the file name %s: %s\n", name.c_str(), why.c_str());
            ok = false;
        }
    }
    if (ok && !base_version.empty()) {
        ok = programMatches(source, names, serial, version, publicKeyHex(key));
        ok = holdsProgramData(source, names, layoutText(version)) && ok;
        if (site_live >= 0)
            tellDropped(root, live_folder, names);
    }
    Manifest manifest{};
    manifest.version = 1;
    ManifestHashList list;
    list.serial = serial;
    list.version = version;
    std::string out_dir = root + folder;
    for (size_t i = 0; ok && i < names.size(); i++) {
        const std::string& name = names[i];
        std::string bytes;
        if (!readFile(std::string(source) + "/" + name, &bytes) || !writeFile(out_dir + name, bytes)) {
            ok = false;
            break;
        }
        ManifestFileEntry* row = (ManifestFileEntry*)calloc(1, sizeof(ManifestFileEntry));
        row->filename = strdup(name.c_str());
        row->crc = (int)hashCRC32(bytes.data(), bytes.size());
        row->size = (int)bytes.size();
        _arrayAdd(&manifest.rows, row);
        list.sha256[name] = updateSha256Hex(bytes.data(), bytes.size());
    }
    char* text = ok ? parserWriteToMem(&manifest, parse_Manifest, 0) : nullptr;
    parserDestroy(&manifest, parse_Manifest, false);
    if (ok && text) {
        std::string manifest_text = text;
        list.manifest_sha256 = updateSha256Hex(manifest_text.data(), manifest_text.size());
        std::string list_text = manifestHashListText(list);
        ok = writeFile(out_dir + "manifest.txt", manifest_text) &&
             signTo(key, folder + "manifest.txt", manifest_text, out_dir + "manifest.txt.sig") &&
             writeFile(out_dir + "manifest.sha256", list_text) &&
             signTo(key, folder + "manifest.sha256", list_text, out_dir + "manifest.sha256.sig") &&
             writeFile(root + version_path, version) &&
             signTo(key, version_path, version, root + version_path + ".sig");
        if (ok)
            printf("Published %zu files in %s as serial %lld, version %s\n", names.size(), folder.c_str(), serial,
                   version.c_str());
        if (ok && !base_version.empty())
            printf("%s\n", servedSystems(names).c_str());
        if (ok && !collection.empty())
            warnWithoutCommon(private_path, root);
    }
    free(text);
    EVP_PKEY_free(key);
    return ok && text ? 0 : 1;
}

static int showSerial(const char* root, const char* folder) {
    ManifestHashList list;
    std::string text;
    if (!readPublishedList(root, folder, &list, &text)) {
        fprintf(stderr, "pickwell-sign: no hash list is published in %s%s\n", root, folder);
        return 1;
    }
    printf("%lld\n", list.serial);
    return 0;
}

// Reads the file at root + path and checks its signature for path.
static bool readSigned(const std::string& key, const std::string& root, const std::string& path, std::string* body) {
    std::string sig;
    if (!readFile(root + path, body) || !readFile(root + path + ".sig", &sig))
        return false;
    if (!updateSignatureVerifyWithKey((const unsigned char*)key.data(), path.c_str(), body->data(), body->size(),
                                      sig.data(), sig.size())) {
        fprintf(stderr, "pickwell-sign: the signature of %s does not verify with this key\n", path.c_str());
        return false;
    }
    return true;
}

static int verify(const char* public_path, const std::string& root, const std::string& folder) {
    std::string key, version_path, base_version, collection;
    if (!readFile(public_path, &key))
        return 1;
    if (key.size() != UPDATE_PUBLIC_KEY_SIZE) {
        fprintf(stderr, "pickwell-sign: %s is not a public key of %d bytes\n", public_path, UPDATE_PUBLIC_KEY_SIZE);
        return 1;
    }
    if (!versionFileFor(folder, &version_path, &base_version, &collection))
        return 1;
    std::string list_text, manifest_text, version;
    ManifestHashList list;
    if (!readSigned(key, root, folder + "manifest.sha256", &list_text) ||
        !readSigned(key, root, folder + "manifest.txt", &manifest_text) ||
        !readSigned(key, root, version_path, &version))
        return 1;
    auto fault = [](const std::string& text) {
        fprintf(stderr, "pickwell-sign: %s\n", text.c_str());
        return 1;
    };
    if (!manifestHashListParse(list_text.data(), list_text.size(), &list))
        return fault("the hash list cannot be read");
    if (updateSha256Hex(manifest_text.data(), manifest_text.size()) != list.manifest_sha256)
        return fault("the manifest and the hash list were not published together");
    if (version != (base_version.empty() ? list.version : base_version))
        return fault("the version file says \"" + version + "\", the publication \"" +
                     (base_version.empty() ? list.version : base_version) + "\"");
    Manifest manifest{};
    std::string err = manifestReadServer(manifest_text.data(), manifest_text.size(), &manifest);
    if (err.empty())
        err = manifestCheckNames(manifest, collection.c_str());
    if (err.empty())
        err = manifestListDisagreement(manifest, list);
    for (int i = 0; err.empty() && i < _arrayGetSize(&manifest.rows); i++) {
        const ManifestFileEntry* row = manifest.rows[i];
        if (row->deleteme)
            continue;
        std::string bytes;
        if (!updateReadDiskFile((root + folder + row->filename).c_str(), &bytes))
            err = std::string("missing file ") + row->filename;
        else if (bytes.size() != (size_t)row->size)
            err = std::string("size mismatch: ") + row->filename;
        else if (updateSha256Hex(bytes.data(), bytes.size()) != list.sha256.at(row->filename))
            err = std::string("SHA-256 mismatch: ") + row->filename;
        else if (hashCRC32(bytes.data(), bytes.size()) != (unsigned)row->crc)
            err = std::string("CRC mismatch: ") + row->filename;
    }
    // A program release's program must trust the key it is verified with, or
    // the installations it reaches take no later release.
    std::vector<std::string> names, listed;
    bool trusted = true;
    for (int i = 0; err.empty() && i < _arrayGetSize(&manifest.rows); i++) {
        const ManifestFileEntry* row = manifest.rows[i];
        if (!row->deleteme)
            listed.push_back(row->filename);
        if (row->deleteme || base_version.empty() || !isProgramFile(row->filename))
            continue;
        names.push_back(row->filename);
        std::string path = root + folder + row->filename, bytes;
        updateReadDiskFile(path.c_str(), &bytes);
        if (!programTrustsKey(path, bytes, publicKeyHex((const unsigned char*)key.data(), key.size())))
            trusted = false;
    }
    int files = _arrayGetSize(&manifest.rows);
    parserDestroy(&manifest, parse_Manifest, false);
    if (!err.empty())
        return fault(err);
    if (!trusted)
        return 1;
    if (!base_version.empty() &&
        !holdsProgramData(root + folder, listed,
                          "Publish it again from a release folder that holds them. " + layoutText(base_version)))
        return 1;
    printf("%s%s: serial %lld, version %s, %d files: OK\n", root.c_str(), folder.c_str(), list.serial, version.c_str(),
           files);
    if (!base_version.empty())
        printf("%s\n", servedSystems(names).c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 0 && argv[0][0])
        tool_name = argv[0];
    if (argc == 4 && !strcmp(argv[1], "keygen"))
        return keygen(argv[2], argv[3]);
    if (argc == 5 && !strcmp(argv[1], "sign"))
        return signFile(argv[2], argv[3], argv[4]);
    if (argc >= 6 && !strcmp(argv[1], "publish"))
        return publish(argc, argv);
    if (argc == 4 && !strcmp(argv[1], "serial"))
        return showSerial(argv[2], argv[3]);
    if (argc == 5 && !strcmp(argv[1], "verify"))
        return verify(argv[2], argv[3], argv[4]);
    return usage();
}
