// Text drawing with the default font: a stand-in that draws nothing.
#include "TarnFont.h"

int prnt(const TarnFontStyle*, int, int, int, float, float, int, const char*, ...) { return 0; }
