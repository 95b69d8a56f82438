// The client's one Lua state: created with the host's libraries, the engine
// modules and classes, four globals, the client's functions and the
// user-interface toolkit; shut down with the scripts' OnTerminate.
//
// Creation order: archive-aware loading on; new state with LuaPanic and the
// standard libraries (their file-writing functions confined to the data
// directory); engine modules; Luna classes; globals Platform,
// Subplatform, Subsubplatform, VM_VERSION; client functions; the host's
// static registrations; OpenUserInterface.
//
// Game thread only.
#pragma once

#include <cstdint>

struct lua_State;

lua_State* CreateLuaState();
// Opens the element toolkit, the game's element classes and their bindings.
void OpenUserInterface(lua_State* L);
// OnTerminate, toolkit shutdown, state closed (when given); always frees the
// host's static registration list.
void ShutdownLua(lua_State* L);

// The player's character id (Game.SetPlayerCharId).
int64_t GetPlayerCharId();

// Lua functions of this file.
int Lua_ResetIup(lua_State* L);
int Lua_SetPlayerCharId(lua_State* L);
int Lua_OpenWebBrowser(lua_State* L);
int Lua_AddAddonDef(lua_State* L);
int Lua_GetAddonParameter(lua_State* L);
// nqmisc.chatfilter (text): the masked copy of a string or number, "" for
// anything else; no value while "chat_filter" is 0.
int Lua_ChatFilter(lua_State* L);
