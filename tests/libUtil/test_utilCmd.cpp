// Console commands: registration with priorities, typed variables, argument
// conversion and dispatch for every signature, the command line split into
// pieces, and the checks that guard callers' mistakes.
#include "utilCmd.h"

#include "TarnNet.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What one done call reported.
struct CmdResult {
    bool success;
    std::string output;
};

// Collects every done call of one or more command lines.
struct Results {
    std::vector<CmdResult> list;
    CmdDoneFunc done() {
        return [this](bool success, const char* output) { list.push_back({success, output}); };
    }
};

CmdResult runLine(const char* line, bool fail_silently = false) {
    Results r;
    CmdParseOptions options = {fail_silently};
    cmdParse(line, &options, r.done());
    EXPECT_EQ(r.list.size(), 1u) << line;
    return r.list.empty() ? CmdResult{false, "<no done call>"} : r.list[0];
}

std::vector<CmdResult> runCommandLine(const char* text, bool fail_silently = false) {
    Results r;
    CmdParseOptions options = {fail_silently};
    cmdParseCommandLine(text, &options, r.done());
    return r.list;
}

// ---- A table like the engine's options, registered before main -------------

int t_fullscreen;
float t_render_scale;
char* t_pack_only;
int t_screen_w, t_screen_h;
int t_quit_calls;
std::string t_last_call;
bool t_was_command_line;

void tScreen(int w, int h) {
    t_screen_w = w;
    t_screen_h = h;
    t_was_command_line = cmdIsCommandLine();
}
int t_level = -100;
void tLevel(int level) {
    t_level = level;
}
void tQuit() {
    t_quit_calls++;
}
void tFail(const char* why) {
    cmdPrintf("first line");
    cmdPrintf("failing: %s", why);
    cmdSuccess(false);
}
void tNameAndCount(const char* name, int count) {
    t_last_call = std::string(name) + "#" + std::to_string(count);
}
void tNested() {
    cmdParse("echo inner", nullptr, CmdDoneFunc());
}
void tLongOutput() {
    std::string big(5000, 'x');
    cmdPrintf("%s|end", big.c_str());
}
void tSetScale(float scale) {
    // The variable already holds the new value when its function runs.
    t_last_call = "scale fn sees " + std::to_string(t_render_scale) + " arg " + std::to_string(scale);
}

Cmd t_options[] = {
    {"fullscreen", CMDTYPE_INT, 0, 0, nullptr, 0, &t_fullscreen},
    {"render_scale", CMDTYPE_FLOAT, 0, 0, CMD_FN(tSetScale), CMDARG_FLOAT, &t_render_scale},
    {"pack_only", CMDTYPE_STRING, CMDFLAG_COMMAND_LINE_ONLY, 0, nullptr, 0, &t_pack_only},
    {"screen", CMDTYPE_COMMAND, 0, 0, CMD_FN(tScreen), 0x11, nullptr},
    {"quit", CMDTYPE_COMMAND, 0, 0, CMD_FN(tQuit), 0, nullptr},
    {"level", CMDTYPE_COMMAND, 0, 0, CMD_FN(tLevel), CMDARG_INT, nullptr},
    {"fail_cmd", CMDTYPE_COMMAND, 0, 0, CMD_FN(tFail), CMDARG_STRING, nullptr},
    {"name_count", CMDTYPE_COMMAND, 0, 0, CMD_FN(tNameAndCount), 0x13, nullptr},
    {"nested_cmd", CMDTYPE_COMMAND, 0, 0, CMD_FN(tNested), 0, nullptr},
    {"long_output", CMDTYPE_COMMAND, 0, 0, CMD_FN(tLongOutput), 0, nullptr},
};

struct RegisterTestOptions {
    RegisterTestOptions() { cmdAddList(t_options, ARRAY_SIZE(t_options), -1); }
} register_test_options;

