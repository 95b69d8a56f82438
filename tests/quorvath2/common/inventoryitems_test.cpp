// Storage, mission and general items: their commands, states, stacks and
// splits.
#include <string>

#include "itemfixture.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/inventoryitems.h"

namespace {

class InventoryItemsTest : public ItemFixture {
protected:
    // The item classes are registered under the names later passed to Define. Definitions of
    // "storage", "mission" or "generalitem" then build these item types, and each type reports its
    // own class number.
    InventoryItemsTest()
    {
        InstallHuffmanContextTables();
        store.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
        store.RegisterItemClass("mission", CreateMissionItem, MissionItem::kClassNumber);
        store.RegisterItemClass("generalitem", CreateGeneralItem, GeneralItem::kClassNumber);
    }
    template <typename T>
    T* As(const InventoryItemRef& ref)
    {
        return dynamic_cast<T*>(ref.Get());
    }
    // The item's state written and read into `into`.
    void RoundTrip(const InventoryItemRef& from, const InventoryItemRef& into)
    {
        // A single buffer is written in full and then read back. The state of `from` is decoded
        // into `into`, replacing what `into` held, so an item with unset texts can overwrite one
        // with set texts.
        BufferedEncodeBuffer buffer(65536);
        buffer.BeginWrite();
        from->GetState(&buffer);
        buffer.EndWrite();
        buffer.BeginRead();
        into->SetState(&buffer);
    }
};

}  // namespace

// Capacity is Cargo plus PurchaseAmount for each unit of quantity above 1. Quantity below 1 adds
// nothing, and a missing or unparsable Cargo counts as -1. For example, with Cargo 100 and
// PurchaseAmount 50, quantity 3 gives 100 + 50 × 2 = 200. With Cargo "x" and quantity 2 it gives
// -1 + 50 = 49. With PurchaseAmount -30 and quantity 2.5 it gives 100 - 30 × 1.5 = 55.
TEST_F(InventoryItemsTest, StorageCapacityGrowsWithTheStack)
{
    struct Case {
        const char* cargo;
        const char* purchase;
        double quantity;
        int want;
    } cases[] = {
        {nullptr, nullptr, 1, -1}, {"100", "50", 1, 100}, {"100", "50", 3, 200},
        {"100", "50", 0.5, 100},   {"x", "50", 2, 49},    {"100", "-30", 2.5, 55},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own name so that each derived id is distinct. Defining a repeated
        // name would collide and land on the next id.
        std::string name = "crate" + std::to_string(n++);
        // Without Cargo, the definition gets no pairs at all, so PurchaseAmount is missing too.
        uint32_t type = c.cargo ? Define(name.c_str(), "storage", "0", {{"Cargo", c.cargo}, {"PurchaseAmount", c.purchase}})
                                : Define(name.c_str(), "storage", "0", {});
        InventoryItemRef crate = Make(type);
        Generic(crate)->quantity = c.quantity;
        int capacity = 0;
        // A return of 1 means the command was answered.
        EXPECT_EQ(crate->Do(ITEM_GET_MAX_CARGO, &capacity), 1);
        EXPECT_EQ(capacity, c.want) << name;
    }
}

