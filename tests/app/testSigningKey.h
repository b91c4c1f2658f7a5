// Throw-away signing keys for the tests of signed update files. The test program
// defines the signature module's key seam (updateSignatureTestKeys): the keys
// trusted through testTrustKey are accepted in addition to the built-in ones.
#pragma once

#include <string>

// A fresh random Ed25519 key pair, alive as long as the object.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // The 32 raw bytes of the public key.
    std::string publicKey() const;
    // The 64-byte signature of the update message for path and body, as served
    // in "<path>.sig".
    std::string sign(const std::string& path, const std::string& body) const;

private:
    void* pkey;  // EVP_PKEY*
};

// Adds key to the keys this test program trusts. Call it only while no
// verification runs (before starting fetches).
void testTrustKey(const TestSigningKey& key);
// Adds a raw 32-byte public key (as the signing tool writes it) to the keys
// this test program trusts. Same rule as testTrustKey.
void testTrustPublicKey(const std::string& raw);
// Trusts no test key again (the built-in list alone stays).
void testTrustNoKeys();
