// The scripting API's registration lists.
#include "luaDrivenRegister.h"

#include "luaDrivenRun.h"

const ScriptApiFunction script_api_run_functions[] = {
    {"lsLoadFile", lsLoadFile},
    {"lsDoFile", lsDoFile},
    {"lsDoFrame", lsDoFrame},
    {nullptr, nullptr},
};


void scriptApiRegisterList(lua_State* L, const ScriptApiFunction* list) {
    for (; list->name; list++) {
        lua_pushcclosure(L, list->function, 0);
        lua_setglobal(L, list->name);
    }
}

// The functions that draw or run frames. Finalisers still run while the
// state closes, after the run's frame has ended; these then raise instead of
// drawing into no frame.
static const char* const frame_and_drawing_functions[] = {
    "lsDoFrame",   "lsMessageBox", "lsPrint",      "lsPrintWrapped",    "lsDisplaySystemSprite", "lsButtonText",
    "lsButtonImg", "lsCheckBox",   "lsDropdown",   "lsScrollAreaBegin", "lsScrollAreaEnd",       "lsEditBox",
    "lsDrawRect",  "lsDrawLine",   "lsDrawCircle", "lsShowScreengrab",  "srShowImageDebug",
};

// The shared entry of those functions: upvalue 1 is the function's name,
// upvalue 2 the function itself, called on the same stack once the run is
// known to be active.
static int frameAndDrawingEntry(lua_State* L) {
    scriptRunCheckActive(lua_tostring(L, lua_upvalueindex(1)));
    return lua_tocfunction(L, lua_upvalueindex(2))(L);
}

void scriptApiRegister(lua_State* L) {
    const ScriptApiFunction* lists[] = {
        script_api_general_functions,  script_api_run_functions, script_api_screen_reader_functions,
        script_api_text_functions,     script_api_key_functions, script_api_image_functions,
        script_api_analysis_functions,
    };
    for (const ScriptApiFunction* list : lists)
        scriptApiRegisterList(L, list);
    for (const char* name : frame_and_drawing_functions) {
        lua_pushstring(L, name);
        lua_getglobal(L, name);
        lua_pushcclosure(L, frameAndDrawingEntry, 2);
        lua_setglobal(L, name);
    }
}
