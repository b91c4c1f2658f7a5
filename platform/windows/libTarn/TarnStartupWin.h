// Windows-only pieces of the engine's start-up: the module whose resources
// it reads, a library carried as a resource of the executable, and the
// display's modes.
#pragma once

#include <windows.h>

#include <vector>

// The module whose resources the engine reads (the pack "data.pack" of type
// "PACK"): the executable, kept by the general start-up; null before it,
// which the system also takes as the executable. Tests point it at another
// module (one without the pack) and back.
void tarnSetResourceModule(HMODULE module);
HMODULE tarnResourceModule();

// Loads the library the executable carries as a resource of type "DLL" under
// name. The bytes are written into a folder this process makes for itself
// in the temporary folder (a fresh name; a folder that exists already is
// never used), into a file created exclusively and held without write or
// delete sharing while it is loaded by its absolute path; the file and the
// folder are removed again as soon as the system lets them go (at once, or
// by tarnFreeDLLFromResource). Null, with a report through Errorf for a
// write or load failure, when there is no such resource or it cannot be
// loaded.
HMODULE tarnLoadDLLFromResource(const char* name);
// Frees a library tarnLoadDLLFromResource loaded and removes its file and
// folder. Other handles are ignored.
void tarnFreeDLLFromResource(HMODULE module);
// The folder the last tarnLoadDLLFromResource wrote into (UTF-8, empty
// before), for checks that it is gone.
const char* tarnResourceDLLFolder();

// One resolution of the display with the refresh rates it is offered at.
struct TarnDisplayMode {
    int width, height;
    std::vector<int> refresh_rates;
};
// Enumerates display settings as EnumDisplaySettingsExA does (mode index
// ENUM_REGISTRY_SETTINGS for the stored setting); false past the last mode.
using DisplaySettingsFunction = bool (*)(DWORD index, DEVMODEA* mode);
// The display's 32-bit resolutions in the order first met, each with every
// refresh rate offered; *current (when not null) the stored 32-bit setting's
// size, else 0 x 0. With no 32-bit mode at all: 800 x 600, 1024 x 768,
// 1280 x 1024 and 1600 x 1200 without refresh rates. A null enumerator asks
// the system.
std::vector<TarnDisplayMode> tarnGraphicsGetDisplayModes(TarnDisplayMode* current,
                                                         DisplaySettingsFunction enumerate = nullptr);

// Whether an executable at image_path (any slashes) looks like a developer's
// copy run beside its build: the path holds neither "debug" nor "release"
// (any case), and both "./debug/<executable name>" and "UpdateForArt.bat"
// exist in the working folder. checkForSillyProgrammers asks it for the
// running executable and then warns through Errorf.
bool sillyProgrammerLayout(const char* image_path);
