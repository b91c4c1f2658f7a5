// Text reading at 1080p: strip and parse a whole capture holding 40 lines of
// the test font (with rules and panels between them) through the program's
// reader, against the plain reference in the same run. The two alternate
// over the repetitions; the program prints
//   case=<name> naive_ms=<median> opt_ms=<median> ratio=<naive/opt>
// and fails when the texts, positions or stripped pixels differ or the ratio
// is below 1. No display is needed.
#include "benchClock.h"
#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"
#include "textReaderRef.h"
#include "textTestFont.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace texttest;

namespace {

// 40 lines of random glyphs and gaps, a rule under every fifth line and a
// few dark panels right of the text.
Scene makeScene(std::mt19937& rng) {
    Scene s(1920, 1080);
    const std::vector<Glyph>& glyphs = font();
    for (int line = 0; line < 40; line++) {
        int top = 6 + line * 26;
        int x = 8 + (int)(rng() % 40);
        while (true) {
            const Glyph& g = glyphs[rng() % glyphs.size()];
            if (x + glyphWidth(g) >= 1500)
                break;
            x = s.draw(g, x, top) + 1 + (rng() % 5 ? 0 : 4 + (int)(rng() % 6));
        }
        if (line % 5 == 4)
            for (int c = 0; c < 1920; c++)
                s.at(c, top + 18) = 0x6B4629;
        for (int y = top; y < top + 8 && line % 3 == 0; y++)
            for (int c = 1600; c < 1800; c++)
                s.at(c, y) = 0x404040;
    }
    return s;
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_textread_XXXXXX").string();
    std::vector<char> dir_name(pattern.begin(), pattern.end());
    dir_name.push_back(0);
    char* dir = dir_name.data();
    if (!mkdtemp(dir)) {
        fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    std::string path = std::string(dir) + "/charTemplate.txt";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::string file = templateFile();
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    atitdSetCharacterFile(path.c_str());

    std::mt19937 rng(1080);
    Scene scene = makeScene(rng);
    setCapture(scene);
    CaptureView cap = captureView();

    auto runOpt = [&](std::vector<ref::TextLine>* out) {
        stripped_image_valid = false;
        stripScreen();
        int count;
        char** texts;
        location* locations;
        parseTextRegion(0, 0, cap.w, cap.h, &count, &texts, &locations);
        out->clear();
        for (int i = 0; i < count; i++)
            out->push_back(ref::TextLine{locations[i].x, locations[i].y, texts[i]});
        freeParsedText(count, texts, locations);
    };
    std::vector<ref::TextLine> opt_lines;
    runOpt(&opt_lines);  // loads the character file
    int n = 0;
    const CharTemplate* t = textTemplates(&n);
    std::vector<CharTemplate> templates(t, t + n);

    ref::StripBuffer buf;
    auto runNaive = [&](std::vector<ref::TextLine>* out) {
        buf.w = buf.h = 0;
        ref::stripRegion(cap, &buf, 0, 0, cap.w, cap.h, 0x1E2E31, 0x263539, 0xE7D2AB, 0xFFFFF2);
        *out = ref::parseTextRegion(&buf, templates, 0, 0, cap.w, cap.h);
    };

    const int reps = 7;
    std::vector<double> a, b;
    std::vector<ref::TextLine> naive_lines;
    bool same = true;
    for (int i = 0; i < reps; i++) {
        double t0 = nowMs();
        runNaive(&naive_lines);
        double t1 = nowMs();
        runOpt(&opt_lines);
        double t2 = nowMs();
        a.push_back(t1 - t0);
        b.push_back(t2 - t1);
        same = same && naive_lines.size() == opt_lines.size();
        for (size_t k = 0; same && k < naive_lines.size(); k++)
            same = naive_lines[k].x == opt_lines[k].x && naive_lines[k].y == opt_lines[k].y &&
                   naive_lines[k].text == opt_lines[k].text;
        CaptureView sv = strippedView();
        same = same && (size_t)sv.w * sv.h == buf.px.size() && std::equal(buf.px.begin(), buf.px.end(), sv.px);
    }
    unlink(path.c_str());
    rmdir(dir);

    double na = median(a), nb = median(b);
    double ratio = na / std::max(nb, 1e-6);
    printf("case=strip_parse_1080p_40_lines naive_ms=%.3f opt_ms=%.3f ratio=%.1f lines=%zu\n", na, nb, ratio,
           opt_lines.size());
    if (!same) {
        printf("MISMATCH: the reader and the reference read different lines or stripped pixels\n");
        return 1;
    }
    if (opt_lines.size() != 40) {
        printf("MISMATCH: %zu lines read, 40 drawn\n", opt_lines.size());
        return 1;
    }
    if (ratio < 1.0) {
        printf("SLOWER: ratio %.2f below 1\n", ratio);
        return 1;
    }
    return 0;
}