void resetOptions() {
    t_fullscreen = 0;
    t_render_scale = 0;
    free(t_pack_only);
    t_pack_only = nullptr;
    t_screen_w = t_screen_h = 0;
    t_quit_calls = 0;
    t_last_call.clear();
    t_was_command_line = false;
    t_level = -100;
}

class CmdTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptions(); }
    void TearDown() override { resetOptions(); }
};

// ---- Registration -------------------------------------------------------------

TEST_F(CmdTest, NamesAreFoundWithoutRegardToCaseOrUnderscores) {
    for (const char* name : {"render_scale", "renderScale", "RENDERSCALE", "_render__scale_", "Render_Scale"})
        EXPECT_EQ(cmdFind(name), &t_options[1]) << name;
    EXPECT_EQ(cmdFind("render_scal"), nullptr);
    EXPECT_EQ(cmdFind(""), nullptr);
    EXPECT_EQ(t_options[1].priority, -1);
}

TEST_F(CmdTest, CanonicalNameIsCutToTheBuffer) {
    char out[6];
    cmdCanonical(out, sizeof(out), "Ab_Cd_Ef_Gh");
    EXPECT_STREQ(out, "abcde");
    char one[1];
    cmdCanonical(one, sizeof(one), "abc");
    EXPECT_STREQ(one, "");
    char full[64];
    cmdCanonical(full, sizeof(full), "__");
    EXPECT_STREQ(full, "");
}

int prio_a, prio_b, prio_c;
Cmd prio_first[] = {{"prio_var", CMDTYPE_INT, 0, 0, nullptr, 0, &prio_a}};
Cmd prio_higher[] = {{"PrioVar", CMDTYPE_INT, 0, 0, nullptr, 0, &prio_b}};
Cmd prio_lower[] = {{"prio_var", CMDTYPE_INT, 0, 0, nullptr, 0, &prio_c}};

TEST_F(CmdTest, HigherPriorityReplacesLowerIsIgnored) {
    cmdAddList(prio_first, 1, 0);
    EXPECT_EQ(cmdFind("prio_var"), &prio_first[0]);
    cmdAddList(prio_higher, 1, 5);
    EXPECT_EQ(cmdFind("prio_var"), &prio_higher[0]);
    cmdAddList(prio_lower, 1, 2);
    EXPECT_EQ(cmdFind("prio_var"), &prio_higher[0]);
    EXPECT_EQ(prio_lower[0].priority, 2);

    CmdResult r = runLine("prio_var 7");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(prio_b, 7);
    EXPECT_EQ(prio_a, 0);
    EXPECT_EQ(prio_c, 0);
}

int dup_a, dup_b;
Cmd dup_first[] = {{"dup_var", CMDTYPE_INT, 0, 0, nullptr, 0, &dup_a}};
Cmd dup_second[] = {{"Dup_Var", CMDTYPE_INT, 0, 0, nullptr, 0, &dup_b}};
Cmd no_data[] = {{"no_data", CMDTYPE_INT, 0, 0, nullptr, 0, nullptr}};
Cmd stray_data[] = {{"stray_data", CMDTYPE_COMMAND, 0, 0, CMD_FN(tQuit), 0, &dup_a}};

TEST_F(CmdTest, RegistrationMistakesFailChecks) {
    EXPECT_CHECK_FAILS(
        {
            cmdAddList(dup_first, 1, 3);
            cmdAddList(dup_second, 1, 3);
        },
        "Duplicate commands, with the same priority, named dupvar");
    EXPECT_CHECK_FAILS(cmdAddList(no_data, 1, 0), "Commands must have data pointers iff they have a type");
    EXPECT_CHECK_FAILS(cmdAddList(stray_data, 1, 0), "Commands must have data pointers iff they have a type");
}

// ---- Variables --------------------------------------------------------------

