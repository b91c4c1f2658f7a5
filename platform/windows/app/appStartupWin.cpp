// The Windows part of the program's start-up: SDL picks its Windows video
// driver itself.
#include "appStartup.h"

void appChooseVideoDriver() {}
