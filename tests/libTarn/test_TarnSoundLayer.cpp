// The SDL2_mixer sound layer, heard through SDL's disk audio driver: every test
// plays tone files made here and reads back the samples the mixer wrote. The
// disk driver is paced in real time, so the tests wait for plays to end and for
// the output to grow, each with a deadline.
#include "TarnSoundLayer.h"

#include "soundOutput.h"
#include "testSupport.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int RATE = SOUND_TEST_RATE;
const int TONE_FRAMES = 4800;  // 100 ms
const int TONE_PEAK = 16000;
const u32 DEADLINE_MS = 10000;
// One buffer of the mixer's output: 1024 frames of 16-bit stereo.
const off_t BUFFER_BYTES = 1024 * 4;

typedef SoundTestSegment Segment;

std::string toneWav(int frames = TONE_FRAMES, int peak = TONE_PEAK) {
    return soundTestToneWav(frames, peak);
}

std::vector<Segment> segments(const std::vector<s16>& samples) {
    return soundTestSegments(samples);
}

class DiskOutput : public ::testing::Test {
protected:
    TempDir dir;
    std::string output;
    std::string tone_path;
    TarnSoundLayer* layer = nullptr;

    void SetUp() override {
        output = dir.write("output.raw", "");
        tone_path = dir.write("tone.wav", toneWav());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        ASSERT_EQ(tarnSoundLayerCreate(&layer), TARN_SOUND_OK);
        ASSERT_EQ(layer->init(64), TARN_SOUND_OK) << layer->lastErrorDetail();
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
        ASSERT_EQ(rate, RATE);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, 2);
    }

    void TearDown() override {
        if (layer) {
            layer->release();
        }
    }

    TarnSoundLayerSound* load(u32 mode = 0) {
        TarnSoundLayerSound* sound = nullptr;
        EXPECT_EQ(layer->createSound(tone_path.c_str(), mode, &sound), TARN_SOUND_OK);
        return sound;
    }

    // Whether the mixer is sounding its channel index (playing, not paused).
    static bool mixerSounds(int index) { return Mix_Playing(index) && !Mix_Paused(index); }

    bool playing(TarnSoundChannel ch) {
        bool p = false;
        layer->channelIsPlaying(ch, &p);
        return p;
    }

    // Waits until the play has ended, then until the output holds a quiet gap
    // behind it, so the next play forms a segment of its own. The output file
    // lags the mixer by its write buffering, so the wait is twice the gap.
    void waitEnded(TarnSoundChannel ch) {
        u32 start = SDL_GetTicks();
        while (playing(ch)) {
            ASSERT_LT(SDL_GetTicks() - start, DEADLINE_MS) << "the play did not end";
            layer->update();
            SDL_Delay(2);
        }
        waitOutputGrowth(6 * BUFFER_BYTES);
    }

    // Waits until the output file has grown by bytes.
    void waitOutputGrowth(off_t bytes) {
        off_t target = outputSize() + bytes;
        u32 start = SDL_GetTicks();
        while (outputSize() < target) {
            ASSERT_LT(SDL_GetTicks() - start, DEADLINE_MS) << "the output stopped growing";
            SDL_Delay(2);
        }
    }

    off_t outputSize() const {
        struct stat st;
        return stat(output.c_str(), &st) == 0 ? st.st_size : 0;
    }

    // Closes the output and splits what the mixer wrote into segments.
    std::vector<Segment> heard() {
        layer->release();
        layer = nullptr;
        std::vector<s16> samples;
        FILE* f = fopen(output.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (f) {
            s16 buf[4096];
            size_t n;
            while ((n = fread(buf, sizeof(s16), 4096, f)) > 0) {
                samples.insert(samples.end(), buf, buf + n);
            }
            fclose(f);
        }
        return segments(samples);
    }
};

