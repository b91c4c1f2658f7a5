// The audio layer's result texts, its factory, and its body over SDL2_mixer.
//
// Samples are Mix_Chunks played on mixer channels 0 .. max - 1; streams are
// Mix_Music, of which SDL_mixer plays one at a time. A paused play only holds
// its channel: the mixer channel starts when the play is resumed, so volume,
// position and 3D place are in effect from the first sample (and SDL_mixer's
// own pause is never needed on the play path). Mixer channels keep their
// volume and panning from one play to the next, so every start sets both.
// SDL_mixer mixes on its own thread; this layer never registers callbacks that
// would run there.
#include "TarnSoundLayer.h"

#include "utilFileSystem.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

const char* tarnSoundResultString(TarnSoundResult result) {
    switch (result) {
    case TARN_SOUND_OK: return "No errors.";
    case TARN_SOUND_ERR_INVALID_PARAM: return "An invalid parameter was passed to this function.";
    case TARN_SOUND_ERR_NOT_INITIALIZED: return "The sound system has not been initialized.";
    case TARN_SOUND_ERR_OUTPUT_INIT: return "Error initializing the audio output device.";
    case TARN_SOUND_ERR_FILE_NOTFOUND: return "File not found.";
    case TARN_SOUND_ERR_FORMAT: return "Unsupported or corrupt sound data.";
    case TARN_SOUND_ERR_CHANNEL_ALLOC: return "Every channel is in use.";
    case TARN_SOUND_ERR_INVALID_HANDLE: return "An invalid or stale channel handle was used.";
    }
    return "unknown error";
}