TEST_F(InventoryItemsTest, StorageCountsItsContentsAndKeepsItsLocationAndData)
{
    uint32_t crateType = Define("crate", "storage", "0", {{"Cargo", "10"}, {"LongDesc", "big"}});
    uint32_t oreType = Define("ore", "flag", "0", {{"Volume", "3"}});
    InventoryItemRef crate = Make(crateType);
    // The crate has itemid 0 until it is added to the inventory, so no item can name it as its
    // container.
    int used = -1;
    EXPECT_EQ(crate->Do(ITEM_GET_CUR_CARGO, &used), 1);
    EXPECT_EQ(used, 0) << "no itemid: nothing counted";
    inventory.Add(crate, 50);
    for (uint32_t id : {51u, 52u, 53u}) {
        InventoryItemRef ore = Make(oreType);
        Generic(ore)->quantity = 2;
        // Items 51 and 52 are inside the crate (itemid 50). Item 53 is in container 99, so it must
        // not be counted.
        Generic(ore)->containerid = id == 53 ? 99 : 50;
        inventory.Add(ore, id);
    }
    EXPECT_EQ(crate->Do(ITEM_GET_CUR_CARGO, &used), 1);
    // Used cargo is summed as quantity × Volume over the contents: 2 stacks × 2 × 3 = 12.
    EXPECT_EQ(used, 12) << "two stacks of 2 x 3; the third is elsewhere";

    int location = 7;
    EXPECT_EQ(crate->Do(ITEM_SET_STORAGE_LOCATION, &location), 1);
    location = 0;
    crate->Do(ITEM_GET_STORAGE_LOCATION, &location);
    EXPECT_EQ(location, 7);
    // The "x" sentinel shows that ITEM_GET_DATA writes null, rather than leaving the pointer as it
    // was.
    const char* data = "x";
    crate->Do(ITEM_GET_DATA, &data);
    EXPECT_EQ(data, nullptr);
    crate->Do(ITEM_SET_DATA, "hold 3");
    crate->Do(ITEM_GET_DATA, &data);
    EXPECT_STREQ(data, "hold 3");
    std::string text;
    // The extended description comes from the definition's LongDesc key.
    EXPECT_EQ(crate->Do(ITEM_GET_EXTENDED_DESC, &text), 1);
    EXPECT_EQ(text, "big");

    // The storage location and data are not copied by Clone: the copy starts at location 0 with
    // null data.
    InventoryItemRef copy = crate->Clone();
    copy->Do(ITEM_GET_STORAGE_LOCATION, &location);
    copy->Do(ITEM_GET_DATA, &data);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(data, nullptr);
    // The location travels in the item's state, so the round trip restores 7 on the copy.
    RoundTrip(crate, copy);
    copy->Do(ITEM_GET_STORAGE_LOCATION, &location);
    EXPECT_EQ(location, 7);
    // Storage items never merge, and Unstack returns an empty handle even for 1.
    EXPECT_EQ(crate->Stack(copy, 1), 0);
    EXPECT_FALSE(crate->Unstack(1));
}

TEST_F(InventoryItemsTest, MissionCarriesOnlyItsData)
{
    uint32_t type = Define("errand", "mission", "0", {{"LongDesc", "go"}});
    InventoryItemRef errand = Make(type);
    std::string text;
    // A mission answers 0 for the extended description and leaves the string untouched, even
    // though its definition has LongDesc.
    EXPECT_EQ(errand->Do(ITEM_GET_EXTENDED_DESC, &text), 0);
    EXPECT_EQ(text, "");
    errand->Do(ITEM_SET_DATA, "step 1");
    const char* before = nullptr;
    errand->Do(ITEM_GET_DATA, &before);
    // Setting text equal to the current data keeps the same stored pointer.
    errand->Do(ITEM_SET_DATA, "step 1");
    const char* after = nullptr;
    errand->Do(ITEM_GET_DATA, &after);
    EXPECT_EQ(before, after) << "an equal text is left alone";

    InventoryItemRef other = Make(type);
    RoundTrip(errand, other);
    other->Do(ITEM_GET_DATA, &after);
    EXPECT_STREQ(after, "step 1");
    InventoryItemRef empty = Make(type);
    // Writing an item whose data was never set sends the literal text "(null)", and the reader
    // stores that as real text.
    RoundTrip(empty, other);
    other->Do(ITEM_GET_DATA, &after);
    EXPECT_STREQ(after, "(null)") << "a null text travels as (null)";

    std::string longText(20000, 'm');
    errand->Do(ITEM_SET_DATA, longText.c_str());
    RoundTrip(errand, other);
    other->Do(ITEM_GET_DATA, &after);
    // A 20000-character text comes back cut to 16383 characters.
    EXPECT_EQ(std::string(after).size(), 16383u);
    EXPECT_EQ(errand->Stack(other, 1), 0);
}

