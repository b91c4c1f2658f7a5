// The engine's audio layer: a small system / sound / channel interface that the
// sound module talks to, with one body over SDL2_mixer (TarnSoundLayer.cpp).
// The tests run the sound module over a recording fake of their own, installed
// with tarnSoundLayerSetFactory.
//
// A sound is loaded once from a file or a memory block, either fully decoded
// (a sample) or decoded while it plays (a stream). Every play takes a channel
// and returns a handle {index, serial}. A channel's serial changes whenever it
// is stopped or taken by a new play, so a handle kept from an earlier play goes
// stale: calls through it fail with TARN_SOUND_ERR_INVALID_HANDLE and leave the
// channel's new sound alone. A handle also fails that way once its play has run
// to its end. Samples play on channels 0 .. max - 1; the one
// stream that can play at a time has its own channel, TARN_SOUND_STREAM_CHANNEL,
// and a new stream play takes it over from the previous one.
//
// Every call returns a TarnSoundResult and is safe in any state: before init,
// after a failed init, with null or stale arguments. Main thread only.
#pragma once

#include "utilTypes.h"

#include <cstddef>

// Mode bits of a sound. The numbers are stored in the sound module's table keys,
// so they never change.
enum TarnSoundMode : u32 {
    TARN_SOUND_LOOP_OFF = 0x1,        // play once (the default)
    TARN_SOUND_LOOP_NORMAL = 0x2,     // repeat until stopped
    TARN_SOUND_3D = 0x10,             // positioned: attenuated and panned from the listener
    TARN_SOUND_CREATESTREAM = 0x80,   // decode while playing
    TARN_SOUND_CREATESAMPLE = 0x100,  // decode fully at load (the default)
    TARN_SOUND_OPENMEMORY = 0x800,    // the data is a memory block, not a path
};

enum TarnSoundResult {
    TARN_SOUND_OK = 0,
    TARN_SOUND_ERR_INVALID_PARAM = 1,    // null, out of range, or not allowed for this sound
    TARN_SOUND_ERR_NOT_INITIALIZED = 2,  // init has not succeeded
    TARN_SOUND_ERR_OUTPUT_INIT = 3,      // no audio device could be opened
    TARN_SOUND_ERR_FILE_NOTFOUND = 4,    // the path names no readable file
    TARN_SOUND_ERR_FORMAT = 5,           // the data could not be decoded
    TARN_SOUND_ERR_CHANNEL_ALLOC = 6,    // every channel is busy
    TARN_SOUND_ERR_INVALID_HANDLE = 7,   // no channel, or a stale handle
};

// Version number reported by getVersion. Layout 0xMMMMmmpp (major, minor, patch).
#define TARN_SOUND_LAYER_VERSION 0x00020000u

// The channel index of a handle that names no channel.
#define TARN_SOUND_NO_CHANNEL (-1)
// The channel index of stream plays.
#define TARN_SOUND_STREAM_CHANNEL (-2)

// Handle of one play. The default value names no channel.
struct TarnSoundChannel {
    int index = TARN_SOUND_NO_CHANNEL;
    u32 serial = 0;
    // True when the handle came from a successful play (it may have gone stale since).
    bool isSet() const { return index != TARN_SOUND_NO_CHANNEL; }
};

struct TarnSoundVector {
    float x, y, z;
};

// A loaded sound. Made by a layer's createSound calls and owned by that layer:
// freed by releaseSound or by the layer's release. Each body derives its own.
struct TarnSoundLayerSound {
    virtual ~TarnSoundLayerSound() = default;
    u32 mode = 0;                // creation mode, loop bits as last set by setMode
    float min_distance = 1;      // 3D attenuation starts beyond this distance
    float max_distance = 10000;  // and stops falling beyond this one
    // True when plays repeat until stopped.
    bool loops() const { return (mode & TARN_SOUND_LOOP_NORMAL) != 0; }
    // True when the sound is decoded while playing.
    bool isStream() const { return (mode & TARN_SOUND_CREATESTREAM) != 0; }
};

class TarnSoundLayer {
public:
    virtual ~TarnSoundLayer() = default;

    // Writes the layer's version number to *version. Works in any state.
    // Null version: TARN_SOUND_ERR_INVALID_PARAM.
    virtual TarnSoundResult getVersion(unsigned* version) = 0;
    // Opens the audio output with max_channels sample channels (1 .. 4095).
    // TARN_SOUND_ERR_OUTPUT_INIT when no device opens (lastErrorDetail says why);
    // the layer then stays uninitialised and every later call fails cleanly.
    // A second successful init: TARN_SOUND_ERR_INVALID_PARAM.
    virtual TarnSoundResult init(int max_channels) = 0;
    // Places listener 0. A null vector keeps that value; the listener starts at
    // the origin facing (0,-1,0) with up (0,0,1). Forward and up must not be
    // parallel. Right is up x forward. Playing 3D channels follow at once.
    virtual TarnSoundResult set3DListenerAttributes(int listener, const TarnSoundVector* pos,
                                                    const TarnSoundVector* vel, const TarnSoundVector* forward,
                                                    const TarnSoundVector* up) = 0;

