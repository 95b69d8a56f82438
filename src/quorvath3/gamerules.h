// The game rules only the scripts know, asked through Lua globals: group and
// team membership, a node's friendly status, the ships' skins and palette.
//
//   LuaIsInMyGroup (node)          IsInMyGroup (node & 0xffff)
//   LuaIsCharInMyGroup (char)      IsCharInMyGroup (char)
//   LuaIsTeammate (a, b)           IsTeammate (a & 0xffff, b & 0xffff)
//   LuaIsCharTeammate (char, node) IsCharTeammate (char, node & 0xffff)
//   LuaGetFriendlyStatus (node)    GetFriendlyStatus (node & 0xffff), 3 results
//
// A missing global, a failing call or nil gives the neutral answer (false,
// 0); every call is protected with the traceback handler and leaves the Lua
// stack as it found it.
//
// Skins: slots 1-255 copied once from the global table ShipSkins; slot 0 is
// always empty. Palette: "lua/dat/shippalette.lua" runs once in an
// environment of its own holding only the gvector constructor, so a data
// file reaches no library; its ShipPalette entries (gvectors, sRGB) become
// linear RGBA colours, at most 256. A failing file, a bad entry or an empty
// list gives the palette white alone.
//
// Game thread only; without the client's Lua state every answer is neutral
// and nothing is cached.
#pragma once

#include <cstdint>

bool LuaIsInMyGroup(uint32_t node);
bool LuaIsCharInMyGroup(uint32_t characterId);
bool LuaIsTeammate(uint32_t nodeA, uint32_t nodeB);
bool LuaIsCharTeammate(uint32_t characterId, uint32_t node);
// The status (first result, 0 for nil); a and b receive the second and third
// results (0 for nil). Either pointer may be null.
int LuaGetFriendlyStatus(uint32_t node, int* a, int* b);

// The skin name of slot (index & 0xff); null when the slot is empty.
const char* GetShipSkin(int index);
// The colour of entry (index & 0xff), modulo the palette's size.
void GetShipPaletteColor(int index, float rgba[4]);

// Routes the game objects' call-outs (teammate, group, skin, palette) here.
void InstallGameRuleCallouts();
// Forgets the skins and palette read, for a new Lua state.
void ForgetShipLooks();