TEST_F(CmdTest, VariablesOfEachTypeAreSetAndQueried) {
    // Outside the command line a variable named alone reports its value.
    struct Case {
        const char* line;
        bool success;
        const char* output;
    } cases[] = {
        {"fullscreen 2", true, ""},
        {"fullscreen", true, "fullscreen: 2"},
        {"fullscreen -7", true, ""},
        {"FULLSCREEN", true, "fullscreen: -7"},
        {"fullscreen 0x10", true, ""},
        {"fullscreen", true, "fullscreen: 16"},
        {"render_scale 0.5", true, ""},
        {"render_scale", true, "render_scale: 0.500000"},
        {"fullscreen 12a", false, "Unable to parse parameter as integer: \"12a\""},
        {"fullscreen 1.5", false, "Unable to parse parameter as integer: \"1.5\""},
        {"fullscreen 99999999999", false, "Unable to parse parameter as integer: \"99999999999\""},
        {"render_scale abc", false, "Unable to parse parameter as float: \"abc\""},
        {"fullscreen 1 2", false, "Too many parameters for command fullscreen"},
    };
    for (const Case& c : cases) {
        CmdResult r = runLine(c.line);
        EXPECT_EQ(r.success, c.success) << c.line;
        EXPECT_EQ(r.output, c.output) << c.line;
    }
    // Failed conversions leave the variables as they were.
    EXPECT_EQ(t_fullscreen, 16);
    EXPECT_FLOAT_EQ(t_render_scale, 0.5f);
}

TEST_F(CmdTest, VariableFunctionRunsAfterTheAssignment) {
    CmdResult r = runLine("render_scale 0.25");
    EXPECT_TRUE(r.success);
    EXPECT_FLOAT_EQ(t_render_scale, 0.25f);
    EXPECT_EQ(t_last_call, "scale fn sees 0.250000 arg 0.250000");
}

TEST_F(CmdTest, StringVariableTakesTheRestOfTheLineAndZeroClearsIt) {
    std::vector<CmdResult> r = runCommandLine("-pack_only my  data\tfile.pack");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].success);
    ASSERT_NE(t_pack_only, nullptr);
    EXPECT_STREQ(t_pack_only, "my  data file.pack");

    // "0" and an empty rest clear the variable; the old text is freed.
    runCommandLine("-pack_only 0");
    EXPECT_EQ(t_pack_only, nullptr);
    runCommandLine("-pack_only other.pack");
    ASSERT_NE(t_pack_only, nullptr);
    EXPECT_STREQ(t_pack_only, "other.pack");
    runCommandLine("-pack_only 0 ");
    EXPECT_EQ(t_pack_only, nullptr);
    // "00" is not "0".
    runCommandLine("-pack_only 00");
    ASSERT_NE(t_pack_only, nullptr);
    EXPECT_STREQ(t_pack_only, "00");
}

TEST_F(CmdTest, CommandLineOnlyRecordsAreHiddenOutsideTheCommandLine) {
    EXPECT_EQ(cmdFind("pack_only"), nullptr);
    EXPECT_EQ(cmdFind("production_mode"), nullptr);
    EXPECT_FALSE(cmdExists("pack_only x"));
    CmdResult r = runLine("pack_only x");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.output, "Unknown command: \"pack_only\"");
    EXPECT_EQ(t_pack_only, nullptr);
}

TEST_F(CmdTest, ProductionModeIsSwitchedFromTheCommandLine) {
    int saved = g_is_production_mode;
    runCommandLine("-production_mode 0");
    EXPECT_EQ(g_is_production_mode, 0);
    runCommandLine("-production_mode");
    EXPECT_EQ(g_is_production_mode, 1);
    runCommandLine("-production_mode 0");
    EXPECT_EQ(g_is_production_mode, 0);
    g_is_production_mode = saved;
}

