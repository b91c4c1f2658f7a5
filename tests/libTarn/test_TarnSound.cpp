// The sound module over the recording sound layer: which layer calls each play,
// stop and frame makes, the volumes it sets, its failure paths and its random
// folder picks.
#include "TarnSound.h"

#include "TarnSettings.h"
#include "TarnSoundLayerFake.h"
#include "TarnState.h"
#include "testSupport.h"
#include "utilAsync.h"
#include "utilAsyncFile.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace {

TarnSoundLayerFake* made_fake = nullptr;
TarnSoundResult fake_init_result = TARN_SOUND_OK;

TarnSoundLayer* makeFake() {
    made_fake = new TarnSoundLayerFake;
    made_fake->init_result = fake_init_result;
    return made_fake;
}

struct Sound : ::testing::Test {
    TempDir dir{TempDir::ENTER};
    TarnSoundLayerFake* fake = nullptr;

    void SetUp() override {
        tarn_settings->sound_fx = 1;
        tarn_settings->music = 1;
        tarn_settings->volume_sound = 1;
        tarn_settings->volume_music = 1;
        tarnSoundSetInactiveVolume(false, 0, 0, 1);
        tarnSoundSetVolumeOverride(1, 1, 1);
        tarnSoundLayerSetFactory(makeFake);
        start();
    }

    void start(TarnSoundResult init_result = TARN_SOUND_OK) {
        fake_init_result = init_result;
        bool ok = tarnSoundStartup();
        fake = made_fake;
        ASSERT_EQ(ok, init_result == TARN_SOUND_OK);
    }

    void stop() {
        tarnSoundShutdown();
        delete fake;
        fake = made_fake = nullptr;
    }

    void TearDown() override {
        stop();
        tarnSoundLayerSetFactory(nullptr);
        tarnSoundSetVolumeOverride(1, 1, 1);
        fake_init_result = TARN_SOUND_OK;
    }

    // A frame of ms scaled milliseconds.
    void frame(unsigned ms) {
        tarn_state.frame.this_frame_time = ms;
        tarn_state.frame.frame_timestamp += ms;
        tarnSoundOncePerFrame();
    }

    // The disk path the module hands the layer for name.
    static std::string located(const char* name) {
        char path[FILE_PATH_MAX];
        fileLocate_s(path, name);
        return path;
    }

    float volume(const SoundTracker* t) {
        const TarnSoundLayerFake::Channel* ch = fake->channel(t->channel);
        EXPECT_NE(ch, nullptr);
        return ch ? ch->volume : -1;
    }
};

TEST_F(Sound, SameFileTwiceLoadsOnceAndTakesTwoChannels) {
    dir.write("beep.wav", "x");
    SoundTracker* first = tarnSoundPlay("beep.wav", false);
    SoundTracker* second = tarnSoundPlay("beep.wav", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fake->countCalls("createSound"), 1);
    EXPECT_EQ(fake->countCalls("playSound 1 paused -> "), 2);
    EXPECT_EQ(first->channel.index, 1);
    EXPECT_FALSE(fake->channel(first->channel)->paused);
    EXPECT_EQ(tarnSoundGetActiveCount(), 1);
    // Another loop flag is another table entry.
    tarnSoundPlay("beep.wav", true);
    EXPECT_EQ(fake->countCalls("createSound"), 2);
}

// A caller's reader: the bytes it gives, and how often it was asked.
int reads;
char* readTwoBytes(const char*, s64* length) {
    reads++;
    *length = 2;
    return strdup("ab");
}
char* readNothing(const char*, s64* length) {
    reads++;
    *length = 0;
    return nullptr;
}

// With a reader the file is never opened by its name: the first load takes
// the reader's bytes, later plays reuse the sound, and a reader that fails
// plays nothing and keeps nothing.
TEST_F(Sound, AReaderSuppliesTheBytesOfAFirstLoad) {
    dir.write("beep.wav", "x");
    reads = 0;
    SoundTracker* first = tarnSoundPlayRead("beep.wav", false, readTwoBytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tarnSoundPlayRead("beep.wav", false, readTwoBytes), first);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(fake->countCalls("createSound "), 0);
    EXPECT_EQ(fake->countCalls("createSoundFromMemory 2 "), 1);

    reads = 0;
    EXPECT_EQ(tarnSoundPlayRead("beep.wav", true, readNothing), nullptr);
    EXPECT_EQ(tarnSoundPlayRead("beep.wav", true, readNothing), nullptr);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(fake->countCalls("createSound "), 0);
}

