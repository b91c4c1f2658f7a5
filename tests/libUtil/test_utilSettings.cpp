// Key/value settings files: the exact "version 2" text, loading the current,
// key/value and legacy forms, and the problems a damaged file can hold.
#include "parserFixture.h"
#include "settingsFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilSettings.h"
#include "utilString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An older layout of the same record.
ParseInfo parse_AppSettingsLegacy[] = {
    {"Version", PARSER_INT, offsetof(AppSettings, tarn_settings.version), 0, nullptr, 0, {}},
    {"Fullscreen", PARSER_INT, offsetof(AppSettings, tarn_settings.fullscreen), 0, nullptr, 0, {}},
    {"LastGame", PARSER_STRING, offsetof(AppSettings, last_game), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

KeyMap* keyMap(int key, int mapped) {
    KeyMap* k = (KeyMap*)calloc(1, sizeof(KeyMap));
    k->key = key;
    k->mapped_key = mapped;
    return k;
}

// The record every load test starts from: its values are the defaults.
AppSettings defaults() {
    AppSettings s = {};
    s.tarn_settings.version = 3;
    s.tarn_settings.scale = 1.0f;
    s.volume = 0.75f;
    s.last_game = strdup("Default Game");
    return s;
}

const char* const SAVED_TEXT =
    "version 2\n"
    "Pair\n\tK tarn_settings.version\n\tV 3\nEndPair\n"
    "Pair\n\tK tarn_settings.fullscreen\n\tV 0\nEndPair\n"
    "Pair\n\tK tarn_settings.scale\n\tV 0.5\nEndPair\n"
    "Pair\n\tK tarn_settings.name\n\tV \"two words\"\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping.key\n\tV 109\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping.mapped_key\n\tV 32\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping.key\n\tV 110\nEndPair\n"
    "Pair\n\tK tarn_settings.keymapping.mapped_key\n\tV 0\nEndPair\n"
    "Pair\n\tK last_game\n\tV <<say \"hi\">>\nEndPair\n"
    "Pair\n\tK pooled\nEndPair\n"
    "Pair\n\tK volume\n\tV 1e-07\nEndPair\n"
    "Pair\n\tK dotted.name\n\tV 4\nEndPair\n";

AppSettings savedRecord() {
    AppSettings s = {};
    s.tarn_settings.version = 3;
    s.tarn_settings.scale = 0.5f;
    s.tarn_settings.name = strdup("two words");
    _arrayAdd(&s.tarn_settings.keymapping, keyMap(109, 32));
    _arrayAdd(&s.tarn_settings.keymapping, keyMap(110, 0));
    s.last_game = strdup("say \"hi\"");
    s.volume = 0.0000001f;
    s.dotted = 4;
    return s;
}

TEST(Settings, SavesTheExactVersion2Text) {
    AppSettings s = savedRecord();
    char* text = settingsKVPairSaveToMem(&s, parse_AppSettings);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, SAVED_TEXT);
    free(text);
    // A pointed-to struct adds its pairs without an opening pair.
    s.tarn_settings.single = keyMap(1, 2);
    s.hidden = 8;
    text = settingsKVPairSaveToMem(&s, parse_AppSettings);
    EXPECT_NE(strstr(text, "\tK tarn_settings.single.key\n\tV 1\n"), nullptr);
    EXPECT_EQ(strstr(text, "\tV STRUCT\nEndPair\nPair\n\tK tarn_settings.single"), nullptr);
    EXPECT_NE(strstr(text, "\tK hidden\n\tV 8\n"), nullptr);
    free(text);
    parserDestroy(&s, parse_AppSettings, false);
}

TEST(Settings, RoundTripRecreatesTheRecord) {
    AppSettings s = savedRecord();
    char* text = settingsKVPairSaveToMem(&s, parse_AppSettings);
    AppSettings back = defaults();
    settingsKVPairLoadFromMem(text, &back, parse_AppSettings, parse_AppSettingsLegacy);
    EXPECT_EQ(parserCompareCaseSensitive(parse_AppSettings, &s, &back), 0);
    ASSERT_EQ(_arrayGetSize(&back.tarn_settings.keymapping), 2);
    EXPECT_EQ(back.tarn_settings.keymapping[0]->key, 109);
    EXPECT_EQ(back.tarn_settings.keymapping[1]->key, 110);
    EXPECT_STREQ(back.last_game, "say \"hi\"");
    free(text);
    parserDestroy(&s, parse_AppSettings, false);
    parserDestroy(&back, parse_AppSettings, false);
}

TEST(Settings, ValueTheFormCannotHoldFailsTheSave) {
    AppSettings s = savedRecord();
    free(s.last_game);
    s.last_game = strdup("cr\rinside");
    ErrorCapture capture;
    EXPECT_EQ(settingsKVPairSaveToMem(&s, parse_AppSettings), nullptr);
    EXPECT_EQ(capture.messages().size(), 1u);
    parserDestroy(&s, parse_AppSettings, false);
}

// The console lines printed while it lives.
struct PrintCapture {
    int start = printf_history_idx;
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = start; i != printf_history_idx; i = (i + 1) % 128) {
            out.push_back(printf_history[i]);
        }
        return out;
    }
};

