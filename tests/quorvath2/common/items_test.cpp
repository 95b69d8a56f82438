// Inventory items and the item definition store.
#include <cstring>
#include <string>

#include "itemfixture.h"
#include "nq/utils/hash.h"
#include "quorvath2/common/inventoryitem.h"

namespace {

// This counts live items of the type, and a built prototype is included in the count.
size_t LiveCount(uint32_t typeId)
{
    return LiveItemIndex().count(typeId);
}

// Counts ITEM_CONTENTS_CHANGED; a container in the stand-in inventory.
class CountingItem : public GenericInventoryItem {
public:
    using GenericInventoryItem::GenericInventoryItem;
    // Each contents-changed notice is counted and answered with 0. Every other command goes to the
    // base class.
    int DoV(int command, va_list args) override
    {
        if (command == ITEM_CONTENTS_CHANGED) {
            ++changes;
            return 0;
        }
        return GenericInventoryItem::DoV(command, args);
    }
    // The copy constructor also copies the change count.
    InventoryItemRef Clone() override { return InventoryItemRef(new CountingItem(*this)); }
    int changes = 0;
};

InventoryItemRef MakeCounting(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new CountingItem(typeId, params));
}

CountingItem* Counting(const InventoryItemRef& ref)
{
    return dynamic_cast<CountingItem*>(ref.Get());
}

}  // namespace

// --- Definition store ---------------------------------------------------------

TEST_F(ItemFixture, DerivedIdsComeFromTheNameHash)
{
    // With id -1, Define derives the same id from the name.
    EXPECT_EQ(InventoryItemDefManager::DeriveId("generalitem"), 0x95988f8fu);
    EXPECT_EQ(Define("generalitem", "generalitem", "0", {}), 0x95988f8fu);
    // The client adds the built-in definition again with its explicit id:
    // that redefines the script's one and drops its keys.
    ParameterTable none;
    EXPECT_EQ(store.AddDef(DefinitionInfo{"generalitem", "generalitem", "0"}, none, 0x95988f8f), 0x95988f8fu);
    EXPECT_EQ(store.GetItemType("generalitem"), 0x95988f8fu);
}

TEST_F(ItemFixture, SameNameTwiceThroughTheLoaderCollides)
{
    uint32_t h = InventoryItemDefManager::DeriveId("A");
    for (int i = 0; i < 2; ++i) {
        ParameterTable table;
        FillTable(table, {{"Name", i ? "second" : "first"}});
        // Dispatch under "item" adds the definition and empties the caller's table. Defining "A" a
        // second time collides with the first definition.
        ASSERT_TRUE(ParameterTableLoader::Dispatch("item", DefinitionInfo{"A", "flag", "0"}, table));
        EXPECT_EQ(table.Count(), 0u) << "the store takes the pairs over";
    }
    char expected[128];
    snprintf(expected, sizeof expected, "WARNING: hash collision: A collided with A (hash=0x%08x).\n", h);
    // The collision is logged exactly once, using message entry 99 with both names and the hash.
    EXPECT_EQ(log.Count("hash collision"), 1);
    EXPECT_TRUE(log.Contains(expected)) << log.Joined();
    // The name now resolves to the newer definition at h + 1. Id h keeps the name and the first
    // definition's Name.
    EXPECT_EQ(store.GetItemType("A"), h + 1);
    EXPECT_STREQ(store.GetItemTypeName(h), "A");
    EXPECT_STREQ(store.GetParameter(h, "Name"), "first");
    EXPECT_STREQ(store.GetParameter(h + 1, "Name"), "second");
}

TEST_F(ItemFixture, TheAllOnesHashIsNeverAnId)
{
    // "id7f983d69" hashes to 0xFFFFFFFF, which becomes 0; with 0 taken the
    // collision moves on to 1.
    ASSERT_EQ(HashBytes("id7f983d69", 10, InventoryItemDefManager::kIdHashSeed), 0xFFFFFFFFu);
    EXPECT_EQ(InventoryItemDefManager::DeriveId("id7f983d69"), 0u);
    EXPECT_EQ(Define("zero", "flag", "0", {}, 0), 0u);
    EXPECT_EQ(Define("id7f983d69", "flag", "0", {}), 1u);
    // The log reports the adjusted hash 0, not the raw all-ones hash.
    EXPECT_EQ(log.Count("collided with zero (hash=0x00000000)"), 1);
}

