// The screen reader without a display: the start-up message, and every
// operation failing or doing nothing instead of touching a null connection.
#include "ScreenReaderSearch.h"
#include "screenReaderFixture.h"
#include "utilCmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class NoDisplay : public ::testing::Test {
protected:
    // Opens the screen reader with DISPLAY set to value (null: unset) and
    // returns what it printed.
    static std::string initWith(const char* value) {
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
        testing::internal::CaptureStdout();
        screenReaderInit();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(NoDisplay, StartUpSaysWhy) {
    EXPECT_EQ(initWith(nullptr), "unable to open display, DISPLAY environment variable not set\n");
    EXPECT_EQ(dpy, nullptr);
    EXPECT_EQ(initWith(":31999"), "unable to open display :31999\n");
    EXPECT_EQ(dpy, nullptr);
}

TEST_F(NoDisplay, EveryOperationFailsOrDoesNothing) {
    initWith(nullptr);
    ASSERT_EQ(dpy, nullptr);
    EXPECT_FALSE(setCaptureWindow());
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_DISPLAY);
    EXPECT_FALSE(readScreen(10000));
    EXPECT_FALSE(readScreen(0, 0, 10, 10));
    EXPECT_EQ(grabScreenRegion(0, 0, 5, 5), nullptr);
    EXPECT_FALSE(xorScreenRegion(0, 0, 1, 1));
    EXPECT_EQ(readPixel(1, 1), 0u);
    EXPECT_EQ(readPixelWindowPos(1, 1), 0u);
    int x = 7, y = 7;
    EXPECT_FALSE(mousePos(&x, &y));
    EXPECT_FALSE(mouseWindowPos(&x, &y));
    EXPECT_FALSE(mouseButtonDown(1));
    clickMouseWindowPos(1, 1, false, 0, 0, 0);
    clickMouse2WindowPos(1, 1, true);
    dragScreenPos(0, 0, 5, 5, false);
    mouseWheel(3);
    keyEvent('a');
    keyDown2(65);
    EXPECT_TRUE(keyDown(65)) << "counted even when nothing can be sent";
    EXPECT_TRUE(keyUp(-1));
    EXPECT_EQ(captureView().px, nullptr);
}

// Losing the display is not an X error to recover from: one line, status 1.
TEST(LostDisplay, EndsTheProcessWithOneLine) {
    srtest::XvfbServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EXIT(
        {
            setenv("DISPLAY", server.name.c_str(), 1);
            screenReaderInit();
            if (!dpy)
                exit(3);
            server.stopServer();
            srtest::waitFor([] {
                readPixel(0, 0);
                return false;
            });
            exit(4);
        },
        testing::ExitedWithCode(1), "lost connection to the display");
}

TEST(CaptureMode, IsAConsoleVariableOfTheCommandLineOnly) {
    EXPECT_EQ(capture_mode, 1);
    cmdParseCommandLine("-mode 3", nullptr, nullptr);
    EXPECT_EQ(capture_mode, 3);
    EXPECT_EQ(cmdFind("mode"), nullptr) << "not a console command after start-up";
    setCaptureMode(1);
    EXPECT_EQ(capture_mode, 1);
}

}  // namespace