TEST_F(InventoryItemsTest, GeneralItemTextsComeFromItsStateNotItsDefinition)
{
    uint32_t type = Define("good", "generalitem", "0", {{"Name", "Def name"}, {"Volume", "4"}, {"Mass", "2"}});
    InventoryItemRef good = Make(type);
    const char* name = "x";
    // The definition's Name is not used: a general item answers ITEM_GET_NAME only from a name set
    // on the item itself.
    EXPECT_EQ(good->Do(ITEM_GET_NAME, &name), 0);
    EXPECT_EQ(name, nullptr);
    // Volume is still read from the definition as a base key.
    EXPECT_EQ(Generic(good)->volume, 4);

    BufferedEncodeBuffer buffer(65536);
    buffer.BeginWrite();
    good->GetState(&buffer);
    buffer.EndWrite();
    buffer.BeginRead();
    char text[64];
    // The state opens with five strings. The first, written from a null text, reads back as
    // "(null)" with length 6. The next four null texts come out empty. After them come 0, the
    // volume 4 and the mass 2.
    EXPECT_EQ(buffer.GetString(text, sizeof text, 5), 6);
    EXPECT_STREQ(text, "(null)");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.GetString(text, sizeof text, 5), 0) << "own text " << i;
    EXPECT_EQ(buffer.GetUInt32(28), 0u);
    EXPECT_EQ(buffer.GetUInt32(28), 4u);
    EXPECT_EQ(buffer.GetFloat32(20), 2.0f);

    good->Do(ITEM_SET_NAME, "Ore");
    good->Do(ITEM_SET_DESC, "rock");
    good->Do(ITEM_SET_ICON, "ore.png");
    good->Do(ITEM_SET_DATA, "grade 2");
    good->Do(ITEM_SET_PRICE, 120);
    Generic(good)->mass = 0.25f;
    Generic(good)->volume = 9;
    // `other` shares the definition but none of the values set on `good`. Everything checked below
    // must come through the state.
    InventoryItemRef other = Make(type);
    RoundTrip(good, other);
    const char* got = nullptr;
    EXPECT_EQ(other->Do(ITEM_GET_NAME, &got), 1);
    EXPECT_STREQ(got, "Ore");
    other->Do(ITEM_GET_ICON, &got);
    EXPECT_STREQ(got, "ore.png");
    // LongDesc was never set, yet after the round trip it is an empty text rather than null, so
    // the command answers 1.
    EXPECT_EQ(other->Do(ITEM_GET_LONG_DESC, &got), 1) << "decoded as the empty text";
    int price = 0;
    other->Do(ITEM_GET_PRICE, &price);
    EXPECT_EQ(price, 120);
    EXPECT_EQ(Generic(other)->volume, 9);
    EXPECT_EQ(Generic(other)->mass, 0.25f);
}

TEST_F(InventoryItemsTest, GeneralItemsStackOnEqualMassDataNameAndDescription)
{
    uint32_t type = Define("good", "generalitem", "0", {});
    auto make = [&](const char* desc, int price) {
        InventoryItemRef item = Make(type);
        item->Do(ITEM_SET_NAME, "Ore");
        if (desc)
            item->Do(ITEM_SET_DESC, desc);
        item->Do(ITEM_SET_PRICE, price);
        return item;
    };
    InventoryItemRef base = make("rock", 10);
    InventoryItemRef cheaper = make("rock", 5);
    // Merging checks mass, data, name and description, not price. Stacking one unit adds 1 to the
    // quantity, giving 2.
    EXPECT_EQ(base->Stack(cheaper, 1), 1) << "price is not compared";
    EXPECT_EQ(base->GetQuantity(), 2);
    InventoryItemRef other = make("gem", 10);
    EXPECT_EQ(base->Stack(other, 1), 0);
    InventoryItemRef heavier = make("rock", 10);
    Generic(heavier)->mass = 1.0f;
    EXPECT_EQ(base->Stack(heavier, 1), 0);
    InventoryItemRef plain = make(nullptr, 10);
    // `plain` holds an empty description and `none` holds a null one. The merge still succeeds,
    // because null compares as "".
    plain->Do(ITEM_SET_DESC, "");
    InventoryItemRef none = make(nullptr, 10);
    EXPECT_EQ(plain->Stack(none, 1), 1) << "a null description compares as the empty text";

    base->Do(ITEM_SET_DATA, "lot 4");
    Generic(base)->quantity = 5;
    // Splitting 2 off a stack of 5 leaves 3. The new item carries the data, description and price.
    InventoryItemRef split = base->Unstack(2);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->GetQuantity(), 2);
    EXPECT_EQ(base->GetQuantity(), 3);
    const char* text = nullptr;
    split->Do(ITEM_GET_DATA, &text);
    EXPECT_STREQ(text, "lot 4");
    split->Do(ITEM_GET_DESC, &text);
    EXPECT_STREQ(text, "rock");
    // The icon was never set on the source, so the split item has none to report.
    EXPECT_EQ(split->Do(ITEM_GET_ICON, &text), 0) << "only the texts it holds";
    int price = 0;
    split->Do(ITEM_GET_PRICE, &price);
    EXPECT_EQ(price, 10);
}
