// Fuzzes the definition texts of storage, mission and general items as
// scripts hand them over.
//
//   input: [class byte: % 3, 0 storage, 1 mission, 2 general]
//          [lines "Key=Value"; a line without '=' is a key with the value "1"]
//
// The pairs make one definition of the class; an item of it is made and
// asked its texts and numbers, grown to a stack of three, split and joined
// again, then the definition is made once more from the same pairs so that
// the live item reads them again, and the item's state is written and read
// into a fresh item. Every text an item answers is read whole (the address
// sanitiser sees a text that does not end), and no quantity turns negative.
#include <cstdint>
#include <cstring>
#include <string>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/wgafnet/eventbuf.h"

#include "fuzzparams.h"
#include "fuzztext.h"

namespace {

const char* const kClasses[] = {"storage", "mission", "generalitem"};

struct Store {
    Store()
    {
        SetGameLog(&log);
        InstallHuffmanContextTables();
        items.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
        items.RegisterItemClass("mission", CreateMissionItem, MissionItem::kClassNumber);
        items.RegisterItemClass("generalitem", CreateGeneralItem, GeneralItem::kClassNumber);
    }
    fuzztext::QuietLog log;
    InventoryItemDefManager items;
};

// Asks every text and number the classes answer; texts must read whole.
void Ask(InventoryItemIF* item)
{
    static const int kTexts[] = {ITEM_GET_NAME, ITEM_GET_DESC, ITEM_GET_LONG_DESC, ITEM_GET_ICON, ITEM_GET_DATA};
    for (int command : kTexts) {
        const char* text = nullptr;
        item->Do(command, &text);
        if (text) {
            volatile size_t length = strlen(text);
            (void)length;
        }
    }
    std::string extended;
    item->Do(ITEM_GET_EXTENDED_DESC, &extended);
    static const int kNumbers[] = {ITEM_GET_MAX_CARGO, ITEM_GET_CUR_CARGO, ITEM_GET_STORAGE_LOCATION, ITEM_GET_PRICE};
    for (int command : kNumbers) {
        int value = 0;
        item->Do(command, &value);
    }
    fuzztext::Check(item->GetQuantity() >= 0, "a quantity is never negative");
}

void WriteAndRead(Store& store, InventoryItemIF* item, uint32_t type)
{
    EventBuf out;
    item->GetState(&out);
    const int length = out.EndWrite();
    std::string bytes(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(length));
    InventoryItemRef fresh = store.items.CreateItem(type);
    EncodeBuffer in;
    in.SetData(bytes.empty() ? nullptr : bytes.data(), length);
    in.BeginRead();
    fresh->SetState(&in);
    Ask(fresh.Get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Store* store = new Store();
    if (size < 1 || size > 8192)
        return 0;
    const char* className = kClasses[data[0] % 3];
    const std::string text = fuzztext::TextUpToNul(data + 1, size - 1);
    ParameterTable table;
    fuzztext::FillParameters(table, text);
    const uint32_t type = store->items.AddDef(DefinitionInfo{"fuzz item", className, "0"}, table, -1);
    InventoryItemRef item = store->items.CreateItem(type);
    if (item) {
        Ask(item.Get());
        item->IncrementQuantity(2);
        Ask(item.Get());
        InventoryItemRef split = item->Unstack(1);
        if (split) {
            Ask(split.Get());
            item->Stack(split, 1);
        }
        ParameterTable again;
        fuzztext::FillParameters(again, text);
        store->items.AddDef(DefinitionInfo{"fuzz item", className, "0"}, again, static_cast<int32_t>(type));
        Ask(item.Get());
        WriteAndRead(*store, item.Get(), type);
    }
    item.Reset();
    store->items.ClearDefs();
    return 0;
}
