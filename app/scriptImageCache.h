// The script image cache: images that scripts name, loaded once per game and
// name and kept for the process, the drawable tiles made from them, and the
// script functions that work on the cache. Keys are "<game>/<name>", compared
// with regard to case. Main thread only.
#pragma once

#include "scriptContext.h"

#include <lua.hpp>

#include <cstddef>

struct TarnImage;
struct TarnTile;

// The cached image of name (RGBA, rows bottom-up), loaded on first use from
// games/<game>/images, games/common/images, games/<game>, games/common.
// A missing name, "0" or a name the file-name rule refuses is reported
// ("Invalid image specified: %s" through Errorf) and gives null; a file that
// is missing or does not decode gives null and is not cached. The cache owns
// the image.
TarnImage* loadCachedImage(const char* name);
// The cached button tile of name, loaded from the image file on first use;
// null (not cached) as for loadCachedImage. Images made from the capture are
// no files and give no tile.
TarnTile* loadCachedTile(const char* name);
// The image argument at index as loadCachedImage gives it. Every function
// that takes an image name holds it to one rule, through this and
// scriptImageTileArg: a name holding a NUL byte is refused like an unsafe one,
// and one longer than SCRIPT_FILE_NAME_MAX bytes raises ":Invalid file name"
// (as lsFileLocate). name_out (not null) receives the argument's text, ""
// when there is none.
TarnImage* scriptImageArg(lua_State* L, int index, const char** name_out);
// The image argument at index as loadCachedTile gives it, under the same rule.
TarnTile* scriptImageTileArg(lua_State* L, int index);

// Reload callback on "games": a changed ".png" (any case) drops every cached
// image whose key ends with the file's name; a path holding
// "charTemplate.txt" goes to text reading's reload.
void luaDrivenReloadCallback(const char* path);
// Drops every cached image whose key ends with name (any case).
void reloadImage(const char* name);

// Acts on how a save ended, with error its text: raises a refused path
// ("Attempt to write to invalid path ..."), reports a failed write ("Error
// writing to file") through Errorf, does nothing for a saved file.
void scriptSaveEnded(lua_State* L, ScriptSaveResult result, const char* error);
// The PNG file name argument at index of a save function; when the file-name
// rule refuses it (or it does not end in ".png"), raises "Attempt to write to
// invalid path <game folder>/<name>" (control bytes shown as "\ooo", and the
// rule's text behind ": " for a name that is not valid text or too long).
const char* scriptSaveNameArg(lua_State* L, int index);

// For tests: the cached debug tile of name (null when none was made).
TarnTile* scriptImageDebugTile(const char* name);
