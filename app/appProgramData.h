// The program's own data files that its start cannot do without: the engine's
// shaders and tile sheet, the default font, the interface skin and the menu's
// pictures. The start checks them (appCheckProgramData); a program release
// must hold them, and a program update must never delete one.
#pragma once

inline constexpr const char* APP_PROGRAM_DATA_FILES[] = {
    "data/shaders/sprite.vp",         "data/shaders/sprite.fp",     "data/shaders/font.fp",
    "data/graphics/TarnTiles.png",    "data/fonts/palanquin32.txt", "data/fonts/palanquin32.png",
    "data/graphics/ui/ButtonMid.png", "data/graphics/Crest.png",    "data/graphics/discord.png",
    "data/graphics/pickwell_64.png",
};
