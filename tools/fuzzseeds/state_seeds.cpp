// Seeds of the targets that read network states and server data, written
// by the objects' own encoders.
//
//   fuzz_items         [quantity][rounds][flags][state]: the add-on item's
//                      state (its rounds, a coded 32-bit integer)
//   fuzz_objstate      [n][state 1, n bytes][state 2]: two states of a
//                      moving replicated object
//   fuzz_shipstate     the same layout with two states of a ship
//   fuzz_shipitem      [state]: the ship item's state
//   fuzz_clientserver  [own node][records: op, node, id, type, len u16 LE,
//                      bytes]: objects added and updated with their states,
//                      users, game events and notices whose payloads hold
//                      what the target's script handlers read
#include <cstring>
#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/wgafobject.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

using Bytes = std::vector<uint8_t>;
typedef EncodeContext C;

Bytes BytesOf(EncodeBuffer& b)
{
    b.EndWrite();
    return Bytes(b.GetData(), b.GetData() + b.GetLength());
}

// An object engine at a fixed time for the encoders, published while it lives.
class EngineScope {
public:
    EngineScope()
    {
        InstallHuffmanContextTables();
        engine.own_node = 1;
        engine.engine_time = 100000;
        previous = TheObjectEngine;
        TheObjectEngine = &engine;
    }
    ~EngineScope()
    {
        engine.ClearPendingChildren();
        TheObjectEngine = previous;
    }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

    ObjectEngine engine;

private:
    ObjectEngine* previous;
};

void Move(_object_position& o, float x, float speed)
{
    o.position = {x, 2.0f * x, -x};
    o.velocity = {speed, 0.0f, -speed / 2};
    o.orientation = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
    o.angvelocity = {0.0f, 0.5f, 0.0f};
}

template <class T>
Bytes StateOf(T& object)
{
    EventBuf out;
    object.EncodeState(&out);
    return BytesOf(out);
}

// [n][first, n bytes][second]
FuzzSeed TwoStates(std::string name, const Bytes& first, const Bytes& second)
{
    FuzzSeed seed{std::move(name), {}};
    seed.bytes.reserve(1 + first.size() + second.size());
    seed.bytes.push_back(static_cast<uint8_t>(first.size()));
    seed.bytes.insert(seed.bytes.end(), first.begin(), first.end());
    seed.bytes.insert(seed.bytes.end(), second.begin(), second.end());
    return seed;
}

ParameterTable& ShipTable(ParameterTable& table)
{
    table.SetParameter("ShieldMaxStrength", "500");
    table.SetParameter("ShieldRegenRate", "30");
    table.SetParameter("NumPowerCellPorts", "2");
    return table;
}

Bytes ShipState(float x, float speed, float shield)
{
    ParameterTable table;
    StdShip ship(ShipTable(table));
    Move(ship, x, speed);
    ship.m_shieldstrength = shield;
    return StateOf(ship);
}

Bytes ObjectState(float x, float speed)
{
    WGAFObject object;
    Move(object, x, speed);
    return StateOf(object);
}

// ---- server data -------------------------------------------------------------

enum ServerOp : uint8_t { kObjectAdd, kObjectUpdate, kObjectRemove, kUserAdd, kUserUpdate, kUserRemove, kGameEvent, kNotice };

struct ServerScript {
    FuzzSeed seed;

    ServerScript(std::string name, uint8_t ownNode) : seed{std::move(name), {ownNode}} {}
    void Add(ServerOp op, uint8_t node, uint8_t id, uint8_t type, const Bytes& bytes)
    {
        const uint8_t head[] = {op, node, id, type, static_cast<uint8_t>(bytes.size()),
                                static_cast<uint8_t>(bytes.size() >> 8)};
        seed.bytes.insert(seed.bytes.end(), head, head + sizeof head);
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
    }
};

// A payload in the shape the target's handlers read: a code byte (context
// 2) whose value mod 6 counts the fields, each a kind byte (context 2) and
// its value: 0 string (3), 1 u32 (4), 2 i16 (5), 3 float (6), 4 quantised
// vector (7, 8), 5 quantised quaternion (9), 6 a packet (10) holding a
// string.
Bytes Payload(uint8_t code, const std::vector<uint8_t>& kinds)
{
    EventBuf out;
    out.PutUInt8(code, 2);
    for (uint8_t kind : kinds) {
        out.PutUInt8(kind, 2);
        switch (kind % 7) {
        case 0: out.PutString("Quorvath pilot", 3); break;
        case 1: out.PutUInt32(123456u, 4); break;
        case 2: out.PutInt16(-300, 5); break;
        case 3: out.PutFloat32(12.5f, 6); break;
        case 4: out.PutVectorQ3f(7, 8, 16, 8, 100.0f, -20.0f, 3.0f); break;
        case 5: out.PutUnitQuatQ4f(9, 7, 0.0f, 0.0f, 0.0f, 1.0f); break;
        default: {
            EventBuf inner;
            inner.PutString("sector 7", 3);
            inner.EndWrite();
            out.PutPacket(inner, 10);
        }
        }
    }
    return BytesOf(out);
}

}  // namespace

