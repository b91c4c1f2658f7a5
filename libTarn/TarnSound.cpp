// The engine's sound module over the sound layer: the sound table, the active
// list, side files, fades, loudness ducking and random folder picks.
#include "TarnSound.h"

#include "TarnFrame.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsyncFile.h"
#include "utilFile.h"
#include "utilFileDict.h"
#include "utilHashTable.h"
#include "utilParser.h"
#include "utilPerf.h"
#include "utilRand.h"
#include "utilString.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

ParseInfo parse_SoundDef[] = {
    PARSE_ROW(SoundDef, "volume", PARSER_FLOAT, volume),
    PARSE_ROW(SoundDef, "loudness", PARSER_FLOAT, loudness),
    PARSE_ROW(SoundDef, "random_reject", PARSER_FLOAT, random_reject),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

namespace {

const float DISTANCE_3D_MIN = 0.5f;
const float DISTANCE_3D_MAX = 5000;
const unsigned OLDEST_LAYER_VERSION = 0x10722;
// Random folder picks give up after this many passed-over sounds.
const int FOLDER_PICK_TRIES = 16;

SoundDef default_def = {1, 1, 0};

TarnSoundLayer* layer = nullptr;
bool started = false;
bool driver_warning = false;
HashTable* sound_table = nullptr;
SoundTracker* active_sounds = nullptr;
SoundTracker* music_tracker = nullptr;
unsigned duplicate_threshold_ms = 0;
bool assert_on_load = false;
bool loudness_on = false;
float loudness_reference = 1;

// The listing pool keeps a reference to this array for good, so it lives as
// long as the program.
const char** folderExtensions() {
    static const char** exts = [] {
        const char** list = nullptr;
        for (const char* ext : {".mp3", ".ogg", ".wav", ".aiff", ".xm"})
            _arrayAdd((void***)&list, (void*)ext);
        return list;
    }();
    return exts;
}

struct Fades {
    float override_effects = 1, override_music = 1, override_rate = 0.001f;
    bool inactive_on = true;
    float inactive_effects = 0, inactive_music = 0, inactive_rate = 0.003f;
    float effects = 1, music = 1;
} fades;

// Prints and reports a failed layer call; true when result is OK. The console
// line names this module and the line of the call, not the build's source
// path.
bool checkResult(TarnSoundResult result, int line) {
    if (result == TARN_SOUND_OK)
        return true;
    printf_wrapped("TarnSound(%d): sound layer error! (%d) %s\n", line, (int)result, tarnSoundResultString(result));
    Errorf("sound layer error! (%d) %s\n", (int)result, tarnSoundResultString(result));
    return false;
}
#define CHECK_LAYER(call) checkResult((call), __LINE__)

// Sound is optional: a start-up step that fails is said once, in one console
// line, and the program goes on silent (no box waits for an answer). True
// when result is OK.
bool startupStep(TarnSoundResult result, const char* hint = "") {
    if (result == TARN_SOUND_OK)
        return true;
    printf_wrapped("TarnSound: sound is off: sound layer error! (%d) %s%s\n", (int)result,
                   tarnSoundResultString(result), hint);
    return false;
}

// A side-file value that is not finite counts as its default; 0 volume and
// loudness count as 1.
void fixUpDef(const char*, void* record) {
    SoundDef* def = (SoundDef*)record;
    if (!std::isfinite(def->volume) || def->volume == 0)
        def->volume = 1;
    if (!std::isfinite(def->loudness) || def->loudness == 0)
        def->loudness = 1;
    if (!std::isfinite(def->random_reject))
        def->random_reject = 0;
    if (def->loudness != 1)
        loudness_on = true;
}

void applyVolume(SoundTracker* t);

// Trackers point at the shared record, which was reread in place.
void reloadDef(const char* path, void* record, void*) {
    fixUpDef(path, record);
    tarnSoundApplySettings();
}

// path with the extension of its last component replaced by ".sound" (added
// when it has none).
std::string sideFilePath(const char* path) {
    std::string side = path;
    size_t slash = side.find_last_of("/\\");
    size_t dot = side.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        side.resize(dot);
    return side + ".sound";
}

void activeRemove(SoundTracker* t) {
    if (!t->active)
        return;
    if (t->active_prev)
        t->active_prev->active_next = t->active_next;
    else
        active_sounds = t->active_next;
    if (t->active_next)
        t->active_next->active_prev = t->active_prev;
    t->active_next = t->active_prev = nullptr;
    t->active = false;
}

void activeAddHead(SoundTracker* t) {
    assert_util(!t->active_next);
    assert_util(!t->active_prev);
    assert_util(active_sounds != t);
    t->active_next = active_sounds;
    if (active_sounds)
        active_sounds->active_prev = t;
    active_sounds = t;
    t->active = true;
}

// Visits every tracker of the active list whose channel still plays; the
// others leave the list.
template <typename Fn>
void walkActive(Fn fn) {
    SoundTracker* t = active_sounds;
    while (t) {
        SoundTracker* next = t->active_next;
        bool playing = false;
        if (layer->channelIsPlaying(t->channel, &playing) != TARN_SOUND_OK || !playing)
            activeRemove(t);
        else
            fn(t);
        t = next;
    }
}

float trackerVolume(const SoundTracker* t) {
    float v;
    if (t->is_music)
        v = tarn_settings->music ? tarn_settings->volume_music : 0;
    else
        v = tarn_settings->volume_sound;
    v *= t->def->volume;
    if (loudness_on)
        v *= std::min(t->def->loudness / loudness_reference, 1.0f);
    v *= t->is_music ? fades.music : fades.effects;
    if (!(v >= 0))
        return 0;  // negative or NaN
    return std::min(v, 1.0f);
}

void applyVolume(SoundTracker* t) {
    layer->channelSetVolume(t->channel, trackerVolume(t));
}

void releaseTracker(SoundTracker* t) {
    if (t->sound)
        CHECK_LAYER(layer->releaseSound(t->sound));
    free(t->stream_bytes);
    delete t;
}

// The tracker of (file, loop, mode), loading it on first use. Null when sound
// is not started or the load failed (then nothing is kept).
SoundTracker* findOrLoad(const char* file, bool loop, u32 mode, TarnSoundReader read = nullptr) {
    if (!started || !file)
        return nullptr;
    mode &= ~TARN_SOUND_PRELOAD_ONLY;
    std::string key = std::string(file) + ":" + (loop ? "1" : "0") + ":" + std::to_string(mode);
    if (!sound_table)
        sound_table = hashtableCreate(32, 0);
    void* found = nullptr;
    if (hashtableFind(sound_table, key.c_str(), &found))
        return (SoundTracker*)found;

    AutoTimer timer("createSound");
    assertf_util(!assert_on_load, "Run-time loading of sound: %s:%d:%d", file, loop ? 1 : 0, (int)mode);
    char path[FILE_PATH_MAX];
    fileLocate_s(path, file);
    std::unique_ptr<SoundTracker> t(new SoundTracker);
    TarnSoundResult result = read ? TARN_SOUND_OK : layer->createSound(path, mode, &t->sound);
    if (read || result != TARN_SOUND_OK) {
        // The caller's reader, or not on disk as a plain file: the file layer
        // also reads packs.
        s64 length = 0;
        char* bytes = read ? read(file, &length) : fload(file, "rb", &length);
        if (!bytes) {
            if (!read)
                CHECK_LAYER(result);
            return nullptr;
        }
        bool stream = (mode & TARN_SOUND_CREATESTREAM) != 0;
        u32 memory_mode = mode | TARN_SOUND_OPENMEMORY | (stream ? 0u : (u32)TARN_SOUND_CREATESAMPLE);
        if (!CHECK_LAYER(layer->createSoundFromMemory(bytes, (size_t)length, memory_mode, &t->sound))) {
            free(bytes);
            return nullptr;
        }
        if (stream)
            t->stream_bytes = bytes;  // the stream reads them while it plays
        else
            free(bytes);
    }
    if (!CHECK_LAYER(layer->soundSet3DMinMaxDistance(t->sound, DISTANCE_3D_MIN, DISTANCE_3D_MAX))) {
        releaseTracker(t.release());
        return nullptr;
    }
    std::string side = sideFilePath(path);
    SoundDef* def =
        (SoundDef*)_parserDictionaryLoad(side.c_str(), sizeof(SoundDef), parse_SoundDef, 0, fixUpDef, reloadDef);
    t->def = def ? def : &default_def;
    layer->soundSetMode(t->sound, loop ? TARN_SOUND_LOOP_NORMAL : TARN_SOUND_LOOP_OFF);
    hashtableAdd(sound_table, key.c_str(), t.get());
    return t.release();
}

// Loads and starts a paused play of file; as_music marks the tracker as the
// music before its volume is applied. A preload-only request returns the
// tracker without playing. Null when not started, the load or play failed, or
// the play was suppressed as a duplicate.
SoundTracker* tarnSoundPlayInternal(const char* file, bool loop, u32 mode, bool as_music = false,
                                    TarnSoundReader read = nullptr) {
    AutoTimer timer("tarnSoundPlayInternal");
    if (!started)
        return nullptr;
    SoundTracker* t = findOrLoad(file, loop, mode, read);
    if (!t || (mode & TARN_SOUND_PRELOAD_ONLY))
        return t;
    unsigned now = tarnGetFrameTimestamp();
    // Unsigned difference: a stamp ahead of now (taken in a pushed state) wraps
    // to a large value and counts as expired.
    if (duplicate_threshold_ms && t->last_play && now - t->last_play < duplicate_threshold_ms)
        return nullptr;
    t->last_play = now;
    {
        AutoTimer play_timer("playSound");
        if (!CHECK_LAYER(layer->playSound(t->sound, true, &t->channel)))
            return nullptr;
    }
    if (as_music)
        t->is_music = true;
    applyVolume(t);
    if (!t->active)
        activeAddHead(t);
    return t;
}

float moveTowards(float value, float target, float step) {
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}

void playFromFolderAsync(const char* folder, unsigned seed, std::function<void()> done, int tries_left) {
    AutoTimer timer("tarnSoundPlayFromFolderAsync");
    if (!tarn_settings->sound_fx)
        return;
    if (!folder || tries_left <= 0) {
        if (done)
            done();
        return;
    }
    u32 rest = seed;
    u32 value = randSeededStep(&rest);
    auto ran = std::make_shared<bool>(false);
    std::string folder_copy = folder;
    asyncFileRandomFromFolder(folder, folderExtensions(), value,
                              [rest, folder_copy, done, tries_left, ran](bool found, const char* path) {
                                  *ran = true;
                                  SoundTracker* t = found ? findOrLoad(path, false, 0) : nullptr;
                                  if (!t) {
                                      if (done)
                                          done();
                                      return;
                                  }
                                  u32 s = rest;
                                  if (t->def->random_reject != 0 && randSeededFloat(&s) < t->def->random_reject) {
                                      playFromFolderAsync(folder_copy.c_str(), s, done, tries_left - 1);
                                      return;
                                  }
                                  tarnSoundPlay(path, false);
                              });
    if (assert_on_load && !*ran)
        assertf_util(false, "Run-time load of folder: %s", folder);
}

}  // namespace

bool tarnSoundStartup() {
    if (started)
        return true;
    if (!layer && !startupStep(tarnSoundLayerCreate(&layer))) {
        layer = nullptr;
        return false;
    }
    unsigned version = 0;
    if (!startupStep(layer->getVersion(&version)))
        return false;
    if (version < OLDEST_LAYER_VERSION) {
        printf_wrapped("TarnSound: sound is off: the sound layer's version %08x is older than %08x\n", version,
                       OLDEST_LAYER_VERSION);
        return false;
    }
    TarnSoundResult result = layer->init(64);
    if (result != TARN_SOUND_OK) {
        driver_warning = true;
        startupStep(result,
                    " (no audio output device: install an audio driver or choose one with the SDL_AUDIODRIVER "
                    "environment variable, for example SDL_AUDIODRIVER=pulseaudio)");
        return false;
    }
    TarnSoundVector zero = {0, 0, 0};
    TarnSoundVector forward = {0, -1, 0};
    TarnSoundVector up = {0, 0, 1};
    if (!startupStep(layer->set3DListenerAttributes(0, &zero, &zero, &forward, &up)))
        return false;
    started = true;
    return true;
}

bool tarnSoundShouldShowLinuxWarning() {
    return driver_warning;
}

void tarnSoundShutdown() {
    if (sound_table) {
        hashtableForEachValue(sound_table, [](void* value) {
            SoundTracker* t = (SoundTracker*)value;
            activeRemove(t);
            releaseTracker(t);
        });
        hashtableDestroy(&sound_table);
    }
    active_sounds = nullptr;
    music_tracker = nullptr;
    if (layer)
        CHECK_LAYER(layer->release());
    layer = nullptr;
    started = false;
    loudness_on = false;
    loudness_reference = 1;
    fades.effects = fades.music = 1;
}

SoundTracker* tarnSoundPlayRead(const char* file, bool loop, TarnSoundReader read) {
    AutoTimer timer("tarnSoundPlay");
    if (!tarn_settings->sound_fx)
        return nullptr;
    SoundTracker* t = tarnSoundPlayInternal(file, loop, 0, false, read);
    if (t)
        layer->channelSetPaused(t->channel, false);
    return t;
}

SoundTracker* tarnSoundPlay(const char* file, bool loop) {
    return tarnSoundPlayRead(file, loop, nullptr);
}

SoundTracker* tarnSoundPlay3D(const char* file, float x, float y, bool loop) {
    AutoTimer timer("tarnSoundPlay3D");
    if (!tarn_settings->sound_fx)
        return nullptr;
    SoundTracker* t = tarnSoundPlayInternal(file, loop, TARN_SOUND_3D);
    if (!t)
        return nullptr;
    TarnSoundVector pos = {x, y, 0};
    TarnSoundVector vel = {0, 0, 0};
    layer->channelSet3DAttributes(t->channel, &pos, &vel);
    layer->channelSetPaused(t->channel, false);
    return t;
}

SoundTracker* tarnSoundPlayStreaming(const char* file, bool loop, unsigned position_ms) {
    AutoTimer timer("tarnSoundPlayStreaming");
    SoundTracker* t = tarnSoundPlayInternal(file, loop, TARN_SOUND_CREATESTREAM);
    if (!t)
        return nullptr;
    layer->channelSetPosition(t->channel, position_ms);
    layer->channelSetPaused(t->channel, false);
    return t;
}

void tarnSoundStartMusic(const char* file, unsigned position_ms) {
    tarnSoundStopMusic();
    SoundTracker* t = tarnSoundPlayInternal(file, true, TARN_SOUND_CREATESTREAM, true);
    if (!t || !t->channel.isSet())
        return;
    layer->channelSetPosition(t->channel, position_ms);
    layer->channelSetPriority(t->channel, 0);
    music_tracker = t;
    layer->channelSetPaused(t->channel, false);
}

void tarnSoundStopMusic() {
    if (!music_tracker)
        return;
    music_tracker->is_music = false;
    tarnSoundStop(music_tracker);
    music_tracker = nullptr;
}

bool tarnSoundMusicIsPlaying() {
    return music_tracker != nullptr;
}

void tarnSoundStop(SoundTracker* sound) {
    AutoTimer timer("tarnSoundStop");
    if (!sound)
        return;
    if (sound->channel.isSet())
        layer->channelStop(sound->channel);
    sound->channel = TarnSoundChannel();
    activeRemove(sound);
}

void tarnSoundPreload(const char* file, bool loop) {
    tarnSoundPlayInternal(file, loop, TARN_SOUND_PRELOAD_ONLY);
}

void tarnSoundPreloadStreaming(const char* file, bool loop) {
    tarnSoundPlayInternal(file, loop, TARN_SOUND_PRELOAD_ONLY | TARN_SOUND_CREATESTREAM);
}

void tarnSoundPreloadFolder(const char* folder) {
    if (!folder)
        return;
    char** names = enumFileNames(folder, nullptr);
    const char** exts = folderExtensions();
    for (int i = _arrayGetSize((void***)&names) - 1; i >= 0; i--) {
        size_t len = strlen(names[i]);
        for (int e = 0; e < _arrayGetSize((void***)&exts); e++) {
            size_t ext_len = strlen(exts[e]);
            if (len >= ext_len && strcasecmp(names[i] + len - ext_len, exts[e]) == 0) {
                std::string path = std::string(folder) + "/" + names[i];
                tarnSoundPreload(path.c_str(), false);
                break;
            }
        }
    }
    _arrayDestroyEx((void***)&names, free);
}

void tarnSoundPreloadFolderAsync(const char* folder, std::function<void()> done) {
    if (!folder)
        return;
    asyncFileRandomFromFolder(folder, folderExtensions(), 0, [done](bool, const char*) {
        if (done)
            done();
    });
    tarnSoundPreloadFolder(folder);
}

bool tarnSoundPlayFromFolder(const char* folder, unsigned seed) {
    AutoTimer timer("tarnSoundPlayFromFolder");
    if (!tarn_settings->sound_fx || !folder)
        return false;
    u32 s = seed;
    for (int tries = 0; tries < FOLDER_PICK_TRIES; tries++) {
        u32 value = randSeededStep(&s);
        char path[FILE_PATH_MAX];
        if (!fileRandomFromFolder(path, sizeof(path), folder, folderExtensions(), value))
            return false;
        SoundTracker* t = findOrLoad(path, false, 0);
        if (!t)
            return false;
        if (t->def->random_reject != 0 && randSeededFloat(&s) < t->def->random_reject)
            continue;
        tarnSoundPlay(path, false);
        return true;
    }
    return false;
}

void tarnSoundPlayFromFolderAsync(const char* folder, unsigned seed, std::function<void()> done) {
    playFromFolderAsync(folder, seed, std::move(done), FOLDER_PICK_TRIES);
}

void tarnSoundSetVolumeOverride(float effects, float music, float rate) {
    fades.override_effects = effects;
    fades.override_music = music;
    fades.override_rate = rate / 1000;
}

void tarnSoundSetInactiveVolume(bool on, float effects, float music, float rate) {
    fades.inactive_on = on;
    fades.inactive_effects = effects;
    fades.inactive_music = music;
    fades.inactive_rate = rate / 1000;
}

void tarnSoundOncePerFrame() {
    float t = (float)tarnGetThisFrameTime();
    bool inactive = fades.inactive_on && !tarnAppActive();
    float effects_target = inactive ? fades.inactive_effects : fades.override_effects;
    float music_target = inactive ? fades.inactive_music : fades.override_music;
    float step = t * (inactive ? fades.inactive_rate : fades.override_rate);
    fades.effects = moveTowards(fades.effects, effects_target, step);
    fades.music = moveTowards(fades.music, music_target, step);
    if (!started)
        return;

    float loudest = 0;
    if (loudness_on) {
        walkActive([&](SoundTracker* s) { loudest = std::max(loudest, s->def->loudness); });
    } else {
        loudness_reference = 1;
    }
    if (loudest > loudness_reference)
        loudness_reference = loudest;
    else
        loudness_reference -= std::min(t * 10 / 1000, loudness_reference - loudest);
    loudness_reference = std::max(loudness_reference, 1.0f);

    walkActive(applyVolume);
    layer->update();
}

int tarnSoundGetActiveCount() {
    if (!started)
        return 0;
    int count = 0;
    walkActive([&](SoundTracker*) { count++; });
    return count;
}

void tarnSoundApplySettings() {
    if (!started)
        return;
    walkActive(applyVolume);
}

void tarnSoundSetDuplicateSuppressionThreshold(unsigned ms) {
    duplicate_threshold_ms = ms;
}

void tarnSoundAssertOnLoad(bool on) {
    assert_on_load = on;
}
