#include "appStartup.h"
#include "testSupport.h"

#include <cstdlib>
#include <string>

namespace {

TEST(AppStartup, JoinOptions)
{
    const char* none[] = {"PickwellLinux"};
    char* s = appJoinOptions(1, none);
    EXPECT_STREQ(s, "");
    free(s);
    const char* some[] = {"PickwellLinux", "-thistles", "My Game", "x"};
    s = appJoinOptions(4, some);
    EXPECT_STREQ(s, "-thistles My Game x");
    free(s);
}

TEST(AppStartup, ThistleOptionTable)
{
    const struct {
        const char* options;
        bool thistle;
        const char* game;
    } cases[] = {
        {"", false, "ATITD"},
        {"-thistle", true, "ATITD"},
        {"-THISTLE", true, "ATITD"},
        {"-Thistles", true, "ATITD"},
        {"-thistles Game", true, "Game"},
        {"-thistle Game", true, "Game"},
        {"-thistles Foo bar", true, "Foo"},
        {"-thistleX", true, "ATITD"},
        {"-thistleS Game", true, "ATITD"},  // only a lower-case s is skipped
        {"-thistless Game", true, "ATITD"},
        {"fullscreen 1 -thistle ATITD11 console 1", true, "ATITD11"},
        {"x-thistle Other", true, "Other"},  // found inside another word
        {"-thistle ", true, "ATITD"},        // no name after the blank
        {"-run ATITD/a.lua", false, "ATITD"},
    };
    for (const auto& c : cases) {
        AppOptions o;
        appOptionsParse(c.options, &o);
        EXPECT_EQ(o.thistle, c.thistle) << c.options;
        EXPECT_STREQ(o.thistle_game, c.game) << c.options;
    }
    AppOptions o;
    appOptionsParse(nullptr, &o);
    EXPECT_FALSE(o.thistle);
}

TEST(AppStartup, LongGameNameIsCut)
{
    std::string options = "-thistle " + std::string(400, 'g');
    AppOptions o;
    appOptionsParse(options.c_str(), &o);
    EXPECT_EQ(strlen(o.thistle_game), 254u);
}

}  // namespace