TEST_F(CmdTest, NoTimeoutSetsTheOverride) {
    runCommandLine("-notimeout");
    EXPECT_EQ(tarn_net2_timeout_override, 259200000);
    runCommandLine("-notimeout 0");
    EXPECT_EQ(tarn_net2_timeout_override, 0);
    runCommandLine("-notimeout 5");
    EXPECT_EQ(tarn_net2_timeout_override, 259200000);
    tarn_net2_timeout_override = 0;
}

TEST_F(CmdTest, NetDelaySwitchesOnTheSendDelaySimulation) {
    EXPECT_EQ(cmdFind("netdelay"), nullptr);
    tarnNetSimulateDelay(false, 0, 0);
    std::vector<CmdResult> r = runCommandLine("-netdelay");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].success);
    EXPECT_TRUE(tarn_net_delay_simulate);
    EXPECT_EQ(tarn_net_delay_min, 50);
    EXPECT_EQ(tarn_net_delay_rand, 250);
    tarnNetSimulateDelay(false, 0, 0);
    // "-netdelay 0" runs nothing.
    runCommandLine("-netdelay 0");
    EXPECT_FALSE(tarn_net_delay_simulate);
}

// ---- Commands ---------------------------------------------------------------

TEST_F(CmdTest, EdgeCases) {
    struct Case {
        const char* line;  // run as a command line
        bool success;
        const char* output;
    } cases[] = {
        {"-fullscreen", true, ""},
        {"-screen", false, "Insufficient parameters for command screen"},
        {"-screen 800", false, "Insufficient parameters for command screen"},
        {"-pack_only", false, "Insufficient parameters for command pack_only"},
        {"-quit 0", true, ""},
        {"-quit 1", true, ""},
        {"-quit 2", false, "Too many parameters for command quit"},
        {"-quit 1 1", false, "Too many parameters for command quit"},
        {"-quit x", false, "Too many parameters for command quit"},
        {"-echo a  b", true, "a  b"},
        {"-echo a\tb  ", true, "a b"},
        {"-fail_cmd why not", false, "first line\nfailing: why not"},
        {"-no_such_option 3", false, "Unknown command: \"no_such_option\""},
        {"-", false, "Unknown command: \"\""},
    };
    for (const Case& c : cases) {
        std::vector<CmdResult> r = runCommandLine(c.line);
        ASSERT_EQ(r.size(), 1u) << c.line;
        EXPECT_EQ(r[0].success, c.success) << c.line;
        EXPECT_EQ(r[0].output, c.output) << c.line;
    }
    EXPECT_EQ(t_fullscreen, 1);
    EXPECT_EQ(t_quit_calls, 1);
    EXPECT_EQ(t_screen_w, 0);
}

TEST_F(CmdTest, BareFlagMeansOneOnlyOnTheCommandLine) {
    // A command with one int argument needs it outside the command line.
    CmdResult r = runLine("level");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.output, "Insufficient parameters for command level");
    EXPECT_EQ(t_level, -100);
    std::vector<CmdResult> c = runCommandLine("-level");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(c[0].success);
    EXPECT_EQ(t_level, 1);
    // A float flag gets 1.0; a two-argument command gets nothing.
    c = runCommandLine("-render_scale -screen");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FLOAT_EQ(t_render_scale, 1.0f);
    EXPECT_FALSE(c[1].success);
}

TEST_F(CmdTest, RenderScaleIsReachedUnderEitherSpelling) {
    for (const char* line : {"-Render_Scale 0.5", "-renderscale 0.5"}) {
        t_render_scale = 0;
        std::vector<CmdResult> r = runCommandLine(line);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(r[0].success) << line;
        EXPECT_FLOAT_EQ(t_render_scale, 0.5f) << line;
    }
}

