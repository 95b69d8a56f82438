// The "InventoryItem" method table, one row per method in registration
// order, and the template methods its rows share: a row names its command
// (or its slot, property or definition key) as a template argument, so one
// body serves every command of its kind.
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaitemargs.h"

namespace {

// Ship object commands the speed rows send (float out).
constexpr int kShipSpeed = 11;
constexpr int kShipMaxSpeed = 19;

// Weapon properties of GetWeaponProperty.
enum WeaponProperty { kLaserSpeed, kLaserLife, kAutoAimThreshhold };

// Default add-ons of GetShipDefault.
enum ShipDefault { kDefaultEngine, kDefaultPowerCell, kDefaultWeapon };

void PushTextOrNil(lua_State* L, const char* text)
{
    // Pushing nil for a null pointer means callers always leave exactly one value.
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows that send one item command

template <int N>
int LuaInventoryItem::SendCommand(lua_State* L)
{
    // The answer of Do is ignored, and the script gets no result.
    if (InventoryItemIF* held = Held(L))
        held->Do(N);
    return 0;
}

template <int N>
int LuaInventoryItem::SetIntCommand(lua_State* L)
{
    // A missing or non-number argument reads 0, so the command is sent even with no argument;
    // SetIntWhenGiven differs on exactly this.
    if (InventoryItemIF* held = Held(L))
        held->Do(N, static_cast<int>(ItemArgInt32(L, 1)));
    return 0;
}

template <int N>
int LuaInventoryItem::SetIntWhenGiven(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    // The command is sent only when an argument is present, so TakeAmmo() with no argument does
    // nothing.
    if (held && lua_gettop(L) >= 1)
        held->Do(N, static_cast<int>(ItemArgInt32(L, 1)));
    return 0;
}

template <int N>
int LuaInventoryItem::SetIntAnswered(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    // Scripts get true for a nonzero answer and no result for a zero answer or no item.
    if (!held || !held->Do(N, static_cast<int>(ItemArgInt32(L, 1))))
        return 0;
    lua_pushboolean(L, 1);
    return 1;
}

template <int N>
int LuaInventoryItem::GetIntAnswered(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    int value = 0;
    // The value is pushed only when Do answers nonzero, so a failure gives no result rather than
    // 0.
    if (!held || !held->Do(N, &value))
        return 0;
    lua_pushinteger(L, value);
    return 1;
}

template <int N>
int LuaInventoryItem::GetUIntUntested(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    int value = 0;
    // The answer is not checked, so a command that writes nothing gives 0. The int is read as
    // unsigned, so -1 comes back as 4294967295.
    held->Do(N, &value);
    PushItemUInt32(L, static_cast<uint32_t>(value));
    return 1;
}

template <int N>
int LuaInventoryItem::GetCargoCommand(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    InventoryItemRef keep = item;  // the cargo walk goes through the scripts
    // Starting at -1 means a command that answers yet writes nothing gives no result, just as a
    // negative count does.
    int value = -1;
    if (!held || !held->Do(N, &value) || value < 0)
        return 0;
    lua_pushinteger(L, value);
    return 1;
}

template <int N>
int LuaInventoryItem::GetTextAnswered(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    const char* text = nullptr;
    // No item, a zero answer or a null text all give no result.
    if (!held || !held->Do(N, &text) || !text)
        return 0;
    lua_pushstring(L, text);
    return 1;
}

template <int N>
int LuaInventoryItem::GetTextOrEmpty(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    const char* text = nullptr;
    // An empty string stands in for failure, so these rows always yield text for a held item.
    lua_pushstring(L, held->Do(N, &text) && text ? text : "");
    return 1;
}

template <int N>
int LuaInventoryItem::GetTextOrNil(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    const char* text = nullptr;
    // Text written before a zero answer is dropped, and nil is pushed instead.
    PushTextOrNil(L, held->Do(N, &text) ? text : nullptr);
    return 1;
}

template <int N>
int LuaInventoryItem::SetTextCommand(lua_State* L)
{
    // A value that is neither text nor number sends nothing.
    InventoryItemIF* held = Held(L);
    // lua_tostring also accepts a number argument and sends its text.
    const char* text = lua_tostring(L, 1);
    // The result is true only on a nonzero answer.
    if (!held || !text || !held->Do(N, text))
        return 0;
    lua_pushboolean(L, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Ship and add-on rows

template <int Command>
int LuaInventoryItem::GetShipFloat(lua_State* L)
{
    GenericInventoryItem* base = HeldGeneric(L);
    // Any held item gets a number. Non-ships and ships without an object read 0, and a failed
    // ship-object command resets value to 0.
    if (!Held(L))
        return 0;
    auto* ship = dynamic_cast<ShipItem*>(base);
    float value = 0.0f;
    if (ship && ship->Ship() && !ship->Ship()->Do(Command, &value))
        value = 0.0f;
    lua_pushnumber(L, value);
    return 1;
}

template <int Which>
int LuaInventoryItem::GetShipDefault(lua_State* L)
{
    auto* ship = dynamic_cast<ShipItem*>(HeldGeneric(L));
    if (!ship)
        return 0;
    // The template argument picks one of three getters; any value other than engine or power cell
    // selects the weapon.
    const char* name = Which == kDefaultEngine      ? ship->GetDefaultEngine()
                       : Which == kDefaultPowerCell ? ship->GetDefaultPowerCell()
                                                    : ship->GetDefaultWeapon();
    // A ship with no default name for this slot gives no result.
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

template <int Command>
int LuaInventoryItem::ConnectCommand(lua_State* L)
{
    LuaInventoryItem* other = CheckLuaInventoryItem(L, 1);
    InventoryItemIF* held = Held(L);
    // Both items are held for the call: connecting may reach the scripts.
    InventoryItemRef keep = item;
    // The other item's reference is taken only when it holds an item, and the command is sent only
    // when both items are present.
    InventoryItemRef target = other->Held(L) ? other->Ref() : InventoryItemRef();
    int answer = 0;
    if (held && target) {
        // Only the port command reads argument 2 as a port number; the other commands pass the
        // target alone.
        if constexpr (Command == ITEM_CONNECT_TO_PORT)
            answer = held->Do(Command, target.Get(), static_cast<int>(ItemArgInt32(L, 2)));
        else
            answer = held->Do(Command, target.Get());
    }
    // The result is always one boolean, false when either item is missing or the command answers
    // 0.
    lua_pushboolean(L, answer != 0);
    return 1;
}

template <int Slot>
int LuaInventoryItem::GetWeaponGroupID(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    ShipData data{};
    if (!held || !held->Do(ITEM_GET_SHIP_DATA, &data))
        return 0;
    // Slots 0 and 1 select the primary and secondary selections, and any other slot reads the
    // tertiary one.
    const uint32_t group = Slot == 0 ? data.primaryGroup : Slot == 1 ? data.secondaryGroup : data.tertiaryGroup;
    PushItemUInt32(L, group);
    return 1;
}

template <int Property>
int LuaInventoryItem::GetWeaponProperty(lua_State* L)
{
    GenericInventoryItem* base = HeldGeneric(L);
    // A ship item answers per port, taking the port from argument 1. An add-on item answers from
    // its add-on's own fields and ignores the argument.
    if (auto* ship = dynamic_cast<ShipItem*>(base)) {
        uint32_t port = ItemArgUInt32(L, 1);
        lua_pushnumber(L, Property == kLaserSpeed  ? ship->GetLaserSpeed(port)
                          : Property == kLaserLife ? ship->GetLaserLife(port)
                                                   : ship->GetAutoAimThreshhold(port));
        return 1;
    }
    auto* addonItem = dynamic_cast<AddonItem*>(base);
    AddOn* addon = addonItem ? addonItem->GetAddOn() : nullptr;
    // An item that is neither a ship nor an add-on item with an add-on gives no result.
    if (!addon)
        return 0;
    lua_pushnumber(L, Property == kLaserSpeed  ? addon->projectilespeed
                      : Property == kLaserLife ? addon->projectilelife
                                               : addon->autoaimthreshold);
    return 1;
}

// ---------------------------------------------------------------------------
// The table

using Item = LuaInventoryItem;

// Several names share one template body that differs only by its argument, and the null pair ends
// the table.
const LunaMethodEntry<LuaInventoryItem> LuaInventoryItem::LuaMethods[] = {
    {"GetItemType", &Item::GetItemType},
    {"GetItemTypeName", &Item::GetItemTypeName},
    {"GetClassType", &Item::GetClassType},
    {"GetClassSubType", &Item::GetClassSubType},
    {"ID", &Item::ID},
    {"GetContainer", &Item::GetContainer},
    {"GetQuantity", &Item::GetQuantity},
    {"GetMeshName", &Item::GetMeshName},
    {"GetName", &Item::GetTextAnswered<ITEM_GET_NAME>},
    {"GetDesc", &Item::GetTextAnswered<ITEM_GET_DESC>},
    {"GetLongDesc", &Item::GetTextOrEmpty<ITEM_GET_LONG_DESC>},
    {"GetExtendedDesc", &Item::GetExtendedDesc},
    {"GetIcon", &Item::GetTextAnswered<ITEM_GET_ICON>},
    {"GetAmmoName", &Item::GetTextAnswered<ITEM_GET_AMMO_NAME>},
    {"GetAmmoDesc", &Item::GetTextAnswered<ITEM_GET_AMMO_DESC>},
    {"GetAmmoLongDesc", &Item::GetTextOrEmpty<ITEM_GET_AMMO_LONG_DESC>},
    {"GetAmmoIcon", &Item::GetTextAnswered<ITEM_GET_AMMO_ICON>},
    {"GetMaxCargo", &Item::GetCargoCommand<ITEM_GET_MAX_CARGO>},
    {"GetCurCargo", &Item::GetCargoCommand<ITEM_GET_CUR_CARGO>},
    {"GetDamage", &Item::GetDamage},
    {"GetAmmo", &Item::GetIntAnswered<ITEM_GET_AMMO>},
    {"GetMaxAmmo", &Item::GetIntAnswered<ITEM_GET_MAX_AMMO>},
    {"GetHP", &Item::GetIntAnswered<ITEM_GET_AMMO>},
    {"GetMaxHP", &Item::GetIntAnswered<ITEM_GET_MAX_AMMO>},
    {"GetShipObjectID", &Item::GetShipObjectID},
    {"GetDefaultEngine", &Item::GetShipDefault<kDefaultEngine>},
    {"GetDefaultPowerCell", &Item::GetShipDefault<kDefaultPowerCell>},
    {"GetDefaultWeapon", &Item::GetShipDefault<kDefaultWeapon>},
    {"GetPortType", &Item::GetPortType},
    {"GetPortInfo", &Item::GetPortInfo},
    {"GetPortIDByName", &Item::GetPortIDByName},
    {"GetItemIDAtPort", &Item::GetItemIDAtPort},
    {"GetPortIDOfItem", &Item::GetPortIDOfItem},
    {"GetWeaponGroup", &Item::GetWeaponGroup},
    {"GetNumWeaponGroups", &Item::GetNumWeaponGroups},
    {"GetPrimaryWeaponGroupID", &Item::GetWeaponGroupID<0>},
    {"GetSecondaryWeaponGroupID", &Item::GetWeaponGroupID<1>},
    {"GetTertiaryWeaponGroupID", &Item::GetWeaponGroupID<2>},
    {"GetNumAddonPorts", &Item::GetNumAddonPorts},
    {"GetGunPortPosition", &Item::GetGunPortPosition},
    {"GetLaserSpeed", &Item::GetWeaponProperty<kLaserSpeed>},
    {"GetLaserLife", &Item::GetWeaponProperty<kLaserLife>},
    {"GetAutoAimThreshhold", &Item::GetWeaponProperty<kAutoAimThreshhold>},
    {"GetShipSpeed", &Item::GetShipFloat<kShipSpeed>},
    {"GetEnergy", &Item::GetEnergy},
    {"GetMaxShipSpeed", &Item::GetShipFloat<kShipMaxSpeed>},
    {"GetMaxEnergy", &Item::GetMaxEnergy},
    {"GetStorageLocation", &Item::GetStorageLocation},
    {"GetParameter", &Item::GetParameter},
    {"GetPrice", &Item::GetPrice},
    {"GetVolume", &Item::GetVolume},
    {"GetMass", &Item::GetMass},
    {"GetColor", &Item::GetUIntUntested<ITEM_GET_COLOR>},
    {"GetOverlayIndex", &Item::GetUIntUntested<ITEM_GET_OVERLAY_INDEX>},
    {"GetGridPowerAndUsage", &Item::GetGridPowerAndUsage},
    {"CreateShip", &Item::CreateShip},
    {"SetColor", &Item::SetIntCommand<ITEM_SET_COLOR>},
    {"SetOverlayIndex", &Item::SetIntCommand<ITEM_SET_OVERLAY_INDEX>},
    {"SetState", &Item::SetState},
    {"GetState", &Item::GetState},
    {"DestroyShip", &Item::DestroyShip},
    {"DrainEnergy", &Item::DrainEnergy},
    {"SetContainer", &Item::SetContainer},
    {"SetDamage", &Item::SetDamage},
    {"IncrementQuantity", &Item::IncrementQuantity},
    {"DecrementQuantity", &Item::DecrementQuantity},
    {"Destroy", &Item::Destroy},
    {"Use", &Item::Use},
    {"IsBeingUsed", &Item::IsBeingUsed},
    {"SetPrimaryWeaponGroupID", &Item::SetIntCommand<ITEM_SET_PRIMARY_WEAPON_GROUP>},
    {"SetSecondaryWeaponGroupID", &Item::SetIntCommand<ITEM_SET_SECONDARY_WEAPON_GROUP>},
    {"SetTertiaryWeaponGroupID", &Item::SetIntCommand<ITEM_SET_TERTIARY_WEAPON_GROUP>},
    {"Stack", &Item::Stack},
    {"Unstack", &Item::Unstack},
    {"Create", &Item::Create},
    {"SetID", &Item::SetID},
    {"SetName", &Item::SetTextCommand<ITEM_SET_NAME>},
    {"SetDesc", &Item::SetTextCommand<ITEM_SET_DESC>},
    {"SetLongDesc", &Item::SetTextCommand<ITEM_SET_LONG_DESC>},
    {"SetIcon", &Item::SetTextCommand<ITEM_SET_ICON>},
    {"RepReload", &Item::RepReload},
    {"TakeAmmo", &Item::SetIntWhenGiven<ITEM_TAKE_AMMO>},
    {"GiveDamage", &Item::GiveDamage},
    {"ConnectItemToDefLoc", &Item::ConnectCommand<ITEM_CONNECT_TO_DEFAULT_LOCATION>},
    {"ConnectItemToPort", &Item::ConnectCommand<ITEM_CONNECT_TO_PORT>},
    {"DisconnectItem", &Item::ConnectCommand<ITEM_DISCONNECT>},
    {"SetWeaponGroup", &Item::SetWeaponGroup},
    {"Heal", &Item::SendCommand<ITEM_HEAL>},
    {"SetStorageLocation", &Item::SetStorageLocation},
    {"GetMissionData", &Item::GetTextOrNil<ITEM_GET_DATA>},
    {"SetMissionData", &Item::SetMissionData},
    {"SetPrice", &Item::SetIntAnswered<ITEM_SET_PRICE>},
    {"SetVolume", &Item::SetVolume},
    {"SetMass", &Item::SetMass},
    {nullptr, nullptr},
};

// The count includes the null end row, so adding or removing a row without changing 94 stops the
// build.
static_assert(sizeof(LuaInventoryItem::LuaMethods) / sizeof(LuaInventoryItem::LuaMethods[0]) == 94 + 1,
              "every InventoryItem method has its row");
