// Debug saves (ScreenReaderSave.cpp) of the capture and of search images as
// PNG files. Each returns how it ended, with the reason in error (error_size
// bytes; "" when saved): SCRIPT_SAVE_PATH_REFUSED with "Attempt to write to
// invalid path %s" for a name holding ':', ".." or two backslashes, a path
// over 4,095 characters or no chosen game (the caller raises it as the
// script's error), and SCRIPT_SAVE_WRITE_FAILED with "Error writing to file"
// when the write fails. Folders are made only under the game's folder.
#pragma once

#include "scriptContext.h"

#include <cstddef>

struct TarnImage;

// Writes image as PNG to the game's folder, "/" and name.
ScriptSaveResult writePNGSafe(const char* name, TarnImage* image, char* error, size_t error_size);
// writePNGSafe under folder (null: no game chosen) in place of the game's.
ScriptSaveResult writePNGInFolder(const char* folder, const char* name, TarnImage* image, char* error,
                                  size_t error_size);
// Saves the capture buffer the right way up, the top byte as alpha.
ScriptSaveResult saveLastReadScreen(const char* name, char* error, size_t error_size);
// Saves a search image (rows bottom-up) the right way up; the image itself is
// never changed.
ScriptSaveResult saveImageDebug(const char* path, const TarnImage* image, char* error, size_t error_size);
