// Throw-away signing keys and the test program's trusted-key seam.
#include "testSigningKey.h"

#include "updateSignature.h"

#include <openssl/evp.h>

#include <stdexcept>

static std::string trusted;  // 32 bytes per trusted key

const unsigned char* updateSignatureTestKeys(int* count) {
    *count = (int)(trusted.size() / UPDATE_PUBLIC_KEY_SIZE);
    return (const unsigned char*)trusted.data();
}

void testTrustKey(const TestSigningKey& key) {
    trusted += key.publicKey();
}

void testTrustPublicKey(const std::string& raw) {
    if (raw.size() == UPDATE_PUBLIC_KEY_SIZE)
        trusted += raw;
}

void testTrustNoKeys() {
    trusted.clear();
}

TestSigningKey::TestSigningKey() : pkey(nullptr) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &made) != 1)
        throw std::runtime_error("cannot make an Ed25519 key");
    EVP_PKEY_CTX_free(ctx);
    pkey = made;
}

TestSigningKey::~TestSigningKey() {
    EVP_PKEY_free((EVP_PKEY*)pkey);
}

std::string TestSigningKey::publicKey() const {
    unsigned char raw[UPDATE_PUBLIC_KEY_SIZE];
    size_t len = sizeof(raw);
    EVP_PKEY_get_raw_public_key((EVP_PKEY*)pkey, raw, &len);
    return std::string((const char*)raw, len);
}

std::string TestSigningKey::sign(const std::string& path, const std::string& body) const {
    std::string msg = updateSignatureMessage(path.c_str(), body.data(), body.size());
    unsigned char sig[UPDATE_SIGNATURE_SIZE];
    size_t len = sizeof(sig);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, (EVP_PKEY*)pkey) != 1 ||
        EVP_DigestSign(ctx, sig, &len, (const unsigned char*)msg.data(), msg.size()) != 1)
        throw std::runtime_error("cannot sign");
    EVP_MD_CTX_free(ctx);
    return std::string((const char*)sig, len);
}
