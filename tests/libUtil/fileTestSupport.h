// Temporary folders for the file tests: each test runs inside a fresh folder
// under the system's temporary folder that is removed afterwards, with the
// search folders cleared. What differs per system (the file size limit, which
// needs a test may skip for) is in fileTestPlatform.h, one per platform.
#pragma once

#include "testSupport.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilSystem.h"

#include <dirent.h>
#include <fileTestPlatform.h>  // found on the include path: each platform's own
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A fresh folder under /tmp, made the working folder for the test's lifetime.
class TempFolderTest : public ::testing::Test {
protected:
    std::unique_ptr<TempDir> folder;
    std::string root;

    void SetUp() override {
        folder = std::make_unique<TempDir>(TempDir::ENTER);
        root = folder->path;
        ASSERT_FALSE(root.empty());
        fileSearchDirsClear();
        fileSetDefaultDir("");
        fileAllowCaseInsensitiveSearch(false);
    }
    void TearDown() override {
        fileSearchDirsClear();
        fileSetDefaultDir("");
        fileAllowCaseInsensitiveSearch(false);
        folder.reset();
    }

    // Writes a file relative to the working folder, making its folders.
    static void put(const std::string& rel, const std::string& content) {
        makeDirsForFile(rel.c_str());
        FILE* f = fopen(rel.c_str(), "wb");
        ASSERT_NE(f, nullptr) << rel;
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    // Whole content of a file on disk; "<missing>" when it cannot be read.
    static std::string get(const std::string& rel) {
        FILE* f = fopen(rel.c_str(), "rb");
        if (!f)
            return "<missing>";
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    }
    static void mkdirs(const std::string& rel) { makeDirsForFile((rel + "/").c_str()); }
    // Names in a folder on disk, sorted.
    static std::vector<std::string> listDisk(const std::string& rel) {
        std::vector<std::string> names;
        DIR* d = opendir(rel.c_str());
        if (!d)
            return names;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Pumps the main-thread queue until done() holds or five seconds pass.
inline bool pumpUntil(const std::function<bool()>& done) {
    return waitUntil([&] {
        if (done())
            return true;
        asyncPumpEvents(1);
        return done();
    });
}

// Skips the running test, with the reason, when the system lacks need.
#define SKIP_WITHOUT(need)                                \
    do {                                                  \
        if (const char* missing_ = fileTestMissing(need)) \
            GTEST_SKIP() << missing_;                     \
    } while (0)
