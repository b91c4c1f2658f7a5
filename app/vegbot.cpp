// Placeholder until the vegetable bot lands.
#include "vegbot.h"

#include "TarnInput.h"

void vegDoFrame(unsigned) {
    g_AppState = 0;
}
