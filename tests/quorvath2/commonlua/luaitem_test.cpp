// The "InventoryItem" type and InvManager through a real Lua state: plain,
// storage and general items, ship items over the recording stand-in ship,
// add-on items, the value's lifetime, and the inventory call-outs.
#include <gtest/gtest.h>

#include "../common/shipitemfixture.h"
#include "luatest.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaobject.h"

namespace {

// The installed call-out getter is a captureless lambda, so it reads the state through this
// global; tests set it to L only while their call-outs are installed and reset it to nullptr
// afterwards, so nothing queries a closed state.
lua_State* g_state = nullptr;  // the state the call-outs ask

// Registers three item classes in the fixture's store and defines a flag type and a general type.
// It then builds a host Lua state with the vector, quaternion, encode-buffer and object types plus
// InvManager, and publishes the type numbers FLAG, GENERAL and ADDON as Lua globals.
class LuaItemTest : public ShipItemFixture {
protected:
    LuaItemTest()
    {
        store.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
        store.RegisterItemClass("general", CreateGeneralItem, GeneralItem::kClassNumber);
        // Class number 3 is what GetClassType reports for flag items in MethodsOfEveryItemClass.
        store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
        // The Name, Volume and Mass parameters are what the scripts read back as "Flag", 2 and 4.
        flagType = Define("flag item", "flag", "0", {{"Name", "Flag"}, {"Volume", "2"}, {"Mass", "4"}});
        generalType = Define("goods", "general", "0", {{"Volume", "1"}});
        L = NewLuaHostState();
        Luna<LuaGVector>::Register(L);
        Luna<LuaQuaternion>::Register(L);
        Luna<LuaEncodeBuffer>::Register(L);
        Luna<LuaOEObject>::Register(L);
        // RegisterInvManager must report 1; the settop then empties the stack so every snippet
        // starts from an empty stack.
        EXPECT_EQ(RegisterInvManager(L), 1);
        lua_settop(L, 0);
        SetGlobal("FLAG", flagType);
        SetGlobal("GENERAL", generalType);
        // addonType is the fixture's add-on type number.
        SetGlobal("ADDON", addonType);
    }
    ~LuaItemTest() override
    {
        lua_close(L);
    }

    void SetGlobal(const char* name, double value)
    {
        lua_pushnumber(L, value);
        lua_setglobal(L, name);
    }
    // Pushes the item as an InventoryItem value, so scripts see the same held item as the C++
    // reference.
    void SetGlobal(const char* name, const InventoryItemRef& item)
    {
        PushInventoryItem(L, item);
        lua_setglobal(L, name);
    }
    std::string Run(const std::string& code) { return RunLua(L, code); }
    // The prefix is prepended to every snippet; the failure message names the snippet that failed.
    void RunCases(const LuaCase* cases, size_t count, const std::string& prefix = "")
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Run(prefix + cases[i].code), cases[i].expected) << cases[i].code;
    }

    lua_State* L = nullptr;
    uint32_t flagType = 0;
    uint32_t generalType = 0;
};

