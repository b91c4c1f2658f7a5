#include "testPaths.h"
#include "testSupport.h"
#include "thistleResults.h"
#include "thistleTestSupport.h"
#include "utilArray.h"
#include "utilParser.h"

#include <fstream>
#include <sstream>

#include <algorithm>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Two ticks without sun switches, dung or saltpeter, with Nit_Asc and Pot_Bio.
// Worked out by hand:
// - tick 0: H and O each reach 50, 70 or 90 in each family: 18 states. Nit_Asc
//   fires where H is 90 (asc 1279, nit 30); Pot_Bio in the sun-0 family (bio
//   960, pot 30; pot 40 under sun 99). After the tick H, O in {40, 60, 80};
//   every state has its own category, so the trim keeps all 18.
// - tick 1: states with nit 40 and asc 0 (H 40 or 60 after tick 0) reach every
//   H, O in {40, 60, 80}: 9 per family; those with H 80 reach only H 80: 3 per
//   family. 24 states, 24 after the tick, all kept. The "unique states" figure
//   adds the states of each pass (a pass only knows its own states): per
//   family the passes make 10, 7, 3 and 1 new states, so 18 + 42 = 60.
// - final: H 30 or 50 (nit 30, asc 0), H 70 with nit 20 and asc 1279 (raised
//   to 80 in tick 1) or nit 10 and asc 2558 (80 through both ticks); O 30, 50
//   or 70; sun 0 with pot 10 and bio 1920, sun 99 with pot 30 and bio 0.
const char* const small_config =
    "// a small garden\n"
    "num_ticks 2\n"
    "random_per_tick 1000\n"
    "rule_Nit_Asc 1\n"
    "rule_Pot_Bio 1\n"
    "print_unique 1\n"
    "print_history 1\n"
    "desired A-\n"
    "desired label:Wanted\n"
    "desired A+\n"
    "desired C-A-\n"
    "stock \"3 A-B-C-F-N-P-T-\"\n"
    "stock \"-99999999999 A-B-C-F-N-P-T-\"\n"
    "stock label:Shed\n"
    "stock \"2 A+B-C-F-N-P-T-\"\n"
    "stock \"1 A-B-C-F-N-P-T\"\n";

typedef std::tuple<int, int, int, int, int, int, int> Final;  // nit pot h o sun asc bio