TEST_F(CmdTest, UnknownCommandsFailSilentlyWhenAsked) {
    CmdResult r = runLine("no_such_thing 1 2", true);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.output, "");
    // Empty and all-blank lines are unknown commands with an empty name.
    for (const char* line : {"", "  \t\r\n"}) {
        CmdResult e = runLine(line);
        EXPECT_FALSE(e.success);
        EXPECT_EQ(e.output, "Unknown command: \"\"");
    }
    // Null options mean messages are shown.
    Results res;
    cmdParse("no_such_thing", nullptr, res.done());
    ASSERT_EQ(res.list.size(), 1u);
    EXPECT_EQ(res.list[0].output, "Unknown command: \"no_such_thing\"");
}

TEST_F(CmdTest, QuotesAreOrdinaryCharacters) {
    // Words are split at blanks only: quotes do not group them.
    CmdResult r = runLine("echo \"a  b\"");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.output, "\"a  b\"");
    r = runLine("name_count \"two words\" 3");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.output, "Unable to parse parameter as integer: \"words\"\"");
    r = runLine("name_count \"one\" 3");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(t_last_call, "\"one\"#3");
}

TEST_F(CmdTest, OutputLongerThanTheStackBufferIsKeptWhole) {
    CmdResult r = runLine("long_output");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.output, std::string(5000, 'x') + "|end");
}

TEST_F(CmdTest, CmdExistsLooksAtTheFirstWord) {
    EXPECT_TRUE(cmdExists("  echo hello"));
    EXPECT_TRUE(cmdExists("Render_Scale"));
    EXPECT_FALSE(cmdExists("nothing here"));
    EXPECT_FALSE(cmdExists(""));
    EXPECT_FALSE(cmdExists(nullptr));
}

TEST_F(CmdTest, MisuseFailsChecks) {
    EXPECT_CHECK_FAILS(cmdPrintf("x"), "ASSERTION FAILED: in_cmd_processor");
    EXPECT_CHECK_FAILS(cmdSuccess(true), "ASSERTION FAILED: in_cmd_processor");
    EXPECT_CHECK_FAILS(runLine("nested_cmd"), "ASSERTION FAILED: !in_cmd_processor");
    EXPECT_CHECK_FAILS(runLine("assert_now"), "assert_now");
    EXPECT_CHECK_FAILS(runLine("assertmsg_now"), "assertmsg_now");
    EXPECT_CHECK_FAILS(cmdAsync(), "!\"not implemented\"");
}