    // Loads the file at path with the mode bits (OPENMEMORY must not be set).
    // Streams may not be 3D. Missing or unreadable file: TARN_SOUND_ERR_FILE_NOTFOUND;
    // undecodable: TARN_SOUND_ERR_FORMAT. *sound is set only on success.
    virtual TarnSoundResult createSound(const char* path, u32 mode, TarnSoundLayerSound** sound) = 0;
    // Loads a sound from length bytes at data (OPENMEMORY is implied). A sample
    // copies what it needs, so the caller may free data at once; a stream keeps
    // reading data while it exists, so the caller must keep data until the sound
    // is released. Null or empty data: TARN_SOUND_ERR_INVALID_PARAM.
    virtual TarnSoundResult createSoundFromMemory(const void* data, size_t length, u32 mode,
                                                  TarnSoundLayerSound** sound) = 0;
    // Sets the distances of 3D attenuation: full volume up to min, inverse
    // roll-off (min / distance) up to max, constant beyond. Needs 0 < min <= max.
    // Applies to later plays.
    virtual TarnSoundResult soundSet3DMinMaxDistance(TarnSoundLayerSound* sound, float min, float max) = 0;
    // Replaces the loop bits of the sound's mode (LOOP_OFF or LOOP_NORMAL); other
    // bits in mode are ignored. Applies to later plays.
    virtual TarnSoundResult soundSetMode(TarnSoundLayerSound* sound, u32 mode) = 0;
    // Stops every play of the sound and frees it; the pointer is invalid afterwards.
    virtual TarnSoundResult releaseSound(TarnSoundLayerSound* sound) = 0;

    // Starts the sound on a free channel at volume 1, centred (3D: where the
    // listener is) and from its start, and writes the handle to *channel. With
    // paused the channel is held silent until setPaused(false), so volume,
    // position and 3D place can be set first. A stream play stops the stream
    // playing before it. No free channel: TARN_SOUND_ERR_CHANNEL_ALLOC and
    // *channel is cleared.
    virtual TarnSoundResult playSound(TarnSoundLayerSound* sound, bool paused, TarnSoundChannel* channel) = 0;
    // Sets the channel's volume, 0 .. 1 (values outside are clamped; NaN is silent).
    virtual TarnSoundResult channelSetVolume(TarnSoundChannel channel, float volume) = 0;
    // Pauses or resumes the channel; resuming a channel held by a paused play starts it.
    virtual TarnSoundResult channelSetPaused(TarnSoundChannel channel, bool paused) = 0;
    // Moves the play to ms from the sound's start (a start past the end ends the play).
    virtual TarnSoundResult channelSetPosition(TarnSoundChannel channel, unsigned ms) = 0;
    // Stores the channel's priority (0 most important). Plays never steal channels,
    // so it only keeps the value.
    virtual TarnSoundResult channelSetPriority(TarnSoundChannel channel, int priority) = 0;
    // Places a 3D channel (velocity is accepted and ignored). A null pos keeps the
    // position. Not a 3D sound: TARN_SOUND_ERR_INVALID_PARAM.
    virtual TarnSoundResult channelSet3DAttributes(TarnSoundChannel channel, const TarnSoundVector* pos,
                                                   const TarnSoundVector* vel) = 0;
    // Writes whether the channel still plays its sound (a paused channel does) to
    // *playing; false with TARN_SOUND_ERR_INVALID_HANDLE for a stale handle.
    virtual TarnSoundResult channelIsPlaying(TarnSoundChannel channel, bool* playing) = 0;
    // Stops the play; the handle goes stale.
    virtual TarnSoundResult channelStop(TarnSoundChannel channel) = 0;

    // Per-frame upkeep: frees what finished plays left behind.
    virtual TarnSoundResult update() = 0;
    // Stops everything, frees every sound still loaded, closes the output and
    // destroys the layer: the pointer is invalid afterwards (the recording fake
    // documents its own exception).
    virtual TarnSoundResult release() = 0;
    // Text of the last failure's cause from the audio library, or "".
    virtual const char* lastErrorDetail() = 0;
};

// Short text for a result code ("unknown error" for a value outside the list).
const char* tarnSoundResultString(TarnSoundResult result);

// Makes a layer that is not initialised yet, normally over SDL2_mixer, and
// writes it to *layer. Null layer: TARN_SOUND_ERR_INVALID_PARAM.
TarnSoundResult tarnSoundLayerCreate(TarnSoundLayer** layer);

// Makes tarnSoundLayerCreate call factory instead of building the SDL2_mixer
// layer (null restores it). Meant for tests that run the sound module over the
// recording fake.
typedef TarnSoundLayer* (*TarnSoundLayerFactory)();
void tarnSoundLayerSetFactory(TarnSoundLayerFactory factory);
