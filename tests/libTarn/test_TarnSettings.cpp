// The engine settings record: loading "settings.txt" with defaults, fix-ups
// and key remapping, saving only on change, bad files, controller-button
// remapping and the special-effects switches. Every test runs in its own
// temporary folder.
#include "TarnSettings.h"

#include "TarnGraphics.h"

#include "libUtil/fileTestSupport.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// An application record: the engine part first, then the application's own.
struct AppSettings {
    TarnSettings tarn_settings;
    char* last_game;
    int app_flag;
};

ParseInfo parse_AppSettings[] = {
    {"tarn_settings",
     PARSER_EMBEDDEDSTRUCT,
     offsetof(AppSettings, tarn_settings),
     sizeof(TarnSettings),
     parse_TarnSettings,
     0,
     {}},
    {"last_game", PARSER_STRING, offsetof(AppSettings, last_game), 0, nullptr, 0, {}},
    {"app_flag", PARSER_INT, offsetof(AppSettings, app_flag), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// What the pre-load callback sets (besides the default key mappings).
float g_pre_aspect = -1.0f;
int g_post_calls;

void addKey(TarnSettings* s, int key, int mapped_key) {
    MappedKey* mk = (MappedKey*)calloc(1, sizeof(MappedKey));
    mk->key = key;
    mk->mapped_key = mapped_key;
    _arrayAdd(&s->keymapping, mk);
}

void preLoad(TarnSettings* s) {
    addKey(s, 'w', 1);
    addKey(s, 's', 2);
    s->aspect = g_pre_aspect;
    ((AppSettings*)s)->app_flag = 7;
}

void postLoad(TarnSettings*) {
    g_post_calls++;
}

std::vector<std::pair<int, int>> keyMappings(const TarnSettings* s) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < _arrayGetSize(&s->keymapping); i++)
        out.push_back({s->keymapping[i]->key, s->keymapping[i]->mapped_key});
    return out;
}

class TarnSettingsTest : public TempFolderTest {
protected:
    AppSettings app = {};

    void SetUp() override {
        TempFolderTest::SetUp();
        g_pre_aspect = -1.0f;
        g_post_calls = 0;
        tarnSetSettingsData(parse_AppSettings, sizeof(AppSettings), &app, preLoad, postLoad);
        tarnSettingsSetFilename("settings.txt");
        tarnSettingsNeverSaveSettings(false);
    }
    void TearDown() override {
        tarnSettingsResetControllerButtonMappings();
        parserDestroy(&app, parse_AppSettings, false);
        TempFolderTest::TearDown();
    }

    // Loads with the given file content ("" writes no file); returns the
    // messages printed during the load.
    std::string loadWith(const std::string& content) {
        if (!content.empty())
            put("settings.txt", content);
        testing::internal::CaptureStdout();
        tarnSettingsLoad();
        return testing::internal::GetCapturedStdout();
    }

    // The written file read back into a fresh record.
    static void readBack(AppSettings* out) {
        std::string text = get("settings.txt");
        ASSERT_NE(text, "<missing>");
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        settingsKVPairLoadFromMem(buf.data(), out, parse_AppSettings, nullptr);
    }
};

// A settings file of key/value pairs.
std::string kvFile(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string s = "version 2\n";
    for (const auto& p : pairs)
        s += "Pair\n\tK " + p.first + "\n\tV " + p.second + "\nEndPair\n";
    return s;
}

TEST_F(TarnSettingsTest, NoFileGivesDefaultsAndWritesTheFile) {
    loadWith("");
    const TarnSettings& s = app.tarn_settings;
    EXPECT_EQ(tarn_settings, &app.tarn_settings);
    EXPECT_EQ(s.version, 3);
    EXPECT_EQ(s.vsync, 2);
    EXPECT_EQ(s.fullscreen, 0);
    EXPECT_EQ(s.fullscreen_w, 1024);
    EXPECT_EQ(s.fullscreen_h, 768);
    EXPECT_EQ(s.music, 1);
    EXPECT_EQ(s.sound_fx, 1);
    EXPECT_EQ(s.volume_music, 1.0f);
    EXPECT_EQ(s.volume_sound, 1.0f);
    EXPECT_EQ(s.render_scale, 1.0f);
    EXPECT_EQ(s.aspect, -1.0f);
    EXPECT_EQ(s.safe_area, 1.0f);
    EXPECT_EQ(s.special_effects, 1);
    EXPECT_EQ(app.app_flag, 7);
    EXPECT_EQ(g_post_calls, 1);
    EXPECT_EQ(keyMappings(&s), (std::vector<std::pair<int, int>>{{'w', 1}, {'s', 2}}));
    EXPECT_EQ(tarnSettingsGetMappedKey(1, 0), 'w');
    EXPECT_EQ(tarnSettingsGetMappedKey(2, 0), 's');

    std::string text = get("settings.txt");
    ASSERT_NE(text, "<missing>");
    EXPECT_EQ(text.rfind("version 2\n", 0), 0u);
    EXPECT_NE(text.find("Pair\n\tK tarn_settings.version\n\tV 3\nEndPair\n"), std::string::npos);
    EXPECT_NE(text.find("\tK tarn_settings.keymapping\n\tV STRUCT\n"), std::string::npos);
    EXPECT_NE(text.find("\tK tarn_settings.keymapping.key\n\tV 119\n"), std::string::npos);

    AppSettings back = {};
    readBack(&back);
    EXPECT_EQ(back.tarn_settings.fullscreen_w, 1024);
    EXPECT_EQ(back.app_flag, 7);
    EXPECT_EQ(keyMappings(&back.tarn_settings), keyMappings(&s));
    parserDestroy(&back, parse_AppSettings, false);
}

