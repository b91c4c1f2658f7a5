// The recording sound layer keeps the real layer's channel rules, so tests of
// the sound module over it see the same handles and failures.
#include "TarnSoundLayerFake.h"

#include "testSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TarnSoundLayerFake* made_fake = nullptr;

TarnSoundLayer* makeFake() {
    made_fake = new TarnSoundLayerFake;
    return made_fake;
}

struct FakeLayer : ::testing::Test {
    TempDir dir;
    std::string path;
    TarnSoundLayerFake fake;

    void SetUp() override {
        path = dir.write("beep.wav", "bytes");
        ASSERT_EQ(fake.init(4), TARN_SOUND_OK);
    }

    TarnSoundLayerSound* load(u32 mode = 0) {
        TarnSoundLayerSound* sound = nullptr;
        EXPECT_EQ(fake.createSound(path.c_str(), mode, &sound), TARN_SOUND_OK);
        return sound;
    }
};

TEST_F(FakeLayer, ChannelsFillLowestFirstAndHandlesGoStale) {
    TarnSoundLayerSound* sound = load();
    TarnSoundChannel plays[4], extra;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(fake.playSound(sound, true, &plays[i]), TARN_SOUND_OK);
        EXPECT_EQ(plays[i].index, i);
    }
    EXPECT_EQ(fake.playSound(sound, false, &extra), TARN_SOUND_ERR_CHANNEL_ALLOC);
    EXPECT_FALSE(extra.isSet());

    // A play that ran out and one that was stopped both free their channel.
    fake.finish(plays[2]);
    EXPECT_EQ(fake.channel(plays[2]), nullptr);
    EXPECT_EQ(fake.channelStop(plays[1]), TARN_SOUND_OK);
    TarnSoundChannel again;
    ASSERT_EQ(fake.playSound(sound, false, &again), TARN_SOUND_OK);
    EXPECT_EQ(again.index, 1);
    EXPECT_EQ(fake.channelSetVolume(plays[1], 0), TARN_SOUND_ERR_INVALID_HANDLE);
    ASSERT_NE(fake.channel(again), nullptr);
    EXPECT_EQ(fake.channel(again)->volume, 1.0f);
    bool playing = true;
    EXPECT_EQ(fake.channelIsPlaying(plays[2], &playing), TARN_SOUND_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);

    // Stream plays share one channel; a new one takes it from the last.
    TarnSoundLayerSound* music = load(TARN_SOUND_CREATESTREAM);
    TarnSoundChannel first, second;
    ASSERT_EQ(fake.playSound(music, false, &first), TARN_SOUND_OK);
    ASSERT_EQ(fake.playSound(music, false, &second), TARN_SOUND_OK);
    EXPECT_EQ(second.index, TARN_SOUND_STREAM_CHANNEL);
    EXPECT_EQ(fake.channel(first), nullptr);
    EXPECT_NE(fake.channel(second), nullptr);
}

TEST_F(FakeLayer, RecordsCallsAndValuesAsGiven) {
    TarnSoundLayerSound* sound = load(TARN_SOUND_3D);
    TarnSoundChannel ch;
    ASSERT_EQ(fake.playSound(sound, true, &ch), TARN_SOUND_OK);
    TarnSoundVector pos = {3, -1, 0};
    fake.channelSetVolume(ch, 1.5f);
    fake.channelSet3DAttributes(ch, &pos, nullptr);
    fake.channelSetPaused(ch, false);
    fake.channelStop(ch);
    fake.channelSetVolume(ch, 0.25f);
    std::vector<std::string> expected = {
        "init 4",          "createSound " + path + " 0x10", "playSound 1 paused -> 0",
        "setVolume 0 1.5", "set3DAttributes 0 3 -1 0",      "setPaused 0 0",
        "stop 0",          "setVolume 0 0.25 stale",
    };
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(fake.countCalls("setVolume"), 2);
}

TEST_F(FakeLayer, LoadFailuresFollowTheFiles) {
    TarnSoundLayerSound* sound = nullptr;
    std::string missing = dir.file("missing.wav");
    EXPECT_EQ(fake.createSound(missing.c_str(), 0, &sound), TARN_SOUND_ERR_FILE_NOTFOUND);
    fake.undecodable.insert(path);
    EXPECT_EQ(fake.createSound(path.c_str(), 0, &sound), TARN_SOUND_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);

    // A memory stream keeps the caller's bytes and reads them at every update.
    std::vector<unsigned char> bytes(64, 7);
    ASSERT_EQ(fake.createSoundFromMemory(bytes.data(), bytes.size(), TARN_SOUND_CREATESTREAM, &sound), TARN_SOUND_OK);
    EXPECT_EQ(fake.sounds.back()->stream_data, bytes.data());
    EXPECT_EQ(fake.update(), TARN_SOUND_OK);
    fake.memory_fails = true;
    TarnSoundLayerSound* other = nullptr;
    EXPECT_EQ(fake.createSoundFromMemory(bytes.data(), bytes.size(), 0, &other), TARN_SOUND_ERR_FORMAT);
    EXPECT_EQ(fake.release(), TARN_SOUND_OK);
    EXPECT_TRUE(fake.sounds.empty());
}

TEST(SoundLayerFactory, CreateReturnsTheInstalledLayerUntilCleared) {
    tarnSoundLayerSetFactory(makeFake);
    TarnSoundLayer* layer = nullptr;
    ASSERT_EQ(tarnSoundLayerCreate(&layer), TARN_SOUND_OK);
    EXPECT_EQ(layer, made_fake);
    made_fake->init_result = TARN_SOUND_ERR_OUTPUT_INIT;
    EXPECT_EQ(layer->init(64), TARN_SOUND_ERR_OUTPUT_INIT);
    TarnSoundLayerSound* sound = nullptr;
    EXPECT_EQ(layer->createSound("x.wav", 0, &sound), TARN_SOUND_ERR_NOT_INITIALIZED);
    layer->release();
    EXPECT_TRUE(made_fake->released);
    delete made_fake;

    tarnSoundLayerSetFactory(nullptr);
    ASSERT_EQ(tarnSoundLayerCreate(&layer), TARN_SOUND_OK);
    EXPECT_EQ(dynamic_cast<TarnSoundLayerFake*>(layer), nullptr);
    layer->release();
}

}  // namespace