std::vector<FuzzSeed> AddonItemStateSeeds(const FuzzSeedPlace&)
{
    InstallHuffmanContextTables();
    std::vector<FuzzSeed> seeds;
    const struct {
        const char* name;
        uint8_t quantity, rounds, flags;
        int32_t state;
    } cases[] = {{"full", 1, 20, 1, 20}, {"fewer", 3, 40, 0, 7}, {"more-than-held", 2, 5, 1, 90}, {"none", 0, 0, 0, 0}};
    for (const auto& c : cases) {
        EventBuf state;
        state.PutInt32(c.state, C::NONE);
        FuzzSeed seed{c.name, {c.quantity, c.rounds, c.flags}};
        const Bytes bytes = BytesOf(state);
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    }
    return seeds;
}

std::vector<FuzzSeed> ObjectStateSeeds(const FuzzSeedPlace&)
{
    EngineScope scope;
    const Bytes resting = ObjectState(0.0f, 0.0f), moving = ObjectState(10.0f, 50.0f);
    scope.engine.engine_time += 500;
    const Bytes later = ObjectState(35.0f, 50.0f), far = ObjectState(1.0e5f, 900.0f);
    return {TwoStates("rest-then-move", resting, moving), TwoStates("blend", moving, later),
            TwoStates("jump", later, far)};
}

std::vector<FuzzSeed> ShipStateSeeds(const FuzzSeedPlace&)
{
    EngineScope scope;
    const Bytes full = ShipState(0.0f, 0.0f, 500.0f), moving = ShipState(20.0f, 120.0f, 250.0f);
    scope.engine.engine_time += 500;
    const Bytes later = ShipState(80.0f, 120.0f, 0.0f);
    return {TwoStates("shielded", full, moving), TwoStates("blend", moving, later), TwoStates("one", later, {})};
}

std::vector<FuzzSeed> ShipItemStateSeeds(const FuzzSeedPlace&)
{
    EngineScope scope;
    // Links the ship class, whose file registers its maker.
    static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
    (void)linkShip;
    ObjectManager objects;
    ObjectManager* previous = gObjectManager;
    gObjectManager = &objects;
    objects.SetClassDefs(&GetDynamicClassMGR());
    ParameterTable hull;
    hull.SetParameter("NumPowerCellPorts", "5");
    objects.AddObjectDef(DefinitionInfo{"fuzzship", "StdShipClass", "Ship"}, hull, kNoTypeId);
    std::vector<FuzzSeed> seeds;
    {
        InventoryItemDefManager store;
        store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        ParameterTable ship;
        ship.SetParameter("ship", "fuzzship");
        const uint32_t shipType = store.AddDef(DefinitionInfo{"fuzz scout", "ship", "0"}, ship, -1);
        const struct {
            const char* name;
            uint32_t damage, color, overlay;
        } cases[] = {{"new", 0, 0, 0}, {"damaged", 40, 0x00ff8000u, 3}, {"wrecked", 1000, 0xffffffffu, 0}};
        for (const auto& c : cases) {
            InventoryItemRef ref = store.CreateItem(shipType);
            auto* item = static_cast<ShipItem*>(ref.Get());
            if (!item)
                continue;
            for (int i = 0; i < 6; ++i)
                item->m_damage[i] = c.damage * static_cast<uint32_t>(i + 1) / 6;
            item->m_color = c.color;
            item->m_overlay = c.overlay;
            EventBuf out;
            item->GetState(&out);
            seeds.push_back({c.name, BytesOf(out)});
        }
    }
    gObjectManager = previous;
    return seeds;
}

std::vector<FuzzSeed> ClientServerSeeds(const FuzzSeedPlace&)
{
    EngineScope scope;
    const Bytes ship = ShipState(50.0f, 10.0f, 400.0f), rock = ObjectState(-300.0f, 0.0f);
    scope.engine.engine_time += 200;
    const Bytes shipLater = ShipState(52.0f, 10.0f, 380.0f);

    ServerScript objects("objects", 1);
    objects.Add(kObjectAdd, 2, 1, 0, ship);  // type 0: the ship
    objects.Add(kObjectAdd, 2, 2, 1, rock);  // type 1: a fixed object
    objects.Add(kObjectAdd, 3, 1, 2, {});    // type 2: a missile without state
    objects.Add(kObjectUpdate, 2, 1, 0, shipLater);
    objects.Add(kObjectAdd, 4, 9, 3, Payload(3, {0, 1, 4}));  // unknown type
    objects.Add(kObjectUpdate, 5, 5, 0, Payload(1, {3}));      // unknown object
    objects.Add(kObjectRemove, 2, 2, 0, {});

    ServerScript users("users", 1);
    users.Add(kUserAdd, 7, 1, 0, Payload(4, {0, 1, 2, 5}));
    users.Add(kUserUpdate, 7, 0, 0, Payload(2, {6, 0}));
    users.Add(kObjectAdd, 7, 3, 0, ship);
    users.Add(kUserRemove, 7, 0, 0, {});

    ServerScript events("events", 0);
    events.Add(kGameEvent, 5, 0, 0, Payload(2, {0, 3}));  // chat passes before the own node is known
    events.Add(kGameEvent, 5, 0, 1, Payload(7, {1}));
    events.Add(kNotice, 0, 0, 4, {});
    events.Add(kNotice, 0, 0, 35, Payload(5, {0, 6, 4, 1, 2}));

    ServerScript later("after-login", 1);
    later.Add(kNotice, 0, 0, 1, Payload(1, {0}));
    later.Add(kGameEvent, 9, 0, 0, Payload(5, {4, 5, 6, 0, 1}));
    later.Add(kObjectAdd, 9, 1, 1, rock);
    return {objects.seed, users.seed, events.seed, later.seed};
}
