// Tone files and output analysis for the disk-driver sound tests.
#include "soundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

static void putLE(std::string& out, u32 v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back((char)((v >> (8 * i)) & 0xFF));
}

std::string soundTestToneWav(int frames, int peak) {
    const double two_pi = 6.283185307179586;
    std::string pcm;
    for (int i = 0; i < frames; i++) {
        s16 v = (s16)lround(peak * sin(two_pi * 1000.0 * i / SOUND_TEST_RATE));
        putLE(pcm, (u16)v, 2);
        putLE(pcm, (u16)v, 2);
    }
    std::string wav = "RIFF";
    putLE(wav, (u32)(36 + pcm.size()), 4);
    wav += "WAVEfmt ";
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);  // PCM
    putLE(wav, 2, 2);  // stereo
    putLE(wav, SOUND_TEST_RATE, 4);
    putLE(wav, SOUND_TEST_RATE * 4, 4);
    putLE(wav, 4, 2);
    putLE(wav, 16, 2);
    wav += "data";
    putLE(wav, (u32)pcm.size(), 4);
    return wav + pcm;
}

std::vector<SoundTestSegment> soundTestSegments(const std::vector<s16>& samples) {
    std::vector<SoundTestSegment> out;
    int first = -1, last = -1;
    for (size_t f = 0; f + 1 < samples.size(); f += 2) {
        int frame = (int)(f / 2);
        int l = abs(samples[f]), r = abs(samples[f + 1]);
        if (std::max(l, r) <= 100)
            continue;
        if (first < 0 || frame - last > 1000) {
            out.push_back({0, 0, 0});
            first = frame;
        }
        last = frame;
        out.back().frames = last - first + 1;
        out.back().peak_left = std::max(out.back().peak_left, l);
        out.back().peak_right = std::max(out.back().peak_right, r);
    }
    return out;
}

std::vector<s16> soundTestReadSamples(const std::string& path) {
    std::vector<s16> samples;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return samples;
    s16 buf[4096];
    size_t n;
    while ((n = fread(buf, sizeof(s16), 4096, f)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    fclose(f);
    return samples;
}