namespace {

const int MAX_MIXER_CHANNELS = 4095;
// What the mixer asks of the output device; the device may change rate and
// channel count.
const int OUTPUT_RATE = 48000;
const int OUTPUT_CHANNELS = 2;
const int OUTPUT_BUFFER_FRAMES = 1024;

struct MixerSound : TarnSoundLayerSound {
    Mix_Chunk* chunk = nullptr;  // samples
    Mix_Music* music = nullptr;  // streams
};

// One channel and what was set on it since its play began.
struct MixerChannel {
    u32 serial = 0;
    MixerSound* sound = nullptr;  // null: free
    bool held = false;            // taken by a paused play that has not started
    bool paused = false;
    float volume = 1;
    TarnSoundVector pos = {0, 0, 0};
    unsigned start_ms = 0;
    Mix_Chunk* view = nullptr;  // the sample from start_ms on, when that is not 0
};

TarnSoundVector minus(const TarnSoundVector& a, const TarnSoundVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

TarnSoundVector cross(const TarnSoundVector& a, const TarnSoundVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const TarnSoundVector& a, const TarnSoundVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool isFinite(const TarnSoundVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// v limited to lo .. hi, with NaN giving fallback.
float clampOr(float v, float lo, float hi, float fallback) {
    if (std::isnan(v)) {
        return fallback;
    }
    return std::min(std::max(v, lo), hi);
}

// SDL_mixer's 0 .. 128 volume for a 0 .. 1 level (out of range clamped, NaN silent).
int mixerVolume(float level) {
    return (int)lroundf(clampOr(level, 0, 1, 0) * MIX_MAX_VOLUME);
}

bool isReadableFile(const char* path) {
    return fsIsReadableFile(path);
}

class MixerLayer final : public TarnSoundLayer {
public:
    ~MixerLayer() override { close(); }

    TarnSoundResult getVersion(unsigned* version) override {
        if (!version) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        *version = TARN_SOUND_LAYER_VERSION;
        return TARN_SOUND_OK;
    }

    TarnSoundResult init(int max_channels) override {
        if (open || max_channels < 1 || max_channels > MAX_MIXER_CHANNELS) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            detail = SDL_GetError();
            return TARN_SOUND_ERR_OUTPUT_INIT;
        }
        // Decoders that are missing only narrow the formats that load.
        Mix_Init(MIX_INIT_FLAC | MIX_INIT_MOD | MIX_INIT_MP3 | MIX_INIT_OGG);
        if (Mix_OpenAudio(OUTPUT_RATE, AUDIO_S16SYS, OUTPUT_CHANNELS, OUTPUT_BUFFER_FRAMES) != 0) {
            detail = Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return TARN_SOUND_ERR_OUTPUT_INIT;
        }
        Mix_AllocateChannels(max_channels);
        channels.assign(max_channels, MixerChannel());
        open = true;
        return TARN_SOUND_OK;
    }

    TarnSoundResult set3DListenerAttributes(int listener, const TarnSoundVector* pos, const TarnSoundVector* vel,
                                            const TarnSoundVector* forward, const TarnSoundVector* up) override {
        (void)vel;  // no Doppler
        TarnSoundVector new_pos = pos ? *pos : listener_pos;
        TarnSoundVector new_forward = forward ? *forward : listener_forward;
        TarnSoundVector new_up = up ? *up : listener_up;
        TarnSoundVector right = cross(new_up, new_forward);
        float right_len = std::sqrt(dot(right, right));
        if (listener != 0 || !isFinite(new_pos) || !isFinite(new_forward) || !isFinite(new_up) || !(right_len > 0) ||
            !std::isfinite(right_len)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        listener_pos = new_pos;
        listener_forward = new_forward;
        listener_up = new_up;
        listener_right = {right.x / right_len, right.y / right_len, right.z / right_len};
        for (size_t i = 0; i < channels.size(); i++) {
            if (channels[i].sound && !channels[i].held && (channels[i].sound->mode & TARN_SOUND_3D)) {
                applyVolumeAndPan(channels[i], (int)i);
            }
        }
        return TARN_SOUND_OK;
    }

    TarnSoundResult createSound(const char* path, u32 mode, TarnSoundLayerSound** sound) override {
        if (!path || !sound || (mode & TARN_SOUND_OPENMEMORY)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        TarnSoundResult r = checkCreate(mode);
        if (r != TARN_SOUND_OK) {
            return r;
        }
        if (!isReadableFile(path)) {
            detail = path;
            return TARN_SOUND_ERR_FILE_NOTFOUND;
        }
        MixerSound* s = new MixerSound;
        if (mode & TARN_SOUND_CREATESTREAM) {
            s->music = Mix_LoadMUS(path);
        } else {
            s->chunk = loadChunk(SDL_RWFromFile(path, "rb"));
        }
        return keep(s, mode, sound);
    }

    TarnSoundResult createSoundFromMemory(const void* data, size_t length, u32 mode,
                                          TarnSoundLayerSound** sound) override {
        if (!data || length == 0 || length > INT_MAX || !sound) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        TarnSoundResult r = checkCreate(mode);
        if (r != TARN_SOUND_OK) {
            return r;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(data, (int)length);
        if (!rw) {
            detail = SDL_GetError();
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        MixerSound* s = new MixerSound;
        if (mode & TARN_SOUND_CREATESTREAM) {
            s->music = Mix_LoadMUS_RW(rw, 1);
        } else {
            s->chunk = loadChunk(rw);
        }
        return keep(s, mode | TARN_SOUND_OPENMEMORY, sound);
    }

    TarnSoundResult soundSet3DMinMaxDistance(TarnSoundLayerSound* sound, float min, float max) override {
        if (!owns(sound) || !(min > 0) || !(max >= min) || !std::isfinite(max)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        sound->min_distance = min;
        sound->max_distance = max;
        return TARN_SOUND_OK;
    }

    TarnSoundResult soundSetMode(TarnSoundLayerSound* sound, u32 mode) override {
        if (!owns(sound)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        const u32 loop_bits = TARN_SOUND_LOOP_OFF | TARN_SOUND_LOOP_NORMAL;
        sound->mode = (sound->mode & ~loop_bits) | (mode & loop_bits);
        return TARN_SOUND_OK;
    }

    TarnSoundResult releaseSound(TarnSoundLayerSound* sound) override {
        if (!owns(sound)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        MixerSound* s = static_cast<MixerSound*>(sound);
        for (size_t i = 0; i < channels.size(); i++) {
            if (channels[i].sound == s) {
                stopChannel(channels[i], (int)i);
            }
        }
        if (stream.sound == s) {
            stopChannel(stream, TARN_SOUND_STREAM_CHANNEL);
        }
        sounds.erase(std::find(sounds.begin(), sounds.end(), s));
        freeSound(s);
        return TARN_SOUND_OK;
    }

    TarnSoundResult playSound(TarnSoundLayerSound* sound, bool paused, TarnSoundChannel* channel) override {
        if (!channel) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        *channel = TarnSoundChannel();
        if (!open) {
            return TARN_SOUND_ERR_NOT_INITIALIZED;
        }
        if (!owns(sound)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        MixerSound* s = static_cast<MixerSound*>(sound);
        int index = TARN_SOUND_STREAM_CHANNEL;
        if (s->isStream()) {
            stopChannel(stream, index);
        } else {
            index = freeChannel();
            if (index < 0) {
                detail = "No free channels available";
                return TARN_SOUND_ERR_CHANNEL_ALLOC;
            }
        }
        MixerChannel& ch = channelAt(index);
        freeView(ch);
        u32 serial = ch.serial + 1;
        ch = MixerChannel();
        ch.serial = serial;
        ch.sound = s;
        ch.held = true;
        ch.paused = paused;
        ch.pos = listener_pos;
        if (!paused) {
            TarnSoundResult r = start(ch, index);
            if (r != TARN_SOUND_OK) {
                stopChannel(ch, index);
                return r;
            }
        }
        *channel = {index, serial};
        return TARN_SOUND_OK;
    }

    TarnSoundResult channelSetVolume(TarnSoundChannel channel, float volume) override {
        MixerChannel* ch = resolve(channel);
        if (!ch) {
            return TARN_SOUND_ERR_INVALID_HANDLE;
        }
        ch->volume = clampOr(volume, 0, 1, 0);
        if (!ch->held) {
            applyVolumeAndPan(*ch, channel.index);
        }
        return TARN_SOUND_OK;
    }

    TarnSoundResult channelSetPaused(TarnSoundChannel channel, bool paused) override {
        MixerChannel* ch = resolve(channel);
        if (!ch) {
            return TARN_SOUND_ERR_INVALID_HANDLE;
        }
        ch->paused = paused;
        if (ch->held) {
            return paused ? TARN_SOUND_OK : start(*ch, channel.index);
        }
        if (channel.index == TARN_SOUND_STREAM_CHANNEL) {
            paused ? Mix_PauseMusic() : Mix_ResumeMusic();
        } else {
            paused ? Mix_Pause(channel.index) : Mix_Resume(channel.index);
        }
        return TARN_SOUND_OK;
    }

    TarnSoundResult channelSetPosition(TarnSoundChannel channel, unsigned ms) override {
        MixerChannel* ch = resolve(channel);
        if (!ch) {
            return TARN_SOUND_ERR_INVALID_HANDLE;
        }
        ch->start_ms = ms;
        if (ch->held) {
            return TARN_SOUND_OK;
        }
        if (channel.index == TARN_SOUND_STREAM_CHANNEL) {
            return seekStream(ms);
        }
        // A sample moves by starting again from the new place. A paused one
        // waits, held, for its resume: started and then paused, the mixer
        // could sound it, or even play it to its end, in between.
        Mix_HaltChannel(channel.index);
        if (ch->paused) {
            freeView(*ch);
            ch->held = true;
            return TARN_SOUND_OK;
        }
        return start(*ch, channel.index);
    }

    TarnSoundResult channelSetPriority(TarnSoundChannel channel, int priority) override {
        (void)priority;  // plays never steal channels
        return resolve(channel) ? TARN_SOUND_OK : TARN_SOUND_ERR_INVALID_HANDLE;
    }

    TarnSoundResult channelSet3DAttributes(TarnSoundChannel channel, const TarnSoundVector* pos,
                                           const TarnSoundVector* vel) override {
        (void)vel;  // no Doppler
        MixerChannel* ch = resolve(channel);
        if (!ch) {
            return TARN_SOUND_ERR_INVALID_HANDLE;
        }
        if (!(ch->sound->mode & TARN_SOUND_3D) || (pos && !isFinite(*pos))) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        if (pos) {
            ch->pos = *pos;
        }
        if (!ch->held) {
            applyVolumeAndPan(*ch, channel.index);
        }
        return TARN_SOUND_OK;
    }

    TarnSoundResult channelIsPlaying(TarnSoundChannel channel, bool* playing) override {
        if (!playing) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        *playing = resolve(channel) != nullptr;
        return *playing ? TARN_SOUND_OK : TARN_SOUND_ERR_INVALID_HANDLE;
    }

    TarnSoundResult channelStop(TarnSoundChannel channel) override {
        MixerChannel* ch = resolve(channel);
        if (!ch) {
            return TARN_SOUND_ERR_INVALID_HANDLE;
        }
        stopChannel(*ch, channel.index);
        return TARN_SOUND_OK;
    }

    TarnSoundResult update() override {
        if (!open) {
            return TARN_SOUND_ERR_NOT_INITIALIZED;
        }
        for (size_t i = 0; i < channels.size(); i++) {
            if (channels[i].view && !channels[i].held && !Mix_Playing((int)i)) {
                freeView(channels[i]);
            }
        }
        return TARN_SOUND_OK;
    }

    TarnSoundResult release() override {
        delete this;
        return TARN_SOUND_OK;
    }

    const char* lastErrorDetail() override { return detail.c_str(); }

private:
    bool open = false;
    std::vector<MixerChannel> channels;
    MixerChannel stream;
    std::vector<MixerSound*> sounds;
    TarnSoundVector listener_pos = {0, 0, 0};
    TarnSoundVector listener_forward = {0, -1, 0};
    TarnSoundVector listener_up = {0, 0, 1};
    TarnSoundVector listener_right = {1, 0, 0};
    std::string detail;

    // Stops every play, frees every sound and closes the output.
    void close() {
        if (!open) {
            return;
        }
        while (!sounds.empty()) {
            releaseSound(sounds.back());
        }
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
    }

    TarnSoundResult checkCreate(u32 mode) const {
        if (!open) {
            return TARN_SOUND_ERR_NOT_INITIALIZED;
        }
        if ((mode & TARN_SOUND_CREATESTREAM) && (mode & TARN_SOUND_3D)) {
            return TARN_SOUND_ERR_INVALID_PARAM;
        }
        return TARN_SOUND_OK;
    }

    // Decodes the whole of src (null: nothing to read) into a sample and closes
    // src, loaded or not: the mixer's loader, when it owns the source, leaves it
    // open if it knows no decoder for the data's type (a file handle, on Windows
    // a file that cannot be removed or replaced until the program ends).
    static Mix_Chunk* loadChunk(SDL_RWops* src) {
        if (!src) {
            return nullptr;
        }
        Mix_Chunk* chunk = Mix_LoadWAV_RW(src, 0);
        SDL_RWclose(src);
        return chunk;
    }

    // Takes a freshly loaded sound into the list, or frees it when the load failed.
    TarnSoundResult keep(MixerSound* s, u32 mode, TarnSoundLayerSound** out) {
        if (!s->chunk && !s->music) {
            detail = Mix_GetError();
            delete s;
            return TARN_SOUND_ERR_FORMAT;
        }
        s->mode = mode;
        sounds.push_back(s);
        *out = s;
        return TARN_SOUND_OK;
    }

    bool owns(const TarnSoundLayerSound* sound) const {
        return sound && std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
    }

    static void freeSound(MixerSound* s) {
        if (s->chunk) {
            Mix_FreeChunk(s->chunk);
        }
        if (s->music) {
            Mix_FreeMusic(s->music);
        }
        delete s;
    }

    MixerChannel& channelAt(int index) { return index == TARN_SOUND_STREAM_CHANNEL ? stream : channels[index]; }

    bool mixerPlaying(int index) const {
        return index == TARN_SOUND_STREAM_CHANNEL ? Mix_PlayingMusic() != 0 : Mix_Playing(index) != 0;
    }

    // The lowest channel that neither plays nor is held, or -1.
    int freeChannel() const {
        for (size_t i = 0; i < channels.size(); i++) {
            if (!channels[i].held && !Mix_Playing((int)i)) {
                return (int)i;
            }
        }
        return -1;
    }

    // The channel of a handle whose play is still held or sounding; null for a
    // handle that is unset, stale, or whose play has ended.
    MixerChannel* resolve(TarnSoundChannel channel) {
        if (!open || (channel.index != TARN_SOUND_STREAM_CHANNEL &&
                      (channel.index < 0 || channel.index >= (int)channels.size()))) {
            return nullptr;
        }
        MixerChannel& ch = channelAt(channel.index);
        if (ch.serial != channel.serial || !ch.sound) {
            return nullptr;
        }
        return ch.held || mixerPlaying(channel.index) ? &ch : nullptr;
    }

    void freeView(MixerChannel& ch) {
        if (ch.view) {
            Mix_FreeChunk(ch.view);  // the view owns no samples; this frees the record only
            ch.view = nullptr;
        }
    }

    void stopChannel(MixerChannel& ch, int index) {
        if (ch.sound && !ch.held) {
            index == TARN_SOUND_STREAM_CHANNEL ? Mix_HaltMusic() : Mix_HaltChannel(index);
        }
        freeView(ch);
        ch.serial++;
        ch.sound = nullptr;
        ch.held = false;
    }

    // Volume after 3D attenuation, and the pan from -1 (left) to 1 (right).
    void placement(const MixerChannel& ch, float* level, float* pan) const {
        *level = ch.volume;
        *pan = 0;
        if (!(ch.sound->mode & TARN_SOUND_3D)) {
            return;
        }
        TarnSoundVector d = minus(ch.pos, listener_pos);
        float distance = std::sqrt(dot(d, d));
        if (distance > ch.sound->min_distance) {
            *level *= ch.sound->min_distance / std::min(distance, ch.sound->max_distance);
        }
        if (distance > 0) {
            *pan = clampOr(dot(d, listener_right) / distance, -1, 1, 0);
        }
    }

    void applyVolumeAndPan(const MixerChannel& ch, int index) {
        float level, pan;
        placement(ch, &level, &pan);
        if (index == TARN_SOUND_STREAM_CHANNEL) {
            Mix_VolumeMusic(mixerVolume(level));
            return;
        }
        Mix_Volume(index, mixerVolume(level));
        // 255 on both sides removes the panning a previous play left on the channel.
        Mix_SetPanning(index, (Uint8)lroundf(255 * std::min(1.0f, 1 - pan)),
                       (Uint8)lroundf(255 * std::min(1.0f, 1 + pan)));
    }

    TarnSoundResult seekStream(unsigned ms) {
        if (ms > 0 && Mix_SetMusicPosition(ms / 1000.0) != 0) {
            detail = Mix_GetError();
            return TARN_SOUND_ERR_FORMAT;
        }
        return TARN_SOUND_OK;
    }

    // The sample to play from ch.start_ms on: the whole chunk, a view into it,
    // or null when the start lies past the end.
    Mix_Chunk* startChunk(MixerChannel& ch) {
        freeView(ch);
        Mix_Chunk* chunk = ch.sound->chunk;
        if (ch.start_ms == 0) {
            return chunk;
        }
        int rate = 0, channel_count = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&rate, &format, &channel_count);
        u64 frame_bytes = (u64)SDL_AUDIO_BITSIZE(format) / 8 * (u64)channel_count;
        u64 offset = (u64)ch.start_ms * (u64)rate / 1000 * frame_bytes;
        if (offset >= chunk->alen) {
            return nullptr;
        }
        ch.view = Mix_QuickLoad_RAW(chunk->abuf + offset, (Uint32)(chunk->alen - offset));
        return ch.view;
    }

    // Starts a held play, or a sample again from its start position.
    TarnSoundResult start(MixerChannel& ch, int index) {
        ch.held = false;
        applyVolumeAndPan(ch, index);
        if (index == TARN_SOUND_STREAM_CHANNEL) {
            if (Mix_PlayMusic(ch.sound->music, ch.sound->loops() ? -1 : 1) != 0) {
                detail = Mix_GetError();
                return TARN_SOUND_ERR_FORMAT;
            }
            return seekStream(ch.start_ms);
        }
        Mix_Chunk* chunk = startChunk(ch);
        if (!chunk) {
            return TARN_SOUND_OK;  // started past the end: the play is over
        }
        if (Mix_PlayChannel(index, chunk, ch.sound->loops() ? -1 : 0) < 0) {
            detail = Mix_GetError();
            return TARN_SOUND_ERR_CHANNEL_ALLOC;
        }
        return TARN_SOUND_OK;
    }
};

TarnSoundLayerFactory layer_factory = nullptr;

}  // namespace

TarnSoundResult tarnSoundLayerCreate(TarnSoundLayer** layer) {
    if (!layer) {
        return TARN_SOUND_ERR_INVALID_PARAM;
    }
    *layer = layer_factory ? layer_factory() : new MixerLayer;
    return TARN_SOUND_OK;
}

void tarnSoundLayerSetFactory(TarnSoundLayerFactory factory) {
    layer_factory = factory;
}
