// The Windows program's option string: built from the wide process command
// line by the C runtime's splitting rules, so that the quotes of an elevated
// relaunch and letters outside the ANSI code page do not reach the options.
#include "appStartup.h"
#include "appStartupWin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(AppOptionsWindows, FromTheWideCommandLine) {
    struct Case {
        const wchar_t* command_line;
        const char* options;
    };
    const Case cases[] = {
        {L"", ""},
        {L"\"C:\\Program Files\\Pickwell\\Pickwell.exe\"", ""},
        {L"\"C:\\Program Files\\Pickwell\\Pickwell.exe\"   ", ""},
        {L"Pickwell.exe -console -fullscreen", "-console -fullscreen"},
        // The elevated relaunch quotes its values.
        {L"\"C:\\P\\Pickwell.exe\" -elevate \"ATITD\"", "-elevate ATITD"},
        {L"Pickwell.exe -elevatebase \"1.2.3\"", "-elevatebase 1.2.3"},
        {L"Pickwell.exe -run \"My Game/x.lua\"", "-run My Game/x.lua"},
        {L"Pickwell.exe  -thistle\t\u00fcber",
         "-thistle \xC3\xBC"
         "ber"},
        {L"Pickwell.exe -run \u65e5\u672c/\u0436.lua", "-run \xE6\x97\xA5\xE6\x9C\xAC/\xD0\xB6.lua"},
        {L"Pickwell.exe \"a \\\"b\\\"\"", "a \"b\""},
    };
    for (const Case& c : cases) {
        char* options = appOptionsFromCommandLine(c.command_line);
        EXPECT_STREQ(options, c.options) << c.options;
        free(options);
    }
}

// The elevated copy's command line names the game without its quotes.
TEST(AppOptionsWindows, ElevatedRelaunchChoosesThePlainGame) {
    char* options = appOptionsFromCommandLine(L"\"C:\\P\\Pickwell.exe\" -elevate \"ATITD\"");
    AppOptions opts;
    appOptionsParse(options, &opts);
    free(options);
    EXPECT_TRUE(opts.elevate);
    EXPECT_STREQ(opts.elevate_game, "ATITD");
}

}  // namespace
