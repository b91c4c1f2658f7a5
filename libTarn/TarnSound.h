// The engine's sound: effects and one music track over the sound layer
// (TarnSoundLayer.h). Sounds are named by file; each (file, loop, mode) is
// loaded once into the sound table and its SoundTracker is reused for every
// later play. A side file next to a sound (".sound") may give it a volume, a
// loudness that ducks quieter sounds while it plays, and a rejection chance for
// random folder picks. Every frame the module fades effects and music towards
// their targets, recomputes the volume of every playing sound and updates the
// layer. Main thread only. No call may follow tarnShutdown: SDL_Quit closes
// the audio device under the layer.
#pragma once

#include "TarnSoundLayer.h"

#include <functional>

struct ParseInfo;

// Options of a sound, read from its side file.
struct SoundDef {
    float volume;         // 0 counts as 1
    float loudness;       // 0 counts as 1; other than 1 turns loudness handling on
    float random_reject;  // chance a random folder pick passes this sound over
};
extern ParseInfo parse_SoundDef[];

// One loaded sound, alive from its first load until tarnSoundShutdown.
struct SoundTracker {
    SoundTracker* active_next = nullptr;
    SoundTracker* active_prev = nullptr;
    bool active = false;    // on the active list
    bool is_music = false;  // the current music track
    TarnSoundLayerSound* sound = nullptr;
    TarnSoundChannel channel;      // latest play; unset after tarnSoundStop
    SoundDef* def = nullptr;       // side-file options or the defaults
    unsigned last_play = 0;        // frame timestamp of the last play, 0 = never
    void* stream_bytes = nullptr;  // a stream loaded from memory reads these
};

// The engine's own mode bit: load into the table without playing. It never
// reaches the layer and is not part of the table key.
#define TARN_SOUND_PRELOAD_ONLY 0x20000000u

// Creates and initialises the layer (64 channels) and places the listener.
// False when any step fails; sound then stays off and every play returns null.
// A failure is one console line naming the module (no error box: sound is
// optional, and a machine without an audio device starts silent).
bool tarnSoundStartup();
// True when the layer found no audio device at start-up.
bool tarnSoundShouldShowLinuxWarning();
// Stops and releases every loaded sound, frees the trackers and the table and
// releases the layer; the module is then not started, with full fades.
void tarnSoundShutdown();

// Plays file once or looping when the settings' sound_fx is on. The tracker,
// or null when effects are off, sound is not started or the play failed.
SoundTracker* tarnSoundPlay(const char* file, bool loop);
// Reads the bytes of a sound file for its first load: malloc'd (freed by the
// sound module), their count in *length; null when it cannot be read.
typedef char* (*TarnSoundReader)(const char* file, s64* length);
// As tarnSoundPlay, but a first load of file takes its bytes from read (null:
// from the file by name) and never opens file itself; file still names the
// sound in the table and its side file.
SoundTracker* tarnSoundPlayRead(const char* file, bool loop, TarnSoundReader read);
// As tarnSoundPlay for a positioned sound at (x, y, 0).
SoundTracker* tarnSoundPlay3D(const char* file, float x, float y, bool loop);
// Plays file as a stream from position_ms, whatever sound_fx says. Null when
// sound is not started or the play failed.
SoundTracker* tarnSoundPlayStreaming(const char* file, bool loop, unsigned position_ms);
// Stops the current music and plays file looping as a stream from position_ms
// at the music volume.
void tarnSoundStartMusic(const char* file, unsigned position_ms);
// Stops the music track and forgets it.
void tarnSoundStopMusic();
// True while a music track is current (also after it ended, until stopped).
bool tarnSoundMusicIsPlaying();
// Stops the tracker's latest play and takes it off the active list; null: nothing.
void tarnSoundStop(SoundTracker* sound);

// Loads file into the table without playing it.
void tarnSoundPreload(const char* file, bool loop);
// Loads file as a stream into the table without playing it.
void tarnSoundPreloadStreaming(const char* file, bool loop);
// Preloads every sound file (".mp3", ".ogg", ".wav", ".aiff", ".xm", any case)
// below folder, not looping.
void tarnSoundPreloadFolder(const char* folder);
// Starts listing folder in the background (done runs when the listing is in),
// then preloads it as tarnSoundPreloadFolder does.
void tarnSoundPreloadFolderAsync(const char* folder, std::function<void()> done);
// Plays a random sound file of folder, picked with seed (0: the C library's
// generator), passing over sounds by their random_reject chance, at most 16
// picks. False when effects are off, folder is null, no file was found or
// loaded, or every pick was passed over.
bool tarnSoundPlayFromFolder(const char* folder, unsigned seed);
// The same pick without waiting for the folder listing. done (may be empty)
// runs when nothing is played: no folder, no file, a failed load or 16 picks
// passed over; it is not called when effects are off or a sound played.
void tarnSoundPlayFromFolderAsync(const char* folder, unsigned seed, std::function<void()> done);

// Fades effects and music towards the targets at rate per second while the
// inactive fade does not apply.
void tarnSoundSetVolumeOverride(float effects, float music, float rate);
// Switches the fade used while the window is not active and sets its targets
// and rate per second.
void tarnSoundSetInactiveVolume(bool on, float effects, float music, float rate);
// Per-frame upkeep: moves the fades by this frame's time, then (when started)
// drops finished plays, updates the loudness reference, applies every playing
// sound's volume and updates the layer.
void tarnSoundOncePerFrame();
// Number of playing sounds (finished ones leave the active list).
int tarnSoundGetActiveCount();
// Applies the current settings' volumes to every playing sound.
void tarnSoundApplySettings();
// Plays of one sound closer than ms apart are dropped (0: never).
void tarnSoundSetDuplicateSuppressionThreshold(unsigned ms);
// When on, loading a sound or folder listing at run time fails a check.
void tarnSoundAssertOnLoad(bool on);
