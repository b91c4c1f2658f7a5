// Graphics core globals. The rest of the module comes later.
#include "TarnGraphics.h"

int defaultXRES = 1024;
int defaultYRES = 768;
int tarn_auto_disable_special_effects;
int tarn_auto_disable_special_effects_frames = 5;
