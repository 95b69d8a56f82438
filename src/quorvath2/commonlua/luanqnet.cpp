/*
 * Exposes the game-server link to Lua: each function forwards to the client network interface or
 * to the game-event sender. Neither is held here: both are fetched through the two source
 * callbacks on every call, so a source that is missing or answers null turns each call into a
 * no-op. Numbers from scripts reach the link only through ToUInt32 or ToInt32, which wrap them to
 * 32 bits. The sources should be set before scripts call these functions; registration itself does
 * not need them.
 */
#include "quorvath2/commonlua/luanqnet.h"

#include <cmath>

#include <lua.hpp>

#include "nq/net/socket.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// Both stay null until SetNqnetSources runs; Network and Sender test them before calling.
NqnetNetworkSource g_networkSource = nullptr;
NqnetSenderSource g_senderSource = nullptr;

constexpr uint32_t kDefaultTarget = 0x80000000u;  // the server
constexpr int kMissionChat = 10;
constexpr int kOptionMSS = 8;
constexpr int kOptionIPv6 = 9;

// Asked anew on every call, so a source may answer null for a while, for example between sessions,
// without leaving a stale pointer behind.
WGAFClientIF* Network() { return g_networkSource ? g_networkSource() : nullptr; }
EventBaseClient* Sender() { return g_senderSource ? g_senderSource() : nullptr; }

// Every number a script passes to the link goes through here: the low 32
// bits of its integer part (truncated toward zero, taken modulo 2^32, which
// fmod does exactly at any magnitude); NaN and the infinities give 0.
uint32_t ToUInt32(lua_Number n)
{
    if (!std::isfinite(n))
        return 0;
    // For -1, trunc gives -1, fmod gives -1, and adding 2^32 gives 4294967295. For 4294967297.7,
    // trunc gives 4294967297 and fmod gives 1.
    double low = std::fmod(std::trunc(n), 4294967296.0);
    if (low < 0)
        low += 4294967296.0;
    return uint32_t(low);
}

// The same bits as a signed 32-bit value, for the int parameters.
int32_t ToInt32(lua_Number n) { return int32_t(ToUInt32(n)); }

// Raises a Lua error unless the argument is an encode-buffer userdata; the returned pointer points
// into that userdata.
EncodeBuffer* CheckEventBuffer(lua_State* L, int index)
{
    return &static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, index, LuaEncodeBuffer::LuaTypeName))->buf;
}

int Lua_Connect(lua_State* L)
{
    // A non-string argument reaches Connect as a null pointer. Only the low byte of argument 4 is
    // passed on, so 257 becomes 1.
    if (WGAFClientIF* net = Network())
        net->Connect(lua_tolstring(L, 1, nullptr), lua_tolstring(L, 2, nullptr), lua_tolstring(L, 3, nullptr),
                     uint8_t(lua_tointeger(L, 4) & 0xff));
    return 0;
}

int Lua_Disconnect(lua_State* L)
{
    const uint32_t reason = ToUInt32(luaL_optnumber(L, 1, 0));
    if (WGAFClientIF* net = Network())
        net->Disconnect(reason);
    return 0;
}

int Lua_VerifyPassword(lua_State* L)
{
    WGAFClientIF* net = Network();
    lua_pushboolean(L, net && net->VerifyPassword(lua_tolstring(L, 1, nullptr)));
    return 1;
}

int Lua_IsConnected(lua_State* L)
{
    WGAFClientIF* net = Network();
    lua_pushboolean(L, net && net->IsConnected());
    return 1;
}

int Lua_SendGameEvent(lua_State* L)
{
    EncodeBuffer* event = CheckEventBuffer(L, 1);
    // Without argument 2 the target is kDefaultTarget. A script's -1 wraps to 0xFFFFFFFF.
    const uint32_t target = ToUInt32(luaL_optnumber(L, 2, lua_Number(kDefaultTarget)));
    const int flag = ToInt32(luaL_optnumber(L, 3, 0));
    if (EventBaseClient* sender = Sender())
        sender->SendGameEvent(event, target, flag);
    return 0;
}

int Lua_SendServerRequest(lua_State* L)
{
    const lua_Integer kind = luaL_checkinteger(L, 1);
    // A missing or nil argument 2 sends the request with no data; any other value must be an
    // encode buffer.
    EncodeBuffer* data = lua_isnoneornil(L, 2) ? nullptr : CheckEventBuffer(L, 2);
    if (WGAFClientIF* net = Network())
        net->SendServerRequest(uint32_t(kind), data);
    return 0;
}

