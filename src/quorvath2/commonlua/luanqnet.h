// The `nqnet` Lua module: the scripts' handle on the game-server link
// (connect, disconnect, password check, game events, server requests, chat,
// statistics and three transport settings). Every function forwards to one
// operation of the game-server client or of the game-event sender.
//
// The client names where both are found before its scripts run; while a
// source is missing or answers null the functions change nothing and return
// nothing (IsConnected and VerifyPassword return false).
#pragma once

struct lua_State;
class WGAFClientIF;
class EventBaseClient;

typedef WGAFClientIF* (*NqnetNetworkSource)();
typedef EventBaseClient* (*NqnetSenderSource)();
void SetNqnetSources(NqnetNetworkSource network, NqnetSenderSource sender);

// luaL_register of `nqnet`; leaves the table on the stack and returns 1.
int RegisterNqnetModule(lua_State* L);
