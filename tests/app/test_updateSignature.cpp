// Signed update files: the message form, verification against trusted keys, and
// the verified fetch against the fake server.
#include "updateSignature.h"

#include "fakeHttpServer.h"
#include "testSigningKey.h"

#include <gtest/gtest.h>

TEST(UpdateSignature, MessageBindsContextPathAndExactBody) {
    EXPECT_EQ(updateSignatureMessage("/Pickwell/base/version.txt", "2.73", 4),
              "pickwell-update-v1\n/Pickwell/base/version.txt\n2.73");
    EXPECT_EQ(updateSignatureMessage("/p", std::string("a\0b\n", 4).data(), 4),
              std::string("pickwell-update-v1\n/p\na\0b\n", 26));
    EXPECT_EQ(updateSignatureMessage("/p", nullptr, 0), "pickwell-update-v1\n/p\n");
}

TEST(UpdateSignature, VerifiesOnlyATrustedKeyOverTheSamePathAndBody) {
    TestSigningKey trusted, other;
    std::string path = "/Pickwell/base/version.txt";
    std::string sig = trusted.sign(path, "2.74");
    ASSERT_EQ(sig.size(), 64u);

    // No key trusted: the program's own list is empty, so everything is refused.
    testTrustNoKeys();
    EXPECT_FALSE(updateSignatureVerify(path.c_str(), "2.74", 4, sig.data(), sig.size()));

    testTrustKey(trusted);
    std::string flipped = sig;
    flipped[10] ^= 1;
    struct Case {
        const char* what;
        std::string path, body, sig;
        bool ok;
    } cases[] = {
        {"good", path, "2.74", sig, true},
        {"other body", path, "2.75", sig, false},
        {"body with a line feed", path, "2.74\n", sig, false},
        {"other path", "/Pickwell/games/ATITD/version.txt", "2.74", sig, false},
        {"other key", path, "2.74", other.sign(path, "2.74"), false},
        {"flipped bit", path, "2.74", flipped, false},
        {"short", path, "2.74", sig.substr(0, 63), false},
        {"long", path, "2.74", sig + "x", false},
        {"empty", path, "2.74", "", false},
        {"empty body signed", path, "", trusted.sign(path, ""), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updateSignatureVerify(c.path.c_str(), c.body.data(), c.body.size(), c.sig.data(), c.sig.size()), c.ok)
            << c.what;
    EXPECT_FALSE(updateSignatureVerify(nullptr, "2.74", 4, sig.data(), sig.size()));
    EXPECT_FALSE(updateSignatureVerify(path.c_str(), "2.74", 4, nullptr, 64));
    testTrustNoKeys();
}

TEST(UpdateSignature, VerifiedFetchHandsOverOnlyAVerifiedBody) {
    TestSigningKey trusted, other;
    testTrustKey(trusted);
    FakeHttpServer server;
    const std::string p = "/Pickwell/base/version.txt";
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* error;  // null: success with "2.74"
    } cases[] = {
        {"signed",
         [&] {
             server.serve(p, "2.74");
             server.serve(p + ".sig", trusted.sign(p, "2.74"));
         },
         nullptr},
        {"missing file",
         [&] {
             server.remove(p);
             server.serve(p + ".sig", trusted.sign(p, "2.74"));
         },
         "404 Not Found"},
        // A signature that cannot be fetched names the fetch's cause.
        {"missing signature",
         [&] {
             server.serve(p, "2.74");
             server.remove(p + ".sig");
         },
         "Cannot fetch the signature /Pickwell/base/version.txt.sig: 404 Not Found"},
        {"a server failing after the body", [&] { server.serveStatus(p + ".sig", "503 Service Unavailable"); },
         "Cannot fetch the signature /Pickwell/base/version.txt.sig: 503 Service Unavailable"},
        {"other key", [&] { server.serve(p + ".sig", other.sign(p, "2.74")); },
         "Cannot verify /Pickwell/base/version.txt"},
        {"signed for another path",
         [&] { server.serve(p + ".sig", trusted.sign("/Pickwell/games/x/version.txt", "2.74")); },
         "Cannot verify /Pickwell/base/version.txt"},
        {"body cut short",
         [&] {
             server.serveCut(p, "2.74", 2);
             server.serve(p + ".sig", trusted.sign(p, "2.74"));
         },
         "Cannot verify /Pickwell/base/version.txt"},
        // A signature is 64 bytes: reading ends at the 65th, not when the
        // server stops sending (here after more than a quarter of an hour).
        {"a signature answer that goes on",
         [&] {
             server.serve(p, "2.74");
             server.serveDrip(p + ".sig", trusted.sign(p, "2.74") + std::string(1 << 20, 'x'), 1);
         },
         "Cannot verify /Pickwell/base/version.txt"},
    };
    for (const Case& c : cases) {
        c.setup();
        FetchWait w;
        updateFetchVerified("127.0.0.1", server.port(), p.c_str(), FetchLimits(), w.done(), nullptr);
        ASSERT_TRUE(w.wait()) << c.what;
        EXPECT_EQ(w.error(), c.error ? c.error : "") << c.what;
        EXPECT_EQ(w.body(), c.error ? "" : "2.74") << c.what;
    }
    testTrustNoKeys();
}