TEST_F(ItemFixture, ACollisionChainAtTheTopContinuesAtZero)
{
    // "n55417fd" hashes to 0xFFFFFFFE.
    ASSERT_EQ(InventoryItemDefManager::DeriveId("n55417fd"), 0xFFFFFFFEu);
    EXPECT_EQ(Define("top", "flag", "0", {}, static_cast<int32_t>(0xFFFFFFFEu)), 0xFFFFFFFEu);
    // The next id after 0xFFFFFFFE would be 0xFFFFFFFF, which is skipped, so the chain wraps to 0.
    EXPECT_EQ(Define("n55417fd", "flag", "0", {}), 0u);
    EXPECT_EQ(log.Count("collided with top (hash=0xfffffffe)"), 1) << log.Joined();
    EXPECT_EQ(store.FindDef(0xFFFFFFFFu), nullptr);
}

TEST_F(ItemFixture, LookupsOfUnknownThingsGiveNothing)
{
    uint32_t id = Define("known", "flag", "0", {{"Name", "n"}});
    // 0xFFFFFFFF is the not-found type, for a null name as well as an unknown one.
    EXPECT_EQ(store.GetItemType(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(store.GetItemType("unknown"), 0xFFFFFFFFu);
    EXPECT_EQ(store.GetItemTypeName(id + 1), nullptr);
    EXPECT_EQ(store.GetParameter(id + 1, "Name"), nullptr);
    EXPECT_EQ(store.GetParameter(id, "Missing"), nullptr);
    EXPECT_FALSE(store.GetPrototype(id + 1));
    EXPECT_FALSE(store.CreateItem(id + 1));
    EXPECT_EQ(LiveCount(id + 1), 0u);
    // A definition with no class name is refused with the not-found id.
    EXPECT_EQ(store.AddDef(DefinitionInfo{"x", nullptr, "0"}, *std::make_unique<ParameterTable>(), -1), 0xFFFFFFFFu);
}

TEST_F(ItemFixture, CreateItemClonesALazilyBuiltPrototype)
{
    uint32_t id = Define("crate", "flag", "7", {{"Name", "Crate"}});
    // No prototype exists until the first item of the type is created.
    EXPECT_EQ(LiveCount(id), 0u);
    InventoryItemRef item = Make(id);
    ASSERT_TRUE(item);
    // The item is a clone of the prototype, so both are live.
    EXPECT_EQ(LiveCount(id), 2u) << "prototype and item";
    GenericInventoryItem* g = Generic(item);
    EXPECT_EQ(g->quantity, 1.0);
    EXPECT_EQ(g->containerid, 0u);
    EXPECT_EQ(g->itemid, 0u);
    EXPECT_EQ(g->itemtype, id);
    // Classtype comes from the class registration and subtype from the category "7".
    EXPECT_EQ(g->classtype, 3u);
    EXPECT_EQ(g->subtype, 7u);
    EXPECT_EQ(item.Count(), 1);
    // The count is 2: the definition keeps one reference and the handle returned here holds the
    // other.
    EXPECT_EQ(store.GetPrototype(id).Count(), 2) << "the definition keeps one reference";
}

TEST_F(ItemFixture, ClassNumbersFollowTheRegisteredClasses)
{
    store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
    store.RegisterItemClass("counting", MakeCounting, 9);
    struct Case {
        const char* className;
        const char* category;
        uint32_t classtype;
        uint32_t subtype;
        bool counting;
    } cases[] = {
        {"flag", "0", 3, 0, false},
        {"counting", "12abc", 9, 12, true},
        {"nosuchclass", "x", 0, 0, false},
    };
    for (const Case& c : cases) {
        // Each class name doubles as the definition name, so every case gets a distinct id.
        uint32_t id = Define(c.className, c.className, c.category, {});
        InventoryItemRef item = Make(id);
        EXPECT_EQ(Generic(item)->classtype, c.classtype) << c.className;
        EXPECT_EQ(Generic(item)->subtype, c.subtype) << c.className;
        EXPECT_EQ(Counting(item) != nullptr, c.counting) << c.className;
    }
    // Registering a name again replaces its class.
    store.RegisterItemClass("flag", MakeCounting, 4);
    InventoryItemRef replaced = Make(Define("flag2", "flag", "0", {}));
    EXPECT_EQ(Generic(replaced)->classtype, 4u);
    EXPECT_NE(Counting(replaced), nullptr);
}

TEST_F(ItemFixture, BaseKeysAndTheirDefaults)
{
    struct Case {
        const char* volume;
        const char* mass;
        int32_t wantVolume;
        float wantMass;
    } cases[] = {
        {nullptr, nullptr, 1, 0.0f},
        {"abc", "x2", 1, 0.0f},
        {"12cu", "2.5", 12, 2.5f},
        {"0", "-3", 0, -3.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "base" + std::to_string(n++);
        ParameterTable table;
        table.SetParameter("Volume", c.volume);
        table.SetParameter("Mass", c.mass);
        uint32_t id = store.AddDef(DefinitionInfo{name.c_str(), "flag", "0"}, table, -1);
        InventoryItemRef item = Make(id);
        EXPECT_EQ(Generic(item)->volume, c.wantVolume) << name;
        EXPECT_FLOAT_EQ(Generic(item)->mass, c.wantMass) << name;
    }
}

TEST_F(ItemFixture, PreloadBuildsEveryMissingPrototypeInIdOrder)
{
    static std::vector<uint32_t> built;
    built.clear();
    // The lambda captures nothing, so the build record is a static that is cleared before each
    // use.
    store.RegisterItemClass("rec", [](uint32_t typeId, const DefParams& params) {
        built.push_back(typeId);
        return CreateGenericInventoryItem(typeId, params);
    }, 1);
    uint32_t ids[] = {Define("p1", "rec", "0", {}), Define("p2", "rec", "0", {}), Define("p3", "rec", "0", {})};
    // Building p2's prototype first leaves only p1 and p3 for the preload.
    store.GetPrototype(ids[1]);
    built.clear();
    store.PreloadPrototypes();
    std::vector<uint32_t> expected = {ids[0], ids[2]};
    // Ids are hashes, so ascending id order need not match definition order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
}

// --- Redefinition and clearing ------------------------------------------------

TEST_F(ItemFixture, RedefinitionReachesEveryLiveItemInPlace)
{
    uint32_t id = Define("gem", "flag", "5", {{"Name", "Old"}, {"Mass", "1"}});
    InventoryItemRef a = Make(id);
    InventoryItemRef b = Make(id);
    const char* oldName = Generic(a)->name;
    // Redefining with the existing id keeps the type name, class and subtype. All keys are
    // replaced, so Mass falls back to 0. Every live item, including the prototype, is updated in
    // place.
    EXPECT_EQ(Define("renamed", "other", "9", {{"Name", "New"}, {"Desc", "shiny"}}, static_cast<int32_t>(id)), id);
    EXPECT_STREQ(store.GetItemTypeName(id), "gem") << "name stays";
    // The new name is never registered as a lookup name.
    EXPECT_EQ(store.GetItemType("renamed"), 0xFFFFFFFFu);
    for (const InventoryItemRef* item : {&a, &b}) {
        EXPECT_STREQ(Generic(*item)->name, "New");
        EXPECT_STREQ(Generic(*item)->desc, "shiny");
        EXPECT_EQ(Generic(*item)->mass, 0.0f);
        EXPECT_EQ(Generic(*item)->classtype, 3u) << "class stays";
        EXPECT_EQ(Generic(*item)->subtype, 5u) << "subtype stays";
    }
    EXPECT_STREQ(Generic(store.GetPrototype(id))->name, "New");
    EXPECT_NE(oldName, nullptr);
}

TEST_F(ItemFixture, ItemsKeepTheirTextsAfterTheDefinitionsAreCleared)
{
    uint32_t id = Define("relic", "flag", "0", {{"Name", "Relic"}, {"Icon", "relic.png"}});
    InventoryItemRef item = Make(id);
    // Clearing drops every name and definition, so nothing more can be created.
    store.ClearDefs();
    EXPECT_EQ(store.GetItemType("relic"), 0xFFFFFFFFu);
    EXPECT_FALSE(store.CreateItem(id));
    // The texts belong to parameters the item shares, not to the store.
    EXPECT_STREQ(Generic(item)->name, "Relic");
    EXPECT_STREQ(Generic(item)->icon, "relic.png");
    // Only the item itself is still live.
    EXPECT_EQ(LiveCount(id), 1u) << "the prototype went with its definition";
    InventoryItemRef copy = item->Clone();
    EXPECT_STREQ(Generic(copy)->name, "Relic");
}

TEST_F(ItemFixture, ALoaderWithoutAStoreRefusesTables)
{
    auto second = std::make_unique<InventoryItemDefManager>();
    // Constructing a second store makes Get() return it.
    EXPECT_EQ(InventoryItemDefManager::Get(), second.get());
    second.reset();
    // Destroying it leaves no store at all: Get() does not go back to the fixture's store.
    EXPECT_EQ(InventoryItemDefManager::Get(), nullptr);
    ParameterTable table;
    FillTable(table, {{"Name", "orphan"}});
    // Dispatch still reports true, but nothing is stored and the table keeps its pairs.
    EXPECT_TRUE(ParameterTableLoader::Dispatch("item", DefinitionInfo{"orphan", "flag", "0"}, table));
    EXPECT_EQ(table.Count(), 1u) << "refused: the pairs stay with the caller";
    EXPECT_EQ(store.GetItemType("orphan"), 0xFFFFFFFFu);
}

// --- Handles --------------------------------------------------------------------

TEST_F(ItemFixture, TheLastHandleDeletesTheItem)
{
    uint32_t id = Define("h", "flag", "0", {});
    InventoryItemRef item = Make(id);
    size_t live = LiveCount(id);
    {
        InventoryItemRef copy = item;
        // Moving a handle leaves the source empty without changing the count.
        InventoryItemRef moved = std::move(copy);
        EXPECT_EQ(item.Count(), 2);
        EXPECT_FALSE(copy);
        moved = moved;
        EXPECT_EQ(item.Count(), 2);
    }
    EXPECT_EQ(item.Count(), 1);
    item.Reset();
    // Dropping the last reference removes the item from the live index.
    EXPECT_EQ(LiveCount(id), live - 1);
    InventoryItemRef empty(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Count(), 1);
}

// --- Commands ---------------------------------------------------------------------

TEST_F(ItemFixture, BaseCommandsAnswerTheTexts)
{
    uint32_t id = Define("t", "flag", "0", {{"Name", "N"}, {"Desc", "D"}, {"Icon", "I"}});
    InventoryItemRef item = Make(id);
    struct Case {
        int command;
        const char* want;
    } cases[] = {{ITEM_GET_NAME, "N"}, {ITEM_GET_DESC, "D"}, {ITEM_GET_LONG_DESC, nullptr}, {ITEM_GET_ICON, "I"}};
    for (const Case& c : cases) {
        const char* out = "unset";
        EXPECT_EQ(item->Do(c.command, &out), c.want ? 1 : 0) << c.command;
        if (c.want)
            EXPECT_STREQ(out, c.want);
        else
            EXPECT_EQ(out, nullptr);
    }
    std::string text = "keep";
    // Without LongDesc, the extended description answers 0 and leaves the string as it was.
    EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &text), 0);
    EXPECT_EQ(text, "keep");
    Define("t", "flag", "0", {{"LongDesc", " more"}}, static_cast<int32_t>(id));
    EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &text), 1);
    // With LongDesc defined, the text is appended to what the string already holds.
    EXPECT_EQ(text, "keep more");
    int out = 7;
    // Commands the item does not handle answer 0 and leave their output untouched.
    EXPECT_EQ(item->Do(ITEM_GET_AMMO, &out), 0);
    EXPECT_EQ(item->Do(ITEM_HEAL), 0);
    EXPECT_EQ(out, 7);
}

