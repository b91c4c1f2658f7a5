// The script host: games, script tree and script runs.
#pragma once

// The chosen game's folder, "games/<game>"; null while no game is chosen.
const char* luaDrivenGameFolder();
