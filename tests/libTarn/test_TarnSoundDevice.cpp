// The sound module over the SDL2_mixer layer: heard through SDL's disk audio
// driver (paced in real time, so the tests wait for plays to end, each with a
// deadline), and with no audio device at all.
#include "TarnSound.h"

#include "TarnSettings.h"
#include "TarnState.h"
#include "soundOutput.h"
#include "testSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace {

const u32 DEADLINE_MS = 10000;
const int TONE_PEAK = 16000;

struct SoundDevice : ::testing::Test {
    TempDir dir{TempDir::ENTER};
    std::string output;

    void SetUp() override {
        tarn_settings->sound_fx = 1;
        tarn_settings->music = 1;
        tarn_settings->volume_sound = 1;
        tarn_settings->volume_music = 1;
        tarnSoundSetInactiveVolume(false, 0, 0, 1);
        tarnSoundSetVolumeOverride(1, 1, 1);
        output = dir.write("output.raw", "");
        dir.write("tone.wav", soundTestToneWav(4800, TONE_PEAK));
    }

    void TearDown() override { tarnSoundShutdown(); }

    off_t outputSize() const {
        struct stat st;
        return stat(output.c_str(), &st) == 0 ? st.st_size : 0;
    }

    // Runs frames until nothing plays, then until the output holds a quiet gap
    // behind the play.
    void waitQuiet() {
        u32 start = SDL_GetTicks();
        while (tarnSoundGetActiveCount() > 0) {
            ASSERT_LT(SDL_GetTicks() - start, DEADLINE_MS) << "the play did not end";
            tarn_state.frame.this_frame_time = 2;
            tarnSoundOncePerFrame();
            SDL_Delay(2);
        }
        off_t target = outputSize() + 6 * 1024 * 4;
        while (outputSize() < target) {
            ASSERT_LT(SDL_GetTicks() - start, DEADLINE_MS) << "the output stopped growing";
            SDL_Delay(2);
        }
    }

    std::vector<SoundTestSegment> heard() {
        tarnSoundShutdown();
        return soundTestSegments(soundTestReadSamples(output));
    }
};

TEST_F(SoundDevice, SettingsVolumeAndPositionAreHeard) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ASSERT_TRUE(tarnSoundStartup());
    EXPECT_FALSE(tarnSoundShouldShowLinuxWarning());
    ASSERT_NE(tarnSoundPlay("tone.wav", false), nullptr);
    waitQuiet();
    tarn_settings->volume_sound = 0.5f;
    ASSERT_NE(tarnSoundPlay("tone.wav", false), nullptr);
    waitQuiet();
    tarn_settings->volume_sound = 1;
    ASSERT_NE(tarnSoundPlay3D("tone.wav", 3, 0, false), nullptr);
    waitQuiet();
    std::vector<SoundTestSegment> s = heard();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0].peak_left, TONE_PEAK, TONE_PEAK / 20);
    EXPECT_NEAR((double)s[1].peak_left / s[0].peak_left, 0.5, 0.03);
    EXPECT_NEAR((double)s[1].peak_right / s[0].peak_right, 0.5, 0.03);
    EXPECT_GT(s[2].peak_right, 2 * s[2].peak_left);
    EXPECT_GT(s[2].peak_right, TONE_PEAK / 10);
}

// Sound is optional: without a device the module says so in one console line
// that names the module (not the build's source path), shows no error box
// (Errorf; the Windows test box prints "Error: ..." to the console too), and
// every later play is a quiet no-op.
TEST_F(SoundDevice, NoDeviceLeavesSoundOffAndOnlyFades) {
    setenv("SDL_AUDIODRIVER", "nonesuch", 1);
    last_error[0] = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tarnSoundStartup());
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(tarnSoundShouldShowLinuxWarning());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("TarnSound: sound is off: sound layer error! (3)"), 0u) << said;
    EXPECT_EQ(said.find(".cpp"), std::string::npos) << said;
    EXPECT_STREQ(last_error, "") << "an error box was shown";

    testing::internal::CaptureStdout();
    EXPECT_EQ(tarnSoundPlay("tone.wav", false), nullptr);
    EXPECT_EQ(tarnSoundPlay3D("tone.wav", 1, 0, false), nullptr);
    EXPECT_EQ(tarnSoundPlayStreaming("tone.wav", false, 0), nullptr);
    EXPECT_FALSE(tarnSoundPlayFromFolder(".", 1));
    tarnSoundStartMusic("tone.wav", 0);
    tarn_state.frame.this_frame_time = 16;
    tarnSoundOncePerFrame();
    EXPECT_EQ(tarnSoundGetActiveCount(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(last_error, "");
}

}  // namespace
