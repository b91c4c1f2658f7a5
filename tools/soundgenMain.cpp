// soundgen: writes one of the program's sounds as a 22,050 Hz 16-bit mono WAV
// file, made of sine beeps that fade in and out over 5 ms so they do not click:
//   switch        the controller switch sound: 880 Hz, then 1320 Hz, 90 ms
//                 each with a 30 ms gap
//   complete      the vegetable bot's run is done: a rising arpeggio of 523,
//                 659, 784 and 1047 Hz, 110 ms each with 20 ms gaps, the last
//                 one held 300 ms
//   intervention  the vegetable bot needs the user: 988 Hz and 740 Hz
//                 alternating three times, 150 ms each with 40 ms gaps
//
//   soundgen <output.wav>            (the switch sound)
//   soundgen <sound> <output.wav>
#include "toolFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace {

const int RATE = 22050;
const double PI = 3.14159265358979323846;

void appendBeep(std::vector<int16_t>& samples, double hz, int ms) {
    int frames = RATE * ms / 1000;
    int fade = RATE * 5 / 1000;
    for (int i = 0; i < frames; i++) {
        double envelope = 1.0;
        if (i < fade)
            envelope = (double)i / fade;
        else if (frames - 1 - i < fade)
            envelope = (double)(frames - 1 - i) / fade;
        samples.push_back((int16_t)std::lround(12000.0 * envelope * std::sin(2 * PI * hz * i / RATE)));
    }
}

void appendSilence(std::vector<int16_t>& samples, int ms) {
    samples.insert(samples.end(), (size_t)(RATE * ms / 1000), 0);
}

void put16(std::string& out, uint32_t v) {
    out += (char)(v & 0xFF);
    out += (char)((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string wavFile(const std::vector<int16_t>& samples) {
    uint32_t data_bytes = (uint32_t)(samples.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, RATE);
    put32(out, RATE * 2);  // bytes per second
    put16(out, 2);         // bytes per frame
    put16(out, 16);        // bits per sample
    out += "data";
    put32(out, data_bytes);
    for (int16_t s : samples)
        put16(out, (uint16_t)s);
    return out;
}

// Beeps of the given pitches and lengths, gap ms of silence between them.
std::vector<int16_t> beeps(std::initializer_list<std::pair<double, int>> notes, int gap) {
    std::vector<int16_t> samples;
    for (const auto& note : notes) {
        if (!samples.empty())
            appendSilence(samples, gap);
        appendBeep(samples, note.first, note.second);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: soundgen [switch|complete|intervention] <output.wav>\n");
        return 2;
    }
    std::string sound = argc == 3 ? argv[1] : "switch";
    std::vector<int16_t> samples;
    if (sound == "switch")
        samples = beeps({{880, 90}, {1320, 90}}, 30);
    else if (sound == "complete")
        samples = beeps({{523.25, 110}, {659.26, 110}, {783.99, 110}, {1046.5, 300}}, 20);
    else if (sound == "intervention")
        samples = beeps({{988, 150}, {740, 150}, {988, 150}, {740, 150}, {988, 150}, {740, 150}}, 40);
    else {
        fprintf(stderr, "soundgen: unknown sound %s\n", sound.c_str());
        return 2;
    }
    return toolWriteFile(argv[argc - 1], wavFile(samples)) ? 0 : 1;
}
