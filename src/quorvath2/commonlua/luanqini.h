// The `nqini` Lua module: keys of INI settings files through the engine's
// settings service. Reads take an optional file name ("config.ini" by
// default); writes always go to "config.ini". A section, key or value holding
// a carriage return or line feed is refused with a log line, so a script
// cannot add lines of its own to the file.
#pragma once

struct lua_State;

// luaL_register of `nqini` {ReadInt, ReadString, WriteInt, WriteString};
// leaves the table on the stack and returns 1.
int RegisterNqiniModule(lua_State* L);
