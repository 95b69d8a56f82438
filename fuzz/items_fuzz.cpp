// Fuzz target for the add-on item's network state, which comes from the
// server: the input picks the item's quantity, its rounds and whether it has
// a live add-on, and the rest is the state stream.
//
//   input: [quantity byte] [rounds byte] [flags byte] [state bytes ...]
//
// After SetState the rounds must lie in [0, stack maximum]; GetState must
// write what it left and never raise the count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"

#include "fuzzitems.h"

namespace {

constexpr int kPerUnit = 20;

struct Stores {
    Stores()
    {
        InstallHuffmanContextTables();
        items.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        typeId = fuzzitems::DefineAddonItem(items, addons, "launcher", {{"Type", "1"}, {"MaxMissiles", "20"}},
                                            "launcher item", {{"DefaultAmmoQuantity", "10"}});
    }
    InventoryItemDefManager items;
    AddOnDefManager addons;
    uint32_t typeId = 0;
};

void Check(bool condition)
{
    if (!condition)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Stores* stores = new Stores();
    if (size < 3)
        return 0;
    InventoryItemRef ref = stores->items.CreateItem(stores->typeId);
    auto* item = static_cast<AddonItem*>(ref.Get());
    item->quantity = data[0] % 5;
    item->m_ammo = static_cast<int8_t>(data[1]);
    if (data[2] & 1)
        item->GetAddOn();
    const bool hasAmmo = item->m_ammo >= 0;

    std::vector<uint8_t> bytes(data + 3, data + size);
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    item->SetState(&in);
    const int32_t maximum = kPerUnit * item->GetQuantity();
    if (hasAmmo)
        Check(item->m_ammo >= 0 && item->m_ammo <= maximum);

    BufferedEncodeBuffer out(16);
    out.BeginWrite();
    const int32_t before = item->m_ammo;
    item->GetState(&out);
    const int length = out.EndWrite();
    Check(hasAmmo ? length > 0 : length == 0);
    if (hasAmmo) {
        Check(item->m_ammo <= before);
        out.BeginRead();
        Check(out.GetInt32(EncodeContext::NONE) == item->m_ammo);
    }
    return 0;
}