struct LoadCase {
    std::string text;
    void (*check)(const AppSettings&);
    std::vector<std::string> lines;  // exact console lines, in order
};

void runLoadCases(const std::vector<LoadCase>& cases) {
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.text);
        AppSettings s = defaults();
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        PrintCapture capture;
        settingsKVPairLoadFromMem(buf.data(), &s, parse_AppSettings, parse_AppSettingsLegacy);
        if (c.check) {
            c.check(s);
        }
        EXPECT_EQ(capture.lines(), c.lines);
        parserDestroy(&s, parse_AppSettings, false);
    }
}

std::string pair(const std::string& k, const std::string& v) {
    return "Pair K " + k + " V " + v + " EndPair\n";
}

TEST(Settings, LoadsEachFormAndReportsBadPairs) {
    std::string long_key(300, 'k');
    runLoadCases({
        // Key/value form: named fields change, the others keep their defaults.
        {"version 2\n" + pair("tarn_settings.fullscreen", "1") + pair("VOLUME", "0.5") + pair("volume", "0.25"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.tarn_settings.fullscreen, 1);
             EXPECT_EQ(s.volume, 0.25f);  // the later pair wins
             EXPECT_EQ(s.tarn_settings.version, 3);
             EXPECT_STREQ(s.last_game, "Default Game");
         },
         {}},
        {"version 3\n" + pair("dotted.name", "6") + pair("last_game", "\"Other game\"") + "Pair K pooled EndPair\n",
         [](const AppSettings& s) {
             EXPECT_EQ(s.dotted, 6);
             EXPECT_STREQ(s.last_game, "Other game");
             EXPECT_EQ(s.pooled, poolString(""));
         },
         {}},
        {"version 2\n" + pair("tarn_settings.keymapping", "STRUCT") + pair("tarn_settings.keymapping.key", "5") +
             pair("tarn_settings.keymapping", "STRUCT") + pair("tarn_settings.keymapping.mapped_key", "7") +
             pair("tarn_settings.single.key", "9"),
         [](const AppSettings& s) {
             ASSERT_EQ(_arrayGetSize(&s.tarn_settings.keymapping), 2);
             EXPECT_EQ(s.tarn_settings.keymapping[0]->key, 5);
             EXPECT_EQ(s.tarn_settings.keymapping[1]->mapped_key, 7);
             EXPECT_EQ(s.tarn_settings.single->key, 9);
         },
         {}},
        {"version 2\n" + pair("gone", "1") + pair("tarn_settings.fullscreen.x", "1") + pair("tarn_settings", "1") +
             pair("tarn_settings.keymapping", "x") + pair("tarn_settings.keymapping.key", "1") + "Pair V 3 EndPair\n" +
             pair("tarn_settings.End", "1"),
         nullptr,
         {"Unknown setting \"gone\" (name not found), ignoring.\n",
          "Unknown setting \"tarn_settings.fullscreen.x\" (setting value, not structure), ignoring.\n",
          "Unknown setting \"tarn_settings\" (setting structure, not value), ignoring.\n",
          "Unknown setting \"tarn_settings.keymapping\" (setting structure, not value), ignoring.\n",
          "Invalid setting \"tarn_settings.keymapping.key\" (no \"STRUCT\" entry for its list before it), ignoring.\n",
          "Invalid setting found (missing Key), ignoring.\n",
          "Unknown setting \"tarn_settings.End\" (not settable), ignoring.\n"}},
        {"version 2\n" + pair(long_key, "1") + pair("volume", "nan") + pair("tarn_settings.scale", "inf") +
             pair("tarn_settings.fullscreen", "abc"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.volume, 0.75f);
             EXPECT_EQ(s.tarn_settings.scale, 1.0f);
             EXPECT_EQ(s.tarn_settings.fullscreen, 0);
         },
         {"Invalid setting \"" + long_key.substr(0, 32) + "...\" (key longer than 255 characters), ignoring.\n",
          "Invalid setting \"volume\" (value is not a finite number), ignoring.\n",
          "Invalid setting \"tarn_settings.scale\" (value is not a finite number), ignoring.\n"}},
        // Cut short inside the last pair: the complete pairs before it count.
        {"version 2\n" + pair("tarn_settings.fullscreen", "1") + "Pair K volume V",
         [](const AppSettings& s) {
             EXPECT_EQ(s.tarn_settings.fullscreen, 1);
             EXPECT_EQ(s.volume, 0.75f);
         },
         {"Error: Unexpected end of text: missing value for \"V\" (line 3)\n",
          "Settings text is cut short, its last setting is ignored.\n"}},
        // Struct text form of the current table.
        {"tarn_settings\n\tfullscreen 1\nEnd\nlast_game x\nEnd\n",
         [](const AppSettings& s) {
             EXPECT_EQ(s.tarn_settings.fullscreen, 1);
             EXPECT_STREQ(s.last_game, "x");
         },
         {}},
        // Legacy form: no version line, or a version below 2.
        {"version 1\nFullscreen 1\nLastGame old\nEnd\n",
         [](const AppSettings& s) {
             EXPECT_EQ(s.tarn_settings.version, 1);
             EXPECT_EQ(s.tarn_settings.fullscreen, 1);
             EXPECT_STREQ(s.last_game, "old");
         },
         {}},
        {"Fullscreen 1\n", [](const AppSettings& s) { EXPECT_EQ(s.tarn_settings.fullscreen, 1); }, {}},
        {"garbage\n", nullptr, {"Error: Invalid token: garbage (line 1)\n"}},
    });
}