TEST_F(DiskOutput, VolumeScalesThePeak) {
    TarnSoundLayerSound* sound = load();
    TarnSoundChannel full, half;
    ASSERT_EQ(layer->playSound(sound, false, &full), TARN_SOUND_OK);
    waitEnded(full);
    ASSERT_EQ(layer->playSound(sound, true, &half), TARN_SOUND_OK);
    EXPECT_EQ(layer->channelSetVolume(half, 0.5f), TARN_SOUND_OK);
    EXPECT_EQ(layer->channelSetPaused(half, false), TARN_SOUND_OK);
    waitEnded(half);

    std::vector<Segment> s = heard();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].peak_left, TONE_PEAK, TONE_PEAK / 100);
    EXPECT_NEAR(s[0].frames, TONE_FRAMES, 50);
    EXPECT_NEAR((double)s[1].peak_left / s[0].peak_left, 0.5, 0.01);
    EXPECT_NEAR((double)s[1].peak_right / s[0].peak_right, 0.5, 0.01);
}

TEST_F(DiskOutput, ThreeDPlacementPansAndAttenuates) {
    // Listener at the origin facing -y with +z up, so +x is to the right.
    // Attenuation is min / distance: 0.5 / 2 = 0.25.
    struct Case {
        TarnSoundVector pos;
        double left, right;  // expected share of the tone's peak
        // clang-format off
    } cases[] = {
        {{2, 0, 0}, 0, 0.25},
        {{-2, 0, 0}, 0.25, 0},
        {{0, -2, 0}, 0.25, 0.25},
        {{0.25f, 0, 0}, 0, 1},      // inside the minimum distance: full volume
        {{9000, 0, 0}, 0, 0.0001},  // beyond the maximum: held at min / max
    };
    // clang-format on
    TarnSoundVector origin = {0, 0, 0}, forward = {0, -1, 0}, up = {0, 0, 1};
    ASSERT_EQ(layer->set3DListenerAttributes(0, &origin, &origin, &forward, &up), TARN_SOUND_OK);
    EXPECT_EQ(layer->set3DListenerAttributes(1, &origin, &origin, &forward, &up), TARN_SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(layer->set3DListenerAttributes(0, nullptr, nullptr, &forward, &forward),
              TARN_SOUND_ERR_INVALID_PARAM);  // no right-hand direction
    TarnSoundLayerSound* sound = load(TARN_SOUND_3D);
    ASSERT_EQ(layer->soundSet3DMinMaxDistance(sound, 0.5f, 5000), TARN_SOUND_OK);
    EXPECT_EQ(layer->soundSet3DMinMaxDistance(sound, 0, 5000), TARN_SOUND_ERR_INVALID_PARAM);
    for (const Case& c : cases) {
        TarnSoundChannel ch;
        ASSERT_EQ(layer->playSound(sound, true, &ch), TARN_SOUND_OK);
        TarnSoundVector still = {0, 0, 0};
        EXPECT_EQ(layer->channelSet3DAttributes(ch, &c.pos, &still), TARN_SOUND_OK);
        layer->channelSetPaused(ch, false);
        waitEnded(ch);
    }
    std::vector<Segment> s = heard();
    // The last case is almost silent: 16000 * 0.0001 rounds to a mixer volume of 0.
    ASSERT_EQ(s.size(), ARRAY_SIZE(cases) - 1);
    for (size_t i = 0; i < s.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s[i].peak_left, cases[i].left * TONE_PEAK, TONE_PEAK * 0.02);
        EXPECT_NEAR(s[i].peak_right, cases[i].right * TONE_PEAK, TONE_PEAK * 0.02);
    }
}

