// Helpers for tests that hear the SDL2_mixer layer through SDL's disk audio
// driver: tone files to play and the stretches of sound in the written output.
#pragma once

#include "utilTypes.h"

#include <string>
#include <vector>

// The mixer's output: 48 kHz, 16-bit stereo.
const int SOUND_TEST_RATE = 48000;

// A 16-bit stereo WAV file of a 1 kHz tone with the same peak on both sides.
std::string soundTestToneWav(int frames, int peak);

// One stretch of sound in the output: frames from its first to its last loud
// frame, and the peak of each side.
struct SoundTestSegment {
    int frames;
    int peak_left;
    int peak_right;
};

// Splits 16-bit stereo output into stretches of sound separated by at least
// 1000 quiet frames.
std::vector<SoundTestSegment> soundTestSegments(const std::vector<s16>& samples);

// The 16-bit samples of a raw output file (empty when it cannot be read).
std::vector<s16> soundTestReadSamples(const std::string& path);