TEST_F(TarnSettingsTest, SavesOnlyWhenSomethingChanged) {
    loadWith("");
    ASSERT_EQ(remove("settings.txt"), 0);
    tarnSettingsSave();
    EXPECT_EQ(get("settings.txt"), "<missing>");  // unchanged: nothing written

    app.tarn_settings.fullscreen = 2;
    tarnSettingsSave();
    AppSettings back = {};
    readBack(&back);
    EXPECT_EQ(back.tarn_settings.fullscreen, 2);
    parserDestroy(&back, parse_AppSettings, false);

    // A change of letter case alone is a change.
    app.last_game = strdup("Garden");
    tarnSettingsSave();
    ASSERT_EQ(remove("settings.txt"), 0);
    app.last_game[0] = 'g';
    tarnSettingsSave();
    EXPECT_NE(get("settings.txt").find("\tV garden\n"), std::string::npos);
}

TEST_F(TarnSettingsTest, StoredValuesOverrideDefaultsAndOthersKeepThem) {
    loadWith(kvFile({{"tarn_settings.version", "3"},
                     {"tarn_settings.fullscreen", "2"},
                     {"tarn_settings.fullscreen_w", "1920"},
                     {"tarn_settings.fullscreen_h", "1080"},
                     {"tarn_settings.vsync", "0"},
                     {"tarn_settings.volume_music", "0.25"},
                     {"tarn_settings.music", "0"},
                     {"last_game", "\"Two words\""}}));
    const TarnSettings& s = app.tarn_settings;
    EXPECT_EQ(s.fullscreen, 2);
    EXPECT_EQ(s.fullscreen_w, 1920);
    EXPECT_EQ(s.fullscreen_h, 1080);
    EXPECT_EQ(s.vsync, 0);  // version 3 keeps the stored vsync
    EXPECT_EQ(s.volume_music, 0.25f);
    EXPECT_EQ(s.music, 0);
    EXPECT_EQ(s.sound_fx, 1);
    ASSERT_NE(app.last_game, nullptr);
    EXPECT_STREQ(app.last_game, "Two words");
    EXPECT_EQ(app.app_flag, 7);
}

TEST_F(TarnSettingsTest, FixUps) {
    struct Case {
        const char* key;
        const char* value;
        float TarnSettings::*field;
        float expected;
    } cases[] = {
        {"tarn_settings.aspect", "5", &TarnSettings::aspect, -1.0f},
        {"tarn_settings.aspect", "0.4", &TarnSettings::aspect, -1.0f},
        {"tarn_settings.aspect", "1.5", &TarnSettings::aspect, 1.5f},
        {"tarn_settings.aspect", "3", &TarnSettings::aspect, 3.0f},
        {"tarn_settings.render_scale", "0.001", &TarnSettings::render_scale, 1.0f},
        {"tarn_settings.render_scale", "2", &TarnSettings::render_scale, 1.0f},
        {"tarn_settings.render_scale", "0.5", &TarnSettings::render_scale, 0.5f},
        {"tarn_settings.safe_area", "0.3", &TarnSettings::safe_area, 1.0f},
        {"tarn_settings.safe_area", "1.5", &TarnSettings::safe_area, 1.0f},
        {"tarn_settings.safe_area", "0.75", &TarnSettings::safe_area, 0.75f},
        {"tarn_settings.safe_area", "nan", &TarnSettings::safe_area, 1.0f},
        {"tarn_settings.render_scale", "inf", &TarnSettings::render_scale, 1.0f},
    };
    for (const Case& c : cases) {
        parserDestroy(&app, parse_AppSettings, false);
        std::string file = kvFile({{"tarn_settings.version", "3"}, {c.key, c.value}});
        loadWith(file);
        EXPECT_EQ(app.tarn_settings.*c.field, c.expected) << c.key << " " << c.value;
        if (tarnSettingsNotRead()) {
            // A value that is not a finite number is refused: the file is
            // the user's to mend and stays as it is.
            EXPECT_TRUE(std::string(c.value) == "nan" || std::string(c.value) == "inf") << tarnSettingsNotRead();
            EXPECT_EQ(get("settings.txt"), file);
            continue;
        }
        // The fixed value is what the file now holds.
        AppSettings back = {};
        readBack(&back);
        EXPECT_EQ(back.tarn_settings.*c.field, c.expected) << c.key << " " << c.value;
        EXPECT_EQ(back.tarn_settings.version, 3);
        parserDestroy(&back, parse_AppSettings, false);
    }
}

