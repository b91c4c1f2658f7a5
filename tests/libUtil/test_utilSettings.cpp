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
        {"a list emptied whose block closes a comment on its line: the closing stays, the rest is not hidden",
         "version 2\nPair K tarn_settings.keymapping V STRUCT EndPair\n/* was 110:\n"
         "*/ Pair K tarn_settings.keymapping.key V 109 EndPair\nPair K volume V 1e-07 EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\n/* was 110:\n*/\nPair K volume V 1e-07 EndPair\n"},
        {"comments inside and after the blocks of a list emptied stay, each on its line",
         "version 2\nPair K tarn_settings.keymapping V STRUCT EndPair // first\n"
         "  Pair\n  \tK tarn_settings.keymapping.key\n  \tV 109 /* w */\n  EndPair\nPair K volume V 3 EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\n// first\n  /* w */\nPair K volume V 3 EndPair\n"},
        {"a line comment inside a block that goes, whose line goes on: the comment keeps its line end",
         "version 2\nPair K tarn_settings.keymapping V STRUCT // w\nEndPair Pair K volume V 3 EndPair\n", nullptr,
         [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\n// w\nPair K volume V 3 EndPair\n"},
        {"a comment inside a block that goes at the end of a line: it stays on that line",
         "version 2\nPair K volume V 3 EndPair Pair K tarn_settings.keymapping /* the list */ V STRUCT EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\nPair K volume V 3 EndPair /* the list */\n"},
        {"a line comment inside a block that goes, the line it ends on ending with it: no line end added",
         "version 2\nPair K volume V 3 EndPair Pair K tarn_settings.keymapping // the list\nV STRUCT EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\nPair K volume V 3 EndPair // the list\n"},
        {"a comment inside the first block of a list changed: before its new blocks",
         "version 2\nPair K volume V 3 EndPair Pair K tarn_settings.keymapping /* keys */ V STRUCT EndPair\n"
         "Pair K tarn_settings.keymapping.key V 109 EndPair\n",
         nullptr, [](AppSettings& s) { s.tarn_settings.keymapping[1]->key = 7; },
         "version 2\nPair K volume V 3 EndPair /* keys */ Pair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\n"
         "Pair\n\tK tarn_settings.keymapping.key\n\tV 109\nEndPair\nPair\n\tK tarn_settings.keymapping.mapped_key\n"
         "\tV 32\nEndPair\nPair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\nPair\n\tK "
         "tarn_settings.keymapping.key\n\tV 7\nEndPair\nPair\n\tK tarn_settings.keymapping.mapped_key\n\tV 0\n"
         "EndPair\n"},
        {"a list changed whose first block shares its line with a comment: the new blocks before the comment",
         "version 2\nPair K tarn_settings.keymapping V STRUCT EndPair // first\n"
         "Pair K tarn_settings.keymapping.key V 109 EndPair\n",
         nullptr, [](AppSettings& s) { s.tarn_settings.keymapping[1]->key = 7; },
         "version 2\nPair\n\tK tarn_settings.keymapping\n\tV STRUCT\nEndPair\nPair\n\tK tarn_settings.keymapping.key\n"
         "\tV 109\nEndPair\nPair\n\tK tarn_settings.keymapping.mapped_key\n\tV 32\nEndPair\nPair\n\tK "
         "tarn_settings.keymapping\n\tV STRUCT\nEndPair\nPair\n\tK tarn_settings.keymapping.key\n\tV 7\nEndPair\nPair\n"
         "\tK tarn_settings.keymapping.mapped_key\n\tV 0\nEndPair // first\n"},
        {"a value given to a block on one line: on that line", "version 2\nPair K last_game EndPair // note\n",
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = nullptr;
         },
         [](AppSettings& s) { s.last_game = strdup("one"); }, "version 2\nPair K last_game V one EndPair // note\n"},
        {"a list emptied whose blocks share one line: both go, the blanks between them too",
         "version 2\nPair K tarn_settings.keymapping V STRUCT EndPair  Pair K tarn_settings.keymapping.key V 109 "
         "EndPair\nPair K volume V 3 EndPair\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\n\nPair K volume V 3 EndPair\n"},
        {"a list emptied in a file of CR LF: its whole lines go, no blank line left",
         "version 2\r\nPair K tarn_settings.keymapping V STRUCT EndPair\r\n"
         "Pair K tarn_settings.keymapping.key V 109 EndPair\r\nPair K volume V 3 EndPair\r\n",
         nullptr, [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\r\nPair K volume V 3 EndPair\r\n"},
        {"a setting whose name begins with a list's name is not the list's",
         "version 2\nPair K tarn_settings.keymapping_delay V 5 EndPair // slow\n"
         "Pair K tarn_settings.keymapping V STRUCT EndPair\nPair K tarn_settings.keymapping.key V 109 EndPair\n",
         [](AppSettings& s) { s.tarn_settings.keymapping_delay = 5; },
         [](AppSettings& s) { _arrayDestroyEx(&s.tarn_settings.keymapping, free); },
         "version 2\nPair K tarn_settings.keymapping_delay V 5 EndPair // slow\n"},
        {"a value emptied: the comment on its V line stays",
         "version 2\nPair\n\tK last_game\n\tV old // note\nEndPair\n", nullptr,
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = nullptr;
         },
         "version 2\nPair\n\tK last_game\n\t// note\nEndPair\n"},
        {"a value given: its V line indented as the K line, after the K line's comment",
         "version 2\nPair\n    K last_game // note\nEndPair\n",
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = nullptr;
         },
         [](AppSettings& s) { s.last_game = strdup("one"); },
         "version 2\nPair\n    K last_game // note\n    V one\nEndPair\n"},
        {"a value given after a comment that spans lines: below the comment",
         "version 2\nPair\n\tK last_game /* a\n\tb */\nEndPair\n",
         [](AppSettings& s) {
             free(s.last_game);
             s.last_game = nullptr;
         },
         [](AppSettings& s) { s.last_game = strdup("one"); },
         "version 2\nPair\n\tK last_game /* a\n\tb */\n\tV one\nEndPair\n"},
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
        EXPECT_NE(text, nullptr);
        EXPECT_EQ(std::string(text ? text : "(no text)"), c.want);
        free(text);
        parserDestroy(&base, parse_AppSettings, false);
        parserDestroy(&mine, parse_AppSettings, false);
    }
}

