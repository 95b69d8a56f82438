// Fuzzes the client's handling of what the game server sends, through
// ClientEngine as the network client reports it: objects added and updated
// with their state (a ship, a fixed object and a missile type are defined;
// other types are unknown), objects removed, users added, updated and
// removed with their data, game events and server notices. The scripts'
// handlers read every payload they are handed through EventBuffer, as the
// game's scripts do.
//
//   input: [own node byte] [records ...]
//   record: [op] [node] [id] [type] [len lo] [len hi] [len bytes]
//     op % 8: 0 ObjectAdd, 1 ObjectUpdate, 2 ObjectRemove, 3 UserAdd,
//             4 UserUpdate, 5 UserRemove, 6 GameEvent (flag = type % 2),
//             7 ServerNotify (notice = type)
//
// The own node is 0 (not yet known: game events other than chat are
// dropped) or 1. After the records the object engine runs a few steps and is
// cleared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <lua.hpp>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdobject.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath3/clientengine.h"

namespace {

// Handlers that read their payloads the way game scripts read server data:
// a code byte, then strings, numbers, vectors and nested packets.
const char kHandlers[] = R"(
local function read(e)
  if not e then return end
  local code = e:GetUInt8(2)
  for i = 1, code % 6 do
    local kind = e:GetUInt8(2) % 7
    if kind == 0 then e:GetString(3)
    elseif kind == 1 then e:GetUInt32(4)
    elseif kind == 2 then e:GetInt16(5)
    elseif kind == 3 then e:GetFloat32(6)
    elseif kind == 4 then e:GetVectorQ3f(7, 8, 16, 8)
    elseif kind == 5 then e:GetUnitQuatQ4f(9)
    else
      local inner = EventBuffer()
      if e:GetPacket(inner, 10) then inner:BeginRead(); inner:GetString(3) end
    end
    if e:IsEOF() then break end
  end
end
function ServerNotify(notice, e) read(e) end
function UnknownObjectAdd(node, id, type, e) read(e) end
function UnknownObjectUpdate(node, id, e) read(e) end
function UserAdd(user, number, e) read(e) end
function UserUpdate(user, e) read(e) end
function GameEvent(e, source, flag) read(e) end
function ObjectAdd(node, id, type) end
function ObjectUpdate(node, id) end
)";

struct Client {
    Client()
    {
        InstallHuffmanContextTables();
        // Links the object and ship families, whose files register their makers.
        static void (StdObject::*volatile linkObject)(const ParameterTable&) = &StdObject::ReadParameters;
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        (void)linkObject;
        (void)linkShip;
        engine = new ClientEngine();
        engine->InitLua();
        if (luaL_dostring(engine->lua, kHandlers) != 0) {
            fprintf(stderr, "handlers: %s\n", lua_tostring(engine->lua, -1));
            abort();
        }
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        Define("fuzzship", "StdShipClass", {{"ShieldMaxStrength", "500"}, {"NumPowerCellPorts", "2"}});
        Define("fuzzrock", "StdObjectClass", {{"Mass", "40"}});
        Define("fuzzmissile", "StdMissileClass", {{"Speed", "300"}});
        engine->objectEngine.step_ms = 20;
        engine->objectEngine.step_s = 0.02f;
    }
    void Define(const char* name, const char* className, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        for (const auto& [key, value] : pairs)
            table.SetParameter(key, value);
        objects.AddObjectDef(DefinitionInfo{name, className, "Fuzz"}, table, kNoTypeId);
    }
    ClientEngine* engine;
    ObjectManager objects;
};

enum Op { kObjectAdd, kObjectUpdate, kObjectRemove, kUserAdd, kUserUpdate, kUserRemove, kGameEvent, kNotice };

void Deliver(ClientEngine& c, int op, uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* payload)
{
    switch (op) {
    case kObjectAdd: c.ObjectAdd(node, id, type % 4, payload); break;
    case kObjectUpdate: c.ObjectUpdate(node, id, payload); break;
    case kObjectRemove: c.ObjectRemove(node, id); break;
    case kUserAdd: c.UserAdd(node, id, payload); break;
    case kUserUpdate: c.UserUpdate(node, payload); break;
    case kUserRemove: c.UserRemove(node); break;
    case kGameEvent: c.GameEvent(payload, node, static_cast<int>(type % 2)); break;
    default: c.ServerNotify(static_cast<int>(type), payload); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client* client = new Client();
    if (size < 1 || size > 16384)
        return 0;
    ClientEngine& c = *client->engine;
    c.objectEngine.own_node = data[0] % 2;
    c.objectEngine.engine_time = 100000;
    for (size_t at = 1; at + 6 <= size;) {
        const uint8_t* r = data + at;
        const size_t len = r[4] | size_t{r[5]} << 8;
        at += 6;
        if (len > size - at)
            break;
        std::vector<uint8_t> bytes(data + at, data + at + len);
        at += len;
        EncodeBuffer payload;
        payload.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
        payload.BeginRead();
        // An empty record passes no payload, as items without data do.
        Deliver(c, r[0] % 8, r[1], r[2], r[3], len ? &payload : nullptr);
    }
    for (int step = 0; step < 4; ++step) {
        c.objectEngine.engine_time += c.objectEngine.step_ms;
        c.objectEngine.Update();
    }
    c.objectEngine.Clear();
    lua_settop(c.lua, 0);
    lua_gc(c.lua, LUA_GCCOLLECT, 0);
    return 0;
}