TEST_F(CmdTest, BuiltinsAreVisibleAsDeclared) {
    struct Case {
        const char* name;
        bool command_line_only;
        // clang-format off
    } cases[] = {
        {"echo", false},          {"production_mode", true},    {"notimeout", true},
        {"netdelay", true},       {"crash_now", false},         {"assert_now", false},
        {"assertmsg_now", false}, {"crash_bad_free_now", false}, {"recurse_now", false},
        {"infinite_loop_now", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(cmdFind(c.name) == nullptr, c.command_line_only) << c.name;
        EXPECT_EQ(cmdExists(c.name), !c.command_line_only) << c.name;
    }
}

TEST_F(CmdTest, CrashCommandsStopTheProgram) {
    // Each one must end the process (a crash, a bad free, a stack overflow);
    // infinite_loop_now hangs instead and is only checked above.
    for (const char* line : {"crash_now", "crash_bad_free_now", "recurse_now"}) {
#ifdef _WIN32
        // wine's heap lets a bad free pass, and its stack overflow in a test
        // child ends with exit code 0; Windows raises on both.
        if (runningUnderWine() && strcmp(line, "crash_now") != 0)
            continue;
#endif
        EXPECT_DEATH(
            {
                deathTestPlainCrash();
                runLine(line);
            },
            "")
            << line;
    }
}

// ---- The command line -------------------------------------------------------

TEST_F(CmdTest, NegativeArgumentsReachTheirOption) {
    std::vector<CmdResult> r = runCommandLine("-fullscreen -1 -render_scale -0.25 -level -3 -screen -800 -600");
    ASSERT_EQ(r.size(), 4u);
    for (const CmdResult& one : r)
        EXPECT_TRUE(one.success) << one.output;
    EXPECT_EQ(t_fullscreen, -1);
    EXPECT_FLOAT_EQ(t_render_scale, -0.25f);
    EXPECT_EQ(t_level, -3);
    EXPECT_EQ(t_screen_w, -800);
    EXPECT_EQ(t_screen_h, -600);
    // A dash before a letter still begins the next option.
    r = runCommandLine("-level -x");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(t_level, 1);
    EXPECT_EQ(r[1].output, "Unknown command: \"x\"");
}

TEST_F(CmdTest, CommandLineRunsEveryPieceInOrder) {
    std::vector<CmdResult> r =
        runCommandLine("/opt/my-app/bin/Pickwell -screen 800 600 -fullscreen -render_scale 0.75 -echo done");
    ASSERT_EQ(r.size(), 4u);
    for (const CmdResult& one : r)
        EXPECT_TRUE(one.success) << one.output;
    EXPECT_EQ(r[3].output, "done");
    EXPECT_EQ(t_screen_w, 800);
    EXPECT_EQ(t_screen_h, 600);
    EXPECT_TRUE(t_was_command_line);
    EXPECT_FALSE(cmdIsCommandLine());
    EXPECT_EQ(t_fullscreen, 1);
    EXPECT_FLOAT_EQ(t_render_scale, 0.75f);
}

TEST_F(CmdTest, DashesInsideWordsNeitherStartNorEndPieces) {
    struct Case {
        const char* text;
        std::vector<std::string> outputs;
        const char* pack;  // t_pack_only afterwards, null for none
    } cases[] = {
        {"-pack_only data-1.pack", {""}, "data-1.pack"},
        {"-pack_only data-1.pack -fullscreen", {"", ""}, "data-1.pack"},
        {"-pack_only my-dir/a-b-c.pack\t-echo x-y", {"", "x-y"}, "my-dir/a-b-c.pack"},
        {"prog-name arg-1 -echo a-", {"a-"}, nullptr},
        {"no dash at all", {}, nullptr},
        {"", {}, nullptr},
        {"-echo one--two -echo three", {"one--two", "three"}, nullptr},
        {"-echo a\n-echo b", {"a", "b"}, nullptr},
        // A negative number is an argument, not an option.
        {"-echo -1 -.5 x -echo y", {"-1 -.5 x", "y"}, nullptr},
        {"-pack_only -7.pack", {""}, "-7.pack"},
    };
    for (const Case& c : cases) {
        resetOptions();
        std::vector<CmdResult> r = runCommandLine(c.text);
        ASSERT_EQ(r.size(), c.outputs.size()) << c.text;
        for (size_t i = 0; i < r.size(); i++) {
            EXPECT_TRUE(r[i].success) << c.text;
            EXPECT_EQ(r[i].output, c.outputs[i]) << c.text;
        }
        if (c.pack) {
            ASSERT_NE(t_pack_only, nullptr) << c.text;
            EXPECT_STREQ(t_pack_only, c.pack);
        } else {
            EXPECT_EQ(t_pack_only, nullptr) << c.text;
        }
    }
}

// A program's arguments are read whole: an option's value that holds a blank
// and a dash ("-echo" "a -quit") runs no second option. Arguments read whole
// by the first piece's done leave the outer ones read as a command line.
TEST_F(CmdTest, ArgumentsAreReadWhole) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> outputs;
        int quits;
        const char* pack;                  // t_pack_only afterwards, null for none
        int screen_w = 0;                  // t_screen_w afterwards
        std::vector<const char*> inner{};  // read whole by the first piece's done
    } cases[] = {
        {{"/opt/my-app/bin/Pickwell", "-echo", "a -quit"}, {"a -quit"}, 0, nullptr},
        {{"Pickwell", "x -quit", "-fullscreen"}, {""}, 0, nullptr},
        {{"-pack_only", "my -quit.pack"}, {""}, 0, "my -quit.pack"},
        {{"-echo", "one", "-quit"}, {"one", ""}, 1, nullptr},
        {{"-echo", "-1", "-.5", "-echo", "y"}, {"-1 -.5", "y"}, 0, nullptr},
        {{"-screen", "800", "600", "-run", "R7/a-quit b.lua"}, {"", ""}, 0, nullptr, 800},
        {{}, {}, 0, nullptr},
        // A value is one argument: its blanks and tabs are its own, and a
        // blank splits no number in two.
        {{"-pack_only", " my\tdata  pack "}, {""}, 0, " my\tdata  pack "},
        {{"-echo", "\ta\tb", "c d"}, {"\ta\tb c d"}, 0, nullptr},
        {{"-screen", "640 480"}, {"Unable to parse parameter as integer: \"640 480\""}, 0, nullptr},
        {{"-screen 640", "480"}, {""}, 0, nullptr, 0},
        {{"-screen", "640", "480"}, {""}, 0, nullptr, 640},
        {{"-echo", "a", "-pack_only", "x.pack"}, {"a", "b", ""}, 0, "x.pack", 0, {"-echo", "b"}},
    };
    for (const Case& c : cases) {
        resetOptions();
        Results r;
        CmdParseOptions options = {true};
        bool nested = false;
        CmdDoneFunc done = [&](bool success, const char* output) {
            r.list.push_back({success, output});
            if (!c.inner.empty() && !nested) {
                nested = true;
                cmdParseArguments((int)c.inner.size(), c.inner.data(), &options, r.done());
            }
        };
        cmdParseArguments((int)c.args.size(), c.args.data(), &options, done);
        std::string where = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.list.size(), c.outputs.size()) << where;
        for (size_t i = 0; i < r.list.size() && i < c.outputs.size(); i++)
            EXPECT_EQ(r.list[i].output, c.outputs[i]) << where;
        EXPECT_EQ(t_quit_calls, c.quits) << where;
        EXPECT_STREQ(t_pack_only ? t_pack_only : "(none)", c.pack ? c.pack : "(none)") << where;
        EXPECT_EQ(t_screen_w, c.screen_w) << where;
        EXPECT_FALSE(cmdIsCommandLine());
    }
}