// What the seam does to the edited text: the first text replaced by the
// second (nothing when the first is empty).
std::pair<std::string, std::string> spoil;

}  // namespace

void settingsMergeTestSpoil(std::string* edited) {
    size_t at = spoil.first.empty() ? std::string::npos : edited->find(spoil.first);
    if (at != std::string::npos) {
        edited->replace(at, spoil.first.size(), spoil.second);
    }
}

namespace {

// A file whose text the merge cannot change in place as it should (an input
// it cannot edit, or its edited text spoilt through the seam) gets no text
// at all, never one written anew: the file stays as its user keeps it. The
// caller is told which changed settings were not written, the console what
// went wrong.
TEST(Settings, MergeThatCannotEditInPlaceGivesNoTextAndSaysWhy) {
    struct Case {
        const char* name;
        std::string file;
        std::pair<std::string, std::string> spoil;
        std::string console;  // the start of the console's last line
    } cases[] = {
        {"a comment inside the value",
         "version 2\nPair K last_game V ol/* x */d EndPair\n",
         {},
         "The settings text with the changes put in would read \"last_game\" otherwise; it is not written.\n"},
        {"a setting of the file hidden in a comment, its value as base has it",
         "version 2\nPair K last_game V old EndPair\nPair K tarn_settings.scale V 0.5 EndPair\n",
         {"Pair K tarn_settings.scale", "// Pair K tarn_settings.scale"},
         "The settings text with the changes put in would read \"tarn_settings.scale\" otherwise; it is not "
         "written.\n"},
        {"a setting of the file hidden in a comment, its value as an empty record has it",
         "version 2\nPair K last_game V old EndPair\nPair K tarn_settings.scale V 0 EndPair\n",
         {"Pair K tarn_settings.scale", "// Pair K tarn_settings.scale"},
         "The settings text with the changes put in would read \"tarn_settings.scale\" otherwise; it is not "
         "written.\n"},
        {"the edited text no longer reads whole",
         "version 2\nPair K last_game V old EndPair\n",
         {"EndPair", "EndPair\nPair K nothing EndPair"},
         "The settings text with the changes put in would not read whole (line 3 would be refused: Unknown setting "
         "\"nothing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings base = savedRecord();
        AppSettings mine = savedRecord();
        free(mine.last_game);
        mine.last_game = strdup("new");
        spoil = c.spoil;
        SettingsRefusal refusal;
        std::string why = "not set";
        PrintCapture capture;
        char* text = settingsKVPairMergeToMem(c.file.c_str(), &mine, &base, parse_AppSettings, sizeof(AppSettings),
                                              parse_AppSettingsLegacy, &refusal, &why);
        spoil = {};
        EXPECT_EQ(text, nullptr) << text;
        free(text);
        EXPECT_EQ(refusal.count, 0) << refusal.reason;
        EXPECT_EQ(why, "the changed setting \"last_game\" cannot be written into its text in place");
        std::vector<std::string> lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(0, c.console.size()), c.console);
        parserDestroy(&base, parse_AppSettings, false);
        parserDestroy(&mine, parse_AppSettings, false);
    }
}

// A "/*" that no "*/" closes would make the rest of the text a comment: the
// text does not read whole, and the line of the "/*" is named.
TEST(Settings, ACommentNeverClosedIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        int line;  // of the "/*"; 0: every comment is closed
    } cases[] = {
        {"version 2\n/* a */ Pair K volume V 3 EndPair // b /* c\n", 0},
        {"version 2\nPair K last_game V \"a /* b\" EndPair\n", 0},
        {"version 2\nPair K last_game V <<a /* b>> EndPair\n", 0},
        {"// notes\r\n/* later:\r\nPair K volume V 3 EndPair\r\n", 2},
        {"version 2\rPair K volume V 3 EndPair\r/* x */ /* y\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsRefusal refusal = {};
        PrintCapture capture;
        EXPECT_EQ(settingsCommentsClosed(c.text, &refusal), c.line == 0);
        EXPECT_EQ(refusal.count, c.line ? 1 : 0);
        EXPECT_EQ(refusal.line, c.line);
        if (c.line) {
            EXPECT_STREQ(refusal.reason, "\"/*\" comment is never closed with \"*/\"");
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"Error: \"/*\" comment is never closed with \"*/\" "
                                                                "(line " +
                                                                std::to_string(c.line) + ")\n"});
        }
        // The merge refuses it as well, and gives no text.
        AppSettings base = savedRecord();
        AppSettings mine = savedRecord();
        mine.volume = 2;
        SettingsRefusal merge_refusal;
        char* text = settingsKVPairMergeToMem(c.text, &mine, &base, parse_AppSettings, sizeof(AppSettings),
                                              parse_AppSettingsLegacy, &merge_refusal);
        EXPECT_EQ(text != nullptr, c.line == 0) << (text ? text : "");
        EXPECT_EQ(merge_refusal.line, c.line);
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
