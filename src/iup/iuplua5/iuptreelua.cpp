// The tree library's own functions of table iup.
#include "iup/iuplua5/iuplua.h"

void iuptreelua_openextras(lua_State*) {}
