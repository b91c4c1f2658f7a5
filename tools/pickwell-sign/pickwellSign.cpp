// pickwell-sign: the publisher's tool for the update server's signed files.
//
//   pickwell-sign keygen <private key file> <public key file>
//       Makes an Ed25519 key pair: the private key as PEM (mode 0600, never
//       overwritten), the public key as its 32 raw bytes. Prints the public key
//       as a row for the program's list of trusted keys.
//   pickwell-sign sign <private key file> <server path> <file>
//       Writes <file>.sig: the signature of the file for that server path (a
//       version file, for example "/Pickwell/base/version.txt").
//   pickwell-sign publish <private key file> <source folder> <server folder> <out folder>
//       Publishes a collection: copies every file below the source folder
//       (names beginning with "." skipped) into the out folder, writes
//       manifest.txt, the hash list manifest.sha256 with a serial one above
//       the one already published there (1 at first), and the signatures of
//       both for the server folder (for example "/Pickwell/games/ATITD/").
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
            "       pickwell-sign publish <private key file> <source folder> <server folder> <out folder>\n");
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
    printf("{");
    for (size_t i = 0; i < len; i++)
        printf("0x%02x%s", raw[i], i + 1 < len ? ", " : "},\n");
    return 0;
}

static int signFile(const char* private_path, const char* server_path, const char* file) {
    EVP_PKEY* key = loadPrivateKey(private_path);
    std::string body;
    bool ok = key && readFile(file, &body) && signTo(key, server_path, body, std::string(file) + ".sig");
    EVP_PKEY_free(key);
    return ok ? 0 : 1;
}

static int publish(const char* private_path, const char* source, const char* server_folder, const char* out) {
    std::string folder = server_folder;
    if (folder.empty() || folder[0] != '/' || folder.back() != '/') {
        fprintf(stderr, "pickwell-sign: the server folder must begin and end with \"/\"\n");
        return 1;
    }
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
    Manifest manifest{};
    manifest.version = 1;
    std::string list;
    std::string out_dir = std::string(out) + "/";
    bool ok = !ec;
    for (const std::string& name : names) {
        std::string bytes;
        if (!fileIsSafeRelativeName(name.c_str()) || name == "manifest.txt" || name == "manifest.sha256" ||
            name.size() >= 512) {
            fprintf(stderr, "pickwell-sign: refusing the file name %s\n", name.c_str());
            ok = false;
            break;
        }
        if (!readFile(std::string(source) + "/" + name, &bytes) || !writeFile(out_dir + name, bytes)) {
            ok = false;
            break;
        }
        ManifestFileEntry* row = (ManifestFileEntry*)calloc(1, sizeof(ManifestFileEntry));
        row->filename = strdup(name.c_str());
        row->crc = (int)hashCRC32(bytes.data(), bytes.size());
        row->size = (int)bytes.size();
        _arrayAdd(&manifest.rows, row);
        list += updateSha256Hex(bytes.data(), bytes.size()) + "  " + name + "\n";
    }
    char* text = ok ? parserWriteToMem(&manifest, parse_Manifest, 0) : nullptr;
    parserDestroy(&manifest, parse_Manifest, false);
    if (ok && text) {
        long long serial = 0;
        std::string old_list;
        ManifestHashList old;
        if (updateReadDiskFile((out_dir + "manifest.sha256").c_str(), &old_list) &&
            manifestHashListParse(old_list.data(), old_list.size(), &old))
            serial = old.serial;
        list = "serial " + std::to_string(serial + 1) + "\n" + list;
        std::string manifest_text = text;
        ok = writeFile(out_dir + "manifest.txt", manifest_text) &&
             signTo(key, folder + "manifest.txt", manifest_text, out_dir + "manifest.txt.sig") &&
             writeFile(out_dir + "manifest.sha256", list) &&
             signTo(key, folder + "manifest.sha256", list, out_dir + "manifest.sha256.sig");
        if (ok)
            printf("Published %zu files as serial %lld\n", names.size(), serial + 1);
    }
    free(text);
    EVP_PKEY_free(key);
    return ok && text ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && !strcmp(argv[1], "keygen"))
        return keygen(argv[2], argv[3]);
    if (argc == 5 && !strcmp(argv[1], "sign"))
        return signFile(argv[2], argv[3], argv[4]);
    if (argc == 6 && !strcmp(argv[1], "publish"))
        return publish(argv[2], argv[3], argv[4], argv[5]);
    return usage();
}