TEST_F(Sound, EffectsOffPlaysAndLoadsNothing) {
    dir.write("beep.wav", "x");
    tarn_settings->sound_fx = 0;
    EXPECT_EQ(tarnSoundPlay("beep.wav", false), nullptr);
    EXPECT_EQ(tarnSoundPlay3D("beep.wav", 1, 0, false), nullptr);
    EXPECT_FALSE(tarnSoundPlayFromFolder(".", 1));
    EXPECT_EQ(fake->countCalls("createSound"), 0);
}

TEST_F(Sound, SideFileVolumes) {
    struct Row {
        const char* side;
        float settings_volume;
        float expected;
    } rows[] = {
        {nullptr, 1, 1},
        {"volume 0.5\n", 1, 0.5f},
        {"volume 0.5\n", 0.5f, 0.25f},
        {"volume 0\n", 1, 1},                     // 0 counts as full volume
        {"volume -2\n", 1, 0},                    // a negative result plays silent
        {"volume 3\n", 1, 1},                     // clamped
        {"volume 0.5\n", NAN, 0},                 // a NaN setting plays silent
        {"volume 0.5\nloudness nan\n", 1, 0.5f},  // values that are not finite count as defaults
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(i);
        std::string name = "s" + std::to_string(i++);
        dir.write(name + ".wav", "x");
        if (row.side)
            dir.write(name + ".sound", row.side);
        tarn_settings->volume_sound = row.settings_volume;
        SoundTracker* t = tarnSoundPlay((name + ".wav").c_str(), false);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(volume(t), row.expected);
    }
}

TEST_F(Sound, LoudSoundDucksOthersAndReferenceFallsAtTenPerSecond) {
    dir.write("quiet.wav", "x");
    dir.write("loud.wav", "x");
    dir.write("loud.sound", "loudness 4\n");
    SoundTracker* quiet = tarnSoundPlay("quiet.wav", true);
    SoundTracker* loud = tarnSoundPlay("loud.wav", false);
    frame(0);
    EXPECT_FLOAT_EQ(volume(quiet), 0.25f);
    EXPECT_FLOAT_EQ(volume(loud), 1);
    fake->finish(loud->channel);
    frame(100);  // 4 - 1
    EXPECT_FLOAT_EQ(volume(quiet), 1.0f / 3);
    EXPECT_EQ(tarnSoundGetActiveCount(), 1);
    frame(150);  // 3 - 1.5
    EXPECT_FLOAT_EQ(volume(quiet), 1.0f / 1.5f);
    frame(1000);  // never below 1
    EXPECT_FLOAT_EQ(volume(quiet), 1);
}

TEST_F(Sound, OverrideToSilenceTakesQuarterSecondAtFourPerSecond) {
    dir.write("beep.wav", "x");
    dir.write("song.ogg", "x");
    SoundTracker* fx = tarnSoundPlay("beep.wav", true);
    tarnSoundStartMusic("song.ogg", 0);
    tarnSoundSetVolumeOverride(0, 0, 4);
    frame(125);
    EXPECT_FLOAT_EQ(volume(fx), 0.5f);
    frame(124);
    EXPECT_GT(volume(fx), 0);
    frame(1);
    EXPECT_EQ(volume(fx), 0);
    EXPECT_EQ(fake->stream.volume, 0);
    frame(100);  // no overshoot
    EXPECT_EQ(volume(fx), 0);
    // Back up at 1 per second.
    tarnSoundSetVolumeOverride(1, 1, 1);
    frame(500);
    EXPECT_FLOAT_EQ(volume(fx), 0.5f);
    EXPECT_FLOAT_EQ(fake->stream.volume, 0.5f);
}

