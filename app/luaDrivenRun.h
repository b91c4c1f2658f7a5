// The script run of the script host.
#pragma once

// Runs the chosen script (its path relative to games/<game>/scripts of the current game) from start to end, inside this call. On return the host shows the script tree (host state 2).
void luaDrivenRunScript(const char* script);
