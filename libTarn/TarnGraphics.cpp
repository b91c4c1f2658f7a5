// Graphics core globals. The rest of the module comes later.
#include "TarnGraphics.h"

int defaultXRES = 1024;
int defaultYRES = 768;