TEST_F(CmdTest, ApplicationArgumentsPassAsUnknownCommands) {
    std::vector<CmdResult> r = runCommandLine("-fullscreen -my_app_flag value -quit", true);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].success);
    EXPECT_FALSE(r[1].success);
    EXPECT_EQ(r[1].output, "");
    EXPECT_TRUE(r[2].success);
    EXPECT_EQ(t_quit_calls, 1);
}

// ---- Dispatch over every signature -------------------------------------------

std::string g_record;

std::string describe(int v) {
    return "i" + std::to_string(v);
}
std::string describe(float v) {
    return "f" + std::to_string(v);
}
std::string describe(const char* v) {
    return std::string("s") + v;
}

template <typename... Ts>
void recordArgs(Ts... args) {
    g_record = "(";
    ((g_record += describe(args) + ","), ...);
    g_record += ")";
}

struct Signature {
    unsigned args;
    CmdFunc fn;
    std::string line_args;  // the argument words
    std::string expected;   // what recordArgs writes
};

template <typename T>
struct ArgKind;
template <>
struct ArgKind<int> {
    static const unsigned nibble = CMDARG_INT;
};
template <>
struct ArgKind<float> {
    static const unsigned nibble = CMDARG_FLOAT;
};
template <>
struct ArgKind<const char*> {
    static const unsigned nibble = CMDARG_STRING;
};