// --- Quantities and stacks ----------------------------------------------------------

TEST_F(ItemFixture, QuantityAndUnstack)
{
    uint32_t id = Define("q", "flag", "0", {});
    InventoryItemRef item = Make(id);
    // Quantity goes 1 + 2 = 3, then 3 - 5 clamps to 0.
    item->IncrementQuantity(2);
    item->DecrementQuantity(5);
    EXPECT_EQ(Generic(item)->quantity, 0.0) << "below n gives 0";

    item->IncrementQuantity(3);
    // Unstack needs 0 < n < quantity. With a quantity of 3, both 3 and 0 are refused.
    EXPECT_FALSE(item->Unstack(3)) << "not greater than n";
    EXPECT_FALSE(item->Unstack(0));
    item->IncrementQuantity(2);
    Generic(item)->containerid = 44;
    InventoryItemRef split = item->Unstack(2);
    ASSERT_TRUE(split);
    EXPECT_EQ(item->GetQuantity(), 3);
    EXPECT_EQ(split->GetQuantity(), 2);
    // The split item does not inherit container 44.
    EXPECT_EQ(split->GetContainer(), 0u);

    Generic(item)->quantity = 1e300;
    EXPECT_EQ(item->GetQuantity(), INT32_MAX) << "saturates";
}

