// Fuzz target for the ship's damage paths: the input is a list of damage
// records of 14 bytes each,
//
//   vector x, y, z   3 float32, little-endian
//   sign             byte: odd damage (1), even repair (-1)
//   type             byte: bits 0-6 the damage type, bit 7 set: no source
//
// handed by command 10 to a local ship with a shield; after each record the
// ship's state is encoded and decoded into its copy on the other node, which
// is then stepped. The hit points of both stay within the maximum and the
// copy's shield within its capacity; every game event and local event the
// ship raises goes to a sender that drops it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/wgafobject.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

constexpr size_t kRecordSize = 14;

class DroppingSender : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer*, uint32_t, int) override {}
    void LocalGameEvent(int, EncodeBuffer*) override {}
};

void CheckHealth(const StdShip& ship)
{
    if (ship.m_health.hitPoints > ship.m_maxhitpoints || ship.m_shieldstrength < 0 ||
        ship.m_shieldstrength > ship.m_shieldmaxstrength)
        abort();
}

DamageRecord ReadRecord(const uint8_t* p, Object* source)
{
    DamageRecord record{};
    std::memcpy(record.vector, p, sizeof record.vector);
    record.sign = (p[12] & 1) ? 1 : -1;
    record.damageType = p[13] & 0x7f;
    record.object = (p[13] & 0x80) ? nullptr : source;
    return record;
}

void Replicate(StdShip& from, StdShip& to)
{
    uint8_t bytes[256];
    EncodeBuffer buffer;
    buffer.SetData(bytes, sizeof bytes);
    buffer.BeginWrite();
    from.EncodeState(&buffer);
    buffer.EndWrite();
    buffer.BeginRead();
    to.DecodeState(&buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * kRecordSize)
        return 0;
    static bool tables = (InstallHuffmanContextTables(), true);
    (void)tables;
    static DroppingSender sender;
    EventBaseClient* previousSender = GetEventBaseClient();
    SetEventBaseClient(&sender);
    ObjectEngine engine;
    engine.own_node = 1;
    engine.engine_time = 100000;
    TheObjectEngine = &engine;
    {
        ParameterTable table;
        table.SetParameter("HitPoints", "1000");
        table.SetParameter("ShieldMaxStrength", "500");
        table.SetParameter("ShieldRegenRate", "30");
        table.SetParameter("EnergyDamageModifier", "0.5");
        StdShip prototype(table);
        auto* ship = new StdShip(prototype);
        auto* copy = new StdShip(prototype);
        auto* source = new WGAFObject();
        for (Object* o : {static_cast<Object*>(ship), static_cast<Object*>(copy), static_cast<Object*>(source)})
            o->AddRef();
        ship->key = MakeObjectKey(1, 1);
        copy->key = MakeObjectKey(1, 2);
        source->key = MakeObjectKey(5, 2);
        ship->shape.kind = copy->shape.kind = kShapeSphere;
        ship->m_shieldstrength = 500;
        for (size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
            DamageRecord record = ReadRecord(data + at, source);
            ship->Do(10, &record);
            CheckHealth(*ship);
            engine.engine_time += engine.step_ms;
            Replicate(*ship, *copy);
            CheckHealth(*copy);
            copy->StepRemote();
        }
        engine.ClearPendingChildren();
        for (Object* o : {static_cast<Object*>(ship), static_cast<Object*>(copy), static_cast<Object*>(source)})
            o->Release();
    }
    TheObjectEngine = nullptr;
    SetEventBaseClient(previousSender);
    return 0;
}
