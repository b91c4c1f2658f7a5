// The recording sound layer used by the tests (see TarnSoundLayerFake.h).
#include "TarnSoundLayerFake.h"

#include "utilFileSystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::string formatFloat(float v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

}  // namespace

TarnSoundLayerFake::~TarnSoundLayerFake() {
    for (Sound* s : sounds) {
        delete s;
    }
}

void TarnSoundLayerFake::record(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    calls.push_back(buf);
}

const TarnSoundLayerFake::Channel* TarnSoundLayerFake::channel(TarnSoundChannel handle) const {
    return const_cast<TarnSoundLayerFake*>(this)->resolve(handle);
}

void TarnSoundLayerFake::finish(TarnSoundChannel handle) {
    Channel* ch = resolve(handle);
    if (ch) {
        ch->sound = nullptr;
    }
}

int TarnSoundLayerFake::countCalls(const char* prefix) const {
    size_t n = strlen(prefix);
    return (int)std::count_if(calls.begin(), calls.end(),
                              [&](const std::string& c) { return c.compare(0, n, prefix) == 0; });
}

TarnSoundLayerFake::Channel* TarnSoundLayerFake::resolve(TarnSoundChannel handle) {
    Channel* ch = nullptr;
    if (handle.index == TARN_SOUND_STREAM_CHANNEL) {
        ch = &stream;
    } else if (handle.index >= 0 && handle.index < (int)channels.size()) {
        ch = &channels[handle.index];
    }
    return ch && ch->sound && ch->serial == handle.serial ? ch : nullptr;
}

TarnSoundLayerFake::Channel* TarnSoundLayerFake::resolveRecorded(TarnSoundChannel handle, const char* what,
                                                                 const std::string& extra) {
    Channel* ch = resolve(handle);
    record("%s %d%s%s%s", what, handle.index, extra.empty() ? "" : " ", extra.c_str(), ch ? "" : " stale");
    return ch;
}

TarnSoundLayerFake::Sound* TarnSoundLayerFake::owned(TarnSoundLayerSound* sound) {
    auto it = std::find(sounds.begin(), sounds.end(), sound);
    return it == sounds.end() ? nullptr : *it;
}

