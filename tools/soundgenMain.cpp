// soundgen: writes the controller switch sound, two short rising sine beeps
// (880 Hz, then 1320 Hz, 90 ms each with a 30 ms gap) as a 22,050 Hz 16-bit
// mono WAV file. Each beep fades in and out over 5 ms so it does not click.
//
//   soundgen <output.wav>
#include "toolFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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
    put16(out, 1);         // PCM
    put16(out, 1);         // mono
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: soundgen <output.wav>\n");
        return 2;
    }
    std::vector<int16_t> samples;
    appendBeep(samples, 880, 90);
    appendSilence(samples, 30);
    appendBeep(samples, 1320, 90);
    return toolWriteFile(argv[1], wavFile(samples)) ? 0 : 1;
}