TEST_F(DiskOutput, StaleHandleLeavesTheNewSoundAlone) {
    // How the first play ends before its channel is taken again.
    enum Ending { STOPPED_WHILE_HELD, STOPPED_WHILE_SOUNDING, RAN_OUT };
    TarnSoundLayerSound* sound = load();
    // The looping first play is quieter, so its cut-off stretch stands apart.
    std::string quiet = dir.write("quiet.wav", toneWav(TONE_FRAMES, TONE_PEAK / 2));
    TarnSoundLayerSound* looping = nullptr;
    ASSERT_EQ(layer->createSound(quiet.c_str(), TARN_SOUND_LOOP_NORMAL, &looping), TARN_SOUND_OK);
    for (Ending ending : {STOPPED_WHILE_HELD, STOPPED_WHILE_SOUNDING, RAN_OUT}) {
        SCOPED_TRACE(ending);
        TarnSoundChannel old_play, new_play;
        ASSERT_EQ(layer->playSound(ending == RAN_OUT ? sound : looping, ending == STOPPED_WHILE_HELD, &old_play),
                  TARN_SOUND_OK);
        if (ending == RAN_OUT) {
            waitEnded(old_play);
        } else {
            if (ending == STOPPED_WHILE_SOUNDING) {
                waitOutputGrowth(2 * BUFFER_BYTES);
            }
            EXPECT_EQ(layer->channelStop(old_play), TARN_SOUND_OK);
            waitEnded(old_play);
        }
        ASSERT_EQ(layer->playSound(sound, false, &new_play), TARN_SOUND_OK);
        EXPECT_EQ(new_play.index, old_play.index);
        EXPECT_NE(new_play.serial, old_play.serial);

        EXPECT_EQ(layer->channelSetVolume(old_play, 0), TARN_SOUND_ERR_INVALID_HANDLE);
        EXPECT_EQ(layer->channelSetPaused(old_play, true), TARN_SOUND_ERR_INVALID_HANDLE);
        EXPECT_EQ(layer->channelSetPosition(old_play, 90), TARN_SOUND_ERR_INVALID_HANDLE);
        EXPECT_EQ(layer->channelStop(old_play), TARN_SOUND_ERR_INVALID_HANDLE);
        EXPECT_FALSE(playing(old_play));
        EXPECT_TRUE(playing(new_play));
        waitEnded(new_play);
    }
    // The three new plays and the one that ran out sounded whole at full volume;
    // the looping play left one quieter stretch.
    std::vector<Segment> s = heard();
    int full = 0, quiet_stretches = 0;
    for (const Segment& g : s) {
        if (abs(g.peak_left - TONE_PEAK) <= TONE_PEAK / 100) {
            EXPECT_NEAR(g.frames, TONE_FRAMES, 50);
            full++;
        } else {
            EXPECT_NEAR(g.peak_left, TONE_PEAK / 2, TONE_PEAK / 100);
            quiet_stretches++;
        }
    }
    EXPECT_EQ(full, 4);
    EXPECT_EQ(quiet_stretches, 1);
}

TEST_F(DiskOutput, ReusedChannelStartsAtItsOwnVolumeAndCentred) {
    TarnSoundLayerSound* placed = load(TARN_SOUND_3D);
    TarnSoundLayerSound* plain = load();
    TarnSoundChannel first, second;
    ASSERT_EQ(layer->playSound(placed, true, &first), TARN_SOUND_OK);
    TarnSoundVector right = {0.5f, 0, 0};
    layer->channelSet3DAttributes(first, &right, nullptr);
    layer->channelSetVolume(first, 0.25f);
    layer->channelSetPaused(first, false);
    waitEnded(first);
    ASSERT_EQ(layer->playSound(plain, false, &second), TARN_SOUND_OK);
    EXPECT_EQ(second.index, first.index);
    waitEnded(second);

    std::vector<Segment> s = heard();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].peak_left, 0, TONE_PEAK / 100);
    EXPECT_NEAR(s[0].peak_right, TONE_PEAK / 4, TONE_PEAK / 100);
    EXPECT_NEAR(s[1].peak_left, TONE_PEAK, TONE_PEAK / 100);
    EXPECT_NEAR(s[1].peak_right, TONE_PEAK, TONE_PEAK / 100);
}

TEST_F(DiskOutput, The65thConcurrentPlayFailsCleanly) {
    TarnSoundLayerSound* sound = load(TARN_SOUND_LOOP_NORMAL);
    std::vector<TarnSoundChannel> plays(64);
    for (int i = 0; i < 64; i++) {
        // Held plays take their channel as much as sounding ones.
        ASSERT_EQ(layer->playSound(sound, i % 2 == 0, &plays[i]), TARN_SOUND_OK);
        layer->channelSetVolume(plays[i], 0);
        EXPECT_EQ(plays[i].index, i);
    }
    TarnSoundChannel extra;
    extra.index = 7;
    EXPECT_EQ(layer->playSound(sound, false, &extra), TARN_SOUND_ERR_CHANNEL_ALLOC);
    EXPECT_FALSE(extra.isSet());
    for (const TarnSoundChannel& ch : plays) {
        EXPECT_TRUE(playing(ch));
    }
    ASSERT_EQ(layer->channelStop(plays[17]), TARN_SOUND_OK);
    EXPECT_EQ(layer->playSound(sound, false, &extra), TARN_SOUND_OK);
    EXPECT_EQ(extra.index, 17);
}

