// The clipboard through SDL under the X server (never null, a fresh copy per
// call), and the levelled debug print.
#include "TarnClipboard.h"
#include "TarnDebug.h"
#include "renderHarness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class Clipboard : public ::testing::Test {
protected:
    SDL_Window* window = nullptr;
    void SetUp() override {
        ASSERT_TRUE(renderHarnessInitVideo());
        window = SDL_CreateWindow("clipboard", 0, 0, 16, 16, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

TEST_F(Clipboard, RoundTripsTextAndGivesEmptyNotNull) {
    for (const char* text : {"h\xC3\xA9llo", "two\nlines", ""}) {
        clipboardSet(text);
        const char* got = clipboardGet();
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, text);
    }
    clipboardSet("again");
    const char* first = clipboardGet();
    std::string first_text = first;
    const char* second = clipboardGet();
    EXPECT_EQ(first_text, "again");
    EXPECT_STREQ(second, "again");
}

TEST(Debug, PrintsLevelsZeroAndOneAsFormatted) {
    std::string long_text(3000, 'x');
    struct {
        const char* what;
        std::function<void()> call;
        std::string expected;
    } rows[] = {
        {"a percent in the format", [] { debug(0, "%d%% done", 100); }, "100% done"},
        {"a percent in an argument", [] { debug(1, "a %s b", "%s"); }, "a %s b"},
        {"level 2 is dropped", [] { debug(2, "dropped %d", 1); }, ""},
        {"longer than the stack buffer", [&] { debug(1, "%s!", long_text.c_str()); }, long_text + "!"},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        row.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.expected) << row.what;
    }
}

}  // namespace