TEST_F(Sound, MusicFollowsTheMusicSwitch) {
    dir.write("song.ogg", "x");
    tarn_settings->sound_fx = 0;
    tarn_settings->music = 0;
    tarnSoundStartMusic("song.ogg", 1500);
    ASSERT_TRUE(tarnSoundMusicIsPlaying());
    EXPECT_EQ(fake->countCalls("createSound"), 1);
    // Never audible at the effects volume, not even before the first frame.
    EXPECT_EQ(fake->countCalls("setVolume -2 1"), 0);
    EXPECT_EQ(fake->stream.volume, 0);
    EXPECT_EQ(fake->stream.position_ms, 1500u);
    EXPECT_EQ(fake->stream.priority, 0);
    EXPECT_FALSE(fake->stream.paused);
    tarn_settings->music = 1;
    tarn_settings->volume_music = 0.75f;
    frame(16);
    EXPECT_FLOAT_EQ(fake->stream.volume, 0.75f);

    tarnSoundStopMusic();
    EXPECT_FALSE(tarnSoundMusicIsPlaying());
    EXPECT_EQ(fake->stream.sound, nullptr);
    // The same tracker played as a stream effect uses the effects volume.
    tarn_settings->volume_sound = 0.5f;
    SoundTracker* t = tarnSoundPlayStreaming("song.ogg", true, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->is_music);
    EXPECT_FLOAT_EQ(fake->stream.volume, 0.5f);
}

TEST_F(Sound, StoppedOrFinishedPlaysLeaveTheActiveList) {
    dir.write("a.wav", "x");
    dir.write("b.wav", "x");
    SoundTracker* a = tarnSoundPlay("a.wav", true);
    SoundTracker* b = tarnSoundPlay("b.wav", false);
    EXPECT_EQ(tarnSoundGetActiveCount(), 2);
    TarnSoundChannel a_channel = a->channel;
    tarnSoundStop(a);
    EXPECT_FALSE(a->active);
    EXPECT_FALSE(a->channel.isSet());
    EXPECT_EQ(fake->channel(a_channel), nullptr);
    EXPECT_EQ(tarnSoundGetActiveCount(), 1);
    fake->finish(b->channel);
    frame(16);
    EXPECT_FALSE(b->active);
    EXPECT_EQ(tarnSoundGetActiveCount(), 0);
    tarnSoundStop(nullptr);
    // A stopped tracker plays again.
    EXPECT_EQ(tarnSoundPlay("a.wav", true), a);
    EXPECT_EQ(tarnSoundGetActiveCount(), 1);
}

TEST_F(Sound, DuplicatePlaysWithinTheThresholdAreDropped) {
    dir.write("a.wav", "x");
    tarn_state.frame.frame_timestamp = 1000;
    tarnSoundSetDuplicateSuppressionThreshold(100);
    EXPECT_NE(tarnSoundPlay("a.wav", false), nullptr);
    frame(50);
    EXPECT_EQ(tarnSoundPlay("a.wav", false), nullptr);
    frame(50);
    EXPECT_NE(tarnSoundPlay("a.wav", false), nullptr);
    // A stamp ahead of now (taken in a pushed state) has expired.
    tarn_state.frame.frame_timestamp -= 500;
    EXPECT_NE(tarnSoundPlay("a.wav", false), nullptr);
    tarnSoundSetDuplicateSuppressionThreshold(0);
}

