// The application's settings record loaded and saved through the engine:
// defaults, fix-ups after loading, the last game's accessor that saves only on
// change, and files that do not read whole, which are kept as they are. Every test runs in its own temporary folder.
#include "Settings.h"

#include "libUtil/fileTestSupport.h"
#include "testSupport.h"
#include "utilSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        tarnSettingsSetFilename("settings.txt");
        tarnSettingsNeverSaveSettings(false);
    }
    void TearDown() override {
        tarnSettingsResetControllerButtonMappings();
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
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
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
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

TEST_F(SettingsTest, UpdateServerIsKeptAsWritten) {
    loadWith(kvFile({{"update_host", "updates.example.org:8080"}}));
    EXPECT_STREQ(settings.update_host, "updates.example.org:8080");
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
    } rows[] = {
        {"the guide's block alone, without its version line", "Pair\n\tK update_host\n\tV 127.0.0.1:8080\nEndPair\n",
         "line 1 was refused (Invalid token: Pair: the file does not begin with the line \"version 2\")", nullptr},
        {"one misspelt name among good ones",
         kvFile({{"update_host", "127.0.0.1:8080"}, {"update_hots", "x"}, {"xoffs", "4"}}),
         "line 6 was refused (Unknown setting \"update_hots\" (name not found))", "127.0.0.1:8080"},
        {"a block left open at the end", kvFile({{"xoffs", "4"}}) + "Pair\n\tK last_game\n",
         "line 6 was refused (Unexpected end of text: \"Pair\" block not closed with \"EndPair\")", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
        put("settings.txt", row.file);
        testing::internal::CaptureStdout();
        tarnSettingsLoad();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(tarnSettingsNotRead(), nullptr);
        EXPECT_STREQ(tarnSettingsNotRead(), row.why);
        EXPECT_NE(out.find(std::string("The settings file settings.txt was not read: ") + row.why +
                           ". It is left as it is, and no setting is saved to it until it is mended or removed.\n"),
                  std::string::npos)
            << out;
        EXPECT_STREQ(settings.update_host, row.update_host);
        EXPECT_EQ(get("settings.txt"), row.file);
        settingsSetLastGame("Chosen");
        EXPECT_STREQ(settingsGetLastGame(), "Chosen");
        EXPECT_EQ(get("settings.txt"), row.file) << "the save of the last game";
    }
    // Once mended, the file reads whole and saves go to it again.
    parserDestroy(&settings, parse_Settings, false);
    memset(&settings, 0, sizeof(settings));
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
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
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
        if (row.kind == S_IFREG) {
            chmod("settings.txt", 0644);
            EXPECT_EQ(get("settings.txt"), kvFile({{"xoffs", "4"}}));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all("settings.txt", ec);
}

TEST_F(SettingsTest, CallbacksAcceptOnlyTheApplicationRecord) {
    ProductionModeOff dev;
    TarnSettings other = {};
    EXPECT_CHECK_FAILS(settingsSetDefaults(&other), "\\(Settings\\*\\)tarn_settings == &settings");
    EXPECT_CHECK_FAILS(settingsPostProcess(&other), "\\(Settings\\*\\)tarn_settings == &settings");
}

}  // namespace