TEST_F(DiskOutput, StartPositionSkipsTheStartOfTheSound) {
    struct Case {
        unsigned ms;
        int frames;  // expected length of the play, 0 = nothing sounds
    } cases[] = {{0, TONE_FRAMES}, {50, TONE_FRAMES / 2}, {100, 0}, {5000, 0}};
    TarnSoundLayerSound* sound = load();
    for (const Case& c : cases) {
        TarnSoundChannel ch;
        ASSERT_EQ(layer->playSound(sound, true, &ch), TARN_SOUND_OK);
        layer->channelSetPosition(ch, c.ms);
        layer->channelSetPaused(ch, false);
        waitEnded(ch);
    }
    std::vector<Segment> s = heard();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].frames, cases[0].frames, 50);
    EXPECT_NEAR(s[1].frames, cases[1].frames, 50);
}

TEST_F(DiskOutput, MovingAPausedSampleKeepsItPausedUntilResumed) {
    TarnSoundLayerSound* sound = load();
    TarnSoundChannel ch;
    ASSERT_EQ(layer->playSound(sound, false, &ch), TARN_SOUND_OK);
    ASSERT_EQ(layer->channelSetPaused(ch, true), TARN_SOUND_OK);
    ASSERT_EQ(layer->channelSetPosition(ch, 50), TARN_SOUND_OK);
    EXPECT_FALSE(mixerSounds(ch.index));
    // Longer than the 50 ms left of the tone: a play that ran on would be over.
    waitOutputGrowth(6 * BUFFER_BYTES);
    layer->update();
    EXPECT_TRUE(playing(ch));
    EXPECT_FALSE(mixerSounds(ch.index));
    ASSERT_EQ(layer->channelSetPaused(ch, false), TARN_SOUND_OK);
    waitEnded(ch);
    // The resumed play sounds the second half of the tone, after a quiet gap
    // (whatever sounded before the pause is a segment of its own).
    std::vector<Segment> s = heard();
    ASSERT_GE(s.size(), 1u);
    ASSERT_LE(s.size(), 2u);
    EXPECT_NEAR(s.back().frames, TONE_FRAMES / 2, 50);
}

TEST_F(DiskOutput, SoundsFromMemoryPlay) {
    // A sample copies the bytes, so they are freed right after the load; a
    // stream reads them while it plays, so they live until the sound is released.
    std::string wav = toneWav();
    for (u32 mode : {TARN_SOUND_CREATESAMPLE, TARN_SOUND_CREATESTREAM}) {
        SCOPED_TRACE(mode);
        std::vector<char>* bytes = new std::vector<char>(wav.begin(), wav.end());
        TarnSoundLayerSound* sound = nullptr;
        ASSERT_EQ(layer->createSoundFromMemory(bytes->data(), bytes->size(), mode, &sound), TARN_SOUND_OK);
        EXPECT_EQ(sound->mode, mode | TARN_SOUND_OPENMEMORY);
        if (mode == TARN_SOUND_CREATESAMPLE) {
            delete bytes;
            bytes = nullptr;
        }
        TarnSoundChannel ch;
        ASSERT_EQ(layer->playSound(sound, false, &ch), TARN_SOUND_OK);
        EXPECT_EQ(ch.index, mode == TARN_SOUND_CREATESTREAM ? TARN_SOUND_STREAM_CHANNEL : 0);
        waitEnded(ch);
        EXPECT_EQ(layer->releaseSound(sound), TARN_SOUND_OK);
        delete bytes;
    }
    std::vector<Segment> s = heard();
    ASSERT_EQ(s.size(), 2u);
    for (const Segment& g : s) {
        EXPECT_NEAR(g.peak_left, TONE_PEAK, TONE_PEAK / 50);
        EXPECT_NEAR(g.frames, TONE_FRAMES, 100);
    }
}