TEST_F(Sound, FileTheLayerCannotOpenIsLoadedFromMemory) {
    dir.write("odd.wav", "sample bytes");
    dir.write("odd.ogg", "stream bytes that the stream keeps reading");
    fake->undecodable = {located("odd.wav"), located("odd.ogg")};
    SoundTracker* t = tarnSoundPlay("odd.wav", false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(fake->countCalls("createSoundFromMemory 12 0x900"), 1);
    EXPECT_EQ(t->stream_bytes, nullptr);  // a sample copied them
    SoundTracker* s = tarnSoundPlayStreaming("odd.ogg", false, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fake->countCalls("createSoundFromMemory 42 0x880"), 1);
    EXPECT_NE(s->stream_bytes, nullptr);
    frame(16);  // the fake reads the stream's bytes during update
    EXPECT_EQ(fake->countCalls("update"), 1);
}

TEST_F(Sound, MissingFileKeepsNothingAndIsTriedAgain) {
    dir.write("bad.wav", "x");
    fake->memory_fails = true;
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(tarnSoundPlay("nope.wav", false), nullptr);
        EXPECT_NE(std::string(last_error).find("sound layer error! (4)"), std::string::npos);
        // The console line before the error box's names the module and the
        // line of the call, not the build's source path.
        std::string report = printf_history[(printf_history_idx + 126) % 128];
        EXPECT_EQ(report.rfind("TarnSound(", 0), 0u) << report;
        EXPECT_NE(report.find("): sound layer error! (4)"), std::string::npos) << report;
    }
    EXPECT_EQ(fake->countCalls("createSound "), 2);
    // Found but undecodable both ways.
    fake->undecodable = {located("bad.wav")};
    EXPECT_EQ(tarnSoundPlay("bad.wav", false), nullptr);
    EXPECT_EQ(fake->countCalls("createSoundFromMemory"), 1);
    EXPECT_TRUE(fake->sounds.empty());
    EXPECT_EQ(tarnSoundGetActiveCount(), 0);
}

TEST_F(Sound, NothingPlaysWhenSoundIsNotStarted) {
    dir.write("a.wav", "x");
    stop();
    tarnSoundSetVolumeOverride(0, 0, 1);
    start(TARN_SOUND_ERR_OUTPUT_INIT);
    EXPECT_TRUE(tarnSoundShouldShowLinuxWarning());
    EXPECT_EQ(tarnSoundPlay("a.wav", false), nullptr);
    EXPECT_EQ(tarnSoundPlay3D("a.wav", 1, 2, false), nullptr);
    EXPECT_EQ(tarnSoundPlayStreaming("a.wav", false, 10), nullptr);
    tarnSoundStartMusic("a.wav", 0);
    EXPECT_FALSE(tarnSoundMusicIsPlaying());
    tarnSoundPreload("a.wav", false);
    int calls = (int)fake->calls.size();
    frame(16);
    EXPECT_EQ((int)fake->calls.size(), calls);  // only the fades moved
    EXPECT_EQ(tarnSoundGetActiveCount(), 0);
}

TEST_F(Sound, PreloadFolderLoadsEverySoundFileWithoutPlaying) {
    dir.write("pre/a.WAV", "x");
    dir.write("pre/b.ogg", "x");
    dir.write("pre/sub/c.xm", "x");
    dir.write("pre/notes.txt", "x");
    tarnSoundPreloadFolder("pre");
    EXPECT_EQ(fake->countCalls("createSound"), 3);
    EXPECT_EQ(fake->countCalls("playSound"), 0);
    tarnSoundPreloadStreaming("pre/b.ogg", false);
    EXPECT_EQ(fake->countCalls("createSound"), 4);
    EXPECT_EQ(tarnSoundPlay("pre/a.WAV", false)->channel.index, 0);
    EXPECT_EQ(fake->countCalls("createSound"), 4);
}

// Folder picks. Listings are cached for the process, so every test lists its
// own folder.
struct SoundFolder : Sound {
    // n sound files in folder, each with the given side file (or none).
    void makeFolder(const std::string& folder, int n, const char* side) {
        for (int i = 0; i < n; i++) {
            dir.write(folder + "/f" + std::to_string(i) + ".wav", "x");
            if (side)
                dir.write(folder + "/f" + std::to_string(i) + ".sound", side);
        }
    }

    // Name of the sound the latest play started, or "".
    std::string lastPlayed() {
        for (auto it = fake->calls.rbegin(); it != fake->calls.rend(); ++it) {
            if (it->rfind("playSound ", 0) == 0) {
                int id = atoi(it->c_str() + 10);
                for (TarnSoundLayerFake::Sound* s : fake->sounds)
                    if (s->id == id)
                        return s->name;
            }
        }
        return "";
    }
};

