/*
 * Implements ClientEngine: it turns network reports, demo playback and object-raised game events
 * into protected calls of Lua globals, and it also holds the process-wide accessors and the LuaLog
 * bridge. The constructor publishes the engine, its object engine and its clock. InitLua creates
 * the Lua state and records the game thread. Init then connects the network client, loads the
 * object tables, installs the window handlers, runs qd/qd.lua and settles the console variables.
 * Every call-out and every save path shares the file-scope g_lua, g_luaThread and the two bindings
 * flags. The destructor undoes this and makes one final bindings save if a bindings file was read.
 */
#include "quorvath3/clientengine.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath3/clientusers.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>
#include <thread>

#include "nq/encode/encbuf.h"
#include "nq/input/ginput.h"
#include "nq/kernel/consolevar.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath3/clientbackdrop.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/framehooks.h"
#include "quorvath3/gamerules.h"
#include "quorvath3/hudscale.h"
#include "quorvath3/luastate.h"
#include "quorvath3/startup.h"
#include "quorvath3/windowevents.h"

namespace {

// One simulation step lasts 64 ms, and kStepSeconds is the same step in seconds. Init gives both
// to the object engine, so they must stay equal (64 / 1000 = 0.064).
constexpr int32_t kStepMs = 64;
constexpr float kStepSeconds = 0.064f;
// GameEvent reads the event's first byte with this context. A code equal to kChatEventCode is the
// only kind accepted before the client has its node id.
constexpr int kGameEventCodeContext = 2;
constexpr uint8_t kChatEventCode = 2;
// LoadObjectTables formats this with 1..8, which gives ship_frigate_damage_01 up to
// ship_frigate_damage_08.
constexpr const char* kDamagePrototypeFormat = "ship_frigate_damage_%02d";
// 256u << 20 is 268435456 bytes. A renderer that reports less video memory than this keeps the
// earlier fog-blob value.
constexpr uint32_t kFogBlobVideoMemory = 256u << 20;
// The distance LOD level every start sets ("rDistanceLODBias" keeps its value).
constexpr int kStartDistanceLODLevel = 6;

// Console variables every start sets, whatever "wgaf.cfg" said.
struct ForcedVariable {
    const char* name;
    const char* value;
};
// SettleVariables applies these through the client table's SetFromString, after the bindings file
// has been loaded.
constexpr ForcedVariable kForcedVariables[] = {
    {"rRenderStationInMenu", "1"}, {"rRenderStationInLoginMenu", "1"}, {"rRenderStationInPDAMenu", "1"},
    {"rHiRezBK", "6"},             {"rDoEffects", "3"},                {"rDoSpaceJunk", "3"},
};

// Set by the constructor; the destructor clears it only if it still points at that engine.
ClientEngine* g_engine = nullptr;
// Copy of the engine's lua member used by the file's call-out helpers. It is null before InitLua
// and after destruction, and while it is null every call-out does nothing.
lua_State* g_lua = nullptr;
// The thread that ran InitLua. LuaLog copies lines into Lua only when they are written from this
// thread.
std::thread::id g_luaThread;
// Raised by SetBindingsChanged and consumed once per frame by SaveBindingsIfChanged.
bool g_bindingsChanged = false;
// Every save path checks this flag; it is true only after LoadInputBindings succeeded.
bool g_bindingsLoaded = false;

// Pushes the global function `name` and returns true, or leaves the stack
// as it was and returns false when it is not a function.
bool BeginCallOut(lua_State* L, const char* name)
{
    // With no Lua state, every call-out becomes a no-op.
    if (!L)
        return false;
    // LUA_GLOBALSINDEX is the Lua 5.1 pseudo-index of the globals table.
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Lua numbers are doubles, so uint32 node, object and user ids convert without loss.
void PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
}

// A new EventBuffer holding a copy of buffer, read from its start; nil for
// null.
void PushItemBuffer(lua_State* L, EncodeBuffer* buffer)
{
    if (!buffer) {
        lua_pushnil(L);
        return;
    }
    // The new EventBuffer userdata is left on top. Rewinding it lets the script read from the
    // first byte, whatever read position the source had.
    PushEventBuffer(L, *buffer);
    static_cast<LuaEncodeBuffer*>(lua_touserdata(L, -1))->buf.BeginRead();
}

// name(a, b) with two numbers.
void CallNumbers(const char* name, double a, double b)
{
    lua_State* L = g_lua;
    if (!BeginCallOut(L, name))
        return;
    PushNumber(L, a);
    PushNumber(L, b);
    CallWithTraceback(L, 2, 0);
}

// name(a, b, [c,] buffer) with numbers and an item buffer.
void CallNumbersBuffer(const char* name, int count, const double* numbers, EncodeBuffer* buffer)
{
    lua_State* L = g_lua;
    if (!BeginCallOut(L, name))
        return;
    for (int i = 0; i < count; ++i)
        PushNumber(L, numbers[i]);
    PushItemBuffer(L, buffer);
    // The arguments are count numbers plus the buffer or nil. For example, UnknownObjectAdd pushes
    // 3 numbers and calls with 4 arguments.
    CallWithTraceback(L, count + 1, 0);
}

bool OnLuaThread()
{
    // False before InitLua and after the destructor cleared g_lua, whichever thread asks.
    return g_lua && std::this_thread::get_id() == g_luaThread;
}

void CallRegistryFunction(lua_State* L, int reference)
{
    // reference indexes the Lua registry. A slot that no longer holds a function is popped so the
    // stack stays balanced.
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    if (lua_isfunction(L, -1))
        CallWithTraceback(L, 0, 0);
    else
        lua_pop(L, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// LuaLog and the engine-side helpers

void LuaLog::Write(const char* text)
{
    // The line always reaches the plain log first, even when the Lua copy is skipped.
    GameLog::Write(text);
    // A line logged by Lua code that this line is being copied to stays out
    // of Lua; so do lines from threads other than the game thread.
    static bool inside = false;
    if (inside || !OnLuaThread())
        return;
    inside = true;
    lua_State* L = g_lua;
    if (BeginCallOut(L, "GameLog")) {
        lua_pushstring(L, text);
        CallWithTraceback(L, 1, 0);
    }
    if (BeginCallOut(L, "ProcessEvent")) {
        lua_pushstring(L, "CHAT_MSG_PRINT");
        lua_createtable(L, 0, 1);
        lua_pushstring(L, text);
        lua_setfield(L, -2, "msg");
        CallWithTraceback(L, 2, 0);
    }
    inside = false;
}

// Passes only the name. It does nothing while g_lua is null, which includes the time after the
// engine is destroyed.
void FireEvent(const char* eventName)
{
    lua_State* L = g_lua;
    if (!BeginCallOut(L, "ProcessEvent"))
        return;
    lua_pushstring(L, eventName);
    CallWithTraceback(L, 1, 0);
}

void SetBindingsChanged()
{
    g_bindingsChanged = true;
}

void SaveBindingsIfChanged()
{
    // The flag is cleared even when no save follows, so a session without loaded bindings does not
    // retry on every frame.
    if (!g_bindingsChanged)
        return;
    g_bindingsChanged = false;
    if (g_bindingsLoaded)
        SaveBindingsAndVariables();
}

// Each getter checks for a live engine. The network stays null until Init creates it.
ClientEngine* GetClientEngine() { return g_engine; }
lua_State* GetClientLuaState() { return g_lua; }
EventLoop* GetClientEventLoop() { return g_engine ? &g_engine->eventLoop : nullptr; }
ObjectEngine* GetClientObjectEngine() { return g_engine ? &g_engine->objectEngine : nullptr; }
NetworkIF* GetClientNetwork() { return g_engine ? g_engine->network : nullptr; }

// ---------------------------------------------------------------------------
// Construction, start-up, destruction

ClientEngine::ClientEngine()
{
    // The engine, its object engine and its clock become process-wide before the input manager is
    // created.
    g_engine = this;
    TheObjectEngine = &objectEngine;
    SetCurrentGameClock(&clock);
    CreateInputManager();
    // A new engine starts without loaded bindings, so nothing can save wgaf.cfg until
    // SettleVariables has read it.
    g_bindingsLoaded = false;
}

void ClientEngine::InitLua()
{
    lua = CreateLuaState();
    g_lua = lua;
    InstallGameRuleCallouts();
    // Only log lines from this thread are copied into Lua from now on.
    g_luaThread = std::this_thread::get_id();
    // The current log is kept so the destructor can put it back. The LuaLog also writes through
    // the plain GameLog::Write.
    previousLog = GetGameLog();
    luaLog = new LuaLog;
    SetGameLog(luaLog);
}

int ClientEngine::Init(int cachedResources)
{
    // The network client reports back to this engine on eventLoop. SetEventBaseClient makes this
    // engine the sender for game events that objects raise.
    network = CreateWGAFClient(&eventLoop, this, true);
    SetEventBaseClient(this);
    objectEngine.network = network;
    objectEngine.step_ms = kStepMs;
    objectEngine.step_s = kStepSeconds;
    // Lua may already exist if InitLua ran before Init. Otherwise it is created here, before any
    // script runs.
    if (!lua)
        InitLua();
    CreateRadar();
    SetUserManager(&GetClientUserManager());
    // A false ProgressTick or a failed table load ends Init with 0. The engine is then still
    // destroyed in the usual way.
    if (!ProgressTick("../quorvath3/clientengine", 242) || !LoadObjectTables(cachedResources) ||
        !ProgressTick("../quorvath3/clientengine", 244))
        return 0;
    MarkStartupStage("object_tables");
    // The six window and renderer handlers get this engine as their context, and the destructor
    // clears all six.
    if (NQSupervisor* sv = CurrentSupervisor()) {
        sv->SetCharHandler(OnWindowChar, this);
        sv->SetKeyHandler(OnWindowKey, this);
        sv->SetMouseMoveHandler(OnWindowMouseMove, this);
        sv->SetMouseButtonHandler(OnWindowMouseButton, this);
        sv->SetRendererRestoredHandler(BackdropRendererRestored, this);
        sv->SetDriverEventHandler(BackdropDriverEvent, this);
    }
    InstallClientFrameHooks();
    RegisterBuiltinCommands();
    if (!ProgressTick("../quorvath3/clientengine", 255))
        return 0;
    // The main script sees the field of view and HUD size of this screen,
    // and controllers plugged in while loading.
    ComputeHUDScale();
    // If input devices changed while loading, the driver is shut down and initialised again before
    // the main script runs.
    if (GInput* driver = GetGInput(); driver && driver->DevicesChanged()) {
        driver->Shutdown();
        driver->Init();
    }
    MarkStartupStage("engine_hooks");
    // Restoring the saved top drops whatever running the script left on the stack.
    int top = lua_gettop(lua);
    DoLuaFile(lua, "qd/qd.lua");
    lua_settop(lua, top);
    MarkStartupStage("main_script");
    if (!ProgressTick("../quorvath3/clientengine", 309))
        return 0;
    // The variables are settled only after the main script, so what SettleVariables sets is
    // applied last.
    SettleVariables();
    // A glow value of 0 or 1 turns glow quality off, and higher values map one lower. For example,
    // 3 gives quality 2.
    int glow = GlowConsoleVariable();
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetGlowQuality(glow < 2 ? 0 : glow - 1);
    clock.Reset(0);
    return 1;
}

void ClientEngine::SettleVariables()
{
    ClientVariables& v = GetClientVariableStorage();
    // -1 marks the variable as not set by the bindings file. If the file sets rDoFogBlobs, that
    // value replaces the -1 and is kept.
    int32_t fogBlobs = v.rDoFogBlobs;
    v.rDoFogBlobs = -1;
    // The bindings-loaded flag allows saving "wgaf.cfg"; it stays clear while
    // no bindings file was read, so a save cannot leave the file without them.
    g_bindingsLoaded = LoadInputBindings();
    BindShadowVariables();
    if (v.rDoFogBlobs == -1) {
        NQSupervisor* sv = CurrentSupervisor();
        uint32_t memory = sv && sv->m_renderer ? sv->m_renderer->GetVideoMemorySize() : 0;
        // Without a renderer the memory counts as 0. So 0 or 128 MiB restores the earlier value,
        // and 512 MiB sets 1.
        v.rDoFogBlobs = memory < kFogBlobVideoMemory ? fogBlobs : 1;
    }
    // 540 by 540 is no design size: settings from an older client.
    if (v.rHUDxscale == 540 && v.rHUDyscale == 540) {
        // After the HUD size is recomputed, the rHUDxscale event lets the scripts see the new
        // values.
        ComputeHUDScale();
        FireEvent("rHUDxscale");
    }
    // Forced after the bindings file, so these values override whatever the file set.
    if (ConsoleVariableTable* variables = GetClientVariables())
        for (const ForcedVariable& forced : kForcedVariables)
            variables->SetFromString(forced.name, forced.value);
    SetDistanceLODLevel(kStartDistanceLODLevel);
}

int ClientEngine::LoadObjectTables(int cachedResources)
{
    RegisterObjectClasses();
    int top = lua_gettop(lua);
    DoLuaFile(lua, "lua/datagen/makeobjtable_direct.lua");
    lua_settop(lua, top);
    if (GameLog* log = GetGameLog())
        LogPrintfLevel(log, 1, "object tables loaded.\n");
    NQSupervisor* sv = CurrentSupervisor();
    // Prototypes are built only with cached resources. Between stages, ProcessEvents(0) handles
    // pending supervisor events, and a false result aborts loading with 0.
    if (cachedResources && gObjectManager) {
        gObjectManager->BuildAllPrototypes();
        if (sv && !sv->ProcessEvents(0))
            return 0;
        PreloadAddOnPrototypes();
        if (sv && !sv->ProcessEvents(0))
            return 0;
        PreloadItemPrototypes();
    }
    // The eight damage prototypes are ensured whether resources are cached or not. A name with no
    // definition is skipped.
    for (int i = 1; i <= 8 && gObjectManager; ++i) {
        char name[32];
        snprintf(name, sizeof name, kDamagePrototypeFormat, i);
        if (ObjectDef* def = gObjectManager->GetDefByName(name))
            def->EnsurePrototype();
    }
    return 1;
}

ClientEngine::~ClientEngine()
{
    // The player's item, the objects and the users are cleared while Lua and the network still
    // exist.
    ReleasePlayerItem();
    objectEngine.Clear();
    SetUserManager(nullptr);
    GetClientUserManager().Clear();
    // The previous log is restored before the LuaLog is deleted, so no line is written to a freed
    // log.
    SetGameLog(previousLog);
    delete luaLog;
    luaLog = nullptr;
    // Lua shuts down before the final save, and clearing g_lua turns later call-outs and log
    // copies into no-ops.
    if (lua) {
        ShutdownLua(lua);
        lua = nullptr;
        g_lua = nullptr;
        ForgetShipLooks();
    }
    // The pending-change flag is dropped, and one last save happens only if a bindings file was
    // loaded.
    g_bindingsChanged = false;
    if (g_bindingsLoaded)
        SaveBindingsAndVariables();
    DeleteRadar();
    delete network;
    network = nullptr;
    objectEngine.network = nullptr;
    SetEventBaseClient(nullptr);
    if (NQSupervisor* sv = CurrentSupervisor()) {
        sv->SetCharHandler(nullptr, nullptr);
        sv->SetKeyHandler(nullptr, nullptr);
        sv->SetMouseMoveHandler(nullptr, nullptr);
        sv->SetMouseButtonHandler(nullptr, nullptr);
        sv->SetRendererRestoredHandler(nullptr, nullptr);
        sv->SetDriverEventHandler(nullptr, nullptr);
    }
    UninstallClientFrameHooks();
    ResetWindowEventState();   // the d-pad repeat timer lives on this engine's loop
    DestroyInputManager();
    // Each process-wide pointer is cleared only while it still refers to this engine's member. A
    // clock or engine set by someone else is left alone.
    if (TheObjectEngine == &objectEngine)
        TheObjectEngine = nullptr;
    if (GetCurrentGameClock() == &clock)
        SetCurrentGameClock(nullptr);
    if (g_engine == this)
        g_engine = nullptr;
    g_bindingsLoaded = false;
}

// ---------------------------------------------------------------------------
// EventIF

void ClientEngine::SyncTime(uint32_t serverTimeMs, int roundTripMs)
{
    clock.SyncToServer(static_cast<int32_t>(serverTimeMs), static_cast<uint32_t>(roundTripMs));
}

int ClientEngine::LocalWrite(const void*, int)
{
    // Local writes are not handled; every call returns 0.
    return 0;
}

void ClientEngine::ServerReport(const char* text)
{
    // The report is logged even when there is no Lua state.
    LogOrPrintf("%s\n", text ? text : "");
    lua_State* L = lua;
    if (!L)
        return;
    // Protected without the traceback handler; an error is dropped.
    int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "SendLuaBugReport");
    if (lua_isfunction(L, -1)) {
        lua_pushstring(L, text ? text : "");
        lua_pcall(L, 1, 0, 0);
    }
    // Resetting to the saved top removes the looked-up value and any error message lua_pcall left.
    lua_settop(L, top);
}

bool ClientEngine::HugePosition(const Object* object) const
{
    const GVector& p = object->position;
    // One axis beyond ±1500000 is enough. For example, x = -1600000 with y = z = 0 counts as huge.
    return std::fabs(p.x) > kMaxPosition || std::fabs(p.y) > kMaxPosition || std::fabs(p.z) > kMaxPosition;
}

void ClientEngine::PrintHugeState(const char* what, uint32_t node, uint32_t objectId, uint32_t type,
                                  EncodeBuffer* state)
{
    const char* typeName = gObjectManager ? gObjectManager->GetTypeName(type) : "unknown";
    printf("tried to %s object (%d:%d) type (%s) with huge position:\nstate: ", what, static_cast<int>(node),
           static_cast<int>(objectId), typeName);
    // The state is printed as hex bytes. A null buffer or null data prints an empty state line.
    const uint8_t* data = state ? state->GetData() : nullptr;
    int length = state && data ? state->GetLength() : 0;
    for (int i = 0; i < length; ++i)
        printf("%02x ", data[i]);
    printf("\n");
}

void ClientEngine::ObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state)
{
    _object request{};
    // The node goes into the upper 16 bits and the low 16 bits of the id into the lower ones. For
    // example, node 3 and id 0x12345 give 0x32345.
    request.key = (node << 16) | (objectId & 0xffff);
    request.type = objectType;
    Object* object = gObjectManager ? gObjectManager->CreateObject(&request) : nullptr;
    // For an unknown type, no object exists: the script gets node, id, type and the undecoded
    // state through UnknownObjectAdd.
    if (!object) {
        double numbers[3] = {double(node), double(objectId), double(objectType)};
        CallNumbersBuffer("UnknownObjectAdd", 3, numbers, state);
        return;
    }
    if (state)
        object->DecodeState(state);
    // An object decoded to a huge position is printed and never enters the world. The ObjectAdd
    // script call below still happens.
    if (HugePosition(object))
        PrintHugeState("add", node, objectId, objectType, state);
    else
        object->AddToWorld(0);
    // The reference from CreateObject is released whether or not the object entered the world.
    object->Release();
    lua_State* L = lua;
    if (BeginCallOut(L, "ObjectAdd")) {
        PushNumber(L, node);
        PushNumber(L, objectId);
        PushNumber(L, objectType);
        CallWithTraceback(L, 3, 0);
    }
}

void ClientEngine::ObjectRemove(uint32_t node, uint32_t objectId)
{
    // Uses the same key packing as ObjectAdd. The result chooses which script function is told.
    bool removed = objectEngine.RemoveObject((node << 16) | (objectId & 0xffff), true);
    CallNumbers(removed ? "ObjectRemove" : "UnknownObjectRemove", node, objectId);
}

void ClientEngine::ObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state)
{
    Object* object = objectEngine.FindObject((node << 16) | (objectId & 0xffff));
    // An update for an object the engine does not hold goes to UnknownObjectUpdate with the state
    // still undecoded.
    if (!object) {
        double numbers[2] = {double(node), double(objectId)};
        CallNumbersBuffer("UnknownObjectUpdate", 2, numbers, state);
        return;
    }
    if (state)
        object->DecodeState(state);
    // A position that becomes huge after decoding takes the object out of the world, but
    // ObjectUpdate is still called.
    if (HugePosition(object)) {
        PrintHugeState("update", node, objectId, object->type, state);
        object->RemoveFromWorld();
    }
    CallNumbers("ObjectUpdate", node, objectId);
}

