// The "InventoryItem" value: construction, lifetime, the methods every item
// class answers, and the inventory call-outs into the scripts.
#include "quorvath2/commonlua/luaitem.h"

#include <string>

#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitemargs.h"

// PushTypedUserdata, LunaCheckUserdata and ToInventoryItem all find the type's metatable by this
// name, so it must match the name the type is registered under.
const char LuaInventoryItem::LuaTypeName[] = "InventoryItem";

namespace {

// A field of the constructor's table through lua_gettable (metamethods
// apply); an absent or non-number field reads 0.
double TableNumber(lua_State* L, int table, const char* key)
{
    // lua_tonumber also converts a numeric string, so "12" reads 12, while nil, a table or "abc"
    // read 0.
    lua_pushstring(L, key);
    lua_gettable(L, table);
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

// With no definition manager the result is empty, and the constructor then leaves the value empty.
InventoryItemRef CreateItemOfType(uint32_t typeId)
{
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    return store ? store->CreateItem(typeId) : InventoryItemRef();
}

// The EventBuffer at `index` (Lua's type error for anything else).
EncodeBuffer& CheckBuffer(lua_State* L, int index)
{
    return static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, index, "EventBuffer"))->buf;
}

// Reads the constructor table's "state" EventBuffer into the item.
void ApplyStateField(lua_State* L, int table, InventoryItemIF* item)
{
    lua_pushstring(L, "state");
    lua_gettable(L, table);
    // A nil or absent "state" is skipped, but any other value that is no EventBuffer raises
    // through CheckBuffer.
    if (!lua_isnil(L, -1)) {
        EncodeBuffer& buffer = CheckBuffer(L, lua_gettop(L));
        // An empty buffer is not read at all, so SetState only ever sees a buffer holding data,
        // bracketed by BeginRead and EndRead.
        if (buffer.GetLength() > 0) {
            buffer.BeginRead();
            item->SetState(&buffer);
            buffer.EndRead();
        }
    }
    lua_pop(L, 1);
}

}  // namespace

LuaInventoryItem::LuaInventoryItem(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return;
    luaL_checktype(L, 1, LUA_TTABLE);
    // An absent "itemtype" reads 0, so the table {quantity = 3} asks CreateItem for type 0.
    InventoryItemRef made = CreateItemOfType(ItemNumberToUInt32(TableNumber(L, 1, "itemtype")));
    if (!made)
        return;
    // Only an item whose class derives from GenericInventoryItem takes the four numeric fields;
    // any other class gets only the state.
    if (auto* base = dynamic_cast<GenericInventoryItem*>(made.Get())) {
        base->quantity = TableNumber(L, 1, "quantity");
        base->itemid = ItemNumberToUInt32(TableNumber(L, 1, "itemid"));
        base->ownerid = ItemNumberToUInt32(TableNumber(L, 1, "ownerid"));
        base->containerid = ItemNumberToUInt32(TableNumber(L, 1, "containerid"));
    }
    ApplyStateField(L, 1, made.Get());
    // The reference is taken last: if ApplyStateField raises, the error unwinds through this
    // constructor, `made` releases the new item, and no value keeps it.
    Hold(made);
}

LuaInventoryItem::~LuaInventoryItem()
{
    // The reference is dropped before the value is marked dead, so any later method call raises in
    // Held instead of reading a released item.
    Release();
    dead = true;
}

void LuaInventoryItem::Hold(const InventoryItemRef& ref)
{
    item = ref;
    generic = dynamic_cast<GenericInventoryItem*>(item.Get());
}

void LuaInventoryItem::Release()
{
    item.Reset();
    generic = nullptr;
}

InventoryItemIF* LuaInventoryItem::Held(lua_State* L) const
{
    // luaL_error does not return, so a dead value never reaches item.Get().
    if (dead)
        luaL_error(L, "InventoryItem: the value was already collected");
    return item.Get();
}

GenericInventoryItem* LuaInventoryItem::HeldGeneric(lua_State* L) const
{
    // Held runs only for its dead check; generic was cast once in Hold, so no cast is repeated per
    // call.
    Held(L);
    return generic;
}

// ---------------------------------------------------------------------------
// Identity, container and quantity

