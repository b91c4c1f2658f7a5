// The scripting API's registration lists.
#include "luaDrivenRegister.h"

#include "luaDrivenQuit.h"
#include "scriptContext.h"
#include "utilAssert.h"

#include <cstring>

// The shared entry of every scripting function: upvalue 1 points to the
// function's row of its registration list (a pointer a script that reads the
// upvalue cannot call). It looks for a quit request first, as the count hook
// does between instructions: a loop of calls that each return but take long
// (searches, long prints) reaches the hook only every few hundred calls.
static int scriptFunctionEntry(lua_State* L) {
    const luaL_Reg* row = (const luaL_Reg*)lua_touserdata(L, lua_upvalueindex(1));
    scriptQuitLook(L);
    return row->func(L);
}

void scriptApiRegisterList(lua_State* L, const luaL_Reg* list) {
    lua_pushglobaltable(L);
    for (; list->name; list++) {
        lua_pushlightuserdata(L, const_cast<luaL_Reg*>(list));
        lua_pushcclosure(L, scriptFunctionEntry, 1);
        lua_setfield(L, -2, list->name);
    }
    lua_pop(L, 1);
}

// The functions that draw or run frames. Finalisers still run while the
// state closes, after the run's frame has ended; these then raise instead of
// drawing into no frame.
static const char* const frame_and_drawing_functions[] = {
    "lsDoFrame",   "lsMessageBox", "lsPrint",      "lsPrintWrapped",    "lsDisplaySystemSprite", "lsButtonText",
    "lsButtonImg", "lsCheckBox",   "lsDropdown",   "lsScrollAreaBegin", "lsScrollAreaEnd",       "lsEditBox",
    "lsDrawRect",  "lsDrawLine",   "lsDrawCircle", "lsShowScreengrab",  "srShowImageDebug",
};

const int FRAME_AND_DRAWING_COUNT = (int)(sizeof(frame_and_drawing_functions) / sizeof(frame_and_drawing_functions[0]));

// The wrapped functions by name. The entry finds its function through a light
// userdata upvalue pointing here: a script that reads the upvalue (the debug
// library answers for C closures too) gets a pointer it cannot call, never
// the unwrapped function.
struct FrameAndDrawingFunction {
    const char* name;
    lua_CFunction function;
};
static FrameAndDrawingFunction wrapped_functions[FRAME_AND_DRAWING_COUNT];

// The shared entry of those functions: upvalue 1 points to the function's
// record, called on the same stack once the run is known to be active (and
// after the look for a quit request every scripting function makes).
static int frameAndDrawingEntry(lua_State* L) {
    const FrameAndDrawingFunction* wrapped = (const FrameAndDrawingFunction*)lua_touserdata(L, lua_upvalueindex(1));
    scriptQuitLook(L);
    scriptRunCheckActive(L, wrapped->name);
    return wrapped->function(L);
}

// Every list the script host registers.
static const luaL_Reg* const script_api_lists[] = {
    script_api_general_functions,  script_api_run_functions, script_api_screen_reader_functions,
    script_api_text_functions,     script_api_key_functions, script_api_image_functions,
    script_api_analysis_functions,
};

lua_CFunction scriptApiFunction(const char* name) {
    // The last row of the name, as the global a later list sets wins.
    lua_CFunction function = nullptr;
    for (const luaL_Reg* list : script_api_lists)
        for (const luaL_Reg* row = list; row->name; row++)
            if (strcmp(row->name, name) == 0)
                function = row->func;
    UTIL_CHECKF(function, "scriptApiFunction: no scripting function is named %s", name);
    return function;
}

void scriptApiRegister(lua_State* L) {
    for (const luaL_Reg* list : script_api_lists)
        scriptApiRegisterList(L, list);
    for (int i = 0; i < FRAME_AND_DRAWING_COUNT; i++) {
        const char* name = frame_and_drawing_functions[i];
        wrapped_functions[i] = {name, scriptApiFunction(name)};
        lua_pushlightuserdata(L, &wrapped_functions[i]);
        lua_pushcclosure(L, frameAndDrawingEntry, 1);
        lua_setglobal(L, name);
    }
}