TEST_F(DiskOutput, LoadFailuresReportTheirCause) {
    std::string junk = dir.write("junk.wav", "not a sound file at all");
    struct Case {
        std::string path;
        u32 mode;
        TarnSoundResult result;
    } cases[] = {
        {dir.file("missing.wav"), 0, TARN_SOUND_ERR_FILE_NOTFOUND},
        {dir.path, 0, TARN_SOUND_ERR_FILE_NOTFOUND},  // a folder
        {junk, 0, TARN_SOUND_ERR_FORMAT},
        {junk, TARN_SOUND_CREATESTREAM, TARN_SOUND_ERR_FORMAT},
        {tone_path, TARN_SOUND_CREATESTREAM | TARN_SOUND_3D, TARN_SOUND_ERR_INVALID_PARAM},
        {tone_path, TARN_SOUND_OPENMEMORY, TARN_SOUND_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        TarnSoundLayerSound* sound = nullptr;
        EXPECT_EQ(layer->createSound(c.path.c_str(), c.mode, &sound), c.result);
        EXPECT_EQ(sound, nullptr);
    }
    TarnSoundLayerSound* sound = nullptr;
    EXPECT_EQ(layer->createSoundFromMemory("RIFF0000WAVE", 12, 0, &sound), TARN_SOUND_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
    // A file that failed to load was closed again: Windows removes no file
    // that is still open, so the user could not replace it while the program runs.
    EXPECT_EQ(remove(junk.c_str()), 0) << "junk.wav is still open";
}

TEST(SoundLayerWithoutDevice, InitFailsAndEveryLaterCallIsSafe) {
    TempDir dir;
    std::string wav = toneWav(480);
    std::string tone = dir.write("tone.wav", wav);
    setenv("SDL_AUDIODRIVER", "nonesuch", 1);
    TarnSoundLayer* layer = nullptr;
    ASSERT_EQ(tarnSoundLayerCreate(&layer), TARN_SOUND_OK);
    unsigned version = 0;
    EXPECT_EQ(layer->getVersion(&version), TARN_SOUND_OK);
    EXPECT_GE(version, 0x00010722u);
    EXPECT_EQ(layer->init(64), TARN_SOUND_ERR_OUTPUT_INIT);
    EXPECT_STRNE(layer->lastErrorDetail(), "");

    TarnSoundLayerSound* sound = nullptr;
    EXPECT_EQ(layer->createSound(tone.c_str(), 0, &sound), TARN_SOUND_ERR_NOT_INITIALIZED);
    EXPECT_EQ(layer->createSoundFromMemory(wav.data(), wav.size(), 0, &sound), TARN_SOUND_ERR_NOT_INITIALIZED);
    EXPECT_EQ(sound, nullptr);
    TarnSoundChannel ch;
    EXPECT_EQ(layer->playSound(sound, false, &ch), TARN_SOUND_ERR_NOT_INITIALIZED);
    EXPECT_FALSE(ch.isSet());
    ch = {0, 1};  // a handle that was never given out
    TarnSoundVector pos = {1, 0, 0};
    bool is_playing = true;
    EXPECT_EQ(layer->channelSetVolume(ch, 1), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->channelSetPaused(ch, false), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->channelSetPosition(ch, 10), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->channelSetPriority(ch, 0), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->channelSet3DAttributes(ch, &pos, nullptr), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->channelIsPlaying(ch, &is_playing), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_FALSE(is_playing);
    EXPECT_EQ(layer->channelStop(ch), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(layer->soundSetMode(nullptr, TARN_SOUND_LOOP_NORMAL), TARN_SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(layer->update(), TARN_SOUND_ERR_NOT_INITIALIZED);
    EXPECT_EQ(layer->release(), TARN_SOUND_OK);
}

TEST(SoundLayerResults, EveryCodeHasItsOwnText) {
    std::vector<std::string> texts;
    for (int r = TARN_SOUND_OK; r <= TARN_SOUND_ERR_INVALID_HANDLE; r++) {
        texts.push_back(tarnSoundResultString((TarnSoundResult)r));
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_STREQ(tarnSoundResultString((TarnSoundResult)99), "unknown error");
}

}  // namespace