namespace {

// Field points at a uint32_t member of the base; an empty value, or an item whose class is not
// generic, pushes nil.
template <uint32_t GenericInventoryItem::*Field>
int PushField(const LuaInventoryItem& self, lua_State* L)
{
    GenericInventoryItem* item = self.HeldGeneric(L);
    if (item)
        PushItemUInt32(L, item->*Field);
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

int LuaInventoryItem::GetItemType(lua_State* L) { return PushField<&GenericInventoryItem::itemtype>(*this, L); }
int LuaInventoryItem::GetClassType(lua_State* L) { return PushField<&GenericInventoryItem::classtype>(*this, L); }
int LuaInventoryItem::GetClassSubType(lua_State* L) { return PushField<&GenericInventoryItem::subtype>(*this, L); }
int LuaInventoryItem::ID(lua_State* L) { return PushField<&GenericInventoryItem::itemid>(*this, L); }

int LuaInventoryItem::GetItemTypeName(lua_State* L)
{
    GenericInventoryItem* item = HeldGeneric(L);
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    // nil when the value is empty or not generic, when no definition manager exists, or when the
    // type has no name.
    const char* name = item && store ? store->GetItemTypeName(item->itemtype) : nullptr;
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

int LuaInventoryItem::SetID(lua_State* L)
{
    // Both ids are read and set together, the item id from argument 1 and the owner id from
    // argument 2.
    if (GenericInventoryItem* item = HeldGeneric(L)) {
        item->itemid = ItemArgUInt32(L, 1);
        item->ownerid = ItemArgUInt32(L, 2);
    }
    return 0;
}

int LuaInventoryItem::GetContainer(lua_State* L)
{
    if (InventoryItemIF* held = Held(L))
        PushItemUInt32(L, held->GetContainer());
    else
        lua_pushnil(L);
    return 1;
}

int LuaInventoryItem::SetContainer(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // the container's scripts may drop this value's reference
    // With no argument the container is left unchanged rather than set to a default.
    if (held && lua_gettop(L) >= 1)
        held->SetContainer(ItemArgUInt32(L, 1));
    return 0;
}

int LuaInventoryItem::GetQuantity(lua_State* L)
{
    // Generic items answer from the field directly; other classes are asked through GetQuantity.
    if (GenericInventoryItem* item = HeldGeneric(L))
        lua_pushnumber(L, item->quantity);
    else if (InventoryItemIF* held = Held(L))
        lua_pushnumber(L, held->GetQuantity());
    else
        lua_pushnil(L);
    return 1;
}

namespace {

// n > 0 goes one way, anything else the other way by -n (32-bit).
void ChangeQuantity(InventoryItemIF* item, int32_t n, bool increment)
{
    // The negation is done in unsigned arithmetic: n = -3 gives 0u - 0xFFFFFFFD = 3, so an
    // increment by -3 becomes DecrementQuantity(3); n = 0 sends an opposite call with 0; INT32_MIN
    // becomes 2147483648 without overflowing int32_t.
    if (n > 0)
        increment ? item->IncrementQuantity(static_cast<uint32_t>(n)) : item->DecrementQuantity(static_cast<uint32_t>(n));
    else
        increment ? item->DecrementQuantity(0u - static_cast<uint32_t>(n))
                  : item->IncrementQuantity(0u - static_cast<uint32_t>(n));
}

}  // namespace

int LuaInventoryItem::IncrementQuantity(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // the container's scripts may drop this value's reference
    if (held && lua_gettop(L) >= 1)
        ChangeQuantity(held, ItemArgInt32(L, 1), true);
    return 0;
}

int LuaInventoryItem::DecrementQuantity(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // the container's scripts may drop this value's reference
    if (held && lua_gettop(L) >= 1)
        ChangeQuantity(held, ItemArgInt32(L, 1), false);
    return 0;
}

int LuaInventoryItem::Stack(lua_State* L)
{
    LuaInventoryItem* other = CheckLuaInventoryItem(L, 1);
    // The count defaults to 1 when argument 2 is absent or nil.
    uint32_t n = lua_isnoneornil(L, 2) ? 1u : ItemNumberToUInt32(luaL_checknumber(L, 2));
    InventoryItemIF* held = Held(L);
    // Both items are held for the call: the container's scripts, which
    // Stack notifies, may drop the values' references.
    InventoryItemRef keep = item;
    // A dead source raises here; an empty source gives an empty reference, and the call returns
    // nothing.
    InventoryItemRef source = other->Held(L) ? other->Ref() : InventoryItemRef();
    if (!held || !source)
        return 0;
    int stacked = held->Stack(source, n);
    // A result of zero or less returns nothing, so scripts see nil rather than 0.
    if (stacked <= 0)
        return 0;
    lua_pushinteger(L, stacked);
    return 1;
}

int LuaInventoryItem::Unstack(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // the container's scripts may drop this value's reference
    if (!held)
        return 0;
    // The split-off part comes back as a new "InventoryItem" value; an empty result returns
    // nothing.
    InventoryItemRef split = held->Unstack(ItemArgUInt32(L, 1));
    if (!split)
        return 0;
    PushInventoryItem(L, split);
    return 1;
}

int LuaInventoryItem::SetState(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    // Held runs before the argument check, so a dead value raises even when it is called without a
    // buffer.
    if (lua_gettop(L) < 1)
        return 0;
    EncodeBuffer& buffer = CheckBuffer(L, 1);
    // The buffer is type-checked even on an empty value, so a wrong argument raises there too.
    if (held)
        held->SetState(&buffer);
    return 0;
}

int LuaInventoryItem::GetState(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (lua_gettop(L) < 1)
        return 0;
    EncodeBuffer& buffer = CheckBuffer(L, 1);
    // The state is written into the caller's buffer, which the script reads back; nothing is
    // returned.
    if (held)
        held->GetState(&buffer);
    return 0;
}

int LuaInventoryItem::Create(lua_State* L)
{
    // Held is called only to raise on a dead value; Hold then drops the old item even when the new
    // type is unknown and the value ends empty.
    Held(L);
    Hold(CreateItemOfType(ItemArgUInt32(L, 1)));
    return 0;
}

int LuaInventoryItem::Destroy(lua_State* L)
{
    Held(L);
    // Only this value's reference is dropped; other values holding the same item keep it alive.
    Release();
    return 0;
}

// ---------------------------------------------------------------------------
// Texts, price, storage, volume, mass, parameters

int LuaInventoryItem::GetExtendedDesc(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // a ship's description walks its cargo through the scripts
    if (!held)
        return 0;
    std::string text;
    // An unanswered command may leave partial text, so it is cleared and the script gets "" rather
    // than nil.
    if (!held->Do(ITEM_GET_EXTENDED_DESC, &text))
        text.clear();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int LuaInventoryItem::GetPrice(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    int price = 0;
    // An unanswered price returns nothing, not 0.
    if (!held || !held->Do(ITEM_GET_PRICE, &price))
        return 0;
    lua_pushinteger(L, price);
    return 1;
}

int LuaInventoryItem::GetStorageLocation(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    int location = 0;
    // The signed answer is passed on as unsigned, so -1 becomes 4294967295.
    if (held->Do(ITEM_GET_STORAGE_LOCATION, &location))
        PushItemUInt32(L, static_cast<uint32_t>(location));
    else
        lua_pushnil(L);
    return 1;
}

int LuaInventoryItem::SetStorageLocation(lua_State* L)
{
    if (InventoryItemIF* held = Held(L)) {
        int32_t location = ItemArgInt32(L, 1);
        // The command's answer is ignored; the call returns nothing either way.
        held->Do(ITEM_SET_STORAGE_LOCATION, &location);
    }
    return 0;
}

int LuaInventoryItem::SetMissionData(lua_State* L)
{
    // A value that is no text stores nothing rather than clearing the data.
    InventoryItemIF* held = Held(L);
    // lua_tostring converts a number in place, so 5 is stored as the text "5".
    const char* text = lua_tostring(L, 1);
    if (held && text)
        held->Do(ITEM_SET_DATA, text);
    return 0;
}

int LuaInventoryItem::GetVolume(lua_State* L)
{
    GenericInventoryItem* item = HeldGeneric(L);
    // Items whose class is not generic have no volume field and return nothing.
    if (!item)
        return 0;
    lua_pushinteger(L, item->volume);
    return 1;
}

int LuaInventoryItem::SetVolume(lua_State* L)
{
    if (GenericInventoryItem* item = HeldGeneric(L))
        item->volume = ItemArgInt32(L, 1);
    return 0;
}

int LuaInventoryItem::GetMass(lua_State* L)
{
    GenericInventoryItem* base = HeldGeneric(L);
    InventoryItemRef keep = item;  // a ship's mass walks its cargo through the scripts
    if (!base)
        return 0;
    float mass = base->mass;
    // A ship recomputes its mass first, then answers with its ship object's mass, or with the
    // item's mass field re-read after the update when there is no ship object.
    if (auto* ship = dynamic_cast<ShipItem*>(base)) {
        ship->UpdateMass();
        mass = ship->Ship() ? ship->Ship()->mass : ship->mass;
    }
    lua_pushnumber(L, mass);
    return 1;
}

int LuaInventoryItem::SetMass(lua_State* L)
{
    // A missing or non-number argument sets the mass to 0.
    if (GenericInventoryItem* item = HeldGeneric(L))
        item->mass = static_cast<float>(lua_tonumber(L, 1));
    return 0;
}

int LuaInventoryItem::GetParameter(lua_State* L)
{
    GenericInventoryItem* item = HeldGeneric(L);
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    const char* key = lua_tostring(L, 1);
    // The parameter comes from the item's type definition, so every item of one type answers
    // alike.
    const char* value = item && store && key ? store->GetParameter(item->itemtype, key) : nullptr;
    if (!value)
        return 0;
    lua_pushstring(L, value);
    return 1;
}

// ---------------------------------------------------------------------------
// Values the engine pushes and reads back

void PushInventoryItem(lua_State* L, const InventoryItemRef& item)
{
    if (!item) {
        lua_pushnil(L);
        return;
    }
    // The block is built by placement new with the default constructor, so the Lua constructor and
    // its table handling are skipped.
    void* block = PushTypedUserdata(sizeof(LuaInventoryItem), L, LuaInventoryItem::LuaTypeName, nullptr);
    (new (block) LuaInventoryItem())->Hold(item);
}

LuaInventoryItem* CheckLuaInventoryItem(lua_State* L, int index)
{
    return static_cast<LuaInventoryItem*>(LunaCheckUserdata(L, index, LuaInventoryItem::LuaTypeName));
}

InventoryItemRef ToInventoryItem(lua_State* L, int index)
{
    // lua_getmetatable pushes nothing when it fails, so the early return leaves the stack
    // untouched; otherwise the two metatables pushed are popped below.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return InventoryItemRef();
    luaL_getmetatable(L, LuaInventoryItem::LuaTypeName);
    // A raw comparison of the metatables runs no metamethods, so this check cannot raise.
    bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!ours)
        return InventoryItemRef();
    // A dead value holds nothing; Held would raise, so read the reference.
    return static_cast<LuaInventoryItem*>(lua_touserdata(L, index))->Ref();
}

// ---------------------------------------------------------------------------
// Inventory call-outs

namespace {

// The state is fetched anew by each call-out, so it may change or become null between calls.
lua_State* (*g_calloutState)() = nullptr;

// Calls the global `name` with `nargs` pushed arguments (below it on the
// stack is nothing of the caller's); the item it returns, or empty. The
// stack is left as found.
InventoryItemRef CallInventoryGlobal(const char* name, uint32_t itemid, bool withId)
{
    lua_State* L = g_calloutState ? g_calloutState() : nullptr;
    if (!L)
        return InventoryItemRef();
    int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return InventoryItemRef();
    }
    if (withId)
        PushItemUInt32(L, itemid);
    InventoryItemRef found;
    // Whether the call fails or not, nothing of it stays beyond the single result; `found` holds
    // its own reference, so it outlives the settop below.
    if (CallWithTraceback(L, withId ? 1 : 0, 1) == 0)
        found = ToInventoryItem(L, -1);
    lua_settop(L, top);
    return found;
}

InventoryItemRef CalloutFind(uint32_t itemid) { return CallInventoryGlobal("FindInventoryItem", itemid, true); }
InventoryItemRef CalloutFirst(uint32_t itemid)
{
    // An id of 0 calls the script without an argument, so its parameter is nil rather than 0.
    return CallInventoryGlobal("GetFirstInventoryItem", itemid, itemid != 0);
}
InventoryItemRef CalloutNext() { return CallInventoryGlobal("GetNextInventoryItem", 0, false); }

const InventoryCallouts kLuaCallouts = {CalloutFind, CalloutFirst, CalloutNext};

}  // namespace

void InstallLuaInventoryCallouts(lua_State* (*state)())
{
    g_calloutState = state;
    // With a null getter the call-out table itself is removed, not only the state.
    SetInventoryCallouts(state ? &kLuaCallouts : nullptr);
}
