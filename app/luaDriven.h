// The script host: games, script tree and script runs.
#pragma once

// The chosen game's folder, "games/<game>"; null while no game is chosen.
const char* luaDrivenGameFolder();
// The chosen game's name, "" while no game is chosen.
const char* luaDrivenGameName();
// Chooses a game (null: the current game again). Stand-in until the script
// host lands: it only records the name, so the game folder follows it.
void luaDrivenInitGame(const char* game);
