/*
 * Carries voice-chat events from the code that reports them to Lua scripts, and answers a
 * "VoiceChat" table of functions with mostly fixed results. The VoiceChatPush functions turn each
 * report into a VoiceEvent and write it into a 128-slot ring. VoiceChatDispatchEvents later drains
 * the ring on a Lua state and, for each event, calls the global function named in kDispatch for
 * its kind with numeric arguments. The ring's two indexes work for one writer and one reader at a
 * time. A connect-status report also sets the connected flag that IsConnected reads, and
 * VoiceChatReset discards whatever is still queued.
 */
#include "quorvath2/commonlua/luavoicechat.h"

#include <atomic>

#include <lua.hpp>

#include "quorvath2/commonlua/luahost.h"

namespace {

// One event record; payload fields a kind does not use stay zero.
struct VoiceEvent {
    // Index into kDispatch, 0 to 9, chosen by the VoiceChatPush function that built the record.
    uint32_t kind;
    uint64_t connection;  // the library's handle, not passed to Lua
    uint64_t channel;     // channel id, or the old channel of a move
    uint64_t other;       // parent channel id, or the new channel of a move
    uint32_t word1;       // error code, status or visibility
    uint32_t word2;       // error code of a connect-status change
    uint16_t client;
};

// Must stay a power of two for kRingMask; one slot is always left empty, so at most 127 events
// wait at once.
constexpr uint32_t kRingSize = 128;
constexpr uint32_t kRingMask = kRingSize - 1;

VoiceEvent g_ring[kRingSize];
std::atomic<uint32_t> g_writeIndex{0};
std::atomic<uint32_t> g_readIndex{0};
std::atomic<bool> g_connected{false};

void Push(const VoiceEvent& event)
{
    const uint32_t at = g_writeIndex.load(std::memory_order_relaxed);
    const uint32_t next = (at + 1) & kRingMask;
    // A full ring drops the new event instead of overwriting one the reader has not taken yet.
    if (next == g_readIndex.load(std::memory_order_acquire))
        return;  // full
    g_ring[at] = event;
    // The release store publishes the finished record: a reader that sees the new index through
    // its acquire load also sees the slot's contents.
    g_writeIndex.store(next, std::memory_order_release);
}

void PushMove(uint32_t kind, uint64_t connection, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
              uint32_t visibility)
{
    // Kind 6, the plain client move, is queued even for client 0; subscription and timeout moves
    // for client 0 are dropped.
    if (kind != 6 && client == 0)
        return;
    Push({kind, connection, oldChannel, newChannel, visibility, 0, client});
}

// ---- Dispatch: one row per kind, the global and what goes to Lua.

enum Argument { kWord1, kWord2, kChannel, kOther, kClient, kNone };

struct DispatchRow {
    const char* global;
    Argument arguments[4];
};

// Row index equals kind. Entries after a row's initialisers are zero, which is kWord1, but the
// dispatch loop stops at the first kNone or after four, so they are never read.
const DispatchRow kDispatch[] = {
    {"VoiceChatonServerErrorEvent", {kWord1, kNone}},
    {"VoiceChatonServerStopEvent", {kNone}},
    {"VoiceChatonConnectStatusChangeEvent", {kWord1, kWord2, kNone}},
    {"VoiceChatonNewChannelEvent", {kChannel, kOther, kNone}},
    {"VoiceChatonNewChannelCreatedEvent", {kChannel, kOther, kClient, kNone}},
    {"VoiceChatonDelChannelEvent", {kChannel, kClient, kNone}},
    {"VoiceChatonClientMoveEvent", {kClient, kChannel, kOther, kWord1}},
    {"VoiceChatonClientMoveSubscriptionEvent", {kClient, kChannel, kOther, kWord1}},
    {"VoiceChatonClientMoveTimeoutEvent", {kClient, kChannel, kOther, kWord1}},
    {"VoiceChatonTalkStatusChangeEvent", {kWord1, kClient, kNone}},
};
constexpr uint32_t kKindCount = sizeof kDispatch / sizeof kDispatch[0];
static_assert(kKindCount == 10, "one dispatch row per event kind");

// A lua_Number that is a double cannot hold channel ids above 2^53 exactly, so such ids reach Lua
// rounded.
lua_Number ArgumentValue(const VoiceEvent& e, Argument a)
{
    switch (a) {
    case kWord1: return lua_Number(e.word1);
    case kWord2: return lua_Number(e.word2);
    case kChannel: return lua_Number(e.channel);
    case kOther: return lua_Number(e.other);
    case kClient: return lua_Number(e.client);
    case kNone: break;
    }
    return 0;
}

void Dispatch(lua_State* L, const VoiceEvent& e)
{
    if (e.kind >= kKindCount)
        return;
    const DispatchRow& row = kDispatch[e.kind];
    lua_getfield(L, LUA_GLOBALSINDEX, row.global);
    // An event whose global is missing or not a function is dropped after popping the looked-up
    // value; VoiceChatDispatchEvents still counts it as taken.
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    int n = 0;
    // A client move pushes client, old channel, new channel and visibility: four numbers, the full
    // width of the row.
    for (; n < 4 && row.arguments[n] != kNone; ++n)
        lua_pushnumber(L, ArgumentValue(e, row.arguments[n]));
    CallWithTraceback(L, n, 0);
}

// ---- The table's functions: the answers of a library that is not loaded.

int Nothing(lua_State*) { return 0; }

int One(lua_State* L)
{
    lua_pushinteger(L, 1);
    return 1;
}

int False(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int Connect(lua_State* L)
{
    for (int i = 1; i <= 5; ++i)
        luaL_checklstring(L, i, nullptr);
    // Arguments one to five must be strings and a sixth, when present, an integer; nothing is
    // connected and the same constant is returned every time.
    luaL_optinteger(L, 6, 3000);
    lua_pushinteger(L, 1796);
    return 1;
}

int IsConnected(lua_State* L)
{
    // Reads the flag set by VoiceChatPushConnectStatusChange, so it follows the status reports
    // even though Connect here does nothing.
    lua_pushboolean(L, g_connected.load() ? 1 : 0);
    return 1;
}

int ChangeChannel(lua_State* L)
{
    luaL_checklstring(L, 1, nullptr);
    luaL_checkinteger(L, 2);
    luaL_checkinteger(L, 3);
    return One(L);
}

int ErrorMessage(lua_State* L)
{
    lua_pushliteral(L, "LIBRARY NOT LOADED");
    return 1;
}

int ReadTruth(lua_State* L)
{
    (void)lua_toboolean(L, 1);
    return 0;
}

int NewTable(lua_State* L)
{
    lua_newtable(L);
    return 1;
}

const luaL_Reg kVoiceChatFunctions[] = {
    {"Load", One},
    {"Initialize", One},
    {"Uninitialize", Nothing},
    {"IsInitialized", False},
    {"Connect", Connect},
    {"Disconnect", Nothing},
    {"IsConnected", IsConnected},
    {"ChangeChannel", ChangeChannel},
    // No library gives a client id, connected or not.
    {"GetClientID", Nothing},
    {"SetPreProcessorConfigValue", Nothing},
    {"GetPreProcessorConfigValue", Nothing},
    {"GetPreProcessorInfoValueFloat", Nothing},
    {"SetEncodeConfigValue", Nothing},
    {"GetEncodeConfigValue", Nothing},
    {"SetPlaybackConfigValue", Nothing},
    {"GetPlaybackConfigValueAsFloat", Nothing},
    {"GetPlayerNameByID", Nothing},
    {"IsPlayerTalking", Nothing},
    {"IsPlayerListening", Nothing},
    {"SetLocalTestMode", Nothing},
    {"GetErrorMessageFromErrorCode", ErrorMessage},
    {"PushToTalk", Nothing},
    {"IsPushedToTalk", Nothing},
    {"MutePlayer", Nothing},
    {"IsPlayerMuted", Nothing},
    {"SetInputMuteStatus", ReadTruth},
    {"SetOutputMuteStatus", ReadTruth},
    {"GetPlaybackDevices", NewTable},
    {"GetCaptureDevices", NewTable},
    {"SetPlaybackDevice", Nothing},
    {"SetCaptureDevice", Nothing},
    {"GetDefaultPlaybackModeAndDevice", Nothing},
    {"GetDefaultCaptureModeAndDevice", Nothing},
    {"GetDefaultCaptureDeviceOfMode", Nothing},
    {"GetDefaultPlaybackDeviceOfMode", Nothing},
    {"GetCurrentPlaybackModeAndDevice", Nothing},
    {"GetCurrentCaptureModeAndDevice", Nothing},
};
constexpr int kFunctionCount = int(sizeof kVoiceChatFunctions / sizeof kVoiceChatFunctions[0]);
static_assert(kFunctionCount == 37, "the voice-chat table has 37 functions");

}  // namespace

void RegisterVoiceChatFunctions(lua_State* L)
{
    for (const luaL_Reg& f : kVoiceChatFunctions)
        RegisterLuaFunction(L, "VoiceChat", f.name, f.func);
}

int GetVoiceChatFunctionCount() { return kFunctionCount; }

void VoiceChatPushServerError(uint64_t connection, uint32_t error) { Push({0, connection, 0, 0, error, 0, 0}); }

void VoiceChatPushServerStop(uint64_t connection) { Push({1, connection, 0, 0, 0, 0, 0}); }

void VoiceChatPushConnectStatusChange(uint64_t connection, uint32_t status, uint32_t error)
{
    // Status 0 clears and status 2 sets the flag; any other status leaves it. The flag changes
    // when the report arrives, before the queued event reaches Lua.
    if (status == 0)
        g_connected.store(false);
    else if (status == 2)
        g_connected.store(true);
    Push({2, connection, 0, 0, status, error, 0});
}

void VoiceChatPushNewChannel(uint64_t connection, uint64_t channel, uint64_t parent)
{
    Push({3, connection, channel, parent, 0, 0, 0});
}

void VoiceChatPushNewChannelCreated(uint64_t connection, uint64_t channel, uint64_t parent, uint16_t client)
{
    Push({4, connection, channel, parent, 0, 0, client});
}

void VoiceChatPushDelChannel(uint64_t connection, uint64_t channel, uint16_t client)
{
    Push({5, connection, channel, 0, 0, 0, client});
}

void VoiceChatPushClientMove(uint64_t connection, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                             uint32_t visibility)
{
    PushMove(6, connection, client, oldChannel, newChannel, visibility);
}

void VoiceChatPushClientMoveSubscription(uint64_t connection, uint16_t client, uint64_t oldChannel,
                                         uint64_t newChannel, uint32_t visibility)
{
    PushMove(7, connection, client, oldChannel, newChannel, visibility);
}

void VoiceChatPushClientMoveTimeout(uint64_t connection, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                                    uint32_t visibility)
{
    PushMove(8, connection, client, oldChannel, newChannel, visibility);
}

void VoiceChatPushTalkStatusChange(uint64_t connection, uint32_t status, uint16_t client)
{
    if (client == 0)
        return;
    Push({9, connection, 0, 0, status, 0, client});
}

int VoiceChatDispatchEvents(lua_State* L)
{
    int taken = 0;
    for (;;) {
        const uint32_t at = g_readIndex.load(std::memory_order_relaxed);
        if (at == g_writeIndex.load(std::memory_order_acquire))
            break;
        // The record is copied out before the read index moves on, since the writer may reuse the
        // slot as soon as it does.
        const VoiceEvent event = g_ring[at];
        g_readIndex.store((at + 1) & kRingMask, std::memory_order_release);
        ++taken;
        // Events queued while a handler runs are taken in the same call, because the write index
        // is loaded again on every pass.
        Dispatch(L, event);
    }
    return taken;
}

bool VoiceChatIsConnected() { return g_connected.load(); }

void VoiceChatReset()
{
    // Moving the read index up to the write index discards every queued event without dispatching
    // it.
    g_readIndex.store(g_writeIndex.load());
    g_connected.store(false);
}
