// The application's settings record loaded and saved through the engine:
// defaults, fix-ups after loading, and the last game's accessor that saves
// only on change. Every test runs in its own temporary folder.
#include "Settings.h"

#include "libUtil/fileTestSupport.h"
#include "testSupport.h"
#include "utilSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

TEST_F(SettingsTest, CallbacksAcceptOnlyTheApplicationRecord) {
    ProductionModeOff dev;
    TarnSettings other = {};
    EXPECT_CHECK_FAILS(settingsSetDefaults(&other), "\\(Settings\\*\\)tarn_settings == &settings");
    EXPECT_CHECK_FAILS(settingsPostProcess(&other), "\\(Settings\\*\\)tarn_settings == &settings");
}

}  // namespace