TEST_F(TarnSettingsTest, NonFiniteValuesDoNotPassTheFixUps) {
    // Values set by the application before the load (or read from an older
    // file form) go through the same fix-ups.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        parserDestroy(&app, parse_AppSettings, false);
        g_pre_aspect = bad;
        loadWith("");
        EXPECT_EQ(app.tarn_settings.aspect, -1.0f) << bad;
    }
    parserDestroy(&app, parse_AppSettings, false);
    loadWith("tarn_settings\n\tversion 3\n\trender_scale nan\n\tsafe_area -inf\nEnd\n");
    EXPECT_EQ(app.tarn_settings.render_scale, 1.0f);
    EXPECT_EQ(app.tarn_settings.safe_area, 1.0f);
}

TEST_F(TarnSettingsTest, VersionUpgrades) {
    struct Case {
        const char* file;
        int vsync;
        std::vector<std::pair<int, int>> keys;
        bool converted = false;  // an older form, written anew whole in the current one
    } cases[] = {
        // version 2: vsync forced to 2
        {"version 2\nPair\n\tK tarn_settings.version\n\tV 2\nEndPair\nPair\n\tK tarn_settings.vsync\n\tV 0\nEndPair\n",
         2,
         {{'w', 1}, {'s', 2}}},
        // version 0: stored key mappings dropped, the defaults stand
        {"version 2\nPair\n\tK tarn_settings.version\n\tV 0\nEndPair\n"
         "Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n"
         "Pair\n\tK tarn_settings.keymapping.key\n\tV 120\nEndPair\n"
         "Pair\n\tK tarn_settings.keymapping.mapped_key\n\tV 5\nEndPair\n",
         2,
         {{'w', 1}, {'s', 2}}},
        // the legacy form: a bare record of the engine part
        {"version 1\nfullscreen 2\nvsync 0\nEnd\n", 2, {{'w', 1}, {'s', 2}}, true},
        // the struct form of the whole record
        {"tarn_settings\n\tversion 3\n\tvsync 1\nEnd\nlast_game Moss\n", 1, {{'w', 1}, {'s', 2}}, true},
    };
    for (const Case& c : cases) {
        parserDestroy(&app, parse_AppSettings, false);
        loadWith(c.file);
        EXPECT_EQ(app.tarn_settings.version, 3) << c.file;
        EXPECT_EQ(app.tarn_settings.vsync, c.vsync) << c.file;
        EXPECT_EQ(keyMappings(&app.tarn_settings), c.keys) << c.file;
        AppSettings back = {};
        readBack(&back);
        EXPECT_EQ(back.tarn_settings.version, 3) << c.file;
        if (c.converted) {
            // The settings the old file does not name are written with the
            // values this process has, not as zero.
            EXPECT_EQ(get("settings.txt").rfind("version 2\n", 0), 0u) << c.file;
            EXPECT_EQ(back.tarn_settings.music, 1) << c.file;
            EXPECT_EQ(back.tarn_settings.volume_sound, 1.0f) << c.file;
            EXPECT_EQ(back.app_flag, 7) << c.file;
        } else {
            // A file of the current form gets only what this process changed.
            EXPECT_EQ(get("settings.txt").find("tarn_settings.music"), std::string::npos) << get("settings.txt");
        }
        parserDestroy(&back, parse_AppSettings, false);
    }
    EXPECT_STREQ(app.last_game, "Moss");
}

std::string keymapPairs(const std::vector<std::pair<std::string, std::string>>& maps) {
    std::string s;
    for (const auto& m : maps) {
        s += "Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n";
        s += "Pair\n\tK tarn_settings.keymapping.key\n\tV " + m.first + "\nEndPair\n";
        s += "Pair\n\tK tarn_settings.keymapping.mapped_key\n\tV " + m.second + "\nEndPair\n";
    }
    return s;
}

TEST_F(TarnSettingsTest, StoredKeyMappingsReplaceTheDefaults) {
    loadWith("version 2\nPair\n\tK tarn_settings.version\n\tV 3\nEndPair\n" +
             keymapPairs({{"97", "4"}, {"98", "4"}, {"97", "6"}, {"99", "7"}}));
    // The duplicate of key 97 is dropped, the first mapping kept.
    std::vector<std::pair<int, int>> keys = keyMappings(&app.tarn_settings);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{97, 4}, {98, 4}, {99, 7}}));
    EXPECT_EQ(tarnSettingsGetMappedKey(1, 0), 0);  // the defaults are gone
    // Both keys of mapped key 4; the lookups are rebuilt from the last
    // mapping to the first.
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 0), 98);
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 1), 97);
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 2), 0);
    EXPECT_EQ(tarnSettingsGetMappedKey(7, 0), 99);
    EXPECT_EQ(tarnSettingsGetMappedKey(6, 0), 0);
}