void ClientEngine::UserAdd(uint32_t user, uint32_t number, EncodeBuffer* data)
{
    // Only the low 16 bits of the user number become the user manager's key.
    GetClientUserManager().Add(static_cast<uint16_t>(user & 0xffff));
    double numbers[2] = {double(user), double(number)};
    CallNumbersBuffer("UserAdd", 2, numbers, data);
}

void ClientEngine::UserRemove(uint32_t user)
{
    lua_State* L = lua;
    // The script hears of the removal first, while the node's objects and the user still exist.
    // They are removed afterwards.
    if (BeginCallOut(L, "UserRemove")) {
        PushNumber(L, user);
        CallWithTraceback(L, 1, 0);
    }
    objectEngine.RemoveNodeObjects(static_cast<uint16_t>(user & 0xffff));
    GetClientUserManager().Remove(static_cast<uint16_t>(user & 0xffff));
}

void ClientEngine::UserUpdate(uint32_t user, EncodeBuffer* data)
{
    double numbers[1] = {double(user)};
    CallNumbersBuffer("UserUpdate", 1, numbers, data);
}

void ClientEngine::GameEvent(EncodeBuffer* event, uint32_t sourceNode, int flag)
{
    // Before the node id is assigned (own_node 0), only chat events pass. The code is peeked and
    // the buffer rewound each time, so the script reads from the start.
    if (objectEngine.own_node == 0 && event) {
        event->BeginRead();
        uint8_t code = event->GetUInt8(kGameEventCodeContext);
        event->BeginRead();
        if (code != kChatEventCode) {
            if (GameLog* log = GetGameLog())
                LogPrintfLevel(log, 2, "GameEvent: weird; I don't have my ID yet\n");
            return;
        }
    }
    lua_State* L = lua;
    if (!BeginCallOut(L, "GameEvent"))
        return;
    PushItemBuffer(L, event);
    PushNumber(L, sourceNode);
    PushNumber(L, flag);
    CallWithTraceback(L, 3, 0);
}