// The chat functions share SendChat(target, type, text, name, index).
void SendChat(lua_State* L, uint32_t target, int chatType, const char* name, int index)
{
    // The text is checked again here so that every chat entry point enforces it the same way.
    const char* text = luaL_checklstring(L, 1, nullptr);
    if (EventBaseClient* sender = Sender())
        sender->SendChat(target, chatType, text, name, index);
}

int Lua_SendChat(lua_State* L)
{
    // Checking the text before the numbers means a missing text raises its error first.
    luaL_checklstring(L, 1, nullptr);
    const uint32_t target = ToUInt32(luaL_checknumber(L, 2));
    const int chatType = ToInt32(luaL_checknumber(L, 3));
    SendChat(L, target, chatType, luaL_optstring(L, 4, nullptr), 0);
    return 0;
}

int Lua_SendChannelChat(lua_State* L)
{
    luaL_checklstring(L, 1, nullptr);
    const uint32_t target = ToUInt32(luaL_checknumber(L, 2));
    const int chatType = ToInt32(luaL_checknumber(L, 3));
    const int channel = ToInt32(luaL_checknumber(L, 4));
    SendChat(L, target, chatType, nullptr, channel);
    return 0;
}

int Lua_SendMissionChat(lua_State* L)
{
    luaL_checklstring(L, 1, nullptr);
    const uint32_t target = ToUInt32(luaL_checknumber(L, 2));
    const int mission = ToInt32(luaL_checknumber(L, 3));
    // The chat type is always kMissionChat, and the mission number goes in the slot that
    // SendChannelChat uses for the channel.
    SendChat(L, target, kMissionChat, nullptr, mission);
    return 0;
}

int Lua_ResetChatTimes(lua_State*)
{
    // This is a static call, so it works even while no sender is available.
    EventBaseClient::ResetChatTimes();
    return 0;
}

int Lua_GetStats(lua_State* L)
{
    WGAFClientIF* net = Network();
    if (!net)
        return 0;
    // Pushes nine results, for statistics 2 to 10, each truncated to 32 unsigned bits. With no
    // network, nothing is pushed.
    for (int index = 2; index <= 10; ++index)
        lua_pushnumber(L, lua_Number(uint32_t(net->GetStats(index))));
    return 9;
}

int Lua_SetMSS(lua_State* L)
{
    const lua_Integer size = luaL_checkinteger(L, 1);
    if (WGAFClientIF* net = Network())
        net->SetOption(kOptionMSS, intptr_t(size));
    return 0;
}

int Lua_SetIPv6Support(lua_State* L)
{
    const lua_Integer flag = luaL_checkinteger(L, 1);
    if (WGAFClientIF* net = Network())
        net->SetOption(kOptionIPv6, intptr_t(flag));
    return 0;
}

int Lua_SetgetaddrinfoTimeout(lua_State* L)
{
    // Goes straight to the socket layer and does not depend on the network source.
    SetLookupTimeoutSeconds(int(luaL_checkinteger(L, 1)));
    return 0;
}

const luaL_Reg kNqnetFunctions[] = {
    {"Connect", Lua_Connect},
    {"Disconnect", Lua_Disconnect},
    {"VerifyPassword", Lua_VerifyPassword},
    {"IsConnected", Lua_IsConnected},
    {"SendGameEvent", Lua_SendGameEvent},
    {"SendServerRequest", Lua_SendServerRequest},
    {"SendChat", Lua_SendChat},
    {"SendChannelChat", Lua_SendChannelChat},
    {"SendMissionChat", Lua_SendMissionChat},
    {"ResetChatTimes", Lua_ResetChatTimes},
    {"GetStats", Lua_GetStats},
    {"SetMSS", Lua_SetMSS},
    {"SetIPv6Support", Lua_SetIPv6Support},
    {"SetgetaddrinfoTimeout", Lua_SetgetaddrinfoTimeout},
    {nullptr, nullptr},
};

}  // namespace

// Either argument may be null, which disables that half of the module.
void SetNqnetSources(NqnetNetworkSource network, NqnetSenderSource sender)
{
    g_networkSource = network;
    g_senderSource = sender;
}

int RegisterNqnetModule(lua_State* L)
{
    // luaL_register leaves the table on the stack, which is what the return of 1 reports.
    luaL_register(L, "nqnet", kNqnetFunctions);
    return 1;
}
