// Add-on definitions, the add-on base and the live add-on registry.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/paramtable.h"

namespace {

// Counts the registry entries whose value is this add-on, under any key: 1 while it is live, 0
// once its last reference is gone.
size_t Registered(const AddOn* addon)
{
    size_t n = 0;
    for (const auto& [key, live] : LiveAddOnRegistry())
        n += live == addon;
    return n;
}

// The add-ons registered under the definition of `name`, in order.
std::vector<AddOn*> RegisteredUnder(const AddOnDefManager& store, const char* name)
{
    std::vector<AddOn*> out;
    const AddOnDef* def = store.FindDef(name);
    if (!def)
        return out;
    // The registry is keyed by the definition's name object, not by the name text. This is why a
    // definition made again after Clear no longer reaches the clones of the old one.
    auto range = LiveAddOnRegistry().equal_range(def->name.get());
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

class AddOnTest : public ::testing::Test {
protected:
    // Returns AddDef's own result, where 1 means the definition was accepted.
    int Define(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        for (const auto& [key, value] : pairs)
            table.SetParameter(key, value);
        return store.AddDef(name, table);
    }

    AddOnDefManager store;
};

}  // namespace

TEST_F(AddOnTest, TypeSelectsOneOfEightKinds)
{
    struct Case {
        const char* type;
        int accepted;
    } cases[] = {
        {"0", 1}, {"3", 1}, {"7", 1}, {"7abc", 1}, {"8", 0}, {"-1", 0}, {"x7", 0}, {"", 0}, {nullptr, 0},
        {" 3", 0}, {"+3", 0}, {"-0", 0},
        {"99999999999999999999999", 0},
    };
    // Each case gets a new name (kind0, kind1, …), so no case redefines an earlier one. Redefining
    // a name would be accepted even without a valid Type.
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "kind" + std::to_string(n++);
        ParameterTable table;
        table.SetParameter("Type", c.type);
        table.SetParameter("GridPower", "5");
        EXPECT_EQ(store.AddDef(name.c_str(), table), c.accepted) << (c.type ? c.type : "(none)");
        // An accepted table is emptied. A rejected one keeps both keys, or only GridPower when
        // Type was null or empty: "8" leaves 2, while "" and nullptr leave 1.
        EXPECT_EQ(table.Count(), c.accepted ? 0u : (c.type && *c.type ? 2u : 1u)) << "rejected tables stay whole";
        EXPECT_EQ(store.FindDef(name.c_str()) != nullptr, c.accepted == 1);
    }
    EXPECT_EQ(store.FindDef("kind1")->kind, AddOnKind::Engine);
    EXPECT_EQ(store.FindDef("kind3")->kind, AddOnKind::Passive) << "\"7abc\" reads as 7";
    // A null name is rejected even when the table is empty.
    EXPECT_EQ(store.AddDef(nullptr, *std::make_unique<ParameterTable>()), 0);
}

TEST_F(AddOnTest, BasePartAndValuesByKind)
{
    // GridUsage "x" reads as 0 (see gridusage below), so the definition is still accepted.
    ASSERT_EQ(Define("cell", {{"Type", "2"}, {"GridPower", "12"}, {"GridUsage", "x"}, {"Icon", "cell.png"}}), 1);
    ASSERT_EQ(Define("plate", {{"Type", "7"}, {"GridPower", "4"}}), 1);
    ASSERT_EQ(Define("gun", {{"Type", "1"}, {"MaxMissiles", "6"}, {"GridUsage", "3"}}), 1);

    AddOn* cell = store.CreateAddOn("cell");
    ASSERT_NE(cell, nullptr);
    // CreateAddOn hands out one reference, which the test drops with Release at its end.
    EXPECT_EQ(cell->refcount, 1);
    EXPECT_EQ(cell->gridpower, 12);
    EXPECT_EQ(cell->gridusage, 0);
    EXPECT_STREQ(cell->icon, "cell.png");
    EXPECT_EQ(cell->itemid, 0u);
    EXPECT_EQ(cell->mountorientation.w, 1.0f);
    EXPECT_STREQ(cell->DefinitionName(), "cell");

    AddOn* plate = store.CreateAddOn("plate");
    AddOn* gun = store.CreateAddOn("gun");
    struct Case {
        AddOn* addon;
        int key;
        float want;
    } cases[] = {
        {cell, AddOnValue::Ammo, -1.0f},     {cell, AddOnValue::GridPower, 12.0f},
        {plate, AddOnValue::GridPower, 0.0f}, {plate, AddOnValue::Ammo, 0.0f},
        {gun, AddOnValue::MaxAmmo, 6.0f},    {gun, AddOnValue::GridUsage, 3.0f},
    };
    // GetValue answers by kind, not from the fields. The plate holds GridPower 4, yet asking it
    // for GridPower gives 0, while the cell gives its 12, and its Ammo gives -1.
    for (const Case& c : cases)
        EXPECT_EQ(c.addon->GetValue(c.key), c.want) << c.addon->DefinitionName() << " key " << c.key;

    // The launcher's count is clamped to [0, MaxMissiles].
    int rounds = 9;
    // 9 is clamped to MaxMissiles 6; then AddAmmo of -4 gives 6 - 4 = 2.
    gun->SetValue(AddOnValue::Ammo, &rounds);
    EXPECT_EQ(gun->GetValue(AddOnValue::Ammo), 6.0f);
    rounds = -4;
    gun->SetValue(AddOnValue::AddAmmo, &rounds);
    EXPECT_EQ(gun->GetValue(AddOnValue::Ammo), 2.0f);
    plate->SetValue(AddOnValue::Ammo, &rounds);  // ignored
    for (AddOn* addon : {cell, plate, gun})
        addon->Release();
}