void ClientEngine::ServerNotify(int type, EncodeBuffer* data)
{
    // The login proof is over once the server accepted or refused it.
    if (type == kNotifyLoggedIn || type == kNotifyLoginFailed)
        WipePasswordOption();
    lua_State* L = lua;
    if (!BeginCallOut(L, "ServerNotify"))
        return;
    PushNumber(L, type);
    PushItemBuffer(L, data);
    CallWithTraceback(L, 2, 0);
}

// ---------------------------------------------------------------------------
// EventBaseClient

void ClientEngine::SendGameEvent(EncodeBuffer* event, uint32_t target, int)
{
    // The flag argument is ignored and network sends always pass 0. While disconnected,
    // onSendGameEvent is told of the send with flag 0.
    uint32_t own = objectEngine.GetID();
    if (target != own && network) {
        network->SendGameEvent(0, event, target);
        lua_State* L = lua;
        if (!network->IsConnected() && BeginCallOut(L, "onSendGameEvent")) {
            PushItemBuffer(L, event);
            PushNumber(L, target);
            PushNumber(L, 0);
            CallWithTraceback(L, 3, 0);
        }
    }
    // A target equal to this node, or whose top four bits are 0xC or 0xA, is also delivered
    // locally. For example, 0xA0000005 >> 28 is 0xA, so that target is both sent and handled here.
    uint32_t top = target >> 28;
    if (target == own || top == 0xC || top == 0xA)
        GameEvent(event, target, 0);
}

