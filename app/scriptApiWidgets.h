// The scripting API's widgets: buttons, check boxes, drop-downs, scroll areas
// and edit boxes, and the mouse hit tests. A drop-down, scroll area or edit box
// is a record kept by its name (letter case ignored) for the whole process, so
// a later run finds its text, selection or scroll position; a script that
// makes a new name every frame grows the tables without bound. Main thread
// only. The entry points are listed in script_api_text_functions.
#pragma once

#include <lua.hpp>

int lsButtonText(lua_State* L);
int lsButtonImg(lua_State* L);
int lsCheckBox(lua_State* L);
int lsDropdown(lua_State* L);
int lsScrollAreaBegin(lua_State* L);
int lsScrollAreaEnd(lua_State* L);
int lsEditBox(lua_State* L);
int lsEditBoxSetText(lua_State* L);
int lsMouseClick(lua_State* L);
int lsMouseOver(lua_State* L);

struct SelectionBox;
// The drop-down record kept for name (letter case ignored); null when no
// lsDropdown has used the name. name must not be null.
const SelectionBox* scriptDropdownFind(const char* name);