TEST_F(ItemFixture, StackTakesTheOtherStacksQuantity)
{
    store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
    uint32_t id = Define("s", "flag", "2", {});
    InventoryItemRef mine = Make(id);
    InventoryItemRef other = Make(id);
    Generic(other)->quantity = 4;
    // Stack adds the other item's quantity times n: 1 + 4 × 2 = 9. It returns n.
    EXPECT_EQ(mine->Stack(other, 2), 2);
    EXPECT_EQ(Generic(mine)->quantity, 9.0);
    EXPECT_EQ(Generic(other)->quantity, 4.0) << "the other item is not changed";

    // Merging also requires the same container, the same subtype, the same type and a non-empty
    // handle.
    EXPECT_EQ(mine->Stack(mine, 1), 0) << "not with itself";
    Generic(other)->containerid = 5;
    EXPECT_EQ(mine->Stack(other, 2), 0);
    Generic(other)->containerid = 0;
    Generic(other)->subtype = 3;
    EXPECT_EQ(mine->Stack(other, 2), 0);
    InventoryItemRef stranger = Make(Define("s2", "flag", "2", {}));
    EXPECT_EQ(mine->Stack(stranger, 2), 0);
    InventoryItemRef none;
    EXPECT_EQ(mine->Stack(none, 2), 0);
    EXPECT_EQ(Generic(mine)->quantity, 9.0);
}

