// Seeds of fuzz_inventoryitems, written by the items' own encoders:
//
//   [class byte: 0 storage, 1 mission, 2 general] [the item's state]
//
// storage items at several locations, mission items with no, short and
// long data, and general items with no texts, every text, and long texts.
//
// Seeds of fuzz_itemdefs, the definition texts of the same classes:
//
//   [class byte] [lines "Key=Value"]
//
// each class with the keys it reads, and storage capacities at the edges of
// their numbers.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

// A new item of the class, made from a small definition.
InventoryItemRef NewItem(InventoryItemDefManager& store, const char* className)
{
    ParameterTable table;
    table.SetParameter("Mass", "2");
    table.SetParameter("Volume", "4");
    return store.CreateItem(store.AddDef(DefinitionInfo{className, className, "0"}, table, -1));
}

FuzzSeed Seed(const std::string& name, uint8_t classByte, InventoryItemIF* item)
{
    EventBuf out;
    item->GetState(&out);
    const int length = out.EndWrite();
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 1, classByte);
    std::copy(out.GetData(), out.GetData() + length, bytes.begin() + 1);
    return {name, bytes};
}

}  // namespace

std::vector<FuzzSeed> InventoryItemStateSeeds(const FuzzSeedPlace&)
{
    InstallHuffmanContextTables();
    InventoryItemDefManager store;
    store.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
    store.RegisterItemClass("mission", CreateMissionItem, MissionItem::kClassNumber);
    store.RegisterItemClass("generalitem", CreateGeneralItem, GeneralItem::kClassNumber);
    std::vector<FuzzSeed> seeds;
    for (int location : {0, 7, -1}) {
        InventoryItemRef crate = NewItem(store, "storage");
        crate->Do(ITEM_SET_STORAGE_LOCATION, &location);
        seeds.push_back(Seed("storage-" + std::to_string(static_cast<uint32_t>(location)), 0, crate.Get()));
    }
    const std::string longText(3000, 'm');
    const struct {
        const char* name;
        const char* data;
    } missions[] = {{"mission-none", nullptr}, {"mission-short", "escort|Vega"}, {"mission-long", longText.c_str()}};
    for (const auto& m : missions) {
        InventoryItemRef errand = NewItem(store, "mission");
        if (m.data)
            errand->Do(ITEM_SET_DATA, m.data);
        seeds.push_back(Seed(m.name, 1, errand.Get()));
    }
    const struct {
        const char* name;
        const char* data;
        const char* text;
        int price;
    } goods[] = {{"general-bare", nullptr, nullptr, 0},
                 {"general-texts", "ore:12", "Iridium", 450},
                 {"general-long", longText.c_str(), longText.c_str(), -1}};
    for (const auto& g : goods) {
        InventoryItemRef good = NewItem(store, "generalitem");
        if (g.data)
            good->Do(ITEM_SET_DATA, g.data);
        if (g.text)
            for (int command : {ITEM_SET_NAME, ITEM_SET_DESC, ITEM_SET_LONG_DESC, ITEM_SET_ICON})
                good->Do(command, g.text);
        good->Do(ITEM_SET_PRICE, g.price);
        seeds.push_back(Seed(g.name, 2, good.Get()));
    }
    return seeds;
}

std::vector<FuzzSeed> ItemDefinitionSeeds(const FuzzSeedPlace&)
{
    const struct {
        const char* name;
        uint8_t classByte;
        std::string text;
    } texts[] = {
        {"storage", 0,
         "Name=Cargo pod\nDesc=Holds goods\nLongDesc=A pressurised pod.\nIcon=icons/pod.tga\nVolume=10\n"
         "Mass=4.5\nCargo=100\nPurchaseAmount=50\n"},
        {"storage-edges", 0, "Cargo=2147483647\nPurchaseAmount=-2147483648\nVolume=4294967295\nMass=nan\n"},
        {"storage-words", 0, "Cargo=lots\nPurchaseAmount=\nVolume=-1\nMass=1e39\nName\n"},
        {"mission", 1, "Name=Escort\nDesc=Bring the freighter home\nLongDesc=Long text\nIcon=icons/m.tga\n"
                       "Volume=0\nMass=0\n"},
        {"general", 2, "Name=Ore\nDesc=Raw ore\nVolume=2\nMass=8\nPrice=12\n"},
        {"general-long", 2, "Name=" + std::string(2000, 'o') + "\nLongDesc=" + std::string(5000, 'x') + "\n"},
    };
    std::vector<FuzzSeed> seeds;
    for (const auto& t : texts) {
        std::vector<uint8_t> bytes(1 + t.text.size(), t.classByte);
        std::copy(t.text.begin(), t.text.end(), bytes.begin() + 1);
        seeds.push_back({std::string("definition-") + t.name, bytes});
    }
    return seeds;
}