TEST_F(TarnSettingsTest, OutOfRangeMappingsAreReportedAndDropped) {
    std::string out = loadWith(
        "version 2\nPair\n\tK tarn_settings.version\n\tV 3\nEndPair\n" +
        keymapPairs({{"97", "-1"}, {"98", "1000000000"}, {"99", "3"}, {"100", "0"}, {"101", "1023"}, {"102", "1024"}}) +
        "Pair\n\tK tarn_settings.buttonmapping\n\tV STRUCT\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.from\n\tV 300\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.to\n\tV 1\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping\n\tV STRUCT\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.from\n\tV 1\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.to\n\tV -5\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping\n\tV STRUCT\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.from\n\tV 2\nEndPair\n"
        "Pair\n\tK tarn_settings.buttonmapping.to\n\tV 3\nEndPair\n");
    EXPECT_NE(out.find("key 97 mapped to -1"), std::string::npos) << out;
    EXPECT_NE(out.find("key 98 mapped to 1000000000"), std::string::npos) << out;
    EXPECT_NE(out.find("key 102 mapped to 1024"), std::string::npos) << out;
    EXPECT_EQ(out.find("key 100 mapped"), std::string::npos) << out;
    EXPECT_EQ(out.find("key 101 mapped"), std::string::npos) << out;
    EXPECT_NE(out.find("button 300 mapped to 1"), std::string::npos) << out;
    EXPECT_NE(out.find("button 1 mapped to -5"), std::string::npos) << out;
    // 0 and 1023 are the ends of the valid range.
    std::vector<std::pair<int, int>> keys = keyMappings(&app.tarn_settings);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{99, 3}, {100, 0}, {101, 1023}}));
    EXPECT_EQ(tarnSettingsGetMappedKey(3, 0), 99);
    EXPECT_EQ(tarnSettingsGetMappedKey(0, 0), 100);
    EXPECT_EQ(tarnSettingsGetMappedKey(1023, 0), 101);
    ASSERT_EQ(_arrayGetSize(&app.tarn_settings.buttonmapping), 1);
    EXPECT_EQ(tarnInputControllerMap(2), 3);
    EXPECT_EQ(tarnInputControllerMap(1), 1);

    // When every stored key mapping is bad, the defaults stand.
    parserDestroy(&app, parse_AppSettings, false);
    loadWith("version 2\nPair\n\tK tarn_settings.version\n\tV 3\nEndPair\n" + keymapPairs({{"97", "-7"}}));
    EXPECT_EQ(keyMappings(&app.tarn_settings), (std::vector<std::pair<int, int>>{{'w', 1}, {'s', 2}}));
}

