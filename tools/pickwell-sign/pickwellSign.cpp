// pickwell-sign: the publisher's tool for the update server's signed files.
//
//   pickwell-sign keygen <private key file> <public key file>
//       Makes an Ed25519 key pair: the private key as PEM (mode 0600, never
//       overwritten), the public key as its 32 raw bytes. Prints the public key
//       as hex, the form the build option PICKWELL_RELEASE_KEYS takes.
//   pickwell-sign sign <private key file> <server path> <file>
//       Writes <file>.sig: the signature of the file for that server path.
//   pickwell-sign publish <private key file> <source folder> <server folder> <server root>
//                         [--serial N] [--version TEXT] [--live-serial N]
//       Publishes a collection into <server root> (the folder the web server
//       serves as "/"): copies every file below the source folder (names
//       beginning with "." skipped) to <server root><server folder>, writes
//       manifest.txt, the hash list manifest.sha256 bound to it, the version
//       file, and the signatures of all three for their exact server paths.
//       The server folder is /Pickwell/games/<game>/ (version file
//       /Pickwell/games/<game>/version.txt, text --version or the serial) or
//       /Pickwell/base/<version>/ (version file /Pickwell/base/version.txt,
//       text <version>). The serial is one above the one already published
//       there; a folder without an earlier publication needs --serial.
//       --live-serial names the serial users have installed (what "serial"
//       shows for the live server): a serial not above it is refused. No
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
#include "updateSignature.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilHashTable.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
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

static int keygen(const char* private_path, const char* public_path) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
        fprintf(stderr, "pickwell-sign: cannot make a key\n");
        EVP_PKEY_CTX_free(ctx);
        return 1;
    }
    EVP_PKEY_CTX_free(ctx);
    int fd = open(private_path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    bool ok = f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    ok = (f ? fclose(f) == 0 : false) && ok;
    if (!ok) {
        fprintf(stderr, "pickwell-sign: cannot write the new private key %s (it must not exist yet)\n", private_path);
        EVP_PKEY_free(key);
        return 1;
    }
    unsigned char raw[UPDATE_PUBLIC_KEY_SIZE];
    size_t len = sizeof(raw);
    ok = EVP_PKEY_get_raw_public_key(key, raw, &len) == 1 && writeFile(public_path, std::string((const char*)raw, len));
    EVP_PKEY_free(key);
    if (!ok)
        return 1;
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

// A program release must be published under the serial its program was
// built with (PICKWELL_RELEASE_SERIAL): that serial is the one below which the
// program, before its first update, takes no release. True when the program
// files at the top of source carry serial; a program file that carries no
// serial line at all (not a build of the program) is only noted.
static bool programSerialMatches(const char* source, long long serial) {
    bool ok = true;
    for (const char* program : {"PickwellLinux", "Pickwell.exe"}) {
        std::string path = std::string(source) + "/" + program, bytes;
        if (!fileExistsRaw(path.c_str()) || !readFile(path, &bytes))
            continue;
        long long built = updateReleaseSerialFind(bytes.data(), bytes.size());
        if (built < 0) {
            fprintf(stderr, "pickwell-sign: note: %s carries no release serial\n", path.c_str());
        } else if (built != serial) {
            fprintf(stderr,
                    "pickwell-sign: %s was built with the release serial %lld, not %lld: build it with "
                    "-DPICKWELL_RELEASE_SERIAL=%lld (a program built without one says 0)\n",
                    path.c_str(), built, serial, serial);
            ok = false;
        }
    }
    return ok;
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
        if (serial_option && digits) {
            // Leading zeros do not make a serial larger.
            std::string number = value + std::min(strspn(value, "0"), strlen(value) - 1);
            if (!serialReadable(number))
                return 1;
            (!strcmp(argv[i], "--serial") ? serial : live) = atoll(number.c_str());
        } else if (!strcmp(argv[i], "--version") && updateVersionTextValid(value)) {
            version = value;
        } else {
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
    if (version.empty())
        version = std::to_string(serial);
    EVP_PKEY* key = loadPrivateKey(private_path);
    if (!key)
        return 1;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), source).generic_string();
        if (it->path().filename().string()[0] == '.') {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    bool ok = !ec;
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
    if (ok && !base_version.empty() && !programSerialMatches(source, serial))
        ok = false;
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
    int files = _arrayGetSize(&manifest.rows);
    parserDestroy(&manifest, parse_Manifest, false);
    if (!err.empty())
        return fault(err);
    printf("%s%s: serial %lld, version %s, %d files: OK\n", root.c_str(), folder.c_str(), list.serial, version.c_str(),
           files);
    return 0;
}

int main(int argc, char** argv) {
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
