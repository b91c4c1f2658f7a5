// Same-file check through the volume serial number and file index (the
// Windows body): the C runtime's stat gives every file the number 0 there.
#include "fileIdentity.h"

#include "utilWin.h"

#include <windows.h>

// The identity of the file at path, links followed; false when it cannot be opened.
static bool identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // Backup semantics: folders open too.
    HANDLE h = CreateFileW(winToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

bool sameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return identity(a, &ia) && identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}
