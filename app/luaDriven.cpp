// The script host. Stand-in: choosing a game only records its name and folder;
// until one is chosen there is no game folder and every save under it is refused.
#include "luaDriven.h"

#include "utilStrSafe.h"

#include <cstdio>

static char current_game[4096];
static char game_folder[4096 + 8];  // "games/" and the name

const char* luaDrivenGameFolder() {
    return current_game[0] ? game_folder : nullptr;
}

const char* luaDrivenGameName() {
    return current_game;
}

void luaDrivenInitGame(const char* game) {
    if (game) {
        strcpy_s(current_game, sizeof(current_game), game);
        snprintf(game_folder, sizeof(game_folder), "games/%s", current_game);
    }
}