TEST_F(AddOnTest, ClonesCopyTheBaseButNotCountOrItem)
{
    ASSERT_EQ(Define("p", {{"Type", "7"}, {"GridPower", "2"}}), 1);
    AddOn* original = store.CreateAddOn("p");
    original->itemid = 17;
    original->mountposition = GVector{1, 2, 3};
    // The extra reference lets one Release below leave the original registered.
    original->AddRef();
    AddOn* copy = original->Clone();
    EXPECT_EQ(copy->refcount, 1);
    EXPECT_EQ(copy->itemid, 0u);
    EXPECT_EQ(copy->mountposition.y, 2.0f);
    EXPECT_EQ(copy->gridpower, 2);
    // The prototype was registered first, then the add-on made from it, then the clone, in that
    // order.
    std::vector<AddOn*> expected = {store.GetPrototype("p"), original, copy};
    EXPECT_EQ(RegisteredUnder(store, "p"), expected);
    original->Release();
    EXPECT_EQ(Registered(original), 1u) << "still held once";
    original->Release();
    copy->Release();
    // After both releases of the original and the clone's single release, only the store's
    // prototype stays registered.
    expected = {store.GetPrototype("p")};
    EXPECT_EQ(RegisteredUnder(store, "p"), expected);
}

TEST_F(AddOnTest, RedefinitionReloadsEveryLiveAddOnAndKeepsTheKind)
{
    ASSERT_EQ(Define("eq", {{"Type", "7"}, {"GridPower", "1"}, {"Icon", "old.png"}}), 1);
    AddOn* a = store.CreateAddOn("eq");
    AddOn* b = store.CreateAddOn("eq");
    AddOn* gone = store.CreateAddOn("eq");
    b->mountposition = GVector{0, 1, 0};  // as on a port
    gone->Release();

    ASSERT_EQ(Define("eq", {{"Type", "2"}, {"GridPower", "8"}, {"Icon", "new.png"}}), 1);
    // The kind stays Passive from the first Type 7, even though the stored Type parameter now
    // reads "2".
    EXPECT_EQ(store.FindDef("eq")->kind, AddOnKind::Passive);
    // The reload reaches the prototype and both add-ons still held; gone was released before the
    // redefinition.
    for (AddOn* addon : {store.GetPrototype("eq"), a, b}) {
        EXPECT_EQ(addon->gridpower, 8);
        EXPECT_STREQ(addon->icon, "new.png");
        EXPECT_EQ(addon->GetValue(AddOnValue::GridPower), 0.0f) << "still passive";
    }
    EXPECT_STREQ(store.GetParameter("eq", "Type"), "2");
    a->Release();
    b->Release();
}

TEST_F(AddOnTest, ClearLeavesClonesWithWhatTheyRead)
{
    ASSERT_EQ(Define("c", {{"Type", "7"}, {"GridUsage", "6"}, {"Icon", "c.png"}}), 1);
    AddOn* clone = store.CreateAddOn("c");
    AddOn* prototype = store.GetPrototype("c");
    EXPECT_EQ(Registered(prototype), 1u);
    // Clear drops the definitions, but the clone keeps its registry entry and the values it
    // already read.
    store.Clear();
    EXPECT_EQ(store.FindDef("c"), nullptr);
    EXPECT_EQ(Registered(clone), 1u);
    EXPECT_STREQ(clone->icon, "c.png") << "the clone shares the parameters it read";
    EXPECT_EQ(clone->gridusage, 6);

    // A new definition of the same name is a different key: redefining it
    // does not reach the survivor.
    ASSERT_EQ(Define("c", {{"Type", "7"}, {"GridUsage", "1"}}), 1);
    AddOn* fresh = store.CreateAddOn("c");
    // A table without Type is accepted here because "c" already exists, and it updates only the
    // new definition's add-ons.
    ASSERT_EQ(Define("c", {{"GridUsage", "2"}}), 1);
    EXPECT_EQ(fresh->gridusage, 2);
    EXPECT_EQ(clone->gridusage, 6);
    EXPECT_STREQ(clone->DefinitionName(), "c");
    fresh->Release();
    clone->Release();
}

