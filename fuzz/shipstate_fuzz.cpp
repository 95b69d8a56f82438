// Fuzz target for the ship's network state: the input is two states for one
// remote ship (with a shield and two power-cell ports), split at the first
// byte's value; the ship is then stepped. The shield read back stays within
// its capacity and the hit points within the maximum.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/stdship.h"

namespace {

void Decode(StdShip& ship, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    EncodeBuffer buffer;
    buffer.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
    buffer.BeginRead();
    ship.DecodeState(&buffer);
    if (ship.m_shieldstrength < 0 || ship.m_shieldstrength > ship.m_shieldmaxstrength ||
        ship.m_health.hitPoints > ship.m_maxhitpoints)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static bool tables = (InstallHuffmanContextTables(), true);
    (void)tables;
    ObjectEngine engine;
    engine.own_node = 2;
    engine.engine_time = 100000;
    TheObjectEngine = &engine;
    {
        ParameterTable table;
        table.SetParameter("ShieldMaxStrength", "500");
        table.SetParameter("ShieldRegenRate", "30");
        table.SetParameter("NumPowerCellPorts", "2");
        StdShip prototype(table);
        // Held by a reference: a state may leave it waiting for a parent.
        StdShip* ship = new StdShip(prototype);
        ship->AddRef();
        ship->key = MakeObjectKey(7, 1);
        const size_t split = 1 + data[0] % size;
        Decode(*ship, data + 1, split - 1);
        Decode(*ship, data + split, size - split);
        for (int i = 0; i < 40; ++i) {
            engine.engine_time += engine.step_ms;
            ship->StepRemote();
        }
        engine.ClearPendingChildren();
        ship->Release();
    }
    TheObjectEngine = nullptr;
    return 0;
}