TEST_F(LuaItemTest, ConstructorReadsTheTableFields)
{
    // Covers an explicit id and quantity, a fractional quantity kept as 2.5, a missing quantity
    // read as 0, and an unknown type that reads back as nil. It also covers an empty
    // InventoryItem() that answers nil, a non-table argument that raises, and a state that is not
    // a buffer, which raises.
    const LuaCase cases[] = {
        {"local i = InventoryItem{itemtype = FLAG, itemid = 5, quantity = 3}\n"
         "return i:ID(), i:GetQuantity(), i:GetContainer(), i:GetItemType() == FLAG, i:GetItemTypeName()",
         "5, 3, 0, true, flag item"},
        {"return InventoryItem{itemtype = FLAG, quantity = 2.5, containerid = 9}:GetQuantity()", "2.5"},
        {"return InventoryItem{itemtype = FLAG}:GetQuantity()", "0"},
        {"return InventoryItem{itemtype = 12345}:GetItemType()", "nil"},
        {"return InventoryItem():ID(), InventoryItem():GetName()", "nil"},
        {"return (tostring(InventoryItem()):match('^InventoryItem %(0x%x+%)$')) ~= nil", "true"},
        {"local ok, e = pcall(InventoryItem, 5) return ok", "false"},
        {"local ok, e = pcall(InventoryItem, {itemtype = FLAG, state = 7}) return ok", "false"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaItemTest, StateEventBufferIsDecodedIntoTheItem)
{
    // A storage item's state is its location.
    uint32_t storageType = Define("box", "storage", "0", {{"Cargo", "10"}});
    SetGlobal("BOX", storageType);
    // One uint32 of 77 at offset 0 becomes the storage location, and GetState writes the same 77
    // back out.
    EXPECT_EQ(Run("local b = EventBuffer() b:BeginWrite() b:PutUInt32(77, 0) b:EndWrite()\n"
                  "local i = InventoryItem{itemtype = BOX, state = b}\n"
                  "local out = EventBuffer() out:BeginWrite() i:GetState(out) out:EndWrite() out:BeginRead()\n"
                  "return i:GetStorageLocation(), out:GetUInt32(0)"),
              "77, 77");
}

TEST_F(LuaItemTest, MethodsOfEveryItemClass)
{
    // Each case starts from quantity 10. Negative amounts reverse the direction:
    // IncrementQuantity(-2) gives 8 and DecrementQuantity(-3) gives 13, while zero or no amount
    // leaves 10. SetVolume(6.9) reads back 6 but SetMass(1.5) keeps 1.5, and methods a flag item
    // lacks return no values.
    const LuaCase cases[] = {
        {"i:IncrementQuantity(-2) return i:GetQuantity()", "8"},
        {"i:DecrementQuantity(-3) return i:GetQuantity()", "13"},
        {"i:DecrementQuantity(0) return i:GetQuantity()", "10"},
        {"i:IncrementQuantity() return i:GetQuantity()", "10"},
        {"i:SetID(7, 8) return i:ID()", "7"},
        {"i:SetContainer(4294967295) return i:GetContainer()", "4294967295"},
        {"return i:GetName(), i:GetLongDesc(), i:GetIcon()", "Flag, "},
        {"return i:GetDesc()", ""},
        {"return select('#', i:GetMaxCargo()), select('#', i:GetCurCargo())", "0, 0"},
        {"return i:GetVolume(), i:GetMass()", "2, 4"},
        {"i:SetVolume(6.9) i:SetMass(1.5) return i:GetVolume(), i:GetMass()", "6, 1.5"},
        {"return i:GetParameter('Volume'), i:GetParameter('nothing')", "2"},
        {"return select('#', i:SetName('x')), select('#', i:GetPrice()), select('#', i:SetPrice(3))", "0, 0, 0"},
        {"return i:GetStorageLocation(), i:GetMissionData()", "nil, nil"},
        {"return i:GetClassType(), i:GetClassSubType()", "3, 0"},
        {"return i:GetExtendedDesc()", ""},
    };
    for (const LuaCase& c : cases) {
        // A fresh item per case keeps one snippet's changes out of the next.
        SetGlobal("i", Make(flagType));
        // Make leaves quantity 1, so adding 9 gives the 10 each case expects.
        Run("i:IncrementQuantity(9)");  // quantity 10
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(LuaItemTest, GeneralItemTextsAndPrice)
{
    SetGlobal("g", Make(generalType));
    // SetName({}) returns nothing, so only three results appear; the number 12 given to
    // SetLongDesc comes back as text.
    EXPECT_EQ(Run("return g:SetName('Crate'), g:SetLongDesc(12), g:SetPrice(40), g:SetName({})"), "true, true, true");
    EXPECT_EQ(Run("return g:GetName(), g:GetLongDesc(), g:GetPrice()"), "Crate, 12, 40");
    EXPECT_EQ(Run("g:SetMissionData('cargo') return g:GetMissionData()"), "cargo");
}

TEST_F(LuaItemTest, StackAndUnstack)
{
    // a and b persist across the cases, so their order matters. b is at 4 after +3, so a at 1
    // stacks to 5; Unstack(2) then leaves 2 and 3. Unstacking the whole 3, a different container,
    // or an empty value returns nothing, and non-item arguments raise.
    SetGlobal("a", Make(flagType));
    SetGlobal("b", Make(flagType));
    const LuaCase cases[] = {
        {"b:IncrementQuantity(3) return a:Stack(b), a:GetQuantity()", "1, 5"},
        {"local s = a:Unstack(2) return s:GetQuantity(), a:GetQuantity(), s:GetItemType() == FLAG", "2, 3, true"},
        {"return a:Unstack(3)", ""},
        {"b:SetContainer(9) return a:Stack(b)", ""},
        {"return a:Stack(InventoryItem())", ""},
        {"return (pcall(a.Stack, a, 5))", "false"},
        {"return (pcall(a.Stack, a, gvector(1, 2, 3)))", "false"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaItemTest, CreateAndDestroyReplaceTheHeldItem)
{
    // Create swaps the held item for a new one of the given type; an unknown type 999 leaves no
    // item type, and Destroy leaves ID and quantity nil.
    const LuaCase cases[] = {
        {"local i = InventoryItem() i:Create(FLAG) return i:GetName()", "Flag"},
        {"local i = InventoryItem{itemtype = FLAG} i:Create(999) return i:GetItemType()", "nil"},
        {"local i = InventoryItem{itemtype = FLAG} i:Destroy() return i:ID(), i:GetQuantity()", "nil, nil"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaItemTest, InvManagerDefinitions)
{
    // Defining the same name again yields the next number, id + 1, and the name then resolves to
    // the newer definition. Omitting the parameter table returns nothing, and a non-nil first
    // argument raises. Numeric keys and values become strings such as '5' and '12', while the
    // boolean entry is not kept. InventoryItemToType returns three values, and class number 3 is
    // not a type, so it has no prototype.
    const LuaCase cases[] = {
        {"local id = InvManager.AddObjectDef(nil, 'x', 'storage', '2', {Cargo = '10'})\n"
         "local again = InvManager.AddObjectDef(nil, 'x', 'storage', '2', {Cargo = '10'})\n"
         "return again == id + 1, InvManager.InventoryItemToType('x') == again",
         "true, true"},
        {"return InvManager.AddObjectDef(nil, 'y', 'storage', '2')", ""},
        {"return (pcall(InvManager.AddObjectDef, 'no', 'y', 'storage', '2', {}))", "false"},
        {"local id = InvManager.AddObjectDef(nil, 'z', 'storage', '2', {Cargo = 12, [5] = 'five', flag = true})\n"
         "return InvManager.GetInventoryItemParameter(id, 'Cargo'), InvManager.GetInventoryItemParameter(id, '5'),"
         " InvManager.GetInventoryItemParameter(id, 'flag')",
         "12, five"},
        {"return InvManager.InventoryItemToType('flag item', 5, nil) == FLAG", "true"},
        {"return select('#', InvManager.InventoryItemToType('flag item', 5, nil))", "3"},
        {"return InvManager.InventoryItemTypeToName(FLAG, 'flag item', 1)", "flag item, nil, nil"},
        {"return InvManager.GetInventoryItemPrototype(FLAG):GetName(), InvManager.GetInventoryItemPrototype(3)",
         "Flag, nil"},
        {"return InvManager.GetInventoryItemParameter(FLAG, 'Name'), InvManager.GetInventoryItemParameter(FLAG, 'x')",
         "Flag"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaItemTest, PrototypeChangesReachNewItems)
{
    // The prototype is shared with later items: a mass set on it reaches an item created
    // afterwards.
    EXPECT_EQ(Run("InvManager.GetInventoryItemPrototype(FLAG):SetMass(9)\n"
                  "return InventoryItem{itemtype = FLAG}:GetMass()"),
              "9");
}

// ---------------------------------------------------------------------------
// Safety of the value

TEST_F(LuaItemTest, WrongSelfAndWrongArgumentsRaiseErrors)
{
    SetGlobal("i", Make(flagType));
    // Non-item selves raise, and on a flag item the port, state, damage and use methods raise for
    // these argument types.
    const LuaCase cases[] = {
        {"return (pcall(i.ID, gvector(1, 2, 3)))", "false"},
        {"return (pcall(i.ID, newproxy(true)))", "false"},
        {"return (pcall(i.ConnectItemToPort, i, 'ship', 2))", "false"},
        {"return (pcall(i.SetState, i, {}))", "false"},
        {"return (pcall(i.GiveDamage, i, 5, 1))", "false"},
        {"return (pcall(i.Use, i, 0, 'ship'))", "false"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaItemTest, CollectedValueRaisesInsteadOfReadingTheReleasedItem)
{
    // A finalizer that runs after the item value's own keeps it reachable.
    EXPECT_EQ(Run("local p = newproxy(true)\n"
                  "do local item = InventoryItem{itemtype = FLAG}\n"
                  "  getmetatable(p).__gc = function() late = item end end\n"
                  "p = nil"),
              "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Calling through the revived value must fail with a message mentioning "collected" rather
    // than touching the released item.
    std::string result = Run("local ok, e = pcall(late.ID, late) return ok, e");
    EXPECT_NE(result.find("false"), std::string::npos) << result;
    EXPECT_NE(result.find("collected"), std::string::npos) << result;
    // Reading an empty stack slot as an item yields an empty reference with count 0.
    EXPECT_EQ(ToInventoryItem(L, 0).Count(), 0);
}

TEST_F(LuaItemTest, ScriptDroppingTheValueDuringACallKeepsTheItem)
{
    // The container lookup runs the scripts, which destroy the value whose
    // method is running; the item must outlive the call.
    inventory.items.clear();
    InventoryItemRef container = Make(flagType);
    Generic(container)->itemid = 50;
    SetGlobal("box", container);
    InstallLuaInventoryCallouts([]() { return g_state; });
    g_state = L;
    // Looking up container 50 during IncrementQuantity runs the script, which destroys victim and
    // collects; the call must survive, and afterwards the value reports a nil quantity.
    EXPECT_EQ(Run("function FindInventoryItem(id) victim:Destroy() collectgarbage() return box end\n"
                  "victim = InventoryItem{itemtype = FLAG, containerid = 50}\n"
                  "local v = victim\n"
                  "v:IncrementQuantity(2)\n"
                  "return v:GetQuantity()"),
              "nil");
    // Uninstall before clearing the state so later tests never call into this state.
    InstallLuaInventoryCallouts(nullptr);
    g_state = nullptr;
}

TEST_F(LuaItemTest, CalloutsReadItemsOutOfScriptValues)
{
    InventoryItemRef item = Make(flagType);
    SetGlobal("it", item);
    // FindInventoryItem returns a non-item string for other ids, which must come back as no item;
    // walked records the id each first-item call receives.
    Run("function FindInventoryItem(id) if id == 5 then return it end return 'no item' end\n"
        "walked = {}\n"
        "function GetFirstInventoryItem(id) walked[#walked + 1] = tostring(id) return it end\n"
        "function GetNextInventoryItem() return nil end");
    g_state = L;
    InstallLuaInventoryCallouts([]() { return g_state; });
    // The top is checked again after the calls, so the call-outs must leave the stack balanced.
    int top = lua_gettop(L);
    EXPECT_EQ(LuaFindInventoryItem(5).Get(), item.Get());
    EXPECT_FALSE(LuaFindInventoryItem(6));
    EXPECT_EQ(LuaGetFirstInventoryItem(0).Get(), item.Get());
    EXPECT_EQ(LuaGetFirstInventoryItem(9).Get(), item.Get());
    EXPECT_FALSE(LuaGetNextInventoryItem());
    EXPECT_EQ(lua_gettop(L), top);
    // Id 0 reaches the script as nil while 9 is passed through.
    EXPECT_EQ(Run("return walked[1], walked[2]"), "nil, 9");
    InstallLuaInventoryCallouts(nullptr);
    g_state = nullptr;
}

}  // namespace
