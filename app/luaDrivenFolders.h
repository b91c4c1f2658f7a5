// The script host's folder, editor and console buttons: the paths they show or
// open, and the system bodies behind them. Windows shows the buttons; the
// Linux build has none of them. Main thread only.
#pragma once

#include <string>

// The path text as the desktop takes it: every '/' becomes '\', and runs of
// '\' become one, except the two that start a network path ("\\server").
std::string hostNativePath(const std::string& path);
// The game's folder: working folder + "\games\" + game, as hostNativePath.
std::string hostGameFolder(const std::string& working_folder, const char* game);
// A tree row's file or folder: working folder + "/" + scripts folder + "/" +
// the row's path, as hostNativePath (an empty row path names the scripts
// folder itself, with its trailing separator).
std::string hostScriptPath(const std::string& working_folder, const char* scripts_folder, const char* row_path);

// Whether this build shows the folder, editor and console buttons.
bool hostFolderButtons();
// The process's working folder in UTF-8 ("" when it cannot be read).
std::string hostWorkingFolder();
// Shows a folder (or a file's folder) in the desktop's file browser.
void hostShowFolder(const std::string& path);
// Opens a script in the text editor (never runs it).
void hostEditFile(const std::string& path);
// Opens the console window, detachable with Ctrl+C.
void hostOpenConsole();
