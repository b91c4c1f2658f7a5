// The scripting API's registration: one list of (Lua name, entry point) pairs
// per group of functions, registered as globals into a script's Lua state.
#pragma once

#include <lua.hpp>

// The script run's own functions: lsLoadFile, lsDoFile, lsDoFrame. Every list
// is a luaL_Reg list that ends with a row whose name is null.
extern const luaL_Reg script_api_run_functions[];
// The general functions, the screen-reader functions, text, drawing and
// widgets, keys and mouse buttons, script images, screen analysis; each list
// is defined with its functions.
extern const luaL_Reg script_api_general_functions[];
extern const luaL_Reg script_api_screen_reader_functions[];
extern const luaL_Reg script_api_text_functions[];
extern const luaL_Reg script_api_key_functions[];
extern const luaL_Reg script_api_image_functions[];
extern const luaL_Reg script_api_analysis_functions[];

// Sets every function of list as a global of L, each through one shared entry
// that first looks for a quit request (scriptQuitLook).
void scriptApiRegisterList(lua_State* L, const luaL_Reg* list);
// The entry point registered under name in the lists the script host owns
// (the last list's when two hold it, as its global wins). A name that no list
// holds is a programming error: the check fails, naming it (the program
// stops).
lua_CFunction scriptApiFunction(const char* name);
// Registers every list the script host owns (the server's three come from
// luaNetAutoLuaRegisterFuncs); the frame and drawing functions go through one
// entry that raises ":<function> called while the script's state closes" once
// the run has ended (scriptRunCheckActive); each of their names is looked up
// with scriptApiFunction, so a name missing from the lists stops the
// registration instead of leaving a null function to be called.
void scriptApiRegister(lua_State* L);

// Puts the scripts' text style back to its default at the start of a run
// (defined with the text and drawing functions).
void scriptApiTextStyleReset();
