// The add-on item: rounds, the live add-on, state, stacks and containers.
#include <vector>

#include "itemfixture.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"

namespace {

// Records the commands it gets, with the item of 5 and 45.
class RecordingContainer : public GenericInventoryItem {
public:
    using GenericInventoryItem::GenericInventoryItem;
    // Records every command it is sent and returns 0 for all of them. Only for ITEM_CONNECT_ADDON
    // and ITEM_DISCONNECT_ADDON does it read the first variadic argument as the item pointer, so
    // the tests can check both which commands arrived and which item each one named.
    int DoV(int command, va_list args) override
    {
        commands.push_back(command);
        if (command == ITEM_CONNECT_ADDON || command == ITEM_DISCONNECT_ADDON)
            items.push_back(va_arg(args, InventoryItemIF*));
        return 0;
    }
    std::vector<int> commands;
    std::vector<InventoryItemIF*> items;
};

// The fixture registers the "addon" item class, defines two add-ons and three item types that use
// them. "lost item" names an add-on that is never defined, so anything it looks up through the
// add-on store fails. The launcher's MaxMissiles of 20 is the per-unit maximum the later cases
// scale by quantity.
class AddonItemTest : public ItemFixture {
protected:
    AddonItemTest()
    {
        InstallHuffmanContextTables();
        store.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        DefineAddOn("launcher", {{"Type", "1"}, {"MaxMissiles", "20"}, {"GridPower", "7"}, {"GridUsage", "3"}});
        DefineAddOn("plate", {{"Type", "7"}});
        ammoType = Define("launcher item", "addon", "0",
                          {{"AddOn", "launcher"}, {"DefaultAmmoQuantity", "10"}, {"DefLoc", "Nose"},
                           {"AmmoName", "Dart"}, {"AmmoDesc", "d"}, {"AmmoIcon", "dart.png"}});
        plainType = Define("plate item", "addon", "0", {{"AddOn", "plate"}});
        lostType = Define("lost item", "addon", "0", {{"AddOn", "nosuchaddon"}, {"DefaultAmmoQuantity", "4"}});
    }
    // Each name is new to the store, so AddDef must return 1. ASSERT_EQ is allowed here because
    // this helper returns void.
    void DefineAddOn(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        FillTable(table, pairs);
        ASSERT_EQ(addons.AddDef(name, table), 1);
    }
    // A new add-on item with `quantity` units holding `ammo` rounds.
    AddonItem* Make(uint32_t typeId, double quantity, int32_t ammo, InventoryItemRef& ref)
    {
        // Sets quantity and m_ammo directly after creation, so a case can start above the cap (35
        // rounds in one unit) or with -1 for "no ammunition". EXPECT_NE is used instead of
        // ASSERT_NE because gtest's ASSERT macros need a void function, and this one returns a
        // pointer.
        ref = ItemFixture::Make(typeId);
        auto* item = dynamic_cast<AddonItem*>(ref.Get());
        EXPECT_NE(item, nullptr);
        item->quantity = quantity;
        item->m_ammo = ammo;
        return item;
    }

    AddOnDefManager addons;
    uint32_t ammoType = 0;
    uint32_t plainType = 0;
    uint32_t lostType = 0;
};

}  // namespace

TEST_F(AddonItemTest, KeysOfTheDefinition)
{
    InventoryItemRef ref;
    AddonItem* item = Make(ammoType, 1, 10, ref);
    EXPECT_EQ(item->classtype, 2u);
    EXPECT_EQ(item->m_defaultammo, 10);
    EXPECT_STREQ(item->m_addonname, "launcher");
    struct Case {
        int command;
        int result;
        const char* text;
    } cases[] = {
        {ITEM_GET_AMMO_NAME, 1, "Dart"},   {ITEM_GET_AMMO_DESC, 1, "d"},
        {ITEM_GET_AMMO_LONG_DESC, 0, nullptr}, {ITEM_GET_AMMO_ICON, 1, "dart.png"},
        {ITEM_GET_DEFAULT_LOCATION, 1, "Nose"},
    };
    for (const Case& c : cases) {
        // The "unset" sentinel shows that a command which returns 0, such as the missing long
        // description, still writes nullptr to the output instead of leaving it alone.
        const char* out = "unset";
        EXPECT_EQ(item->Do(c.command, &out), c.result) << c.command;
        if (c.text)
            EXPECT_STREQ(out, c.text);
        else
            EXPECT_EQ(out, nullptr);
    }
    InventoryItemRef plainRef;
    // The plate definition has no DefLoc, so the location command returns 1 but writes nullptr. It
    // has no DefaultAmmoQuantity either, so m_defaultammo is -1.
    AddonItem* plain = Make(plainType, 1, -1, plainRef);
    const char* where = "unset";
    EXPECT_EQ(plain->Do(ITEM_GET_DEFAULT_LOCATION, &where), 1);
    EXPECT_EQ(where, nullptr);
    EXPECT_EQ(plain->m_defaultammo, -1);
}

