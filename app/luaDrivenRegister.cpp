// The scripting API's registration lists.
#include "luaDrivenRegister.h"

void scriptApiRegisterList(lua_State* L, const luaL_Reg* list) {
    lua_pushglobaltable(L);
    luaL_setfuncs(L, list, 0);
    lua_pop(L, 1);
}

void scriptApiRegister(lua_State* L) {
    const luaL_Reg* lists[] = {
        script_api_general_functions,  script_api_run_functions, script_api_screen_reader_functions,
        script_api_text_functions,     script_api_key_functions, script_api_image_functions,
        script_api_analysis_functions,
    };
    for (const luaL_Reg* list : lists)
        scriptApiRegisterList(L, list);
}