void ClientEngine::LocalGameEvent(int type, EncodeBuffer* data)
{
    lua_State* L = lua;
    // The data pointer is read, according to type, as one of the LocalEvent records. A null record
    // or no Lua state does nothing.
    const void* record = data;
    if (!L || !record)
        return;
    switch (type) {
    case 5:
    case 6: {
        const auto* zone = static_cast<const LocalEventZone*>(record);
        if (!BeginCallOut(L, "ZoneTrigger"))
            return;
        // One ZoneTrigger global handles both cases: type 5 passes "EnterZone" and type 6 passes
        // "LeaveZone", followed by the two objects.
        lua_pushstring(L, type == 5 ? "EnterZone" : "LeaveZone");
        PushOEObject(L, zone->zone);
        PushOEObject(L, zone->other);
        CallWithTraceback(L, 3, 0);
        return;
    }
    case 7:
        // The registry function is called with no arguments.
        CallRegistryFunction(L, static_cast<const LocalEventFunction*>(record)->reference);
        return;
    case 8: {
        const auto* trigger = static_cast<const LocalEventTrigger*>(record);
        if (!BeginCallOut(L, "OnTrigger"))
            return;
        lua_pushstring(L, trigger->name ? trigger->name : "");
        PushNumber(L, trigger->number);
        CallWithTraceback(L, 2, 0);
        return;
    }
    case 11:
        if (!BeginCallOut(L, "LocalGameEvent"))
            return;
        PushNumber(L, 11);
        lua_pushstring(L, static_cast<const LocalEventText*>(record)->text);
        CallWithTraceback(L, 2, 0);
        return;
    case 9:
    case 10:
    case 12: {
        const auto* words = static_cast<const LocalEventWords*>(record);
        if (!BeginCallOut(L, "LocalGameEvent"))
            return;
        PushNumber(L, type);
        for (uint32_t w : words->words)
            PushNumber(L, w);
        // The type plus the four words make five arguments. For example, type 9 with words
        // {1,2,3,4} calls LocalGameEvent(9,1,2,3,4).
        CallWithTraceback(L, 5, 0);
        return;
    }
    // Other types are ignored.
    default:
        return;
    }
}
