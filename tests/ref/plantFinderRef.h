// Plain transcription of the plant finder's analysis, kept as the reference
// the fast paths are compared with: every capture pixel divided on its own,
// the 5 x 5 smoothing summed pixel by pixel, every pass in its written order.
#pragma once

#include "ScreenReaderCapture.h"
#include "plantFinder.h"

#include <vector>

namespace ref {

// Everything one analysis leaves behind.
struct PlantAnalysis {
    int w = 0, h = 0;        // working size
    int texw = 0, texh = 0;  // allocated size
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<u8> image;  // texw x texh RGB, row 0 at the capture's bottom
    std::vector<Cluster> clusters;
};

// The options the analysis reads besides the capture.
struct PlantInputs {
    PlantBotState bot = {};
    u8 min_rgb[3] = {0, 0, 0};
    u8 max_rgb[3] = {0, 0, 0};
    bool mask_center = false;
    // Entries of the union-find table; the program's fixed table had 10,000.
    int mapping_size = 10000;
};

// The passes, each over the analysis as the previous one left it.
void plantShrink(const CaptureView& v, PlantMode mode, PlantAnalysis* a);
void plantClassify(const CaptureView& v, PlantMode mode, const PlantInputs& in, PlantAnalysis* a);
void plantSmooth(PlantAnalysis* a);
void plantCloseGaps(PlantAnalysis* a);
// Labels and measures into a->clusters. False when the labels would overrun
// in.mapping_size (a->clusters is then empty).
bool plantLabel(const PlantInputs& in, PlantAnalysis* a);

// The whole analysis of findInteresting. False as plantLabel.
bool findInteresting(const CaptureView& v, PlantMode mode, const PlantInputs& in, PlantAnalysis* a);

}  // namespace ref
