// Ed25519 verification of the update server's signed files, through OpenSSL 3.
#include "updateSignature.h"

#include "updateChannel.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

const char UPDATE_SIGNATURE_CONTEXT[] = "pickwell-update-v1\n";
const char UPDATE_TEXT_SIGNATURE_UNFETCHED[] = "Cannot fetch the signature ";

// The release keys, 32 bytes each, from the build option PICKWELL_RELEASE_KEYS.
// Empty until the operator supplies a key: with no key every signed file is
// refused, so the program never trusts what it cannot check.
static const std::vector<std::array<unsigned char, UPDATE_PUBLIC_KEY_SIZE>> built_in_keys = {PICKWELL_RELEASE_KEY_ROWS};

// The same keys as a line of the program file, where publish and verify read
// them back (updateReleaseKeysFind). Defined for the program file, not read
// here: kept even though nothing refers to it.
extern const char pickwell_release_keys_line[];
[[gnu::used]] const char pickwell_release_keys_line[] = "\npickwell-release-keys " PICKWELL_RELEASE_KEYS_TEXT "\n";

const char UPDATE_RELEASE_KEYS_MARK[] = "\npickwell-release-keys ";

bool updateReleaseKeysFind(const char* bytes, size_t len, std::vector<std::string>* keys) {
    std::string_view all(bytes ? bytes : "", bytes ? len : 0);
    const size_t mark_len = strlen(UPDATE_RELEASE_KEYS_MARK), hex_len = 2 * UPDATE_PUBLIC_KEY_SIZE;
    for (size_t at = all.rfind(UPDATE_RELEASE_KEYS_MARK); at != std::string_view::npos;
         at = at ? all.rfind(UPDATE_RELEASE_KEYS_MARK, at - 1) : std::string_view::npos) {
        // Keys of 64 lower-case hex digits, a blank between two, then a line feed.
        keys->clear();
        size_t pos = at + mark_len;
        bool line = false;
        for (bool first = true; pos < all.size(); first = false) {
            if (all[pos] == '\n') {
                line = true;
                break;
            }
            if (!first && all[pos++] != ' ')
                break;
            size_t n = 0;
            while (n < hex_len && pos + n < all.size() && strchr("0123456789abcdef", all[pos + n]) && all[pos + n])
                n++;
            if (n != hex_len)
                break;
            if (all.substr(pos, hex_len).find_first_not_of('0') != std::string_view::npos)
                keys->emplace_back(all.substr(pos, hex_len));  // (a key of NUL bytes is none: see keyIsNul)
            pos += hex_len;
        }
        if (line)
            return true;
    }
    keys->clear();
    return false;
}

std::string updateSignatureMessage(const char* path, const void* body, size_t body_len) {
    std::string msg(UPDATE_SIGNATURE_CONTEXT);
    msg += path ? path : "";
    msg += '\n';
    if (body_len)
        msg.append((const char*)body, body_len);
    return msg;
}

// Whether the raw public key is all NUL bytes: a point of small order, under
// which a signature anyone can make (the neutral point and 0) verifies for
// about a quarter of all messages. A key file zeroed by a crash is such a
// key; it trusts nothing.
static bool keyIsNul(const unsigned char* key) {
    for (int i = 0; i < UPDATE_PUBLIC_KEY_SIZE; i++)
        if (key[i])
            return false;
    return true;
}

// True when sig verifies msg under the raw public key.
static bool verifyWithKey(const unsigned char* key, const std::string& msg, const unsigned char* sig) {
    if (keyIsNul(key))
        return false;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, UPDATE_PUBLIC_KEY_SIZE);
    if (!pkey)
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, sig, UPDATE_SIGNATURE_SIZE, (const unsigned char*)msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

bool updateSignatureVerifyWithKey(const unsigned char* key, const char* path, const void* body, size_t body_len,
                                  const void* sig, size_t sig_len) {
    if (!key || !path || !sig || sig_len != UPDATE_SIGNATURE_SIZE || (!body && body_len))
        return false;
    return verifyWithKey(key, updateSignatureMessage(path, body, body_len), (const unsigned char*)sig);
}

bool updateSignatureVerify(const char* path, const void* body, size_t body_len, const void* sig, size_t sig_len) {
    if (!path || !sig || sig_len != UPDATE_SIGNATURE_SIZE || (!body && body_len))
        return false;
    std::string msg = updateSignatureMessage(path, body, body_len);
    for (const auto& key : built_in_keys)
        if (verifyWithKey(key.data(), msg, (const unsigned char*)sig))
            return true;
    if (updateSignatureTestKeys) {
        int count = 0;
        const unsigned char* keys = updateSignatureTestKeys(&count);
        for (int i = 0; keys && i < count; i++)
            if (verifyWithKey(keys + i * UPDATE_PUBLIC_KEY_SIZE, msg, (const unsigned char*)sig))
                return true;
    }
    return false;
}

// A fetched body, freed with its last owner unless handed on.
struct HeldBody {
    char* data;
    explicit HeldBody(char* d) : data(d) {}
    ~HeldBody() { free(data); }
    HeldBody(const HeldBody&) = delete;
    HeldBody& operator=(const HeldBody&) = delete;
};

void updateFetchVerified(const char* host, int port, const char* path, const FetchLimits& limits,
                         FetchDoneCallback done, void* userdata) {
    std::string host_copy = host ? host : "";
    std::string path_copy = path ? path : "";
    FetchLimits sig_limits = limits;
    sig_limits.max_body = UPDATE_SIGNATURE_SIZE;
    fetchLimited(
        host, port, path, limits,
        [host_copy, port, path_copy, done, sig_limits](void* ud, const char* error, void* data, size_t length) {
            if (error) {
                done(ud, error, nullptr, 0);
                return;
            }
            // The body waits, unused, until its signature has been checked.
            auto body = std::make_shared<HeldBody>((char*)data);
            std::string sig_path = path_copy + ".sig";
            fetchLimited(
                host_copy.c_str(), port, sig_path.c_str(), sig_limits,
                [path_copy, done, body, length](void* ud2, const char* sig_error, void* sig, size_t sig_len) {
                    // A signature that could not be fetched says why; one
                    // longer than a signature is one that does not match.
                    if (sig_error && strcmp(sig_error, "HTTP answer too large") != 0) {
                        std::string text =
                            std::string(UPDATE_TEXT_SIGNATURE_UNFETCHED) + path_copy + ".sig: " + sig_error;
                        done(ud2, text.c_str(), nullptr, 0);
                        return;
                    }
                    bool ok = !sig_error && updateSignatureVerify(path_copy.c_str(), body->data, length, sig, sig_len);
                    free(sig);
                    if (!ok) {
                        char text[1100];
                        snprintf(text, sizeof(text), "Cannot verify %s", path_copy.c_str());
                        done(ud2, text, nullptr, 0);
                        return;
                    }
                    // Hand the body over: the callable owns and frees it.
                    char* data2 = body->data;
                    body->data = nullptr;
                    done(ud2, nullptr, data2, length);
                },
                FetchProgressCallback(), ud);
        },
        FetchProgressCallback(), userdata);
}
