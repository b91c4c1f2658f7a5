// The existence check of the update journal's steps (the Windows body): the
// attributes of the entry itself, a link or junction included.
#include "scriptUpdateApply.h"

#include "utilWin.h"

#include <windows.h>

bool updatePathExists(const char* path) {
    return GetFileAttributesW(winToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
