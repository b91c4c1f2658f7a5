// The application's settings record loaded and saved through the engine:
// defaults, fix-ups after loading, the last game's accessor that saves only on
// change, and files that do not read whole, which are kept as they are. Every test runs in its own temporary folder.
#include "Settings.h"

#include "libUtil/fileTestSupport.h"
#include "testSupport.h"
#include "utilFileLock.h"
#include "utilSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The descriptors this process has open.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            count++;
        closedir(dir);
    }
    return count;
}

// Stops the copy pid at one moment after another until one falls inside a
// save, where it holds the settings file's lock; false when none did within
// 20 s or the copy could not be stopped.
bool stopInsideASave(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (kill(pid, SIGSTOP) != 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return false;
        bool busy = false;
        fileLockRelease(fileLockTake("settings.txt", 0, &busy));
        if (busy)
            return true;
        if (kill(pid, SIGCONT) != 0)
            return false;
    }
    return false;
}

// Frees the settings record and leaves it zeroed, as before the first load.
void clearSettings() {
    parserDestroy(&settings, parse_Settings, false);
    memset(&settings, 0, sizeof(settings));
}

std::string kvFile(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string s = "version 2\n";
    for (const auto& p : pairs)
        s += "Pair\n\tK " + p.first + "\n\tV " + p.second + "\nEndPair\n";
    return s;
}

class SettingsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        clearSettings();
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        tarnSettingsSetFilename("settings.txt");
        tarnSettingsNeverSaveSettings(false);
    }
    void TearDown() override {
        tarnSettingsResetControllerButtonMappings();
        clearSettings();
        TempFolderTest::TearDown();
    }
    void loadWith(const std::string& content) {
        if (!content.empty())
            put("settings.txt", content);
        testing::internal::CaptureStdout();
        tarnSettingsLoad();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(SettingsTest, FirstStartWritesTheDefaults) {
    loadWith("");
    EXPECT_EQ(settings.keycode_shift, 0xFFE1);
    EXPECT_EQ(settings.keycode_control, 0xFFE3);
    EXPECT_EQ(settings.keycode_alt, 0xFFE9);
    EXPECT_EQ(settings.tarn_settings.vsync, 1);
    EXPECT_EQ(settings.xoffs, 0);
    EXPECT_EQ(settingsGetLastGame(), nullptr);
    std::string text = get("settings.txt");
    for (const char* pair : {"\tK keycode_shift\n\tV 65505\n", "\tK keycode_alt\n\tV 65513\n", "\tK xoffs\n\tV 0\n",
                             "\tK hoffs\n\tV 0\n", "\tK last_game\nEndPair\n", "\tK tarn_settings.vsync\n\tV 1\n"})
        EXPECT_NE(text.find(pair), std::string::npos) << pair;
}

TEST_F(SettingsTest, LoadedValuesAreFixedUp) {
    for (const char* vsync : {"0", "2"}) {
        SCOPED_TRACE(vsync);
        clearSettings();
        loadWith(kvFile({{"tarn_settings.version", "3"},
                         {"tarn_settings.vsync", vsync},
                         {"keycode_alt", "0"},
                         {"keycode_shift", "16"},
                         {"xoffs", "3"},
                         {"yoffs", "20"},
                         {"woffs", "5"},
                         {"hoffs", "7"},
                         {"last_game", ""},
                         {"last_game_admin", "Admin"},
                         {"update_host", ""}}));
        EXPECT_EQ(settings.keycode_alt, 0xFFE9);
        EXPECT_EQ(settings.keycode_shift, 16);
        EXPECT_EQ(settings.keycode_control, 0xFFE3);
        EXPECT_EQ(settings.tarn_settings.vsync, 1);
        EXPECT_EQ(settings.xoffs, 3);
        EXPECT_EQ(settings.yoffs, 20);
        EXPECT_EQ(settings.woffs, 5);
        EXPECT_EQ(settings.hoffs, 7);
        EXPECT_EQ(settings.last_game, nullptr) << "an empty text is no last game";
        EXPECT_STREQ(settings.last_game_admin, "Admin");
        EXPECT_EQ(settingsGetLastGame(), nullptr) << "this process has no raised rights";
        EXPECT_EQ(settings.update_host, nullptr) << "an empty text is no update server";
    }
}

TEST_F(SettingsTest, LastGameIsSavedOnlyWhenItChanges) {
    loadWith("");
    ASSERT_EQ(remove("settings.txt"), 0);
    settingsSetLastGame(nullptr);
    EXPECT_EQ(get("settings.txt"), "<missing>") << "clearing an empty last game writes nothing";

    settingsSetLastGame("ATITD");
    EXPECT_STREQ(settingsGetLastGame(), "ATITD");
    EXPECT_NE(get("settings.txt").find("\tK last_game\n\tV ATITD\n"), std::string::npos);

    ASSERT_EQ(remove("settings.txt"), 0);
    std::string again = "ATITD";
    settingsSetLastGame(again.c_str());
    EXPECT_NE(settingsGetLastGame(), again.c_str()) << "a heap copy";
    EXPECT_EQ(get("settings.txt"), "<missing>") << "an equal text is no change";

    // The stored text itself handed back (as a caller holding it may do).
    settingsSetLastGame(settingsGetLastGame());
    EXPECT_STREQ(settingsGetLastGame(), "ATITD");

    settingsSetLastGame(nullptr);
    EXPECT_EQ(settingsGetLastGame(), nullptr);
    EXPECT_NE(get("settings.txt").find("\tK last_game\nEndPair\n"), std::string::npos);
}

// The README's and the release guide's blocks as a user copies them from a
// terminal: each line indented, and often a blank line above.
TEST_F(SettingsTest, UpdateServerIsKeptAsWritten) {
    struct Row {
        const char* name;
        std::string file;
    } rows[] = {
        {"as the program writes it", kvFile({{"update_host", "updates.example.org:8080"}})},
        {"the README's block, indented by six blanks",
         "      version 2\n      Pair\n      \tK update_host\n      \tV updates.example.org:8080\n      EndPair\n"},
        {"the guide's block, indented by two, tabs turned to blanks",
         "  version 2\n  Pair\n          K update_host\n          V updates.example.org:8080\n  EndPair\n"},
        {"a blank line first", "\n" + kvFile({{"update_host", "updates.example.org:8080"}})},
        {"blank lines and blanks first, a tab before version",
         "\n  \n\t\tversion\t2\n\n  Pair\n\tK update_host\n\n\tV updates.example.org:8080\nEndPair\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearSettings();
        loadWith(row.file);
        EXPECT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
        EXPECT_STREQ(settings.update_host, "updates.example.org:8080");
        EXPECT_EQ(get("settings.txt").rfind(row.file, 0), 0u)
            << "the user's lines stay as written, what the start changed follows them:\n"
            << get("settings.txt");
    }
}

// text in UTF-16 (each byte followed by a zero byte, or after it when
// big_endian), with the byte-order mark first when marked.
std::string utf16(const std::string& text, bool big_endian, bool marked) {
    std::string out = marked ? (big_endian ? "\xfe\xff" : "\xff\xfe") : "";
    for (char c : text) {
        out += big_endian ? std::string("\0", 1) + c : std::string(1, c) + std::string("\0", 1);
    }
    return out;
}

// A settings file that does not read whole holds what the user wrote: it is
// never overwritten (byte for byte the same after the load and after a save
// of a change), what could be read applies, and the console and
// tarnSettingsNotRead (which the program shows on screen) name the line and
// why.
TEST_F(SettingsTest, AFileThatDidNotReadIsKeptAndItsLineNamed) {
    struct Row {
        const char* name;
        std::string file;
        const char* why;
        const char* update_host;  // as read; null: none
        bool used;                // the values read from the rest of it apply
    } rows[] = {
        {"the guide's block alone, without its version line", "Pair\n\tK update_host\n\tV 127.0.0.1:8080\nEndPair\n",
         "line 1 was refused (Invalid token: Pair: the file does not begin with the line \"version 2\")", nullptr,
         false},
        {"one misspelt name among good ones: the line of the name",
         kvFile({{"update_host", "127.0.0.1:8080"}, {"update_hots", "x"}, {"xoffs", "4"}}),
         "line 7 was refused (Unknown setting \"update_hots\" (name not found))", "127.0.0.1:8080", true},
        {"a block on one line, its misspelt name on the next",
         "version 2\nPair K update_host V 127.0.0.1:8080 EndPair\nPair\n\tK\n\t\tupdate_hots V x EndPair\n",
         "line 5 was refused (Unknown setting \"update_hots\" (name not found))", "127.0.0.1:8080", true},
        {"a value that is not a number: the line of the value",
         "version 2\nPair\n\tK tarn_settings.aspect\n\tV nan\nEndPair\n",
         "line 4 was refused (Invalid setting \"tarn_settings.aspect\" (value is not a finite number))", nullptr,
         false},
        {"saved as UTF-16 with its mark, as an editor's \"Unicode\" does",
         utf16(kvFile({{"update_host", "127.0.0.1:8080"}}), false, true), "it is saved as UTF-16: save it as UTF-8",
         nullptr, false},
        {"saved as UTF-16, big-endian, without a mark", utf16(kvFile({{"update_host", "127.0.0.1:8080"}}), true, false),
         "it is saved as UTF-16: save it as UTF-8", nullptr, false},
        {"a block left open at the end", kvFile({{"xoffs", "4"}}) + "Pair\n\tK last_game\n",
         "line 6 was refused (Unexpected end of text: \"Pair\" block not closed with \"EndPair\")", nullptr, true},
        {"a NUL byte between two blocks",
         kvFile({{"xoffs", "4"}}) + std::string("\0", 1) + "Pair\n\tK update_host\n\tV 127.0.0.1:8080\nEndPair\n",
         "line 6 holds a NUL byte, and nothing after it was read", nullptr, true},
        {"a NUL byte inside a value",
         "version 2\nPair\n\tK update_host\n\tV 127.0.0.1" + std::string("\0", 1) + ":8080\nEndPair\n",
         "line 4 holds a NUL byte, and nothing after it was read", nullptr, false},
        {"a block indented in a file of the older form", "version 1\n  Pair\n",
         "line 2 was refused (Invalid token: Pair)", nullptr, true},
        {"saved as UTF-16, big-endian, with its mark", utf16(kvFile({{"update_host", "127.0.0.1:8080"}}), true, true),
         "it is saved as UTF-16: save it as UTF-8", nullptr, false},
        {"a NUL byte alone as the second byte, not UTF-16",
         "v" + std::string("\0", 1) + kvFile({{"update_host", "127.0.0.1:8080"}}).substr(1),
         "line 1 holds a NUL byte, and nothing after it was read", nullptr, false},
        {"a comment never closed, below the settings it hides",
         kvFile({{"xoffs", "4"}}) + "/* later:\nPair\n\tK update_host\n\tV 127.0.0.1:8080\nEndPair\n",
         "line 6 was refused (\"/*\" comment is never closed with \"*/\")", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearSettings();
        put("settings.txt", row.file);
        testing::internal::CaptureStdout();
        tarnSettingsLoad();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(tarnSettingsNotRead(), nullptr);
        EXPECT_STREQ(tarnSettingsNotRead(), row.why);
        EXPECT_EQ(tarnSettingsNotReadUsed(), row.used);
        EXPECT_NE(out.find(std::string("The settings file settings.txt ") +
                           (row.used ? "did not read whole: " : "was not read: ") + row.why + ". " +
                           (row.used ? "The settings read from the rest of it are used, the refused ones are not."
                                     : "No setting of it is used.") +
                           " It is left as it is, and no setting is saved to it until it is mended or removed.\n"),
                  std::string::npos)
            << out;
        EXPECT_STREQ(settings.update_host, row.update_host);
        EXPECT_EQ(get("settings.txt"), row.file);
        settingsSetLastGame("Chosen");
        EXPECT_STREQ(settingsGetLastGame(), "Chosen");
        EXPECT_EQ(get("settings.txt"), row.file) << "the save of the last game";
    }
    // Once mended, the file reads whole and saves go to it again.
    clearSettings();
    loadWith(kvFile({{"update_host", "127.0.0.1:8080"}}));
    EXPECT_EQ(tarnSettingsNotRead(), nullptr);
    settingsSetLastGame("Chosen");
    EXPECT_NE(get("settings.txt").find("\tK update_host\n\tV 127.0.0.1:8080\n"), std::string::npos);
    EXPECT_NE(get("settings.txt").find("\tK last_game\n\tV Chosen\n"), std::string::npos);
}

// What is in the settings file's place but cannot be read as a file is left
// alone, and never waited on: a folder, a FIFO (whose open would wait for a
// writer), a file this process may not read.
TEST_F(SettingsTest, WhatCannotBeReadIsNeverReplaced) {
    struct Row {
        const char* name;
        std::function<bool()> make;  // false: this system cannot make it so
        const char* why;
        mode_t kind;
    } rows[] = {
        {"a folder", [] { return mkdir("settings.txt", 0755) == 0; }, "it is not a file (a folder or a special file)",
         S_IFDIR},
        {"a FIFO", [] { return mkfifo("settings.txt", 0644) == 0; }, "it is not a file (a folder or a special file)",
         S_IFIFO},
        {"a link that leads nowhere (its disk not mounted yet)",
         [] { return symlink("unmounted/disk/settings.txt", "settings.txt") == 0; },
         "it is a link to unmounted/disk/settings.txt, which leads nowhere (a disk not mounted, or a file moved)",
         S_IFLNK},
        {"a link that leads to itself, which no process can open",
         [] { return symlink("settings.txt", "settings.txt") == 0; }, "it cannot be opened for reading", S_IFLNK},
        {"a file that may not be read",
         [] {
             put("settings.txt", kvFile({{"xoffs", "4"}}));
             // A process with every right (root) reads it all the same.
             return chmod("settings.txt", 0) == 0 && access("settings.txt", R_OK) != 0;
         },
         "it cannot be opened for reading", S_IFREG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ec;
        std::filesystem::remove_all("settings.txt", ec);
        clearSettings();
        if (!row.make())
            continue;
        loadWith("");
        ASSERT_NE(tarnSettingsNotRead(), nullptr);
        EXPECT_STREQ(tarnSettingsNotRead(), row.why);
        EXPECT_EQ(settings.keycode_shift, 0xFFE1) << "the defaults";
        settingsSetLastGame("Chosen");
        struct stat st;
        ASSERT_EQ(lstat("settings.txt", &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.kind) << "replaced";
        if (row.kind == S_IFLNK) {
            std::error_code link_ec;
            std::filesystem::path target = std::filesystem::read_symlink("settings.txt", link_ec);
            EXPECT_TRUE(target == "unmounted/disk/settings.txt" || target == "settings.txt") << target;
            EXPECT_FALSE(std::filesystem::exists("unmounted", link_ec)) << "made what the link leads to";
        }
        if (row.kind == S_IFREG) {
            chmod("settings.txt", 0644);
            EXPECT_EQ(get("settings.txt"), kvFile({{"xoffs", "4"}}));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all("settings.txt", ec);
}

// Replaces the first from in text by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A save (choosing a game saves the last game) writes what this process
// changed over the file as it is on disk at that moment: what the user wrote
// into it while the program ran stays. A file it cannot read whole now, or
// one the user made read-only (its write permission bits taken away, which
// holds for root too), is left as it is, and the window is told why once.
TEST_F(SettingsTest, ASaveGoesOverTheFileAsItIsNow) {
    const std::string host = "\tK update_host\n\tV old.example.org\n";
    struct Row {
        const char* name;
        std::function<void()> meanwhile;  // done to the file between the load and the save
        const char* not_saved;            // the start of what the window is told; null: saved
        std::vector<std::string> holds;   // what the file holds after the save
    } rows[] = {
        {"the user's update_host typed in",
         [&] {
             put("settings.txt", replaced(get("settings.txt"), host, "\tK update_host\n\tV new.example.org:8080\n"));
         },
         nullptr,
         {"\tK update_host\n\tV new.example.org:8080\n", "\tK last_game\n\tV Chosen\n"}},
        {"a second copy's last game and offsets saved",
         [&] {
             put("settings.txt",
                 get("settings.txt") + kvFile({{"xoffs", "9"}, {"last_game_admin", "Other"}}).substr(10));
         },
         nullptr,
         {host, "\tK xoffs\n\tV 9\n", "\tK last_game\n\tV Chosen\n", "\tK last_game_admin\n\tV Other\n"}},
        {"a second copy of the program saving its own change",
         [] {
             pid_t pid = fork();
             ASSERT_GE(pid, 0);
             if (pid == 0) {
                 clearSettings();
                 tarnSettingsLoad();
                 settings.hoffs = 7;
                 tarnSettingsSave();
                 _exit(tarnSettingsNotRead() || tarnSettingsTakeNotSaved() ? 1 : 0);
             }
             int status = 0;
             ASSERT_EQ(waitpid(pid, &status, 0), pid);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
         },
         nullptr,
         {host, "\tK hoffs\n\tV 7\n", "\tK last_game\n\tV Chosen\n"}},
        {"removed", [] { ASSERT_EQ(remove("settings.txt"), 0); }, nullptr, {host, "\tK last_game\n\tV Chosen\n"}},
        {"a misspelt name being typed",
         [] { put("settings.txt", get("settings.txt") + "Pair\n\tK update_hots\n\tV x\nEndPair\n"); },
         "The settings file settings.txt was not saved: it does not read whole now (line ",
         {host, "update_hots"}},
        {"a NUL byte",
         [] { put("settings.txt", get("settings.txt") + std::string("\0", 1)); },
         "The settings file settings.txt was not saved: it does not read whole now (line ",
         {host}},
        {"comments alone, a \"/*\" never closed",
         [] { put("settings.txt", "// my notes\n/* to try:\nPair K xoffs V 3 EndPair\n"); },
         "The settings file settings.txt was not saved: it does not read whole now (line 2 was refused (\"/*\" "
         "comment is never closed with \"*/\")). It is left as it is; the next change of a setting tries again.",
         {"// my notes\n/* to try:\n"}},
        {"a comment inside the last game's value, which a save cannot change in place",
         [] { put("settings.txt", get("settings.txt") + "Pair\n\tK last_game\n\tV Mo/* the garden */ss\nEndPair\n"); },
         "The settings file settings.txt was not saved: the changed setting \"last_game\" cannot be written into "
         "its text in place. It is left as it is: write the change into it by hand, or remove it to have it written "
         "anew; the next change of a setting tries again.",
         {host, "\tV Mo/* the garden */ss\n"}},
        {"read-only",
         [] { ASSERT_EQ(chmod("settings.txt", 0444), 0); },
         "The settings file settings.txt is read-only: it is left as it is, and the settings changed in this run are "
         "not saved.",
         {host}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ec;
        std::filesystem::remove_all("settings.txt", ec);
        clearSettings();
        loadWith(kvFile({{"update_host", "old.example.org"}}));
        ASSERT_EQ(tarnSettingsNotRead(), nullptr);
        while (tarnSettingsTakeNotSaved()) {
        }
        row.meanwhile();
        std::string before = get("settings.txt");
        testing::internal::CaptureStdout();
        settingsSetLastGame("Chosen");
        std::string out = testing::internal::GetCapturedStdout();
        const char* told = tarnSettingsTakeNotSaved();
        if (!row.not_saved) {
            EXPECT_EQ(told, nullptr) << told;
        } else {
            ASSERT_NE(told, nullptr);
            EXPECT_EQ(std::string(told).substr(0, strlen(row.not_saved)), row.not_saved) << told;
            EXPECT_NE(out.find(told), std::string::npos) << "the console has it too: " << out;
            EXPECT_EQ(get("settings.txt"), before) << "left as it is";
            // Told once: the next change finds the same problem.
            settingsSetLastGame("Chosen again");
            EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
            EXPECT_EQ(get("settings.txt"), before);
        }
        std::string after = get("settings.txt");
        for (const std::string& part : row.holds)
            EXPECT_NE(after.find(part), std::string::npos) << part << " in\n" << after;
        chmod("settings.txt", 0644);
    }
    // Mended (made writable again), the file takes the next change, with
    // what the user wrote meanwhile.
    std::error_code ec;
    std::filesystem::remove_all("settings.txt", ec);
    clearSettings();
    loadWith(kvFile({{"update_host", "old.example.org"}}));
    ASSERT_EQ(chmod("settings.txt", 0444), 0);
    settingsSetLastGame("Chosen");
    ASSERT_NE(tarnSettingsTakeNotSaved(), nullptr);
    ASSERT_EQ(chmod("settings.txt", 0644), 0);
    put("settings.txt", replaced(get("settings.txt"), host, "\tK update_host\n\tV new.example.org\n"));
    settingsSetLastGame("Later");
    EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
    EXPECT_NE(get("settings.txt").find("\tK last_game\n\tV Later\n"), std::string::npos);
    EXPECT_NE(get("settings.txt").find("\tK update_host\n\tV new.example.org\n"), std::string::npos);

    // The same problem again after a save that wrote is news again: a
    // misspelt name typed, mended, and typed once more.
    const std::string good = get("settings.txt");
    const std::string misspelt = good + "Pair\n\tK update_hots\n\tV x\nEndPair\n";
    for (const char* game : {"First", "Second"}) {
        SCOPED_TRACE(game);
        put("settings.txt", misspelt);
        testing::internal::CaptureStdout();
        settingsSetLastGame(game);
        testing::internal::GetCapturedStdout();
        const char* again = tarnSettingsTakeNotSaved();
        ASSERT_NE(again, nullptr) << "a failure after a good save is told";
        EXPECT_EQ(
            std::string(again).rfind("The settings file settings.txt was not saved: it does not read whole now", 0), 0u)
            << again;
        put("settings.txt", good);
        settingsSetLastGame((std::string(game) + " mended").c_str());
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
        EXPECT_NE(get("settings.txt").find(std::string("\tV \"") + game + " mended\"\n"), std::string::npos)
            << get("settings.txt");
    }

    // A write that fails (here in a folder no process can make, which holds
    // for root too) is told as well: the load's own save of the defaults.
    clearSettings();
    tarnSettingsSetFilename("/proc/no-such-folder/settings.txt");
    testing::internal::CaptureStdout();
    tarnSettingsLoad();
    std::string out = testing::internal::GetCapturedStdout();
    const char* told = tarnSettingsTakeNotSaved();
    ASSERT_NE(told, nullptr) << out;
    EXPECT_EQ(std::string(told).rfind("The settings file /proc/no-such-folder/settings.txt could not be written", 0),
              0u)
        << told;
    EXPECT_NE(out.find(told), std::string::npos) << out;
    tarnSettingsSetFilename("settings.txt");
}

// A save changes the lines of the settings this process changed and no
// other byte: a block the user removed while the program ran stays out,
// comments (also on the changed value's own line), blank lines, indentation
// and line ends stay as they are; a setting the file does not name is
// appended as a block of its own, in the file's own line ends.
TEST_F(SettingsTest, ASaveChangesOnlyTheLinesOfWhatItChanged) {
    struct Row {
        const char* name;
        std::string file;  // the file as the user left it while the program ran
        const char* game;  // what this process saves as its last game
        std::string want;  // the file after the save, byte for byte
    } rows[] = {
        {"the blocks the user removed stay removed", "version 2\nPair\n\tK last_game\n\tV Old\nEndPair\n", "Chosen",
         "version 2\nPair\n\tK last_game\n\tV Chosen\nEndPair\n"},
        {"comments, blank lines and indentation kept",
         "// my settings\nversion 2\n\n  Pair\n  \tK update_host\n  \tV 127.0.0.1:8080 // the test server\n  EndPair\n"
         "/* not now:\nPair K xoffs V 3 EndPair */\nPair\n\tK last_game\n\tV Old // chosen last week\nEndPair\n\n",
         "Chosen",
         "// my settings\nversion 2\n\n  Pair\n  \tK update_host\n  \tV 127.0.0.1:8080 // the test server\n  EndPair\n"
         "/* not now:\nPair K xoffs V 3 EndPair */\nPair\n\tK last_game\n\tV Chosen // chosen last week\nEndPair\n\n"},
        {"a block on one line; a value with blanks is quoted",
         "version 2\nPair K LAST_GAME V Old EndPair // one line\n", "Two words",
         "version 2\nPair K LAST_GAME V \"Two words\" EndPair // one line\n"},
        {"a quoted value and a block without a value",
         "version 2\nPair K last_game V \"Old one\"\nEndPair\nPair\n\tK last_game_admin\nEndPair\n", "New",
         "version 2\nPair K last_game V New\nEndPair\nPair\n\tK last_game_admin\nEndPair\n"},
        {"named twice: both blocks take the value",
         "version 2\nPair K last_game V A EndPair\nPair K xoffs V 2 EndPair\nPair K last_game V B EndPair\n", "C",
         "version 2\nPair K last_game V C EndPair\nPair K xoffs V 2 EndPair\nPair K last_game V C EndPair\n"},
        {"a setting the file does not name is appended",
         "version 2\n// only the server\nPair\n\tK update_host\n\tV x\nEndPair", "Chosen",
         "version 2\n// only the server\nPair\n\tK update_host\n\tV x\nEndPair\nPair\n\tK last_game\n\tV "
         "Chosen\nEndPair\n"},
        {"line ends of another system kept", "version 2\r\nPair\r\n\tK last_game\r\n\tV Old\r\nEndPair\r\n// end\r\n",
         "Chosen", "version 2\r\nPair\r\n\tK last_game\r\n\tV Chosen\r\nEndPair\r\n// end\r\n"},
        {"and taken by an appended block", "version 2\r\n", "Chosen",
         "version 2\r\nPair\r\n\tK last_game\r\n\tV Chosen\r\nEndPair\r\n"},
        {"a value cleared (Back): its V and value go, the comment on its line and the others stay",
         "version 2\nPair\n\tK last_game\n\tV Old // the garden\nEndPair\n// kept\n", nullptr,
         "version 2\nPair\n\tK last_game\n\t// the garden\nEndPair\n// kept\n"},
        {"a value given: the comment on the K line stays there, the V line follows it",
         "version 2\nPair\n\tK last_game // chosen last\nEndPair\n", "Chosen",
         "version 2\nPair\n\tK last_game // chosen last\n\tV Chosen\nEndPair\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearSettings();
        loadWith(kvFile({{"update_host", "x"}, {"last_game", "Old"}}));
        ASSERT_STREQ(settingsGetLastGame(), "Old");
        put("settings.txt", row.file);
        testing::internal::CaptureStdout();
        settingsSetLastGame(row.game);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr) << out;
        EXPECT_EQ(get("settings.txt"), row.want);
    }
    // A file of comments alone keeps them, above every setting.
    clearSettings();
    loadWith(kvFile({{"last_game", "Old"}}));
    put("settings.txt", "// notes, kept\n\n/* and these */");
    settingsSetLastGame("Chosen");
    std::string after = get("settings.txt");
    EXPECT_EQ(after.rfind("// notes, kept\n\n/* and these */\nversion 2\n", 0), 0u) << after;
    EXPECT_NE(after.find("\tK last_game\n\tV Chosen\n"), std::string::npos) << after;
}

// Two copies of the program saving at once, many times each, each its own
// setting, from a start with no settings file (each writes its first one):
// neither copy's last change is lost to the other's replacing the file with
// what it read before.
TEST_F(SettingsTest, TwoCopiesSavingAtOnceKeepBothChanges) {
    ASSERT_EQ(get("settings.txt"), "<missing>");
    const int saves = 400;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t copies[2];
    for (int k = 0; k < 2; k++) {
        copies[k] = fork();
        ASSERT_GE(copies[k], 0);
        if (copies[k] == 0) {
            close(start[1]);
            char go;
            // Both start together: the parent closes its end once both are there.
            if (read(start[0], &go, 1) != 0)
                _exit(3);
            clearSettings();
            tarnSettingsLoad();
            int* field = k == 0 ? &settings.xoffs : &settings.yoffs;
            for (int i = 1; i <= saves; i++) {
                *field = i;
                tarnSettingsSave();
                if (tarnSettingsTakeNotSaved())
                    _exit(2);
            }
            _exit(0);
        }
    }
    close(start[0]);
    close(start[1]);
    for (pid_t copy : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(copy, &status, 0), copy);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The turns leave nothing in the user's folder but the file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.txt"});
    clearSettings();
    loadWith("");
    EXPECT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
    EXPECT_EQ(settings.xoffs, saves);
    EXPECT_EQ(settings.yoffs, saves);
}

// A copy of the program stopped inside a save (under a debugger, or by
// Ctrl-Z) holds the save's turn for as long as it is stopped. A second copy
// started then, with no settings file yet, saves its first one at its start,
// before its window opens: it waits a bounded time, goes on without saving,
// and says so on the console and to the window. Once the stopped copy is
// gone, saves go through again.
TEST_F(SettingsTest, ACopyStoppedInsideItsSaveHoldsTheNextCopyUpOnlyForAWhile) {
    // Ends the copy at the end of the test, whatever happened.
    struct Copy {
        pid_t pid = -1;
        ~Copy() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } first, second;
    loadWith("");
    first.pid = fork();
    ASSERT_GE(first.pid, 0);
    if (first.pid == 0) {
        clearSettings();
        tarnSettingsLoad();
        for (int i = 1;; i++) {
            settings.xoffs = i;
            tarnSettingsSave();
        }
    }
    ASSERT_TRUE(stopInsideASave(first.pid)) << "the first copy was never stopped inside a save";
    ASSERT_EQ(remove("settings.txt"), 0);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    second.pid = fork();
    ASSERT_GE(second.pid, 0);
    if (second.pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        // As a copy just started: nothing saved yet.
        clearSettings();
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        auto start = std::chrono::steady_clock::now();
        tarnSettingsLoad();
        long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const char* told = tarnSettingsTakeNotSaved();
        printf("\n@told %s\n@ms %lld\n", told ? told : "(nothing)", ms);
        fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    std::string report;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int left =
            (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        struct pollfd p = {out[0], POLLIN, 0};
        char buf[4096];
        ssize_t n = left > 0 && poll(&p, 1, left) == 1 ? read(out[0], buf, sizeof(buf)) : -1;
        if (n <= 0)
            break;
        report.append(buf, (size_t)n);
    }
    close(out[0]);
    size_t told_at = report.find("\n@told ");
    ASSERT_NE(told_at, std::string::npos) << "the second copy still waits after 20 s:\n" << report;
    const std::string console = report.substr(0, told_at);
    const std::string told = report.substr(told_at + 7, report.find("\n@ms ") - told_at - 7);
    const long long ms = atoll(report.c_str() + report.find("\n@ms ") + 5);
    EXPECT_EQ(told.rfind("The settings file settings.txt was not saved: another copy of the program has been saving "
                         "it for more than 3 seconds",
                         0),
              0u)
        << told;
    EXPECT_NE(console.find(told), std::string::npos) << "the console has it too: " << console;
    EXPECT_GE(ms, 3000) << "gave up before its time";
    EXPECT_EQ(get("settings.txt"), "<missing>") << "saved while the first copy was inside its save";

    kill(first.pid, SIGKILL);
    waitpid(first.pid, nullptr, 0);
    first.pid = -1;
    clearSettings();
    loadWith("");
    settingsSetLastGame("Chosen");
    EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
    EXPECT_NE(get("settings.txt").find("\tK last_game\n\tV Chosen\n"), std::string::npos) << get("settings.txt");
}

// The save at exit writes a change the last save could not write, once what
// held it back is gone; a change no save was asked for (the music key's) is
// not written at exit, even after a run whose save could not write.
TEST_F(SettingsTest, TheSaveAtExitWritesOnlyAChangeASaveCouldNotWrite) {
    const std::string misspelt = "Pair\n\tK update_hots\n\tV x\nEndPair\n";
    // A save that finds the file not reading whole, then the file mended.
    auto failed_save = [&] {
        const std::string good = get("settings.txt");
        put("settings.txt", good + misspelt);
        testing::internal::CaptureStdout();
        settingsSetLastGame("Chosen");
        testing::internal::GetCapturedStdout();
        ASSERT_NE(tarnSettingsTakeNotSaved(), nullptr) << "saved over a misspelt name";
        put("settings.txt", good);
    };
    struct Row {
        const char* name;
        std::function<void()> run;  // between the load and the exit
        std::string holds, lacks;   // in the file after the exit
    } rows[] = {
        {"a choice a misspelt name held back, mended before the exit", failed_save, "\tK last_game\n\tV Chosen\n",
         misspelt},
        {"the music switched off by its key, after a run whose save could not write",
         [&] {
             failed_save();
             clearSettings();
             loadWith("");
             ASSERT_EQ(tarnSettingsNotRead(), nullptr);
             settings.tarn_settings.music = 0;
         },
         "\tK update_host\n\tV old.example.org\n", "\tK tarn_settings.music\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ec;
        std::filesystem::remove_all("settings.txt", ec);
        clearSettings();
        loadWith(kvFile({{"update_host", "old.example.org"}}));
        row.run();
        tarnSettingsSaveAtExit();
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
        const std::string after = get("settings.txt");
        EXPECT_NE(after.find(row.holds), std::string::npos) << after;
        EXPECT_EQ(after.find(row.lacks), std::string::npos) << after;
    }
}

// What fd gives until its text holds mark or it ends, 20 s at most.
std::string readUntil(int fd, const std::string& mark) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find(mark) == std::string::npos) {
        int left =
            (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        struct pollfd p = {fd, POLLIN, 0};
        char buf[4096];
        ssize_t n = left > 0 && poll(&p, 1, left) == 1 ? read(fd, buf, sizeof(buf)) : -1;
        if (n <= 0)
            break;
        text.append(buf, (size_t)n);
    }
    return text;
}

// The number after "@name " in a report; -1 when it is not there.
long long reported(const std::string& report, const std::string& name) {
    size_t at = report.find("\n@" + name + " ");
    return at == std::string::npos ? -1 : atoll(report.c_str() + at + name.size() + 3);
}

// Copy A is stopped inside its save of its own last game; copy B chooses a
// game meanwhile: its save waits a while, gives up and says so once. B's
// second choice, while A still holds the file, neither waits nor asks again,
// and leaves no second waiting descriptor. A goes on and writes its choice;
// B's last choice, kept, is written by B's save at exit over A's.
TEST_F(SettingsTest, AChoiceAnotherCopyHeldBackIsWrittenAtExit) {
    struct Copy {
        pid_t pid = -1;
        ~Copy() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } a, b;
    loadWith("");
    int stop_a[2];
    ASSERT_EQ(pipe(stop_a), 0);
    a.pid = fork();
    ASSERT_GE(a.pid, 0);
    if (a.pid == 0) {
        // Chooses games until told to stop, which it looks for after a save.
        close(stop_a[1]);
        clearSettings();
        tarnSettingsLoad();
        for (int i = 1;; i++) {
            settingsSetLastGame(i % 2 ? "A1" : "A2");
            struct pollfd p = {stop_a[0], POLLIN, 0};
            if (poll(&p, 1, 0) == 1)
                _exit(0);
        }
    }
    close(stop_a[0]);
    ASSERT_TRUE(stopInsideASave(a.pid)) << "copy A was never stopped inside a save";

    int out[2], exit_b[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(exit_b), 0);
    b.pid = fork();
    ASSERT_GE(b.pid, 0);
    if (b.pid == 0) {
        close(out[0]);
        close(exit_b[1]);
        dup2(out[1], 1);
        clearSettings();
        tarnSettingsLoad();
        auto ms = [](std::chrono::steady_clock::time_point start) {
            return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    start)
                .count();
        };
        for (const char* game : {"B1", "B2"}) {
            auto start = std::chrono::steady_clock::now();
            settingsSetLastGame(game);
            long long waited = ms(start);
            const char* told = tarnSettingsTakeNotSaved();
            printf("\n@ms %lld\n@told %s\n@fds %d\n", waited, told ? told : "(nothing)", openDescriptors());
        }
        printf("\n@chosen\n");
        fflush(stdout);
        // Exits when the test lets it: its save at exit, as the program's.
        char go;
        if (read(exit_b[0], &go, 1) < 0)
            _exit(2);
        tarnSettingsSaveAtExit();
        const char* told = tarnSettingsTakeNotSaved();
        printf("\n@exit %s\n@done\n", told ? told : "(nothing)");
        fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    close(exit_b[0]);
    std::string report = readUntil(out[0], "\n@chosen\n");
    ASSERT_NE(report.find("\n@chosen\n"), std::string::npos) << "copy B still chooses after 20 s:\n" << report;
    const std::string not_saved =
        "The settings file settings.txt was not saved: another copy of the program has been saving it for more than 3 "
        "seconds";
    size_t first = report.find("\n@ms ");
    size_t second = report.find("\n@ms ", first + 1);
    ASSERT_NE(second, std::string::npos) << report;
    const std::string one = report.substr(first, second - first), two = report.substr(second);
    EXPECT_GE(reported(one, "ms"), 3000) << "the first choice's save gave up before its time";
    EXPECT_NE(one.find("\n@told " + not_saved), std::string::npos) << one;
    EXPECT_LT(reported(two, "ms"), 3000) << "the second choice's save waited again for the same copy";
    EXPECT_NE(two.find("\n@told (nothing)\n"), std::string::npos) << "asked again: " << two;
    EXPECT_EQ(reported(two, "fds"), reported(one, "fds")) << "a second given-up wait keeps a descriptor";

    // A goes on, writes its own choice and ends.
    ASSERT_EQ(write(stop_a[1], "x", 1), 1);
    ASSERT_EQ(kill(a.pid, SIGCONT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(a.pid, &status, 0), a.pid);
    a.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(stop_a[1]);
    const std::string by_a = get("settings.txt");
    EXPECT_TRUE(by_a.find("\tV A1\n") != std::string::npos || by_a.find("\tV A2\n") != std::string::npos) << by_a;

    close(exit_b[1]);
    report += readUntil(out[0], "\n@done\n");
    close(out[0]);
    ASSERT_EQ(waitpid(b.pid, &status, 0), b.pid);
    b.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(report.find("\n@exit (nothing)"), std::string::npos) << report;
    const std::string after = get("settings.txt");
    EXPECT_NE(after.find("\tK last_game\n\tV B2\n"), std::string::npos) << "B's choice is lost:\n" << after;
    EXPECT_EQ(after.find("\tV A "), std::string::npos) << after;
    clearSettings();
    loadWith("");
    EXPECT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
    EXPECT_STREQ(settingsGetLastGame(), "B2");
}

TEST_F(SettingsTest, CallbacksAcceptOnlyTheApplicationRecord) {
    ProductionModeOff dev;
    TarnSettings other = {};
    EXPECT_CHECK_FAILS(settingsSetDefaults(&other), "\\(Settings\\*\\)tarn_settings == &settings");
    EXPECT_CHECK_FAILS(settingsPostProcess(&other), "\\(Settings\\*\\)tarn_settings == &settings");
}

}  // namespace
