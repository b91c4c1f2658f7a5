// The Windows program's arguments: split from the wide process command line
// by Windows' rules, so that the quotes of an elevated relaunch and letters
// outside the ANSI code page do not reach the options, and a quoted value is
// one argument in which no option is looked for.
#include "appStartup.h"
#include "appStartupWin.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

TEST(AppOptionsWindows, FromTheWideCommandLine) {
    struct Case {
        const wchar_t* command_line;
        std::vector<std::string> args;  // after the program's name
    };
    const Case cases[] = {
        {L"", {}},
        {L"\"C:\\Program Files\\Pickwell\\Pickwell.exe\"", {}},
        {L"\"C:\\Program Files\\Pickwell\\Pickwell.exe\"   ", {}},
        {L"Pickwell.exe -console -fullscreen", {"-console", "-fullscreen"}},
        // The elevated relaunch quotes its values.
        {L"\"C:\\P\\Pickwell.exe\" -elevate \"ATITD\"", {"-elevate", "ATITD"}},
        {L"Pickwell.exe -elevatebase \"1.2.3\"", {"-elevatebase", "1.2.3"}},
        {L"Pickwell.exe -run \"My Game/x.lua\"", {"-run", "My Game/x.lua"}},
        {L"Pickwell.exe  -thistle\t\u00fcber",
         {"-thistle",
          "\xC3\xBC"
          "ber"}},
        {L"Pickwell.exe -run \u65e5\u672c/\u0436.lua", {"-run", "\xE6\x97\xA5\xE6\x9C\xAC/\xD0\xB6.lua"}},
        {L"Pickwell.exe \"a \\\"b\\\"\"", {"a \"b\""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = appArgsFromCommandLine(c.command_line);
        if (!args.empty())
            args.erase(args.begin());
        EXPECT_EQ(args, c.args) << testing::PrintToString(c.args);
    }
}

// The options of a wide command line, as the program reads them.
AppOptions optionsOf(const wchar_t* command_line) {
    std::vector<std::string> args = appArgsFromCommandLine(command_line);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    AppOptions opts;
    appOptionsParse((int)argv.size(), argv.data(), &opts);
    // The engine's arguments point into args; the rows do not read them.
    opts.engine_args.clear();
    return opts;
}

// An option's value is one argument: another option's name, a blank or a
// dash inside it starts nothing.
TEST(AppOptionsWindows, ValuesAreWholeArguments) {
    struct Case {
        const wchar_t* command_line;
        bool thistle;
        bool run;
        const char* run_value;
        bool elevate;
        const char* elevate_game;
    };
    const Case cases[] = {
        {L"Pickwell.exe -run R7/auto-thistle.lua", false, true, "R7/auto-thistle.lua", false, ""},
        {L"Pickwell.exe -RUN R7/AUTO-THISTLES.lua", false, true, "R7/AUTO-THISTLES.lua", false, ""},
        {L"Pickwell.exe -run \"R7/flax farm.lua\"", false, true, "R7/flax farm.lua", false, ""},
        {L"Pickwell.exe -run \"G/x -thistle y.lua\"", false, true, "G/x -thistle y.lua", false, ""},
        {L"Pickwell.exe -run \"G/a -elevate ATITD.lua\"", false, true, "G/a -elevate ATITD.lua", false, ""},
        {L"Pickwell.exe -run G\\sub\\a.lua -thistle", true, true, "G\\sub\\a.lua", false, ""},
        {L"\"C:\\P\\Pickwell.exe\" -elevate \"My Game\"", false, false, "", true, "My Game"},
        {L"Pickwell.exe x-thistle", false, false, "", false, ""},
    };
    for (const Case& c : cases) {
        AppOptions opts = optionsOf(c.command_line);
        std::string line(c.command_line, c.command_line + wcslen(c.command_line));
        EXPECT_EQ(opts.thistle, c.thistle) << line;
        EXPECT_EQ(opts.run, c.run) << line;
        EXPECT_STREQ(opts.run_value, c.run_value) << line;
        EXPECT_EQ(opts.elevate, c.elevate) << line;
        EXPECT_STREQ(opts.elevate_game, c.elevate_game) << line;
    }
}

// The elevated copy's command line names the game without its quotes.
TEST(AppOptionsWindows, ElevatedRelaunchChoosesThePlainGame) {
    AppOptions opts = optionsOf(L"\"C:\\P\\Pickwell.exe\" -elevate \"ATITD\"");
    EXPECT_TRUE(opts.elevate);
    EXPECT_STREQ(opts.elevate_game, "ATITD");
}

}  // namespace
