// The update channel built into a release: the build option's keys and host,
// written by the build's own script (cmake/updateChannel.cmake), run here as
// the build runs it.
#include "testPaths.h"
#include "updateSignature.h"

#include "testSigningKey.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Writes the update channel header for keys and host with the build's own
// script; its exit status, the header's text in *header.
int writeChannelHeader(const std::string& keys, const std::string& host, const std::string& out, std::string* header) {
    std::string command = "cmake '-DKEYS=" + keys + "' '-DHOST=" + host + "' '-DOUT=" + out + "' -P '" +
                          testSourcePath("/cmake/updateChannel.cmake") + "' > /dev/null 2>&1";
    int status = system(command.c_str());
    header->clear();
    FILE* f = fopen(out.c_str(), "rb");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            header->append(buf, n);
        fclose(f);
    }
    remove(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The key rows of a header: each "{{0x..,...}}" as its bytes.
std::vector<std::string> headerKeys(const std::string& header) {
    std::vector<std::string> keys;
    for (size_t at = header.find("{{"); at != std::string::npos; at = header.find("{{", at + 2)) {
        std::string key;
        size_t end = header.find("}}", at);
        for (size_t p = header.find("0x", at); p != std::string::npos && p < end; p = header.find("0x", p + 2))
            key += (char)strtoul(header.substr(p + 2, 2).c_str(), nullptr, 16);
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

// The build option PICKWELL_RELEASE_KEYS: a key file (as pickwell-sign keygen
// writes it) and a hex key both become rows that verify their key's
// signatures; anything else stops the configuration.
TEST(UpdateSignature, ReleaseKeysBuildOptionBuildsInExactlyTheKeys) {
    TempDir dir;
    TestSigningKey file_key, hex_key;
    std::string key_file = dir.write("release.pub", file_key.publicKey());
    std::string hex;
    for (unsigned char c : hex_key.publicKey()) {
        char two[3];
        snprintf(two, sizeof(two), "%02x", c);
        hex += two;
    }
    std::string header;
    ASSERT_EQ(writeChannelHeader(key_file + ";" + hex, "updates.example.org:8080", dir.file("h.h"), &header), 0);
    EXPECT_NE(header.find("#define PICKWELL_UPDATE_HOST \"updates.example.org:8080\""), std::string::npos) << header;
    std::vector<std::string> keys = headerKeys(header);
    ASSERT_EQ(keys.size(), 2u) << header;
    std::string path = "/Pickwell/base/version.txt";
    std::string sig_file = file_key.sign(path, "2.74"), sig_hex = hex_key.sign(path, "2.74");
    EXPECT_TRUE(updateSignatureVerifyWithKey((const unsigned char*)keys[0].data(), path.c_str(), "2.74", 4,
                                             sig_file.data(), 64));
    EXPECT_TRUE(updateSignatureVerifyWithKey((const unsigned char*)keys[1].data(), path.c_str(), "2.74", 4,
                                             sig_hex.data(), 64));
    EXPECT_FALSE(updateSignatureVerifyWithKey((const unsigned char*)keys[1].data(), path.c_str(), "2.74", 4,
                                              sig_file.data(), 64));

    // No key: no row, and every signed file is refused.
    ASSERT_EQ(writeChannelHeader("", "", dir.file("h.h"), &header), 0);
    EXPECT_TRUE(headerKeys(header).empty()) << header;

    struct Bad {
        const char* what;
        std::string keys, host;
    } bad[] = {
        {"short hex", hex.substr(2), ""},
        {"missing file", dir.file("none.pub"), ""},
        {"file of another size", dir.write("long.pub", file_key.publicKey() + "x"), ""},
        {"host with a path", "", "example.org/x"},
        {"host with a blank", "", "example .org"},
    };
    for (const Bad& b : bad)
        EXPECT_NE(writeChannelHeader(b.keys, b.host, dir.file("h.h"), &header), 0) << b.what;
}
