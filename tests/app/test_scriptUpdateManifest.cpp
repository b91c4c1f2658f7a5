// Manifests, the signed hash list and the comparison that decides an update.
#include "scriptUpdateManifest.h"

#include "testSupport.h"
#include "updateTestSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

namespace {

// A content whose CRC-32 has the top bit set, so its row stores a negative crc.
std::string negativeCrcContent() {
    for (int i = 0;; i++) {
        std::string s = "neg" + std::to_string(i);
        if (testCrc(s) < 0)
            return s;
    }
}

std::vector<std::string> names(const std::vector<ManifestFileEntry*>& rows) {
    std::vector<std::string> out;
    for (const ManifestFileEntry* r : rows)
        out.push_back(std::string(r->deleteme ? "-" : "+") + (r->nobackup ? "!" : "") + r->filename);
    return out;
}

struct Manifests {
    Manifest remote{}, local{};
    ~Manifests() {
        parserDestroy(&remote, parse_Manifest, false);
        parserDestroy(&local, parse_Manifest, false);
    }
};

}  // namespace

TEST(ScriptUpdateManifest, CompareDecidesDownloadsDeletionsAndOrphans) {
    TempDir dir;
    std::string neg = negativeCrcContent();
    std::string root = dir.path + "/";
    // The disk as the previous installation and the user left it.
    dir.write("same.lua", "abc");
    dir.write("crc.lua", "abd");
    dir.write("size.lua", "abcd");
    dir.write("empty.lua", "");
    dir.write("neg.lua", neg);
    dir.write("crlf.txt", "a\r\nb\r\n");
    dir.write("removed_same.lua", "old");
    dir.write("removed_changed.lua", "changed");
    dir.write("sub/orphan.lua", "o");
    dir.write("orphan.png", "o");
    dir.write("caps.LUA", "o");
    dir.write("notes.txt", "o");
    dir.write("Old.lua", "o");  // a case variant of a name the old manifest lists
    dir.write(".hidden/x.lua", "o");

    Manifests m;
    std::string remote = testManifestText({
        {"same.lua", "abc"},
        {"crc.lua", "abc"},
        {"size.lua", "ab"},
        {"empty.lua", "xyz"},
        {"missing_zero.lua", ""},  // a size-0 row without its file
        {"gone.lua", "", true},    // a row to delete whose file is absent
        {"neg.lua", neg},
        {"crlf.txt", "a\r\nb\r\n"},
    });
    ASSERT_EQ(manifestReadServer(remote.data(), remote.size(), &m.remote), "");
    std::string local =
        testManifestText({{"removed_same.lua", "old"}, {"removed_changed.lua", "old"}, {"old.lua", "x"}});
    dir.write("local.txt", local);
    manifestLoadLocal(dir.file("local.txt").c_str(), &m.local);
    ASSERT_EQ(_arrayGetSize(&m.local.rows), 3);

    ManifestCompare out;
    std::atomic<int> checked{0};
    manifestCompare(root.c_str(), m.remote, m.local, true, &out, &checked);

    EXPECT_EQ(names(out.download), (std::vector<std::string>{"-removed_changed.lua", "-!removed_same.lua", "+crc.lua",
                                                             "+size.lua", "+empty.lua", "+missing_zero.lua"}));
    char crc_line[256];
    snprintf(crc_line, sizeof(crc_line), "%scrc.lua : CRC mismatch: local: %x manifest: %x", root.c_str(),
             (unsigned)testCrc("abd"), (unsigned)testCrc("abc"));
    EXPECT_EQ(out.log, (std::vector<std::string>{crc_line, root + "size.lua : Size mismatch",
                                                 root + "empty.lua : New file", root + "missing_zero.lua : New file",
                                                 root + "removed_same.lua : Not in new manifest, deleting",
                                                 root + "removed_changed.lua : Not in new manifest, deleting"}));
    EXPECT_EQ(out.download_size, 3 + 2 + 3 + 0);
    EXPECT_EQ(out.deletions, 2);
    EXPECT_EQ(checked.load(), 8);
    EXPECT_EQ(out.orphans, (std::vector<std::string>{"orphan.png", "sub/orphan.lua"}));

    // A program update reports no orphans.
    Manifests m2;
    ASSERT_EQ(manifestReadServer(remote.data(), remote.size(), &m2.remote), "");
    manifestCompare(root.c_str(), m2.remote, m2.local, false, &out, nullptr);
    EXPECT_TRUE(out.orphans.empty());
}