// A merge over a file of the key/value form changes the bytes of the fields
// this process changed (mine against base) and no others: values replaced in
// place in the file's own layout, a block removed with its line, a changed
// list or pointed-to record written where its first block stood; the file's
// comments, blank lines, letter case and signature stay.
TEST(Settings, MergeChangesOnlyTheBytesOfWhatChanged) {
    struct Case {
        const char* name;
        std::string file;
        void (*both)(AppSettings&);  // base and mine alike
        void (*mine)(AppSettings&);  // this process's change
        std::string want;
    } cases[] = {
        {"nothing changed: the file as it is", "// mine\nversion 2\n  Pair K volume V 3 EndPair /* x */\n", nullptr,
         nullptr, "// mine\nversion 2\n  Pair K volume V 3 EndPair /* x */\n"},
        {"a value with quotes over a quoted one, its comment kept",
         "version 2\nPair K last_game V \"old one\" // note\nEndPair\n", nullptr,
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = strdup("say \"bye\"");
         },
         "version 2\nPair K last_game V <<say \"bye\">> // note\nEndPair\n"},
        {"a raw value over lines, in a file with a signature",
         "\xEF\xBB\xBFversion 2\nPair\n\tK last_game\n\tV <<two\nlines>>\nEndPair\n", nullptr,
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = strdup("one");
         },
         "\xEF\xBB\xBFversion 2\nPair\n\tK last_game\n\tV one\nEndPair\n"},
        {"a name in other letter case, with a dot of its own", "version 2\nPair\n\tK DOTTED.NAME\n\tV 1\nEndPair\n",
         nullptr, [](AppSettings& s) { s.dotted = 6; }, "version 2\nPair\n\tK DOTTED.NAME\n\tV 6\nEndPair\n"},
        {"a field never written while zero, set to zero: 0 where the file names it",
         "version 2\nPair\n\tK hidden\n\tV 8\nEndPair\n// after\n", [](AppSettings& s) { s.hidden = 8; },
         [](AppSettings& s) { s.hidden = 0; }, "version 2\nPair\n\tK hidden\n\tV 0\nEndPair\n// after\n"},
        {"a pointed-to record: its blocks give way to the new ones where the first stood",
         "version 2\nPair K tarn_settings.single.key V 1 EndPair\nPair K volume V 3 EndPair\n"
         "Pair K tarn_settings.single.mapped_key V 2 EndPair\n",
         [](AppSettings& s) { s.tarn_settings.single = keyMap(1, 2); },
         [](AppSettings& s) { s.tarn_settings.single->key = 5; },
         "version 2\nPair\n\tK tarn_settings.single.key\n\tV 5\nEndPair\nPair\n\tK "
         "tarn_settings.single.mapped_key\n\tV "
         "2\nEndPair\nPair K volume V 3 EndPair\n"},
        {"a list emptied: its blocks go, the comment among them stays",
         "version 2\nPair K tarn_settings.keymapping V STRUCT EndPair\n// the first\n"
         "Pair K tarn_settings.keymapping.key V 109 EndPair\nPair K volume V 3 EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\n// the first\nPair K volume V 3 EndPair\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings base = savedRecord();
        AppSettings mine = savedRecord();
        if (c.both) {
            c.both(base);
            c.both(mine);
        }
        if (c.mine) {
            c.mine(mine);
        }
        SettingsRefusal refusal;
        std::string disk = c.file;
        char* text = settingsKVPairMergeToMem(&disk[0], &mine, &base, parse_AppSettings, sizeof(AppSettings),
                                              parse_AppSettingsLegacy, &refusal);
        EXPECT_EQ(refusal.count, 0) << refusal.reason;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.want);
        free(text);
        parserDestroy(&base, parse_AppSettings, false);
        parserDestroy(&mine, parse_AppSettings, false);
    }
}

TEST(Settings, FileFunctions) {
    TempDir folder;
    std::string path = folder.file("settings.txt");
    AppSettings s = savedRecord();
    ASSERT_TRUE(settingsKVPairSave(path.c_str(), &s, parse_AppSettings));
    AppSettings back = defaults();
    settingsKVPairLoad(path.c_str(), &back, parse_AppSettings);
    EXPECT_EQ(parserCompareCaseSensitive(parse_AppSettings, &s, &back), 0);
    // A missing file changes nothing.
    AppSettings untouched = defaults();
    settingsKVPairLoad(folder.file("none.txt").c_str(), &untouched, parse_AppSettings);
    EXPECT_STREQ(untouched.last_game, "Default Game");
    parserDestroy(&s, parse_AppSettings, false);
    parserDestroy(&back, parse_AppSettings, false);
    parserDestroy(&untouched, parse_AppSettings, false);
}

}  // namespace