// --- Containers -------------------------------------------------------------------------

class ContainerTest : public ItemFixture {
protected:
    ContainerTest()
    {
        store.RegisterItemClass("box", MakeCounting, 4);
        boxType = Define("box", "box", "0", {});
        itemType = Define("thing", "flag", "0", {});
    }
    CountingItem* AddBox(uint32_t itemid, uint32_t containerid)
    {
        // The inventory keeps the reference, so the returned raw pointer stays valid for the whole
        // test.
        InventoryItemRef box = Make(boxType);
        Generic(box)->containerid = containerid;
        inventory.Add(box, itemid);
        return Counting(box);
    }
    uint32_t boxType = 0;
    uint32_t itemType = 0;
};

// Box 2 sits inside box 1, and box 3 is a separate top-level box. The item starts in box 3 and
// moves to box 2. The old container is told once, and the new container and every ancestor are
// told once each.
TEST_F(ContainerTest, SetContainerTellsTheOldContainerAndTheNewChain)
{
    CountingItem* outer = AddBox(1, 0);
    CountingItem* inner = AddBox(2, 1);
    CountingItem* old = AddBox(3, 0);
    InventoryItemRef thing = Make(itemType);
    inventory.Add(thing, 10);
    Generic(thing)->containerid = 3;

    thing->SetContainer(2);
    EXPECT_EQ(thing->GetContainer(), 2u);
    EXPECT_EQ(old->changes, 1);
    EXPECT_EQ(inner->changes, 1);
    EXPECT_EQ(outer->changes, 1);

    thing->IncrementQuantity(1);
    thing->DecrementQuantity(1);
    thing->Attach();
    thing->Detach();
    // The count of 5 is the first move plus four direct notices.
    EXPECT_EQ(inner->changes, 5) << "quantity changes and attach/detach tell the direct container";
    EXPECT_EQ(outer->changes, 1);

    thing->SetContainer(77);  // an id the inventory does not know
    // Only the old container hears about the move to an unknown id.
    EXPECT_EQ(inner->changes, 6);
    EXPECT_EQ(thing->GetContainer(), 77u);
    thing->IncrementQuantity(1);  // skipped silently
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
}

TEST_F(ContainerTest, AContainerCycleEndsTheWalkWithALogLine)
{
    // Boxes 1 and 2 contain each other. The walk tells each once, then stops and logs a cycle.
    CountingItem* a = AddBox(1, 2);
    CountingItem* b = AddBox(2, 1);
    InventoryItemRef thing = Make(itemType);
    inventory.Add(thing, 10);
    thing->SetContainer(1);
    EXPECT_EQ(a->changes, 1);
    EXPECT_EQ(b->changes, 1);
    EXPECT_TRUE(log.Contains("form a cycle")) << log.Joined();

    // A box that contains itself is told once before the walk stops with a second cycle line.
    CountingItem* self = AddBox(5, 5);
    thing->SetContainer(5);
    EXPECT_EQ(self->changes, 1);
    EXPECT_EQ(log.Count("form a cycle"), 2);
}