TEST(ScriptUpdateManifest, ServerManifestNeedsExactVersionLineAndTakesAFinalEndLine) {
    std::string body = testManifestText({{"a.lua", "abc"}});
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"plain", body, true},
        {"final end line", body + "\"\"\n", true},
        {"final end line without a line feed", body + "\"\"", true},
        {"CR LF", "Version 1\r\n" + body.substr(10), false},
        {"version 2", "Version 2\n" + body.substr(10), false},
        {"HTML page", "<html>Version 1\n</html>", false},
        {"empty", "", false},
        {"a NUL inside", body + std::string("\0x", 2), false},
    };
    for (const Case& c : cases) {
        Manifests m;
        std::string err = manifestReadServer(c.text.data(), c.text.size(), &m.remote);
        if (c.ok) {
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(_arrayGetSize(&m.remote.rows), 1) << c.what;
        } else {
            EXPECT_EQ(err, "Cannot read manifest file: wrong version.  Try downloading the latest Pickwell.") << c.what;
        }
    }
}

TEST(ScriptUpdateManifest, UnsafeOrOverlongNamesRefuseTheWholeManifest) {
    const std::string long_name(1000, 'a');
    struct Case {
        std::string name;
        bool ok;
        // clang-format off
    } cases[] = {
        {"scripts/a.lua", true}, {"a b.lua", true},  {"../x", false},     {"/tmp/x", false},
        {"a/../../b", false},    {"a\\\\b", false},  {"c:x", false},      {"pack::x", false},
        {"<<x\r\nHost: y>>", false}, {"\"\"", false}, {long_name, true}, {long_name + "aaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // "games/ATITD/" and the name: 1,024 bytes leave no room for the final 0 byte, 1,023 do.
        {std::string(1012, 'a'), false}, {std::string(1011, 'a'), true},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string text = "Version 1\nManifestFileEntry\n\tfilename ok.lua\nEnd\nManifestFileEntry\n\tfilename " +
                           c.name + "\n\tsize 1\nEnd\n";
        Manifests m;
        ASSERT_EQ(manifestReadServer(text.data(), text.size(), &m.remote), "") << c.name;
        std::string err = manifestCheckNames(m.remote, "games/ATITD/");
        if (c.ok)
            EXPECT_EQ(err, "") << c.name;
        else
            EXPECT_EQ(err.rfind("Cannot read manifest file: invalid file name ", 0), 0u) << c.name << " -> " << err;
    }
}

// The updater's own files, as a release of the program ("") or of a game
// would name them, in any letter case and with the dots and blanks that end a
// part of a name on Windows.
TEST(ScriptUpdateManifest, ReleasesMayNotNameTheUpdatersOwnFiles) {
    struct Case {
        const char* collection;
        const char* name;
        bool reserved;
        // clang-format off
    } cases[] = {
        {"", ".pickwell-update.lock", true},             {"", ".Pickwell-Update.Lock.", true},
        {"", ".pickwell-update/journal", true},          {"", ".pickwell-update/stage/PickwellLinux", true},
        {"", ".pickwell-replaced/12-0", true},           {"", "games/.pickwell-update/journal", true},
        {"", "games/.pickwell-replaced/x", true},        {"", "data/manifest.base.txt", true},
        {"", "Data/Update_Serial.Base.txt ", true},      {"", "games/ATITD/data/update_serial.txt", true},
        {"", "games/ATITD/data/manifest.txt", true},     {"", "games/common/data/last_updated.bin", true},
        {"", "GAMES/ATITD/DATA/VERSION.TXT", true},      {"", "games/ATITD/data./version.txt", true},
        {"games/ATITD/", "data/update_serial.txt", true}, {"games/ATITD/", "dAta/update_serial.txt..", true},
        {"games/.pickwell-update/", "a.lua", true},       {"games/ATITD/", "manifest.sha256", true},
        // Not the updater's: the lock lives only in the working folder, and
        // data/ holds records only at a collection's top.
        {"", "games/.pickwell-update.lock", false},      {"", "games/ATITD/data/readme.txt", false},
        {"", "games/ATITD/scripts/data/version.txt", false}, {"", "games/data/version.txt", false},
        {"", "PickwellLinux", false},                    {"games/ATITD/", ".pickwell-update/journal", false},
        {"games/ATITD/", "scripts/data/manifest.txt", false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(updateReleaseNameReserved(c.collection, c.name), c.reserved) << c.collection << c.name;
}

TEST(ScriptUpdateManifest, HashListAndItsAgreementWithTheManifest) {
    std::vector<TestRow> rows = {{"a.lua", "abc"}, {"b c.lua", "x"}, {"old.lua", "", true}};
    ManifestHashList list;
    std::string mt = testManifestText(rows);
    std::string text = testHashListText(7, rows, mt, "v7");
    ASSERT_TRUE(manifestHashListParse(text.data(), text.size(), &list));
    EXPECT_EQ(list.serial, 7);
    EXPECT_EQ(list.manifest_sha256, updateSha256Hex(mt.data(), mt.size()));
    EXPECT_EQ(list.version, "v7");
    EXPECT_EQ(list.sha256.at("b c.lua"), updateSha256Hex("x", 1));
    EXPECT_EQ(manifestHashListText(list), text);

    std::string hex(64, 'a'), bound = "manifest " + hex + "\n";
    for (const std::string& bad :
         {std::string(""), std::string("serial\n"), std::string("serial -1\n"), std::string("serial 1x\n"),
          std::string("Serial 1\n"), "serial 1\n" + bound + hex + " a\n",
          "serial 1\n" + bound + std::string(64, 'A') + "  a\n", "serial 1\n" + bound + hex + "  \n",
          "serial 1\n" + bound + hex + "  a\n" + hex + "  a\n",
          // not bound to a manifest, or bound badly
          "serial 1\n" + hex + "  a\n", std::string("serial 1\n"), "serial 1\nmanifest " + hex.substr(1) + "\n",
          // a version that may not form a path
          "serial 1\n" + bound + "version ../x\n", "serial 1\n" + bound + "version \n"}) {
        EXPECT_FALSE(manifestHashListParse(bad.data(), bad.size(), &list)) << bad;
    }
    std::string last_line = "serial 2\n" + bound + hex + "  a";
    EXPECT_TRUE(manifestHashListParse(last_line.data(), last_line.size(), &list));

    Manifests m;
    ASSERT_EQ(manifestReadServer(mt.data(), mt.size(), &m.remote), "");
    struct Case {
        const char* what;
        std::vector<TestRow> list_rows;
        bool ok;
    } cases[] = {
        {"same rows", rows, true},
        {"a row missing", {{"a.lua", "abc"}}, false},
        {"an extra name", {{"a.lua", "abc"}, {"b c.lua", "x"}, {"z.lua", "z"}}, false},
        {"another name", {{"a.lua", "abc"}, {"b.lua", "x"}}, false},
    };
    for (const Case& c : cases) {
        std::string lt = testHashListText(1, c.list_rows, mt);
        ASSERT_TRUE(manifestHashListParse(lt.data(), lt.size(), &list)) << c.what;
        EXPECT_EQ(manifestListDisagreement(m.remote, list).empty(), c.ok) << c.what;
    }
}

TEST(ScriptUpdateManifest, VersionTextsThatMayFormAPath) {
    for (const char* ok : {"2.74", "v2_1-rc.3", "a", "12345678901234567890123456789012"})
        EXPECT_TRUE(updateVersionTextValid(ok)) << ok;
    for (const char* bad : {"", "2.74\n", "../x", "a/b", "a b", "2.74%20", "123456789012345678901234567890123"})
        EXPECT_FALSE(updateVersionTextValid(bad)) << bad;
    EXPECT_FALSE(updateVersionTextValid(nullptr));
}
