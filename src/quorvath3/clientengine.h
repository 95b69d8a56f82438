// ClientEngine: the hub of a running game. It owns the game clock, the
// object engine, the network event loop, the game-server client and the Lua
// state, and it is the sink of everything the network client and demo
// playback report (EventIF) and of the game events that game objects raise
// (EventBaseClient). Nearly every report ends as a protected call of a
// global Lua function of the same or a related name:
//
//   call-out: look the global up; not a function -> pop, nothing;
//             else push the arguments and CallWithTraceback, no results.
//             Item data goes to Lua as a new EventBuffer holding a copy.
//
// Lifecycle: constructed on DoGame's stack -> InitLua -> Init -> frames ->
// destroyed at the end of DoGame (also when Init failed). One instance per
// process; its parts are published as process-wide pointers while it lives.
// Game thread only: the network worker's results come back through the
// event loop, and log lines from other threads do not enter Lua.
#pragma once

#include <cstdint>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/wgafnet/networkif.h"

struct lua_State;
class Object;

// Copies every log line to the scripts (GameLog, then ProcessEvent
// "CHAT_MSG_PRINT" {msg = text}) after writing it as the plain game log does.
class LuaLog : public GameLog {
public:
    void Write(const char* text) override;
};

// Records of the local game events, by type (EventBaseClient::LocalGameEvent
// passes a pointer to one of them as its data).
struct LocalEventZone {      // 5 enter, 6 leave
    Object* zone;
    Object* other;
};
struct LocalEventFunction {  // 7: a Lua registry reference
    int reference;
};
struct LocalEventTrigger {   // 8
    const char* name;
    uint32_t number;
};
struct LocalEventText {      // 11
    const char* text;
};
struct LocalEventWords {     // 9, 10, 12
    uint32_t words[4];
};

class ClientEngine : public EventIF, public EventBaseClient {
public:
    // Objects whose position exceeds this on any axis are refused.
    static constexpr float kMaxPosition = 1500000.0f;

    ClientEngine();
    ~ClientEngine() override;
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    // 1 on success; 0 when loading was cut short or a loading step failed.
    int Init(int cachedResources);
    // Creates the Lua state and puts a LuaLog in front of the current log.
    void InitLua();
    int LoadObjectTables(int cachedResources);

    // ---- EventIF
    void SyncTime(uint32_t serverTimeMs, int roundTripMs) override;
    int LocalWrite(const void* data, int length) override;
    void ServerReport(const char* text) override;
    void ObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state) override;
    void ObjectRemove(uint32_t node, uint32_t objectId) override;
    void ObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state) override;
    void UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data) override;
    void UserRemove(uint32_t user) override;
    void UserUpdate(uint32_t user, EncodeBuffer* data) override;
    void GameEvent(EncodeBuffer* event, uint32_t sourceNode, int flag) override;
    void ServerNotify(int type, EncodeBuffer* data) override;

    // ---- EventBaseClient
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) override;
    void LocalGameEvent(int type, EncodeBuffer* data) override;

    GameClock clock;
    ObjectEngine objectEngine;
    EventLoop eventLoop;
    NetworkIF* network = nullptr;
    lua_State* lua = nullptr;
    GameLog* previousLog = nullptr;
    LuaLog* luaLog = nullptr;

private:
    // Fog blobs, bindings, shadow variables, the HUD size of older settings,
    // and the variables and distance LOD level forced at start.
    void SettleVariables();
    bool HugePosition(const Object* object) const;
    void PrintHugeState(const char* what, uint32_t node, uint32_t objectId, uint32_t type, EncodeBuffer* state);
};

// Calls the Lua global ProcessEvent with the name; nothing before Lua runs.
void FireEvent(const char* eventName);
// Once per frame: saves the bindings and "wgaf.cfg" when a binding changed.
void SaveBindingsIfChanged();
void SetBindingsChanged();

// Process-wide parts of the running engine; null while there is none.
ClientEngine* GetClientEngine();
lua_State* GetClientLuaState();
EventLoop* GetClientEventLoop();
ObjectEngine* GetClientObjectEngine();
NetworkIF* GetClientNetwork();