// An m_ammo of -1 means the item takes no ammunition. Its maximum reads back as -1, a take does
// nothing, and a reload hands all 5 requested rounds back through out. Its state neither writes
// nor reads a count.
TEST_F(AddonItemTest, AnItemWithoutAmmunition)
{
    InventoryItemRef ref;
    AddonItem* item = Make(plainType, 1, -1, ref);
    int out = 0;
    EXPECT_EQ(item->Do(ITEM_GET_MAX_AMMO, &out), 1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(item->Do(ITEM_TAKE_AMMO, 3), 0);
    EXPECT_EQ(item->m_ammo, -1);
    EXPECT_EQ(item->Do(ITEM_REP_RELOAD, 5, &out), 1);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(item->m_ammo, -1);

    BufferedEncodeBuffer buffer(32);
    buffer.BeginWrite();
    item->GetState(&buffer);
    // EndWrite returning 0 shows GetState wrote nothing. The 99 written next is then ignored by
    // SetState.
    EXPECT_EQ(buffer.EndWrite(), 0) << "the state carries nothing";
    buffer.BeginWrite();
    buffer.PutInt32(99, 0);
    buffer.EndWrite();
    buffer.BeginRead();
    item->SetState(&buffer);
    EXPECT_EQ(item->m_ammo, -1);
}

// Traced with the launcher's 20 per unit. For 2 units holding 30, the cap is 40, so a reload of 15
// fits 10 and returns 5. A take of 10 from 4 stops at 0. A reload of INT_MAX into 0 rounds fits 20
// and returns 2147483647 - 20 = 2147483627, with no overflow.
TEST_F(AddonItemTest, LoadingAndTakingRounds)
{
    struct Case {
        double quantity;
        int32_t ammo;
        int command;
        int n;
        int32_t wantAmmo;
        int wantOut;
    } cases[] = {
        {2, 30, ITEM_REP_RELOAD, 15, 40, 5},
        {2, 30, ITEM_RELOAD, 5, 35, 0},
        {1, 4, ITEM_TAKE_AMMO, 10, 0, -7},
        {1, 4, ITEM_TAKE_AMMO, 3, 1, -7},
        {1, 0, ITEM_REP_RELOAD, 2147483647, 20, 2147483627},
    };
    for (const Case& c : cases) {
        InventoryItemRef ref;
        AddonItem* item = Make(ammoType, c.quantity, c.ammo, ref);
        // The -7 sentinel stays put for ITEM_TAKE_AMMO, which is given no output pointer.
        // ITEM_RELOAD overwrites it with 0.
        int out = -7;
        if (c.command == ITEM_TAKE_AMMO)
            item->Do(c.command, c.n);
        else
            EXPECT_EQ(item->Do(c.command, c.n, &out), 1);
        EXPECT_EQ(item->m_ammo, c.wantAmmo) << c.command << " " << c.n;
        EXPECT_EQ(out, c.wantOut) << c.command << " " << c.n;
    }
}

// With 3 units, both the ammunition maximum and the cargo maximum are 3 × 20 = 60, and the current
// cargo is the 5 rounds held. Grid power and usage are the add-on's GridPower and GridUsage.
TEST_F(AddonItemTest, MaximumAndGridComeFromTheAddOn)
{
    InventoryItemRef ref;
    AddonItem* item = Make(ammoType, 3, 5, ref);
    int out = 0;
    EXPECT_EQ(item->Do(ITEM_GET_MAX_AMMO, &out), 1);
    EXPECT_EQ(out, 60);
    EXPECT_EQ(item->Do(ITEM_GET_MAX_CARGO, &out), 1);
    EXPECT_EQ(out, 60);
    EXPECT_EQ(item->Do(ITEM_GET_CUR_CARGO, &out), 1);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(item->Do(ITEM_GET_GRID_POWER, &out), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(item->Do(ITEM_GET_GRID_USAGE, &out), 1);
    EXPECT_EQ(out, 3);

    // A definition the add-on store does not know: no per-unit maximum.
    InventoryItemRef lostRef;
    // With no add-on definition there is no maximum. The command returns 0 and leaves out at 123,
    // and grid power reads 0. A reload of 3 then keeps nothing: the 4 rounds held and the 3
    // requested all come back, so out is 7 and m_ammo is 0.
    AddonItem* lost = Make(lostType, 1, 4, lostRef);
    out = 123;
    EXPECT_EQ(lost->Do(ITEM_GET_MAX_AMMO, &out), 0);
    EXPECT_EQ(out, 123);
    EXPECT_EQ(lost->Do(ITEM_GET_GRID_POWER, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(lost->GetAddOn(), nullptr);
    EXPECT_EQ(lost->Do(ITEM_REP_RELOAD, 3, &out), 1);
    EXPECT_EQ(lost->m_ammo, 0) << "nothing fits without a maximum";
    EXPECT_EQ(out, 7);
    EXPECT_EQ(lost->Do(1), 0);
    EXPECT_EQ(lost->Do(2), 0);
}

TEST_F(AddonItemTest, TheLiveAddOnCarriesTheRounds)
{
    InventoryItemRef ref;
    AddonItem* item = Make(ammoType, 1, 12, ref);
    item->itemid = 77;
    // GetAddOn builds the live add-on once and returns the same one afterwards. The add-on takes
    // the item's id and starts with one reference and the item's 12 rounds.
    AddOn* addon = item->GetAddOn();
    ASSERT_NE(addon, nullptr);
    EXPECT_EQ(item->GetAddOn(), addon);
    EXPECT_EQ(addon->itemid, 77u);
    EXPECT_EQ(addon->refcount, 1);
    EXPECT_EQ(addon->GetValue(AddOnValue::Ammo), 12.0f);

    int rounds = 9;
    addon->SetValue(AddOnValue::Ammo, &rounds);
    // ITEM_SYNC_AMMO with the matching id 77 copies the add-on's count (9) into m_ammo. From then
    // on, takes and reloads write through to the add-on: 9 - 4 = 5, and a reload of 100 fills to
    // 20 and returns 85.
    EXPECT_EQ(item->Do(ITEM_SYNC_AMMO, 77), 0);
    EXPECT_EQ(item->m_ammo, 9);
    item->Do(ITEM_TAKE_AMMO, 4);
    EXPECT_EQ(addon->GetValue(AddOnValue::Ammo), 5.0f);
    int out = 0;
    item->Do(ITEM_REP_RELOAD, 100, &out);
    EXPECT_EQ(addon->GetValue(AddOnValue::Ammo), 20.0f);
    EXPECT_EQ(out, 85);

    rounds = 3;
    addon->SetValue(AddOnValue::Ammo, &rounds);
    // ReleaseAddOn copies the add-on's count (3) back into m_ammo before clearing m_addon, so the
    // next GetAddOn starts a new add-on from 3.
    item->ReleaseAddOn();
    EXPECT_EQ(item->m_addon, nullptr);
    EXPECT_EQ(item->m_ammo, 3);
    AddOn* again = item->GetAddOn();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetValue(AddOnValue::Ammo), 3.0f);

    // Dropping the only reference to the item removes its live add-on from the registry, which
    // shrinks it by one.
    size_t live = LiveAddOnRegistry().size();
    ref.Reset();
    EXPECT_EQ(LiveAddOnRegistry().size(), live - 1) << "the item releases its add-on";
}

TEST_F(AddonItemTest, ClonesStartWithoutALiveAddOn)
{
    InventoryItemRef ref;
    AddonItem* item = Make(ammoType, 1, 8, ref);
    item->GetAddOn();
    // A clone copies the count and the ammunition name but starts with no live add-on.
    InventoryItemRef copyRef = item->Clone();
    auto* copy = dynamic_cast<AddonItem*>(copyRef.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_addon, nullptr);
    EXPECT_EQ(copy->m_ammo, 8);
    EXPECT_STREQ(copy->m_ammoname, "Dart");
}

// GetState caps the writer's own m_ammo before writing it. With 1 unit, 35 becomes 20. With
// quantity 0, the cap is one unit's 20, yet a reader with quantity 0 keeps 0. With 3 units, 45 is
// written unchanged, and a 2-unit reader caps it at 40.
TEST_F(AddonItemTest, StateRoundTripAndCaps)
{
    struct Case {
        double quantity;
        int32_t ammo;
        int32_t written;       // what GetState writes
        int32_t readQuantity;  // quantity of the reading item
        int32_t read;          // what SetState leaves
    } cases[] = {
        {2, 30, 30, 2, 30},
        {0, 50, 20, 0, 0},   // quantity 0: one unit's maximum written, 0 read
        {1, 35, 20, 1, 20},
        {3, 45, 45, 2, 40},
    };
    for (const Case& c : cases) {
        InventoryItemRef writerRef, readerRef;
        AddonItem* writer = Make(ammoType, c.quantity, c.ammo, writerRef);
        BufferedEncodeBuffer buffer(32);
        buffer.BeginWrite();
        writer->GetState(&buffer);
        buffer.EndWrite();
        EXPECT_EQ(writer->m_ammo, c.written);
        buffer.BeginRead();
        EXPECT_EQ(buffer.GetInt32(0), c.written);

        AddonItem* reader = Make(ammoType, c.readQuantity, 0, readerRef);
        buffer.BeginRead();
        reader->SetState(&buffer);
        EXPECT_EQ(reader->m_ammo, c.read) << c.quantity << " " << c.ammo;
    }
    // A negative count from a state is replaced by the maximum.
    InventoryItemRef ref;
    // GetAddOn runs first so the check below can show the replacement count also reaches the live
    // add-on.
    AddonItem* item = Make(ammoType, 1, 0, ref);
    item->GetAddOn();
    BufferedEncodeBuffer buffer(32);
    buffer.BeginWrite();
    buffer.PutInt32(-5, 0);
    buffer.EndWrite();
    buffer.BeginRead();
    item->SetState(&buffer);
    EXPECT_EQ(item->m_ammo, 20);
    EXPECT_EQ(item->m_addon->GetValue(AddOnValue::Ammo), 20.0f);
}

TEST_F(AddonItemTest, StacksShareTheirRounds)
{
    InventoryItemRef mineRef, otherRef;
    AddonItem* mine = Make(ammoType, 1, 3, mineRef);
    Make(ammoType, 1, 7, otherRef);
    // The call returns the 2 units taken, and the stack grows from 1 to 3 units holding 17 rounds.
    EXPECT_EQ(mine->Stack(otherRef, 2), 2);
    EXPECT_EQ(mine->m_ammo, 17);
    EXPECT_EQ(mine->quantity, 3.0);

    InventoryItemRef bigRef;
    AddonItem* big = Make(ammoType, 3, 50, bigRef);
    // Splitting 1 unit off 3 units holding 50 gives the new item one unit's maximum of 20 and
    // leaves 30 on 2 units.
    InventoryItemRef split = big->Unstack(1);
    ASSERT_TRUE(split);
    EXPECT_EQ(dynamic_cast<AddonItem*>(split.Get())->m_ammo, 20);
    EXPECT_EQ(big->m_ammo, 30);
    EXPECT_EQ(big->GetQuantity(), 2);

    // Splitting off more rounds than the stack holds takes what is there,
    // never more; a split of the whole stack or more makes nothing.
    InventoryItemRef lowRef;
    AddonItem* low = Make(ammoType, 3, 15, lowRef);
    // Two split units could hold 40, but only 15 are there, so the split takes all 15. Splitting 1
    // unit off the remaining single unit returns an empty ref and changes nothing.
    InventoryItemRef lowSplit = low->Unstack(2);
    ASSERT_TRUE(lowSplit);
    EXPECT_EQ(dynamic_cast<AddonItem*>(lowSplit.Get())->m_ammo, 15);
    EXPECT_EQ(low->m_ammo, 0);
    EXPECT_FALSE(low->Unstack(1));
    EXPECT_EQ(low->m_ammo, 0);
    EXPECT_EQ(low->GetQuantity(), 1);

    InventoryItemRef plainRef;
    AddonItem* plain = Make(plainType, 3, -1, plainRef);
    // Items without ammunition keep -1 on both sides of a split.
    InventoryItemRef plainSplit = plain->Unstack(1);
    EXPECT_EQ(dynamic_cast<AddonItem*>(plainSplit.Get())->m_ammo, -1);
    EXPECT_EQ(plain->m_ammo, -1);
}

TEST_F(AddonItemTest, RedefinitionCapsTheRounds)
{
    InventoryItemRef aRef, bRef;
    AddonItem* a = Make(ammoType, 2, 18, aRef);
    AddonItem* b = Make(ammoType, 0, 18, bRef);
    // Redefining the existing type id with DefaultAmmoQuantity 6 caps live items at 6 per unit.
    // That takes 2 units from 18 down to 12, and treats quantity 0 as one unit, giving 6. Without
    // AmmoName, m_ammoname becomes nullptr.
    Define("launcher item", "addon", "0", {{"AddOn", "launcher"}, {"DefaultAmmoQuantity", "6"}},
           static_cast<int32_t>(ammoType));
    EXPECT_EQ(a->m_ammo, 12);
    EXPECT_EQ(b->m_ammo, 6);
    EXPECT_EQ(a->m_defaultammo, 6);
    EXPECT_EQ(a->m_ammoname, nullptr);
}

TEST_F(AddonItemTest, AttachAndDetachTellTheContainer)
{
    // The "ship" and "storage" classes both use RecordingContainer but have different class
    // numbers (1 and 4). They are added to the inventory as containers 1 and 2.
    store.RegisterItemClass("ship", [](uint32_t id, const DefParams& p) {
        return InventoryItemRef(new RecordingContainer(id, p));
    }, 1);
    store.RegisterItemClass("storage", [](uint32_t id, const DefParams& p) {
        return InventoryItemRef(new RecordingContainer(id, p));
    }, 4);
    InventoryItemRef ship = store.GetPrototype(Define("hull", "ship", "0", {}));
    InventoryItemRef box = store.GetPrototype(Define("box", "storage", "0", {}));
    inventory.Add(ship, 1);
    inventory.Add(box, 2);
    auto* shipLog = dynamic_cast<RecordingContainer*>(ship.Get());
    auto* boxLog = dynamic_cast<RecordingContainer*>(box.Get());

    InventoryItemRef ref;
    AddonItem* item = Make(ammoType, 1, 1, ref);
    item->containerid = 1;
    // Attach and Detach each send a connect or disconnect naming the item, followed by a
    // contents-changed notice to the container.
    item->Attach();
    item->Detach();
    EXPECT_EQ(shipLog->commands, (std::vector<int>{ITEM_CONNECT_ADDON, ITEM_CONTENTS_CHANGED,
                                                   ITEM_DISCONNECT_ADDON, ITEM_CONTENTS_CHANGED}));
    EXPECT_EQ(shipLog->items, (std::vector<InventoryItemIF*>{item, item}));

    item->containerid = 2;
    // In the storage container, Attach sends nothing, but Detach still sends the disconnect and
    // the contents-changed notice.
    item->Attach();
    EXPECT_TRUE(boxLog->commands.empty()) << "only a ship is told of an attach";
    item->Detach();
    EXPECT_EQ(boxLog->commands, (std::vector<int>{ITEM_DISCONNECT_ADDON, ITEM_CONTENTS_CHANGED}));
}
