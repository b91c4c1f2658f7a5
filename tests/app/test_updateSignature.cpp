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
