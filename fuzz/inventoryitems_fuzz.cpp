// Fuzz target for the received states of storage, mission and general
// items, which come from the server. The first byte picks the class, the
// rest is the state stream.
//
//   input: [class byte: % 3, 0 storage, 1 mission, 2 general] [state ...]
//
// After SetState: a mission's data text holds at most 16383 characters, a
// general item's at most 1023, and a general item answers ITEM_GET_NAME and
// ITEM_GET_DESC with its own texts; the state the item then writes reads
// into a fresh item of the class, which writes the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

// Aborts with the line of the broken invariant.
void CheckAt(bool condition, int line)
{
    if (condition)
        return;
    fprintf(stderr, "inventoryitems_fuzz: invariant of line %d broken\n", line);
    abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

struct Store {
    Store()
    {
        InstallHuffmanContextTables();
        items.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
        items.RegisterItemClass("mission", CreateMissionItem, MissionItem::kClassNumber);
        items.RegisterItemClass("generalitem", CreateGeneralItem, GeneralItem::kClassNumber);
        const char* classes[3] = {"storage", "mission", "generalitem"};
        for (int k = 0; k < 3; ++k) {
            ParameterTable table;
            table.SetParameter("Cargo", "100");
            table.SetParameter("Mass", "2");
            table.SetParameter("Volume", "4");
            types[k] = items.AddDef(DefinitionInfo{classes[k], classes[k], "0"}, table, -1);
        }
    }
    InventoryItemDefManager items;
    uint32_t types[3] = {};
};

std::vector<uint8_t> StateOf(InventoryItemIF* item)
{
    EventBuf out;
    item->GetState(&out);
    const int length = out.EndWrite();
    return std::vector<uint8_t>(out.GetData(), out.GetData() + length);
}

void CheckText(const char* text, size_t limit)
{
    Check(!text || strlen(text) <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Store* store = new Store();
    if (size < 1)
        return 0;
    const uint32_t type = store->types[data[0] % 3];
    InventoryItemRef ref = store->items.CreateItem(type);
    InventoryItemIF* item = ref.Get();
    Check(item != nullptr);

    std::vector<uint8_t> bytes(data + 1, data + size);
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    item->SetState(&in);
    if (auto* mission = dynamic_cast<MissionItem*>(item))
        CheckText(mission->m_missiondata, 16383);
    if (auto* general = dynamic_cast<GeneralItem*>(item)) {
        CheckText(general->m_data, 1023);
        const char* name = nullptr;
        const char* desc = nullptr;
        general->Do(ITEM_GET_NAME, &name);
        general->Do(ITEM_GET_DESC, &desc);
        Check(name == general->ownname && desc == general->owndesc);
    }

    const std::vector<uint8_t> first = StateOf(item);
    InventoryItemRef copyRef = store->items.CreateItem(type);
    EncodeBuffer again;
    std::vector<uint8_t> sent = first;
    again.SetData(sent.data(), static_cast<int>(sent.size()));
    again.BeginRead();
    copyRef->SetState(&again);
    Check(StateOf(copyRef.Get()) == first);
    return 0;
}