TEST_F(AddOnTest, UnknownNamesGiveNothing)
{
    // Failed lookups must not register anything, so the registry size is compared before and
    // after.
    size_t before = LiveAddOnRegistry().size();
    EXPECT_EQ(store.CreateAddOn("nope"), nullptr);
    EXPECT_EQ(store.GetPrototype("nope"), nullptr);
    EXPECT_EQ(store.CreateAddOn(nullptr), nullptr);
    EXPECT_EQ(store.GetParameter("nope", "Type"), nullptr);
    EXPECT_EQ(LiveAddOnRegistry().size(), before);
}

TEST_F(AddOnTest, PreloadBuildsEveryPrototypeOnce)
{
    ASSERT_EQ(Define("b", {{"Type", "7"}}), 1);
    ASSERT_EQ(Define("a", {{"Type", "0"}}), 1);
    // Built before the preload, so the preload must keep this same prototype rather than build
    // another.
    AddOn* built = store.GetPrototype("b");
    store.PreloadPrototypes();
    EXPECT_EQ(store.GetPrototype("b"), built);
    EXPECT_NE(store.FindDef("a")->prototype, nullptr);
    EXPECT_EQ(RegisteredUnder(store, "a").size(), 1u);
}

TEST_F(AddOnTest, TheLoaderFeedsTheLiveStoreOnly)
{
    ParameterTable table;
    table.SetParameter("Type", "7");
    // Dispatch with "addon" feeds the most recently constructed AddOnDefManager, here store.
    ASSERT_TRUE(ParameterTableLoader::Dispatch("addon", DefinitionInfo{"loaded", "x", "0"}, table));
    EXPECT_NE(store.FindDef("loaded"), nullptr);
    EXPECT_EQ(AddOnDefManager::Get(), &store);
    {
        AddOnDefManager other;
        // The newer manager takes over while it lives. When it is destroyed, Get returns null; it
        // does not go back to store.
        EXPECT_EQ(AddOnDefManager::Get(), &other);
    }
    EXPECT_EQ(AddOnDefManager::Get(), nullptr);
    // Type is set again because the accepted definition above emptied the table.
    table.SetParameter("Type", "7");
    EXPECT_TRUE(ParameterTableLoader::Dispatch("addon", DefinitionInfo{"late", "x", "0"}, table));
    // Dispatch still reports true, but with no store the table keeps its one parameter.
    EXPECT_EQ(table.Count(), 1u) << "refused without a store";
}

// --- Energy and ammunition rules -----------------------------------------------------

namespace {

class EnergyCarrier : public Object {
public:
    // Command 18 reads a float*, records the amount asked, and pays it only when the energy covers
    // it; any other command answers 0.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        long answer = 0;
        if (command == 18) {
            float* amount = va_arg(args, float*);
            asked = *amount;
            answer = energy >= *amount;
            if (answer)
                energy -= *amount;
        }
        va_end(args);
        return answer;
    }
    float energy = 10.0f;
    float asked = 0.0f;
};

class ShipLikeItem : public GenericInventoryItem {
public:
    ShipLikeItem() : GenericInventoryItem(1, DefParams()) {}
    int DoV(int command, va_list args) override
    {
        // Succeeds only for amounts up to 5, so 2.5 passes and 6 fails.
        if (command == ITEM_DRAIN_ENERGY) {
            drained = va_arg(args, double);
            return drained <= 5.0;
        }
        if (command == ITEM_SYNC_AMMO) {
            synced = va_arg(args, int);
            return 0;
        }
        return GenericInventoryItem::DoV(command, args);
    }
    double drained = 0;
    int synced = 0;
};

}  // namespace

TEST(AddOnRules, EnergyComesFromTheItemElseFromTheCarrier)
{
    EnergyCarrier carrier;
    InventoryItemRef none;
    // 10 - 4 leaves 6. The next request of 7 is refused and pays nothing, but it is still recorded
    // as asked.
    EXPECT_TRUE(DrawAddOnEnergy(none, &carrier, 4.0f));
    EXPECT_EQ(carrier.energy, 6.0f);
    EXPECT_FALSE(DrawAddOnEnergy(none, &carrier, 7.0f));
    EXPECT_EQ(carrier.asked, 7.0f);
    // With neither an item nor a carrier there is nothing to draw from.
    EXPECT_FALSE(DrawAddOnEnergy(none, nullptr, 1.0f));

    auto* ship = new ShipLikeItem();
    InventoryItemRef item(ship);
    EXPECT_TRUE(DrawAddOnEnergy(item, &carrier, 2.5f));
    EXPECT_EQ(ship->drained, 2.5);
    EXPECT_FALSE(DrawAddOnEnergy(item, &carrier, 6.0f));
    // Both draws went to the item, so the carrier's 6 is unchanged even after the refused 6.
    EXPECT_EQ(carrier.energy, 6.0f) << "the carrier is not asked when there is an item";

    ReportAddOnAmmo(item, 41);
    EXPECT_EQ(ship->synced, 41);
    // An empty ref is accepted here; nothing is checked after the call.
    ReportAddOnAmmo(none, 41);
}