TarnSoundResult TarnSoundLayerFake::getVersion(unsigned* version_out) {
    record("getVersion");
    if (!version_out) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    *version_out = version;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::init(int max_channels) {
    record("init %d", max_channels);
    if (open || max_channels < 1) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    if (init_result == TARN_SOUND_OK) {
        channels.assign(max_channels, Channel());
        open = true;
    }
    return init_result;
}

TarnSoundResult TarnSoundLayerFake::set3DListenerAttributes(int listener, const TarnSoundVector* pos,
                                                            const TarnSoundVector* vel, const TarnSoundVector* forward,
                                                            const TarnSoundVector* up) {
    (void)vel;
    (void)forward;
    (void)up;
    record("set3DListenerAttributes %d", listener);
    if (listener != 0) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    if (pos) {
        listener_pos = *pos;
    }
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::keep(Sound* s, u32 mode, TarnSoundLayerSound** out) {
    s->id = next_id++;
    s->mode = mode;
    sounds.push_back(s);
    *out = s;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::createSound(const char* path, u32 mode, TarnSoundLayerSound** sound) {
    record("createSound %s 0x%x", path ? path : "(null)", mode);
    if (!path || !sound || (mode & TARN_SOUND_OPENMEMORY)) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    if (!open) {
        return TARN_SOUND_ERR_NOT_INITIALIZED;
    }
    if (!fsIsReadableFile(path)) {
        return TARN_SOUND_ERR_FILE_NOTFOUND;
    }
    if (undecodable.count(path)) {
        return TARN_SOUND_ERR_FORMAT;
    }
    Sound* s = new Sound;
    s->name = path;
    return keep(s, mode, sound);
}

TarnSoundResult TarnSoundLayerFake::createSoundFromMemory(const void* data, size_t length, u32 mode,
                                                          TarnSoundLayerSound** sound) {
    record("createSoundFromMemory %zu 0x%x", length, mode);
    if (!data || length == 0 || !sound) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    if (!open) {
        return TARN_SOUND_ERR_NOT_INITIALIZED;
    }
    if (memory_fails) {
        return TARN_SOUND_ERR_FORMAT;
    }
    Sound* s = new Sound;
    s->name = "memory";
    s->length = length;
    if (mode & TARN_SOUND_CREATESTREAM) {
        s->stream_data = static_cast<const unsigned char*>(data);
    }
    return keep(s, mode | TARN_SOUND_OPENMEMORY, sound);
}

TarnSoundResult TarnSoundLayerFake::soundSet3DMinMaxDistance(TarnSoundLayerSound* sound, float min, float max) {
    Sound* s = owned(sound);
    record("set3DMinMaxDistance %d %g %g", s ? s->id : 0, min, max);
    if (!s || !(min > 0) || !(max >= min)) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    s->min_distance = min;
    s->max_distance = max;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::soundSetMode(TarnSoundLayerSound* sound, u32 mode) {
    Sound* s = owned(sound);
    record("setMode %d 0x%x", s ? s->id : 0, mode);
    if (!s) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    const u32 loop_bits = TARN_SOUND_LOOP_OFF | TARN_SOUND_LOOP_NORMAL;
    s->mode = (s->mode & ~loop_bits) | (mode & loop_bits);
    return TARN_SOUND_OK;
}

void TarnSoundLayerFake::stopChannel(Channel& ch) {
    ch.serial++;
    ch.sound = nullptr;
}

TarnSoundResult TarnSoundLayerFake::releaseSound(TarnSoundLayerSound* sound) {
    Sound* s = owned(sound);
    record("releaseSound %d", s ? s->id : 0);
    if (!s) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    for (Channel& ch : channels) {
        if (ch.sound == s) {
            stopChannel(ch);
        }
    }
    if (stream.sound == s) {
        stopChannel(stream);
    }
    sounds.erase(std::find(sounds.begin(), sounds.end(), s));
    delete s;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::playSound(TarnSoundLayerSound* sound, bool paused, TarnSoundChannel* channel) {
    Sound* s = owned(sound);
    if (channel) {
        *channel = TarnSoundChannel();
    }
    if (!channel || !open || !s) {
        record("playSound %d %s -> failed", s ? s->id : 0, paused ? "paused" : "playing");
        return !channel || open ? TARN_SOUND_ERR_INVALID_PARAM : TARN_SOUND_ERR_NOT_INITIALIZED;
    }
    Channel* ch = nullptr;
    int index = TARN_SOUND_STREAM_CHANNEL;
    if (s->isStream()) {
        ch = &stream;
        if (ch->sound) {
            stopChannel(*ch);
        }
    } else {
        auto it = std::find_if(channels.begin(), channels.end(), [](const Channel& c) { return !c.sound; });
        if (it == channels.end()) {
            record("playSound %d %s -> failed", s->id, paused ? "paused" : "playing");
            return TARN_SOUND_ERR_CHANNEL_ALLOC;
        }
        ch = &*it;
        index = (int)(it - channels.begin());
    }
    u32 serial = ch->serial + 1;
    *ch = Channel();
    ch->serial = serial;
    ch->sound = s;
    ch->paused = paused;
    ch->pos = listener_pos;
    *channel = {index, serial};
    record("playSound %d %s -> %d", s->id, paused ? "paused" : "playing", index);
    return TARN_SOUND_OK;
}

template <typename T>
TarnSoundResult TarnSoundLayerFake::store(TarnSoundChannel channel, const char* what, const std::string& shown,
                                          T Channel::*field, T value) {
    Channel* ch = resolveRecorded(channel, what, shown);
    if (!ch) {
        return TARN_SOUND_ERR_INVALID_HANDLE;
    }
    ch->*field = value;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::channelSetVolume(TarnSoundChannel channel, float volume) {
    return store(channel, "setVolume", formatFloat(volume), &Channel::volume, volume);
}

TarnSoundResult TarnSoundLayerFake::channelSetPaused(TarnSoundChannel channel, bool paused) {
    return store(channel, "setPaused", paused ? "1" : "0", &Channel::paused, paused);
}

TarnSoundResult TarnSoundLayerFake::channelSetPosition(TarnSoundChannel channel, unsigned ms) {
    return store(channel, "setPosition", std::to_string(ms), &Channel::position_ms, ms);
}

TarnSoundResult TarnSoundLayerFake::channelSetPriority(TarnSoundChannel channel, int priority) {
    return store(channel, "setPriority", std::to_string(priority), &Channel::priority, priority);
}

TarnSoundResult TarnSoundLayerFake::channelSet3DAttributes(TarnSoundChannel channel, const TarnSoundVector* pos,
                                                           const TarnSoundVector* vel) {
    (void)vel;
    std::string where = pos ? formatFloat(pos->x) + " " + formatFloat(pos->y) + " " + formatFloat(pos->z) : "";
    Channel* ch = resolveRecorded(channel, "set3DAttributes", where);
    if (!ch) {
        return TARN_SOUND_ERR_INVALID_HANDLE;
    }
    if (!(ch->sound->mode & TARN_SOUND_3D)) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    if (pos) {
        ch->pos = *pos;
    }
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::channelIsPlaying(TarnSoundChannel channel, bool* playing) {
    Channel* ch = resolveRecorded(channel, "isPlaying", "");
    if (!playing) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    *playing = ch != nullptr;
    return ch ? TARN_SOUND_OK : TARN_SOUND_ERR_INVALID_HANDLE;
}

TarnSoundResult TarnSoundLayerFake::channelStop(TarnSoundChannel channel) {
    Channel* ch = resolveRecorded(channel, "stop", "");
    if (!ch) {
        return TARN_SOUND_ERR_INVALID_HANDLE;
    }
    stopChannel(*ch);
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::update() {
    record("update");
    if (!open) {
        return TARN_SOUND_ERR_NOT_INITIALIZED;
    }
    unsigned sum = 0;
    for (const Sound* s : sounds) {
        for (size_t i = 0; s->stream_data && i < s->length; i++) {
            sum += s->stream_data[i];
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return TARN_SOUND_OK;
}

TarnSoundResult TarnSoundLayerFake::release() {
    record("release");
    while (!sounds.empty()) {
        releaseSound(sounds.back());
    }
    released = true;
    open = false;
    return TARN_SOUND_OK;
}

const char* TarnSoundLayerFake::lastErrorDetail() {
    return "";
}
