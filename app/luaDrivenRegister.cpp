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

void scriptApiRegister(lua_State* L) {
    const ScriptApiFunction* lists[] = {
        script_api_general_functions,  script_api_run_functions, script_api_screen_reader_functions,
        script_api_text_functions,     script_api_key_functions, script_api_image_functions,
        script_api_analysis_functions,
    };
    for (const ScriptApiFunction* list : lists)
        scriptApiRegisterList(L, list);
}
