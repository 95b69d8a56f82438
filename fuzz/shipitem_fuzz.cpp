// Fuzz target for the ship item's network state, which comes from the
// server. The item has a live ship (six ports) whose ports carry the add-ons
// of two add-on items in the inventory, so changed port entries reach the
// ship.
//
//   input: [state bytes ...]
//
// After SetState: the port entries keep their number, every port's add-on is
// one of the two items' live add-ons or none, and the state the item then
// writes reads back into a fresh item as the same damage, entries, groups,
// colour and overlay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/wgafnet/eventbuf.h"

#include "fuzzitems.h"

namespace {

// Aborts with the line of the broken invariant.
void CheckAt(bool condition, int line)
{
    if (condition)
        return;
    fprintf(stderr, "shipitem_fuzz: invariant of line %d broken\n", line);
    abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

void CheckSame(ShipItem* a, ShipItem* b)
{
    for (int i = 0; i < 6; ++i)
        Check(a->m_damage[i] == b->m_damage[i]);
    Check(a->m_num_aop == b->m_num_aop);
    for (uint32_t i = 0; i < a->m_num_aop; ++i)
        Check(a->m_aop_ids[i] == b->m_aop_ids[i]);
    Check(a->m_color == b->m_color && a->m_overlay == b->m_overlay);
    Check(a->m_weapongroups == b->m_weapongroups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzitems::ShipItemWorld* world = new fuzzitems::ShipItemWorld();
    ShipItem* ship = world->Fill();
    Check(ship->Ship() != nullptr && ship->m_aop_array != nullptr);
    const uint32_t ports = ship->m_num_aop;

    std::vector<uint8_t> bytes(data, data + size);
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    ship->SetState(&in);
    Check(ship->m_num_aop == ports);
    Check(world->PortsHoldOnlyTheAddons(ship));

    EventBuf out;
    ship->GetState(&out);
    out.EndWrite();
    out.BeginRead();
    InventoryItemRef copyRef = world->store.CreateItem(world->shipType);
    auto* copy = static_cast<ShipItem*>(copyRef.Get());
    copy->SetState(&out);
    CheckSame(ship, copy);

    copyRef.Reset();
    world->Clear();
    return 0;
}