// The keys line a build writes into the program file, as publish and verify
// read it back: found wherever it stands among the program's bytes, also
// where the linker put the bare mark after it (the constant the search itself
// uses, followed by a NUL); a key of another length, of NUL characters, or of
// NUL bytes (64 zero digits, a point under which anyone's signature may
// verify) is no key.
TEST(UpdateSignature, ReleaseKeysLineIsFoundWhereverItStandsAndHoldsOnlyKeys) {
    const std::string k1(64, 'a'), k2 = std::string(32, '1') + std::string(32, 'f');
    const std::string mark = UPDATE_RELEASE_KEYS_MARK, bare = mark + std::string(1, '\0');
    const std::string elf = std::string(
        "\x7f"
        "ELF\0\0\0",
        7);
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
        std::vector<std::string> keys;
    } cases[] = {
        {"one key", elf + mark + k1 + "\n" + elf, true, {k1}},
        {"two keys", elf + mark + k1 + " " + k2 + "\n", true, {k1, k2}},
        {"a build without a key", elf + mark + "\n" + elf, true, {}},
        {"the bare mark after the keys line", elf + mark + k1 + "\n" + elf + bare + elf, true, {k1}},
        {"the bare mark before the keys line", elf + bare + elf + mark + k1 + "\n" + elf, true, {k1}},
        {"the bare mark on both sides", bare + mark + k2 + "\n" + bare + bare, true, {k2}},
        {"the bare mark alone", elf + bare + elf, false, {}},
        {"nothing", elf, false, {}},
        {"a key one digit short", elf + mark + k1.substr(1) + "\n", false, {}},
        {"a key one digit long", elf + mark + k1 + "a\n", false, {}},
        {"a key of NUL characters", elf + mark + std::string(64, '\0') + "\n", false, {}},
        {"a key in capitals", elf + mark + std::string(64, 'A') + "\n", false, {}},
        {"a key of NUL bytes", elf + mark + std::string(64, '0') + "\n", true, {}},
        {"a key of NUL bytes beside a key", elf + mark + std::string(64, '0') + " " + k1 + "\n", true, {k1}},
        {"a line without its end", elf + mark + k1, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys = {"left over"};
        EXPECT_EQ(updateReleaseKeysFind(c.bytes.data(), c.bytes.size(), &keys), c.found) << c.what;
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

// A key of NUL bytes trusts no signature: under it, a signature anyone can
// make (the neutral point and 0) would verify for about a quarter of all
// messages, so a key file zeroed by a crash would let anyone sign a release.
TEST(UpdateSignature, AKeyOfNulBytesVerifiesNoSignature) {
    const std::string nul_key(UPDATE_PUBLIC_KEY_SIZE, '\0');
    std::string forged(UPDATE_SIGNATURE_SIZE, '\0');
    forged[0] = 1;
    testTrustPublicKey(nul_key);
    const std::string path = "/Pickwell/base/version.txt";
    for (int i = 0; i < 64; i++) {
        std::string body = "2." + std::to_string(i);
        EXPECT_FALSE(updateSignatureVerifyWithKey((const unsigned char*)nul_key.data(), path.c_str(), body.data(),
                                                  body.size(), forged.data(), forged.size()))
            << body;
        EXPECT_FALSE(updateSignatureVerify(path.c_str(), body.data(), body.size(), forged.data(), forged.size()))
            << body;
    }
    testTrustNoKeys();
}
