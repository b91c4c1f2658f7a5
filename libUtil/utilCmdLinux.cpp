// The Linux build has no commands beyond the shared built-in table.
#include "utilCmdPlatform.h"

void cmdAddPlatformBuiltins(int) {}