std::vector<Final> handFinalStates() {
    std::vector<Final> out;
    for (int sun : {0, 99}) {
        int pot = sun ? 30 : 10, bio = sun ? 0 : 1920;
        for (int o : {30, 50, 70}) {
            out.emplace_back(30, pot, 30, o, sun, 0, bio);
            out.emplace_back(30, pot, 50, o, sun, 0, bio);
            out.emplace_back(20, pot, 70, o, sun, 1279, bio);
            out.emplace_back(10, pot, 70, o, sun, 2558, bio);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ThistleRun : public ThistleConfigTest {};

TEST_F(ThistleRun, SearchReachesTheHandWorkedFinalStates) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Small/config_thistle.txt", small_config);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(thistleLoadConfig("Small"));
    TStateSet* last = thistleCreateSet();
    TStateSet* next = thistleCreateSet();
    TStateSet* ticked = thistleCreateSet();
    thistleAddStartStates(last);
    thistleSearch(last, next, ticked, thistle_config.num_ticks);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Tick 0: 18 unique states, 18 after tick, 18 after trim\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Tick 1: 60 unique states, 24 after tick, 24 after trim\n"), std::string::npos) << out;
    std::vector<Final> got;
    for (auto it = last->begin(); it != last->end(); ++it) {
        TState* s = it.key();
        EXPECT_EQ(s->tick, 2);
        EXPECT_EQ(s->car + s->fol + s->nia + s->pyr + s->thi, 0);
        got.emplace_back(s->nit, s->pot, s->h, s->o, s->sun, s->asc, s->bio);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, handFinalStates());
    thistleReleaseSet(*last);
    delete last;
    delete next;
    delete ticked;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

TEST_F(ThistleRun, WholeRunWritesTheHistoryFile) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Small/config_thistle.txt", small_config);
    testing::internal::CaptureStdout();
    bool written = thistleRun("Small");
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written);
    std::string history = dir.read("games/Small/thistle_history.txt");

    // Console: the trying lines, the skipped stock line, the ticks and the summary.
    EXPECT_NE(console.find("Loading voids and desired requirements from "
                           "games/Small/config_thistle_local.txt...\n"
                           "Could not find config_thistle_local.txt, trying "
                           "games/Small/config_thistle.txt...\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Skipping stock line \"1 A-B-C-F-N-P-T\""), std::string::npos);
    // A count below the int range is named once and left out of the summary.
    const std::string below = "Skipping stock line \"-99999999999 A-B-C-F-N-P-T-\"";
    size_t named = console.find(below);
    EXPECT_NE(named, std::string::npos) << console;
    EXPECT_EQ(console.find(below, named + 1), std::string::npos) << console;
    EXPECT_NE(console.find("Searching...\n"), std::string::npos);
    EXPECT_NE(console.find("\nAll unique thistles:\nA-B-C-F-N-P-T- (12/12)\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Done!  Recipes for desired requirements saved to "
                           "games/Small/thistle_history.txt.\n"),
              std::string::npos);

    // The summary, in the file and on the console.
    const std::string summary =
        "  Best for A-:0/0 (*)\n"
        "\t3 in stock (unlabeled: A-B-C-F-N-P-T-)\n"
        "Wanted:\n"
        "  Best for A+:1000/1000 (-)\n"
        "\t2 in stock (Shed: A+B-C-F-N-P-T-)\n"
        "  Best for C-A-:1000/1000 (-)\n";
    EXPECT_NE(history.find(summary), std::string::npos) << history;
    EXPECT_NE(console.find(summary), std::string::npos) << console;
    EXPECT_TRUE(std::regex_search(history, std::regex("\n  1  unique states in [0-9]+\\.[0-9]s\n")));
    // Only the 35 all-low four-vitamin requirements are met, listed in order.
    std::string met_list = "A-B-C-F-\nA-B-C-N-\nA-B-C-P-\nA-B-C-T-\nA-B-F-N-\n";
    EXPECT_NE(history.find(met_list), std::string::npos);
    const std::string tail =
        "C-F-N-T-\nC-F-P-T-\nC-N-P-T-\nF-N-P-T-\n"
        "  Met 35/2835 possible requirements (1.2%)\n";
    ASSERT_GE(history.size(), tail.size());
    EXPECT_EQ(history.substr(history.size() - tail.size()), tail);

    // The recipe blocks: each one kind line, the path's state lines, 41 recipe
    // lines and one "A-:N actions" line; per family the counts fall to 0.
    std::vector<std::string> lines = splitLines(history.substr(0, history.find("  Best for")));
    int last_count[2] = {1000, 1000};
    int blocks = 0;
    size_t i = 0;
    while (i < lines.size()) {
        ASSERT_EQ(lines[i], "A-B-C-F-N-P-T-") << i;
        size_t j = i + 1;
        std::vector<std::string> path;
        while (j < lines.size() && lines[j].size() > 20 && lines[j][2] == ',')
            path.push_back(lines[j++]);
        ASSERT_GE(path.size(), 3u);
        ASSERT_LE(j + 41 + 2, lines.size());
        int sun = path[0].find(", 99, ") != std::string::npos ? 99 : 0;
        EXPECT_EQ(path[0], sun ? " 0, 50, 50, 50, 50, 99, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, "
                               : " 0, 50, 50, 50, 50, 0, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, ");
        int h_actions = 0;
        for (int t = 0; t < THISTLE_RECIPE_TICKS; t++) {
            int nit, pot, h, o, s;
            ASSERT_EQ(sscanf(lines[j + t].c_str(), "%d,%d,%d,%d,%d,", &nit, &pot, &h, &o, &s), 5) << lines[j + t];
            EXPECT_EQ(nit + pot, 0);
            h_actions += h;
            EXPECT_EQ(s, t <= 2 ? sun : 0) << t;
            if (t > 1) {
                EXPECT_EQ(h + o, 0);
            }
        }
        int count = -1;
        ASSERT_EQ(sscanf(lines[j + 41].c_str(), "A-:%d actions", &count), 1) << lines[j + 41];
        EXPECT_EQ(count, h_actions);
        int fam = sun ? 1 : 0;
        EXPECT_LT(count, last_count[fam]);
        last_count[fam] = count;
        if (count == 0) {
            // A path without H raises ends at H 30.
            const std::string& final_line = path.back();
            EXPECT_EQ(final_line.substr(0, 12), sun ? " 2, 30, 30, " : " 2, 30, 10, ");
            EXPECT_EQ(final_line.substr(12, 4), "30, ");
        }
        EXPECT_EQ(lines[j + 42], "------------------------------");
        EXPECT_EQ(lines[j + 43], "");
        i = j + 44;
        blocks++;
    }
    EXPECT_EQ(last_count[0], 0);
    EXPECT_EQ(last_count[1], 0);
    EXPECT_GE(blocks, 2);
    EXPECT_LE(blocks, 6);
}

TEST_F(ThistleRun, LocalConfigTakesPrecedence) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Pref/config_thistle.txt", "num_ticks 1\ndesired A-\n");
    dir.write("games/Pref/config_thistle_local.txt", "desired A+\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(thistleRun("Pref"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("Could not find"), std::string::npos);
    EXPECT_EQ(console.find("Tick 0"), std::string::npos);  // num_ticks stays 0
    EXPECT_NE(console.find("  Best for A+:1000/1000 (-)\n"), std::string::npos) << console;
}

TEST_F(ThistleRun, NoConfigurationDescribesTheTwoStartingStates) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Empty/readme.txt", "no configuration here\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(thistleRun("Empty"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Failed to load games/Empty/config_thistle.txt"), std::string::npos) << console;
    EXPECT_EQ(console.find("Tick "), std::string::npos);
    EXPECT_NE(console.find("  1  unique states in "), std::string::npos);
    std::string history = dir.read("games/Empty/thistle_history.txt");
    EXPECT_NE(history.find("  Met 35/2835 possible requirements (1.2%)\n"), std::string::npos) << history;
}

TEST_F(ThistleRun, OutOfRangeConfigurationIsBroughtIntoLimits) {
    TempDir dir(TempDir::ENTER);
    std::string config = "num_ticks 400\n";
    for (int i = 0; i < 1030; i++)
        config += "desired A-\n";
    config += "stock \"x A-B-C-F-N-P-T-\"\nstock 7\n";
    dir.write("games/Big/config_thistle.txt", config);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(thistleLoadConfig("Big"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("num_ticks 400 is above the most of 40; searching 40 ticks."), std::string::npos) << console;
    EXPECT_EQ(thistle_config.num_ticks, 40);
    EXPECT_NE(console.find("Too many desired requirements."), std::string::npos);
    EXPECT_EQ(thistleDesiredCount(), 1023);
    EXPECT_NE(console.find("Skipping stock line \"x A-B-C-F-N-P-T-\""), std::string::npos);
    EXPECT_NE(console.find("Skipping stock line \"7\""), std::string::npos);
}

TEST_F(ThistleRun, UnwritableHistoryIsReported) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Locked/config_thistle.txt", "desired A-\n");
    // A folder where the history file should go makes the write fail.
    dir.write("games/Locked/thistle_history.txt/keep", "");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(thistleRun("Locked"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Could not write games/Locked/thistle_history.txt"), std::string::npos) << console;
    EXPECT_EQ(console.find("Done!"), std::string::npos);
}

// True when the text is vitamin letters in the kind's order, each followed by
// one of the three symbols.
bool isRequirement(const std::string& text) {
    const std::string letters = "ABCFNPT";
    size_t last = 0;
    if (text.empty() || text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        size_t at = letters.find(text[i]);
        if (at == std::string::npos || (i && at <= last) || std::string("-~+").find(text[i + 1]) == std::string::npos)
            return false;
        last = at;
    }
    return true;
}

TEST_F(ThistleRun, SampleConfigurationUsesEveryKeyWithinItsLimits) {
    std::ifstream f(testSourcePath("/games/ATITD/config_thistle.txt"));
    ASSERT_TRUE(f);
    std::stringstream text;
    text << f.rdbuf();
    for (ParseInfo* field = parse_ThistleConfig; field->token && field->token[0]; field++)
        EXPECT_TRUE(std::regex_search(text.str(), std::regex(std::string("(^|\n)") + field->token + " ")))
            << field->token << " is not in the sample";

    TempDir dir(TempDir::ENTER);
    dir.write("games/ATITD/config_thistle.txt", text.str());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(thistleLoadConfig("ATITD"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("Skipping"), std::string::npos) << console;
    EXPECT_EQ(console.find("rror"), std::string::npos) << console;
    EXPECT_GE(thistle_config.num_ticks, 1);
    EXPECT_LE(thistle_config.num_ticks, 40);
    int rules = 0;
    for (const int* r = &thistle_config.rule_Nit_Asc; r <= &thistle_config.rule_Nia_Thi; r++)
        rules += *r != 0;
    EXPECT_GT(rules, 0);
    int num_desired = _arrayGetSize(&thistle_config.desired);
    EXPECT_GT(num_desired, 0);
    EXPECT_LE(num_desired, 1023);
    for (int i = 0; i < num_desired; i++) {
        std::string d = thistle_config.desired[i];
        EXPECT_TRUE(d.rfind("label:", 0) == 0 || isRequirement(d)) << d;
    }
    int num_stock = _arrayGetSize(&thistle_config.stock);
    EXPECT_GT(num_stock, 0);
    for (int i = 0; i < num_stock; i++) {
        std::string line = thistle_config.stock[i];
        int count;
        char word[64];
        bool kind = thistleReadStockLine(line.c_str(), &count, word);
        EXPECT_TRUE(line.rfind("label:", 0) == 0 || (kind && isRequirement(word))) << line;
    }
}

}  // namespace
