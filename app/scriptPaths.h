// The rule for every file name a script hands to the program: one check with
// the few uses that differ on purpose (what the io library's wrappers, the
// script loader, the image saves and the PNG writer refuse on top of the
// common rule). Where the named file then lies once links are followed is
// luaDrivenFiles.h's concern.
#pragma once

#include <cstddef>
#include <string>

// The longest file name (in bytes) a script may hand to a file function.
#define SCRIPT_FILE_NAME_MAX 1023

// The texts scriptFileNameProblem answers with.
#define SCRIPT_NAME_INVALID "Invalid file name"
#define SCRIPT_NAME_TOO_LONG "Invalid file name: longer than 1023 bytes"
#define SCRIPT_NAME_ABSOLUTE "Absolute path file access not allowed"
#define SCRIPT_NAME_NOT_TXT "File IO only allowed on .txt files"
#define SCRIPT_NAME_NOT_PNG "Image files must end in .png"

// What a name is for; each use checks what its row says, in this order:
// - Locate (lsFileLocate, which only builds a path): no text or a NUL byte
//   (SCRIPT_NAME_INVALID); SCRIPT_NAME_TOO_LONG above SCRIPT_FILE_NAME_MAX
//   bytes.
// - Read (data files, sounds and images read by name): the common rule,
//   SCRIPT_NAME_INVALID for no or empty text, a NUL byte or another control
//   byte; SCRIPT_NAME_TOO_LONG above SCRIPT_FILE_NAME_MAX bytes;
//   SCRIPT_NAME_ABSOLUTE for a leading "/" or "\", any ":" and any ".."
//   component ("\" counting as "/").
// - SavePng (the names of srSaveLastReadScreen and srSaveImageDebug): the
//   common rule, then the name ends in ".png" in any letter case
//   (SCRIPT_NAME_NOT_PNG).
// - LoadScript (lsLoadFile, lsDoFile): the common rule, then
//   SCRIPT_NAME_ABSOLUTE for ".." anywhere (also inside a component) and for
//   what fileUnsafeNameReason (utilFile.h) refuses: a backslash, a "." or
//   empty component.
// - TextIo (io.open, io.lines): as LoadScript, then the name ends in ".txt"
//   in exactly that case (SCRIPT_NAME_NOT_TXT).
// - PngWrite (the PNG writer's own check of the name under the game's
//   folder): only SCRIPT_NAME_ABSOLUTE for a ":", ".." or "\\" anywhere.
enum class ScriptNameUse { Locate, Read, SavePng, LoadScript, TextIo, PngWrite };

// Null when name (len bytes as Lua holds it; a C caller passes strlen) may
// be used as use says, else the text saying why not. A null name is
// SCRIPT_NAME_INVALID for every use.
const char* scriptFileNameProblem(const char* name, size_t len, ScriptNameUse use);
// name with every control byte (NUL included) shown as "\ooo", for messages:
// a name cut at a NUL would name another file.
std::string scriptFileNameShown(const char* name, size_t len);