// A file that does not read whole is the user's: the defaults stand where it
// could not be read, and the file stays byte for byte as it was, also through
// later saves, with the first refused line named. A file that reads whole
// (values that are not numbers read as 0) is rewritten in the current form.
TEST_F(TarnSettingsTest, BadFilesLeaveTheDefaultsAndAreKept) {
    static const char noise[] = "\x01\x02\xff\xfe garbage {{{ \"unclosed";
    struct Case {
        const char* name;
        std::string file;
        const char* why;    // what tarnSettingsNotRead says; null: the file read whole
        bool used = false;  // some values of it apply (the rest of the file read)
    } cases[] = {
        {"binary noise", std::string(noise, sizeof(noise) - 1), "line 1 was refused (Quoted text is never closed"},
        {"cut short", "version 2\nPair\n\tK tarn_settings.fullscreen_w\n\tV 1", "line 2 was refused (Unexpected end"},
        {"unknown keys", kvFile({{"tarn_settings.no_such_field", "3"}, {"nothing", "x"}}),
         "line 3 was refused (Unknown setting \"tarn_settings.no_such_field\" (name not found)), and 1 more"},
        {"value where a struct is", kvFile({{"tarn_settings.fullscreen.deep", "1"}, {"tarn_settings", "5"}}),
         "line 3 was refused (Unknown setting \"tarn_settings.fullscreen.deep\" (setting value, not structure)), and "
         "1 more"},
        {"not numbers", kvFile({{"tarn_settings.fullscreen_w", "wide"}, {"tarn_settings.aspect", "tall"}}), nullptr},
        {"long key", kvFile({{"tarn_settings.version", "3"}, {std::string(300, 'k'), "1"}}),
         "line 7 was refused (Invalid setting \"kkkk", true},
        {"member before STRUCT", kvFile({{"tarn_settings.keymapping.key", "5"}}),
         "line 3 was refused (Invalid setting \"tarn_settings.keymapping.key\" (no \"STRUCT\" entry"},
        {"missing key", "version 2\nPair\n\tV 5\nEndPair\n", "line 2 was refused (a setting without its K line)"},
        {"huge version", "version 99999999999999999999\n", "line 1 was refused ("},
        {"the pairs without their version line", "Pair\n\tK tarn_settings.fullscreen_w\n\tV 1600\nEndPair\n",
         "line 1 was refused (Invalid token: Pair: the file does not begin with the line \"version 2\")"},
        {"a NUL byte in a value",
         "version 2\nPair\n\tK tarn_settings.fullscreen_w\n\tV 16" + std::string("\0", 1) + "00\nEndPair\n",
         "line 4 holds a NUL byte, and nothing after it was read"},
        {"a NUL byte first", std::string("\0", 1) + kvFile({{"tarn_settings.fullscreen_w", "1600"}}),
         "line 1 holds a NUL byte, and nothing after it was read"},
        {"empty", "\n", nullptr},
        {"indented, below blank lines",
         "\n\n    version 2\n    Pair\n    \tK tarn_settings.music\n    \tV 0\nEndPair\n", nullptr},
        {"the struct form indented", "\n  tarn_settings\n\tmusic 0\n  End\n", nullptr},
        {"comments alone, a \"/*\" never closed",
         "// my notes\n/* to try later:\nPair K tarn_settings.music V 0 EndPair\n",
         "line 2 was refused (\"/*\" comment is never closed with \"*/\")"},
        {"a NUL byte after a \"/*\" never closed: the NUL byte is told",
         "version 2\n/* later:\n" + std::string("\0", 1) + "\n",
         "line 3 holds a NUL byte, and nothing after it was read"},
        {"a \"/*\" never closed after a setting",
         kvFile({{"tarn_settings.music", "0"}}) +
             "/* to try later:\nPair K tarn_settings.fullscreen_w V 1600 EndPair\n",
         "line 6 was refused (\"/*\" comment is never closed with \"*/\")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parserDestroy(&app, parse_AppSettings, false);
        put("settings.txt", c.file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        tarnSettingsLoad();
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const TarnSettings& s = app.tarn_settings;
        EXPECT_EQ(s.version, 3);
        EXPECT_EQ(s.fullscreen_w, 1024);
        EXPECT_EQ(s.fullscreen_h, 768);
        EXPECT_EQ(s.aspect, -1.0f);
        EXPECT_EQ(s.render_scale, 1.0f);
        EXPECT_EQ(keyMappings(&s), (std::vector<std::pair<int, int>>{{'w', 1}, {'s', 2}}));
        if (c.why) {
            ASSERT_NE(tarnSettingsNotRead(), nullptr);
            EXPECT_EQ(std::string(tarnSettingsNotRead()).substr(0, strlen(c.why)), c.why) << tarnSettingsNotRead();
            EXPECT_NE(out.find(std::string("The settings file settings.txt ") +
                               (c.used ? "did not read whole: " : "was not read: ") + tarnSettingsNotRead() +
                               (c.used ? ". The settings read from the rest of it are used, the refused ones are not."
                                       : ". No setting of it is used.") +
                               " It is left as it is"),
                      std::string::npos)
                << out;
            EXPECT_EQ(tarnSettingsNotReadUsed(), c.used);
            EXPECT_EQ(get("settings.txt"), c.file);
            app.tarn_settings.music = 0;
            tarnSettingsSave();
            EXPECT_EQ(get("settings.txt"), c.file) << "a save after the change";
            continue;
        }
        EXPECT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
        // The file is rewritten in the current form.
        AppSettings back = {};
        readBack(&back);
        EXPECT_EQ(back.tarn_settings.version, 3);
        EXPECT_EQ(back.tarn_settings.fullscreen_w, 1024);
        parserDestroy(&back, parse_AppSettings, false);
    }
}

// A save writes what this process changed since it last read or wrote the
// file over the file as it is at that moment: a value written into it
// meanwhile (by its user's editor, by a second copy of the program saving its
// own change) stays unless this process changed that value too. A later save
// of another change keeps it as well.
TEST_F(TarnSettingsTest, ASaveKeepsWhatWasWrittenIntoTheFileMeanwhile) {
    auto rewrite = [](const std::string& from, const std::string& to) {
        std::string text = get("settings.txt");
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        put("settings.txt", text.replace(at, from.size(), to));
    };
    struct Row {
        const char* name;
        std::function<void()> on_disk;  // the other writer's change
        std::function<void()> here;     // this process's change
        std::function<void(const AppSettings&)> check;
    } rows[] = {
        {"another setting each", [&] { rewrite("\tK last_game\nEndPair", "\tK last_game\n\tV Moss\nEndPair"); },
         [&] { app.tarn_settings.fullscreen = 2; },
         [](const AppSettings& back) {
             EXPECT_STREQ(back.last_game, "Moss");
             EXPECT_EQ(back.tarn_settings.fullscreen, 2);
         }},
        {"the same setting: this process's change is written",
         [&] { rewrite("\tK tarn_settings.fullscreen\n\tV 0\n", "\tK tarn_settings.fullscreen\n\tV 1\n"); },
         [&] { app.tarn_settings.fullscreen = 2; },
         [](const AppSettings& back) { EXPECT_EQ(back.tarn_settings.fullscreen, 2); }},
        {"a second copy's key list, a flag here",
         [&] { rewrite("\tK tarn_settings.keymapping.key\n\tV 119\n", "\tK tarn_settings.keymapping.key\n\tV 113\n"); },
         [&] { app.app_flag = 3; },
         [](const AppSettings& back) {
             EXPECT_EQ(keyMappings(&back.tarn_settings), (std::vector<std::pair<int, int>>{{'q', 1}, {'s', 2}}));
             EXPECT_EQ(back.app_flag, 3);
         }},
        {"a setting there, a key list here: the list is written whole",
         [&] { rewrite("\tK tarn_settings.volume_music\n\tV 1\n", "\tK tarn_settings.volume_music\n\tV 0.5\n"); },
         [&] { tarnSettingsMapKey('z', 5); },
         [](const AppSettings& back) {
             EXPECT_EQ(back.tarn_settings.volume_music, 0.5f);
             EXPECT_EQ(keyMappings(&back.tarn_settings),
                       (std::vector<std::pair<int, int>>{{'w', 1}, {'s', 2}, {'z', 5}}));
         }},
        {"a setting there, a key list shortened here: the shorter list is written",
         [&] { rewrite("\tK tarn_settings.volume_music\n\tV 1\n", "\tK tarn_settings.volume_music\n\tV 0.5\n"); },
         [&] { tarnSettingsUnmapKey('s'); },
         [](const AppSettings& back) {
             EXPECT_EQ(back.tarn_settings.volume_music, 0.5f);
             EXPECT_EQ(keyMappings(&back.tarn_settings), (std::vector<std::pair<int, int>>{{'w', 1}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        remove("settings.txt");
        parserDestroy(&app, parse_AppSettings, false);
        loadWith("");
        row.on_disk();
        row.here();
        tarnSettingsSave();
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
        AppSettings back = {};
        readBack(&back);
        row.check(back);
        parserDestroy(&back, parse_AppSettings, false);
        // A later change of another setting keeps the other writer's too.
        app.tarn_settings.sound_fx = 0;
        tarnSettingsSave();
        readBack(&back);
        row.check(back);
        EXPECT_EQ(back.tarn_settings.sound_fx, 0);
        parserDestroy(&back, parse_AppSettings, false);
    }
}

// A list this process changed is written whole where the file has it: its
// old blocks go, the new ones take the place of the first, and the lines
// around it stay; a file without the list gets it appended.
TEST_F(TarnSettingsTest, AChangedListIsWrittenInItsPlace) {
    const std::string head = "version 2\n// movement keys\n";
    const std::string tail = "// sound\nPair\n\tK tarn_settings.music\n\tV 0\nEndPair\n";
    struct Row {
        const char* name;
        std::string file;  // as the user left it
        std::string want;  // after this process unmapped 's' and mapped 'z'
    } rows[] = {
        {"the list in the middle", head + keymapPairs({{"119", "1"}, {"115", "2"}}) + tail,
         head + keymapPairs({{"119", "1"}, {"122", "5"}}) + tail},
        {"a file without the list", head + tail, head + tail + keymapPairs({{"119", "1"}, {"122", "5"}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        remove("settings.txt");
        parserDestroy(&app, parse_AppSettings, false);
        loadWith("");
        put("settings.txt", row.file);
        tarnSettingsUnmapKey('s');
        tarnSettingsMapKey('z', 5);
        tarnSettingsSave();
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
        EXPECT_EQ(get("settings.txt"), row.want);
    }
}

// A save of a shortened key list keeps every comment byte of the file and
// hides no setting: a "*/" on the line of a block that goes stays, and so do
// the comments inside and after the blocks that go. The next start reads
// every setting as it was saved.
TEST_F(TarnSettingsTest, ASaveOfAShortenedListKeepsEveryComment) {
    const std::string first =
        "version 2\nPair K tarn_settings.version V 3 EndPair\n"
        "Pair K tarn_settings.fullscreen_w V 1024 EndPair\n"
        "Pair K tarn_settings.fullscreen_h V 768 EndPair\n"
        "Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n"
        "Pair\n\tK tarn_settings.keymapping.key\n\tV 119\nEndPair\n"
        "Pair\n\tK tarn_settings.keymapping.mapped_key\n\tV 1\nEndPair\n";
    const std::string rest = "Pair\n\tK last_game\n\tV Moss\nEndPair\nPair K app_flag V 3 EndPair\n";
    struct Row {
        const char* name;
        std::string file;  // with the keys w and s
        std::string want;  // once s is unmapped
    } rows[] = {
        {"a block comment that closes on the line of a block that goes",
         first +
             "/* the second key, s:\n*/ Pair K tarn_settings.keymapping V STRUCT EndPair\n"
             "Pair K tarn_settings.keymapping.key V 115 EndPair\n"
             "Pair K tarn_settings.keymapping.mapped_key V 2 EndPair\n" +
             rest,
         first + "/* the second key, s:\n*/\n" + rest},
        {"comments inside and after the blocks that go",
         first +
             "Pair K tarn_settings.keymapping V STRUCT EndPair // the second key\n"
             "Pair\n\tK tarn_settings.keymapping.key\n\tV 115 /* s */\nEndPair\n"
             "Pair K tarn_settings.keymapping.mapped_key V 2 EndPair\n" +
             rest,
         first + "// the second key\n/* s */\n" + rest},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parserDestroy(&app, parse_AppSettings, false);
        loadWith(row.file);
        ASSERT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
        ASSERT_EQ(keyMappings(&app.tarn_settings), (std::vector<std::pair<int, int>>{{'w', 1}, {'s', 2}}));
        EXPECT_EQ(get("settings.txt"), row.file) << "the start changes nothing";
        tarnSettingsUnmapKey('s');
        tarnSettingsSave();
        EXPECT_EQ(tarnSettingsTakeNotSaved(), nullptr);
        EXPECT_EQ(get("settings.txt"), row.want);
        // The next start.
        parserDestroy(&app, parse_AppSettings, false);
        loadWith("");
        EXPECT_EQ(tarnSettingsNotRead(), nullptr) << tarnSettingsNotRead();
        EXPECT_EQ(keyMappings(&app.tarn_settings), (std::vector<std::pair<int, int>>{{'w', 1}}));
        EXPECT_STREQ(app.last_game, "Moss");
        EXPECT_EQ(app.app_flag, 3);
        EXPECT_EQ(get("settings.txt"), row.want);
    }
}

TEST_F(TarnSettingsTest, NeverSaveNeitherReadsNorWrites) {
    put("settings.txt", kvFile({{"tarn_settings.version", "3"}, {"tarn_settings.fullscreen", "2"}}));
    tarnSettingsNeverSaveSettings(true);
    loadWith("");
    EXPECT_EQ(app.tarn_settings.fullscreen, 0);
    EXPECT_EQ(app.tarn_settings.version, 3);
    app.tarn_settings.music = 0;
    tarnSettingsSave();
    EXPECT_EQ(get("settings.txt"), kvFile({{"tarn_settings.version", "3"}, {"tarn_settings.fullscreen", "2"}}));
}

TEST_F(TarnSettingsTest, OtherFileName) {
    tarnSettingsSetFilename("prefs/engine.txt");
    loadWith("");
    EXPECT_EQ(get("settings.txt"), "<missing>");
    EXPECT_NE(get("prefs/engine.txt"), "<missing>");
}

// The settings are read where the save writes them: the working folder, or
// its override folder when that holds the file. A settings file in a search
// folder (the program's own folder, left there by a start with that folder as
// the working folder) belongs to another working folder: it is neither read
// nor changed.
TEST_F(TarnSettingsTest, ReadAndWrittenInTheWorkingFolderOnly) {
    struct Case {
        const char* name;
        const char* folder;  // the search folder holding a file with fullscreen_w 1600
        bool is_override;
        int want_w;
        const char* written;  // where the load's save leaves the file
    } cases[] = {
        {"a file in a search folder is another folder's", "program", false, 1024, "settings.txt"},
        {"a file in the override folder is this folder's", "override", true, 1600, "override/settings.txt"},
    };
    const std::string stored = kvFile({{"tarn_settings.version", "3"}, {"tarn_settings.fullscreen_w", "1600"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileSearchDirsClear();
        remove("settings.txt");
        put(std::string(c.folder) + "/settings.txt", stored);
        fileAddSearchDir(c.folder, c.is_override);
        tarnSetSettingsData(parse_AppSettings, sizeof(AppSettings), &app, preLoad, postLoad);
        loadWith("");
        EXPECT_EQ(app.tarn_settings.fullscreen_w, c.want_w);
        AppSettings back = {};
        if (c.is_override) {
            EXPECT_EQ(get("settings.txt"), "<missing>");
        } else {
            EXPECT_EQ(get(std::string(c.folder) + "/settings.txt"), stored);
        }
        std::string text = get(c.written);
        ASSERT_NE(text, "<missing>");
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        settingsKVPairLoadFromMem(buf.data(), &back, parse_AppSettings, nullptr);
        EXPECT_EQ(back.tarn_settings.fullscreen_w, c.want_w);
        EXPECT_EQ(back.tarn_settings.version, 3);
        parserDestroy(&back, parse_AppSettings, false);
        parserDestroy(&app, parse_AppSettings, false);
        app = AppSettings{};
    }
}

TEST_F(TarnSettingsTest, KeyRemapping) {
    loadWith("");
    const int K = 0x40000041;  // F8
    tarnSettingsMapKey(K, 3);
    tarnSettingsMapKey(K, 4);
    int count = 0;
    for (int i = 0; i < _arrayGetSize(&app.tarn_settings.keymapping); i++)
        count += app.tarn_settings.keymapping[i]->key == K;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tarnSettingsGetMappedKey(3, 0), 0);
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 0), K);

    tarnSettingsMapKey('e', 4);
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 1), 'e');
    tarnSettingsUnmapKey(K);
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 0), 'e');
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 1), 0);
    tarnSettingsUnmapKey('e');
    EXPECT_EQ(tarnSettingsGetMappedKey(4, 0), 0);
    tarnSettingsUnmapKey('e');  // nothing left to remove
    EXPECT_EQ(tarnSettingsGetMappedKey(-1, 0), 0);
    EXPECT_EQ(tarnSettingsGetMappedKey(5000, 0), 0);
    EXPECT_EQ(tarnSettingsGetMappedKey(1, -1), 0);
    EXPECT_EQ(tarnSettingsGetMappedKey(1, 0), 'w');

    // A mapping of key 0 is stored but never looked up.
    tarnSettingsMapKey(0, 9);
    EXPECT_EQ(tarnSettingsGetMappedKey(9, 0), 0);
    tarnSettingsUnmapKey(0);

    // The mappings are saved with the record.
    tarnSettingsMapKey('q', 8);
    tarnSettingsSave();
    AppSettings back = {};
    readBack(&back);
    std::vector<std::pair<int, int>> keys = keyMappings(&back.tarn_settings);
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::make_pair((int)'q', 8)), keys.end());
    parserDestroy(&back, parse_AppSettings, false);

    EXPECT_CHECK_FAILS(tarnSettingsMapKey('x', -1), "Mapped key -1 out of range");
    EXPECT_CHECK_FAILS(tarnSettingsMapKey('x', TARN_MAX_MAPPED_KEY), "out of range");
}

TEST_F(TarnSettingsTest, ControllerButtonRemapping) {
    loadWith("");
    // Mapping a button to itself stores the entry but leaves it unmapped.
    tarnSettingsMapControllerButton(2, 2);
    EXPECT_EQ(_arrayGetSize(&app.tarn_settings.buttonmapping), 1);
    EXPECT_EQ(tarnInputControllerMap(2), 2);

    tarnSettingsMapControllerButton(1, 3);
    EXPECT_EQ(_arrayGetSize(&app.tarn_settings.buttonmapping), 2);
    EXPECT_EQ(tarnInputControllerMap(1), 3);
    EXPECT_EQ(tarnInputControllerMap(3), 3);
    EXPECT_EQ(tarnInputControllerMap(40), 40);
    EXPECT_EQ(tarnInputControllerMap(-2), -2);
    struct {
        int button, expected;
    } to_cases[] = {{3, 1}, {1, 0}, {5, 5}, {2, 2}};
    for (auto c : to_cases)
        EXPECT_EQ(tarnSettingsGetMappedControllerButtonTo(c.button), c.expected) << c.button;

    // A mapping to 0 stores nothing.
    tarnSettingsMapControllerButton(4, 0);
    EXPECT_EQ(_arrayGetSize(&app.tarn_settings.buttonmapping), 2);

    tarnSettingsMapControllerButton(6, 3);
    tarnSettingsUnmapControllerButton(1, 3);
    EXPECT_EQ(_arrayGetSize(&app.tarn_settings.buttonmapping), 1);
    EXPECT_EQ(tarnInputControllerMap(1), 1);
    EXPECT_EQ(tarnInputControllerMap(6), 6);

    tarnSettingsMapControllerButton(7, 8);
    tarnSettingsSave();
    AppSettings back = {};
    readBack(&back);
    ASSERT_EQ(_arrayGetSize(&back.tarn_settings.buttonmapping), 2);
    EXPECT_EQ(back.tarn_settings.buttonmapping[1]->from, 7);
    EXPECT_EQ(back.tarn_settings.buttonmapping[1]->to, 8);
    parserDestroy(&back, parse_AppSettings, false);

    tarnSettingsResetControllerButtonMappings();
    EXPECT_EQ(app.tarn_settings.buttonmapping, nullptr);
    EXPECT_EQ(tarnInputControllerMap(7), 7);

    // Stored mappings come back with the next load.
    parserDestroy(&app, parse_AppSettings, false);
    loadWith("");
    EXPECT_EQ(tarnInputControllerMap(7), 8);
    EXPECT_CHECK_FAILS(tarnSettingsMapControllerButton(TARN_MAX_CONTROLLER_BUTTON, 1), "out of range");
}

TEST_F(TarnSettingsTest, SpecialEffectsSwitches) {
    loadWith("");
    EXPECT_TRUE(tarnUseSpecialEffects());
    app.tarn_settings.special_effects = 0;
    EXPECT_FALSE(tarnUseSpecialEffects());
    app.tarn_settings.special_effects = 1;
    tarnSetSpecialEffects(false);
    EXPECT_FALSE(tarnUseSpecialEffects());
    tarnSetSpecialEffects(true);
    tarn_auto_disable_special_effects = 5;
    EXPECT_FALSE(tarnUseSpecialEffects());
    tarn_auto_disable_special_effects = 0;
    EXPECT_TRUE(tarnUseSpecialEffects());
    tarnDisableSpecialEffects();
    EXPECT_FALSE(tarnUseSpecialEffects());
}

}  // namespace