// Collects one Signature per argument list of up to four int, float or
// string arguments.
template <typename... Ts>
void enumerateSignatures(std::vector<Signature>& out) {
    Signature s;
    s.args = 0;
    s.fn = CMD_FN(&recordArgs<Ts...>);
    s.expected = "(";
    unsigned nibbles[] = {ArgKind<Ts>::nibble..., 0};
    for (size_t i = 0; i < sizeof...(Ts); i++) {
        s.args |= nibbles[i] << (4 * i);
        std::string word;
        switch (nibbles[i]) {
        case CMDARG_INT:
            word = std::to_string(10 + (int)i);
            s.expected += "i" + word + ",";
            break;
        case CMDARG_FLOAT:
            word = std::to_string(i) + ".5";
            s.expected += "f" + std::to_string(i + 0.5f) + ",";
            break;
        default:
            word = "w" + std::to_string(i);
            s.expected += "s" + word + ",";
            break;
        }
        s.line_args += " " + word;
    }
    s.expected += ")";
    out.push_back(s);
    if constexpr (sizeof...(Ts) < CMD_MAX_ARGS) {
        enumerateSignatures<Ts..., int>(out);
        enumerateSignatures<Ts..., float>(out);
        enumerateSignatures<Ts..., const char*>(out);
    }
}

TEST_F(CmdTest, EverySignatureReceivesItsConvertedArgumentsInOrder) {
    std::vector<Signature> sigs;
    enumerateSignatures<>(sigs);
    ASSERT_EQ(sigs.size(), 121u);
    static std::vector<std::string> names;
    static std::vector<Cmd> cmds;
    names.clear();
    cmds.clear();
    names.reserve(sigs.size());
    cmds.reserve(sigs.size());
    for (const Signature& s : sigs) {
        char hex[32];
        snprintf(hex, sizeof(hex), "sig_%x", s.args);
        names.push_back(hex);
        cmds.push_back({names.back().c_str(), CMDTYPE_COMMAND, 0, 0, s.fn, (int)s.args, nullptr});
    }
    cmdAddList(cmds.data(), (int)cmds.size(), 100);
    for (size_t i = 0; i < sigs.size(); i++) {
        g_record.clear();
        std::string line = names[i] + sigs[i].line_args;
        CmdResult r = runLine(line.c_str());
        EXPECT_TRUE(r.success) << line << ": " << r.output;
        EXPECT_EQ(g_record, sigs[i].expected) << line;
    }
}

Cmd bad_nibble[] = {{"bad_nibble", CMDTYPE_COMMAND, 0, 0, CMD_FN(tQuit), 0x15, nullptr}};
Cmd gap_nibble[] = {{"gap_nibble", CMDTYPE_COMMAND, 0, 0, CMD_FN(tQuit), 0x101, nullptr}};
Cmd five_args[] = {{"five_args", CMDTYPE_COMMAND, 0, 0, CMD_FN(tQuit), 0x11111, nullptr}};
int mismatch_var;
Cmd mismatch[] = {{"mismatch", CMDTYPE_INT, 0, 0, nullptr, CMDARG_FLOAT, &mismatch_var}};

TEST_F(CmdTest, InvalidSignaturesFailChecks) {
    EXPECT_CHECK_FAILS(
        {
            cmdAddList(bad_nibble, 1, 0);
            runLine("bad_nibble 1 2");
        },
        "ASSERTION FAILED: 0 at");
    EXPECT_CHECK_FAILS(
        {
            cmdAddList(gap_nibble, 1, 0);
            runLine("gap_nibble 1 2");
        },
        "ASSERTION FAILED: 0 at");
    EXPECT_CHECK_FAILS(
        {
            cmdAddList(five_args, 1, 0);
            runLine("five_args 1 2 3 4 5");
        },
        "ASSERTION FAILED: arg_idx < CMD_MAX_ARGS");
    EXPECT_CHECK_FAILS(
        {
            cmdAddList(mismatch, 1, 0);
            runLine("mismatch 1");
        },
        "ASSERTION FAILED: \\(cmd->args & CMDARG_Mask\\) == 0 \\|\\| \\(cmd->args & CMDARG_Mask\\) == auto_param");
}

}  // namespace
