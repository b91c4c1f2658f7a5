// What is built into a release: the update channel's keys and host, and the
// program's version and web site, written by the build's own scripts
// (cmake/updateChannel.cmake, cmake/appRelease.cmake), run here as the build
// runs them.
#include "testPaths.h"
#include "updateSignature.h"

#include "testSigningKey.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs the build's script (a file of cmake/) with definitions ("-DNAME=value"
// each) writing out; its exit status, the header's text in *header.
int writeHeader(const std::string& script, const std::vector<std::string>& definitions, const std::string& out,
                std::string* header) {
    std::string command = "cmake";
    for (const std::string& d : definitions)
        command += " '" + d + "'";
    command += " '-DOUT=" + out + "' -P '" + testSourcePath("/cmake/" + script) + "' > /dev/null 2>&1";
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

// Writes the update channel header for keys and host.
int writeChannelHeader(const std::string& keys, const std::string& host, const std::string& out, std::string* header) {
    return writeHeader("updateChannel.cmake", {"-DKEYS=" + keys, "-DHOST=" + host}, out, header);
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
        {"file shorter than a key", dir.write("short.pub", file_key.publicKey().substr(1)), ""},
        // A key file zeroed by a crash, and the same key written out.
        {"file of NUL bytes", dir.write("nul.pub", std::string(32, '\0')), ""},
        {"hex key of NUL bytes", std::string(64, '0'), ""},
        {"host with a path", "", "example.org/x"},
        {"host with a blank", "", "example .org"},
        {"host with a scheme", "", "http://example.org"},
        {"port 0", "", "example.org:0"},
        {"port above 65535", "", "example.org:65536"},
        {"port of six digits", "", "example.org:000080"},
    };
    for (const Bad& b : bad)
        EXPECT_NE(writeChannelHeader(b.keys, b.host, dir.file("h.h"), &header), 0) << b.what;
}

// The build options PICKWELL_VERSION, PICKWELL_SITE and PICKWELL_RELEASE_SERIAL:
// a version of the form a published version has, a site that is plain text and
// a serial the program reads go into the program; anything else stops the
// configuration.
TEST(UpdateChannel, VersionAndSiteBuildOptions) {
    TempDir dir;
    struct Case {
        std::string version, site;
        bool ok;
    } cases[] = {
        {"2.74", "", true},
        {"2026-12-16_rc.1", "https://example.org/pickwell?from=menu&x=%20", true},
        {std::string(32, '9'), "example.org", true},
        {"", "", false},
        {std::string(33, '9'), "", false},
        {"2.74 beta", "", false},
        {"2.74\"", "", false},
        {"2.74", "https://example.org/\"x", false},
        {"2.74", "https://example.org/\\x", false},
        {"2.74", "https://example.org/\tx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + " " + c.site);
        std::string header;
        int status =
            writeHeader("appRelease.cmake", {"-DVERSION=" + c.version, "-DSITE=" + c.site}, dir.file("r.h"), &header);
        EXPECT_EQ(status == 0, c.ok);
        if (c.ok) {
            EXPECT_NE(header.find("#define PICKWELL_RELEASE_VERSION \"" + c.version + "\"\n"), std::string::npos)
                << header;
            EXPECT_NE(header.find("#define PICKWELL_RELEASE_SITE \"" + c.site + "\"\n"), std::string::npos) << header;
        }
    }
    // PICKWELL_RELEASE_SERIAL: none (0), or a whole number the program reads,
    // written without leading zeros; anything else stops the configuration.
    struct Serial {
        std::string given, written;  // written "" when refused
    } serials[] = {
        {"", "0"},
        {"8", "8"},
        {"0012", "12"},
        {std::string(18, '9'), std::string(18, '9')},
        {"1" + std::string(18, '0'), ""},
        {"-1", ""},
        {"8a", ""},
        {"1e3", ""},
    };
    for (const Serial& c : serials) {
        SCOPED_TRACE("serial " + c.given);
        std::string header;
        int status = writeHeader("appRelease.cmake", {"-DVERSION=2.74", "-DSITE=", "-DSERIAL=" + c.given},
                                 dir.file("r.h"), &header);
        EXPECT_EQ(status == 0, !c.written.empty());
        if (!c.written.empty()) {
            EXPECT_NE(header.find("#define PICKWELL_RELEASE_SERIAL_TEXT \"" + c.written + "\"\n"), std::string::npos)
                << header;
        }
    }
}
