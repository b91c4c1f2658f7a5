// Placeholders until the updater lands.
#include "scriptUpdate.h"

#include "TarnInput.h"

#include <cstdio>

void startUpdatePerGame(const char* game) {
    printf("startUpdatePerGame: %s (updating is not built yet)\n", game ? game : "");
    fflush(stdout);
}

void startUpdateBase(const char* version) {
    printf("startUpdateBase: %s (updating is not built yet)\n", version ? version : "");
    fflush(stdout);
}

void scriptUpdateFrame(unsigned) {
    g_AppState = 0;
}