TEST_F(SoundFolder, SeededPicksRepeat) {
    makeFolder("pick", 5, nullptr);
    for (unsigned seed : {1u, 77u, 123456u}) {
        ASSERT_TRUE(tarnSoundPlayFromFolder("pick", seed));
        std::string first = lastPlayed();
        ASSERT_TRUE(tarnSoundPlayFromFolder("pick", seed));
        EXPECT_EQ(lastPlayed(), first) << seed;
    }
    EXPECT_FALSE(tarnSoundPlayFromFolder(nullptr, 1));
    EXPECT_FALSE(tarnSoundPlayFromFolder("nothing_here", 1));
}

TEST_F(SoundFolder, RejectedPicksRepeatAndEnd) {
    makeFolder("half", 4, "random_reject 0.5\n");
    int played = 0;
    for (unsigned seed = 1; seed <= 20; seed++) {
        int before = fake->countCalls("playSound");
        bool a = tarnSoundPlayFromFolder("half", seed);
        std::string first = lastPlayed();
        bool b = tarnSoundPlayFromFolder("half", seed);
        EXPECT_EQ(a, b) << seed;
        if (a) {
            played++;
            EXPECT_EQ(lastPlayed(), first);
        }
        EXPECT_EQ(fake->countCalls("playSound") - before, a ? 2 : 0);
    }
    EXPECT_GT(played, 10);
    makeFolder("never", 2, "random_reject 1\n");
    EXPECT_FALSE(tarnSoundPlayFromFolder("never", 5));
}

// Waits, pumping the main-thread queue, until done ran (with a deadline).
bool pumpUntil(const int& calls) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls == 0 && std::chrono::steady_clock::now() < deadline)
        asyncPumpEvents(1);
    return calls > 0;
}

TEST_F(SoundFolder, AsyncPicks) {
    makeFolder("never_async", 3, "random_reject 1\n");
    dir.write("empty/readme.txt", "x");
    makeFolder("plain", 2, nullptr);

    int calls = 0;
    auto done = [&calls] { calls++; };
    tarnSoundPlayFromFolderAsync("empty", 3, done);
    ASSERT_TRUE(pumpUntil(calls));
    asyncPumpEvents(1);
    EXPECT_EQ(calls, 1);

    // Every pick rejected: the first answer comes from the listing pool, the
    // next ones from the cached listing inside the call; done ends the chain.
    calls = 0;
    tarnSoundPlayFromFolderAsync("never_async", 9, done);
    ASSERT_TRUE(pumpUntil(calls));
    EXPECT_EQ(calls, 1);
    calls = 0;
    tarnSoundPlayFromFolderAsync("never_async", 9, done);
    EXPECT_EQ(calls, 1);  // cached: answered inside the call, depth bounded
    EXPECT_EQ(fake->countCalls("playSound"), 0);

    calls = 0;
    tarnSoundPlayFromFolderAsync("plain", 4, done);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fake->countCalls("playSound") == 0 && std::chrono::steady_clock::now() < deadline)
        asyncPumpEvents(1);
    EXPECT_EQ(fake->countCalls("playSound"), 1);
    EXPECT_EQ(calls, 0);  // a play does not call done
    tarnSoundPlayFromFolderAsync(nullptr, 1, done);
    EXPECT_EQ(calls, 1);
}

TEST_F(SoundFolder, PreloadFolderAsyncLoadsAtOnceAndCallsDoneOnce) {
    makeFolder("warm", 3, nullptr);
    int calls = 0;
    tarnSoundPreloadFolderAsync("warm", [&calls] { calls++; });
    EXPECT_EQ(fake->countCalls("createSound"), 3);
    ASSERT_TRUE(pumpUntil(calls));
    asyncPumpEvents(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fake->countCalls("playSound"), 0);
}

// The folder-listing pool, started once for the process.
struct AsyncPool : ::testing::Environment {
    void SetUp() override {
        asyncStartup();
        asyncFileStartup(1);
    }
};
const auto* async_pool = ::testing::AddGlobalTestEnvironment(new AsyncPool);

}  // namespace
