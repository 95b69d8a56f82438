// The matrix library's own functions of table iup.
#include "iup/iuplua5/iuplua.h"

void iupmatrixlua_openextras(lua_State*) {}
