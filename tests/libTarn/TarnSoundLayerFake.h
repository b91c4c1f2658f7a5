// A sound layer that plays nothing and records every call, for tests of the
// code above the layer. It keeps the real layer's rules: channels are taken
// lowest first and the max + 1st concurrent play fails, streams share one
// channel, handles carry serials and go stale when their play ends, is stopped
// or its channel is taken again, and calls before a successful init fail.
// Volumes and positions are stored as given (not clamped), so a test sees
// exactly what the caller asked for.
//
// Install it with tarnSoundLayerSetFactory so tarnSoundLayerCreate returns it.
// Unlike the real layer, release() does not destroy the fake: the test that
// made it reads the record afterwards and deletes it.
#pragma once

#include "TarnSoundLayer.h"

#include <set>
#include <string>
#include <vector>

class TarnSoundLayerFake : public TarnSoundLayer {
public:
    struct Sound : TarnSoundLayerSound {
        int id = 0;                                  // 1, 2, ... in creation order
        std::string name;                            // the path, or "memory" for a memory block
        const unsigned char* stream_data = nullptr;  // memory streams: the caller's bytes
        size_t length = 0;                           // memory blocks: their size
    };

    struct Channel {
        u32 serial = 0;
        Sound* sound = nullptr;  // null: free
        bool paused = false;
        float volume = 1;  // last value set, unclamped
        unsigned position_ms = 0;
        int priority = 128;
        TarnSoundVector pos = {0, 0, 0};
    };

    // What a test may set before the calls they affect.
    TarnSoundResult init_result = TARN_SOUND_OK;  // returned by init
    unsigned version = TARN_SOUND_LAYER_VERSION;  // reported by getVersion
    std::set<std::string> undecodable;            // paths whose file loads fail with TARN_SOUND_ERR_FORMAT
    bool memory_fails = false;                    // memory loads fail with TARN_SOUND_ERR_FORMAT

    // The record: one line per call, for example "playSound 2 paused -> 0" or
    // "setVolume 0 0.25"; a call through a stale handle ends in " stale".
    std::vector<std::string> calls;
    bool released = false;
    std::vector<Sound*> sounds;     // loaded and not yet released
    std::vector<Channel> channels;  // after init: one per sample channel
    Channel stream;                 // the stream channel
    TarnSoundVector listener_pos = {0, 0, 0};

    ~TarnSoundLayerFake() override;

    // The channel a handle names while its play lasts; null when unset or stale.
    const Channel* channel(TarnSoundChannel handle) const;
    // Ends a play as if its sound had run out; nothing for a stale handle.
    void finish(TarnSoundChannel handle);
    // Number of recorded calls that begin with prefix.
    int countCalls(const char* prefix) const;

    TarnSoundResult getVersion(unsigned* version_out) override;
    TarnSoundResult init(int max_channels) override;
    TarnSoundResult set3DListenerAttributes(int listener, const TarnSoundVector* pos, const TarnSoundVector* vel,
                                            const TarnSoundVector* forward, const TarnSoundVector* up) override;
    TarnSoundResult createSound(const char* path, u32 mode, TarnSoundLayerSound** sound) override;
    TarnSoundResult createSoundFromMemory(const void* data, size_t length, u32 mode,
                                          TarnSoundLayerSound** sound) override;
    TarnSoundResult soundSet3DMinMaxDistance(TarnSoundLayerSound* sound, float min, float max) override;
    TarnSoundResult soundSetMode(TarnSoundLayerSound* sound, u32 mode) override;
    TarnSoundResult releaseSound(TarnSoundLayerSound* sound) override;
    TarnSoundResult playSound(TarnSoundLayerSound* sound, bool paused, TarnSoundChannel* channel) override;
    TarnSoundResult channelSetVolume(TarnSoundChannel channel, float volume) override;
    TarnSoundResult channelSetPaused(TarnSoundChannel channel, bool paused) override;
    TarnSoundResult channelSetPosition(TarnSoundChannel channel, unsigned ms) override;
    TarnSoundResult channelSetPriority(TarnSoundChannel channel, int priority) override;
    TarnSoundResult channelSet3DAttributes(TarnSoundChannel channel, const TarnSoundVector* pos,
                                           const TarnSoundVector* vel) override;
    TarnSoundResult channelIsPlaying(TarnSoundChannel channel, bool* playing) override;
    TarnSoundResult channelStop(TarnSoundChannel channel) override;
    // Also reads every byte of the memory streams, as a real stream would while
    // playing, so bytes freed too early show under AddressSanitizer.
    TarnSoundResult update() override;
    // Records the call and frees the sounds; the fake itself stays (see above).
    TarnSoundResult release() override;
    const char* lastErrorDetail() override;

private:
    bool open = false;
    int next_id = 1;

    void record(const char* fmt, ...) UTIL_PRINTF(2, 3);
    Channel* resolve(TarnSoundChannel handle);
    // resolve, recording "<what> <index>[ <extra>]" with " stale" when it fails.
    Channel* resolveRecorded(TarnSoundChannel handle, const char* what, const std::string& extra);
    // resolveRecorded, then sets one field of the channel to value.
    template <typename T>
    TarnSoundResult store(TarnSoundChannel channel, const char* what, const std::string& shown, T Channel::*field,
                          T value);
    Sound* owned(TarnSoundLayerSound* sound);
    TarnSoundResult keep(Sound* s, u32 mode, TarnSoundLayerSound** out);
    void stopChannel(Channel& ch);
};
