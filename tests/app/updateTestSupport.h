// Manifest texts for the updater's tests: rows made from file contents, so a
// test states the files and gets the sizes and checksums that describe them.
#pragma once

#include "scriptUpdate.h"
#include "scriptUpdateManifest.h"
#include "testSupport.h"
#include "utilHashTable.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One manifest row: the name and either the content it describes or flags.
struct TestRow {
    std::string name;
    std::string content;
    bool deleteme = false;
};

// The signed CRC-32 of content, as a manifest stores it.
inline int testCrc(const std::string& content) {
    return (int)hashCRC32(content.data(), content.size());
}

// The text of a manifest with rows, in the written form the server publishes
// (zero fields left out, names quoted when they hold a blank).
inline std::string testManifestText(const std::vector<TestRow>& rows) {
    std::string out = "Version 1\n";
    for (const TestRow& r : rows) {
        out += "ManifestFileEntry\n";
        bool quote = r.name.find(' ') != std::string::npos;
        out += "\tfilename " + (quote ? "\"" + r.name + "\"" : r.name) + "\n";
        if (testCrc(r.content))
            out += "\tcrc " + std::to_string(testCrc(r.content)) + "\n";
        if (!r.content.empty())
            out += "\tsize " + std::to_string(r.content.size()) + "\n";
        if (r.deleteme)
            out += "\tdeleteme 1\n";
        out += "End\n";
    }
    return out;
}

// The hash list for rows (those without deleteme) under serial, bound to the
// manifest text it is published with, with the collection's version text
// (none when empty).
inline std::string testHashListText(long long serial, const std::vector<TestRow>& rows, const std::string& manifest,
                                    const std::string& version = "") {
    std::string out = "serial " + std::to_string(serial) + "\n";
    out += "manifest " + updateSha256Hex(manifest.data(), manifest.size()) + "\n";
    if (!version.empty())
        out += "version " + version + "\n";
    for (const TestRow& r : rows)
        if (!r.deleteme)
            out += updateSha256Hex(r.content.data(), r.content.size()) + "  " + r.name + "\n";
    return out;
}

// Every file below root (hidden ones too) with its content, names relative to
// root (links to files as their files; a link that does not open is left
// out); an absent root gives an empty map. The updater's lock file (empty, made
// when an update starts and left in place) is not listed.
inline std::map<std::string, std::string> testTreeSnapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;  // a link to itself is no file, not an error
        if (!it->is_regular_file(kind_ec) || it->path().filename() == ".pickwell-update.lock")
            continue;
        std::string data;
        updateReadDiskFile(it->path().string().c_str(), &data);
        out[it->path().string().substr(root.size())] = data;
    }
    return out;
}

// Runs the queued update records: every one reaches confirmation or its end,
// the confirmation is answered yes, and every record ends. False on a timeout.
inline bool testRunQueuedUpdates() {
    auto settled = [](bool allow_confirm) {
        scriptUpdateTick();
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        for (ScriptUpdate* u : updates) {
            int s = u->state;
            bool ok = s == StateDone || s == StateOrphansCheck || (allow_confirm && s == StateConfirm);
            if (!ok || u->in_flight > 0)
                return false;
        }
        return true;
    };
    if (!waitUntil([&] { return settled(true); }, 20000))
        return false;
    scriptUpdateConfirm(true);
    return waitUntil([&] { return settled(false); }, 20000);
}

// A folder outside the installation holding files, which links made at the
// updater's own names lead to: its contents must be the same after every
// start and update.
enum TestLinkKind { TEST_LINK_TO_FOLDER, TEST_LINK_TO_FILE, TEST_LINK_DANGLING };
struct TestOutsideFolder {
    TempDir dir;
    TestOutsideFolder() {
        dir.write("keep.txt", "keep");
        dir.write("sub/deep.txt", "deep");
    }
    // Makes a link of kind at path, with the folders on its way: to the whole
    // folder, to its file keep.txt, or to its missing file none.txt.
    void link(const std::string& path, TestLinkKind kind) const {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (kind == TEST_LINK_TO_FOLDER)
            std::filesystem::create_directory_symlink(dir.path, path, ec);
        else
            std::filesystem::create_symlink(dir.file(kind == TEST_LINK_TO_FILE ? "keep.txt" : "none.txt"), path, ec);
        EXPECT_FALSE(ec) << "cannot make the link " << path;
    }
    // Every file in it with its content.
    std::map<std::string, std::string> contents() const { return testTreeSnapshot(dir.path + "/"); }
    static const char* kindName(TestLinkKind kind) {
        return kind == TEST_LINK_TO_FOLDER ? "to a folder" : kind == TEST_LINK_TO_FILE ? "to a file" : "dangling";
    }
};
