// The item commands a ship item answers (InventoryItemIF::Do). Every other
// command goes to GenericInventoryItem.
//
// One dispatcher by design: each case reads its own arguments from the list
// in the caller's order, so the cases cannot share a table.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectdef.h"

namespace {

// Repair orders of the six totals: on the ship's record, and on the item's
// own totals.
constexpr int kShipRepairOrder[6] = {1, 5, 0, 2, 3, 4};
// RepairTotals drains the totals in the order listed, emptying each one before moving on. The
// item's own totals are drained in index order, 0 through 5.
constexpr int kItemRepairOrder[6] = {0, 1, 2, 3, 4, 5};

// Total fed by each signed axis of a damage vector: {negative, positive}.
constexpr int kDamageSide[3][2] = {{2, 3}, {5, 4}, {1, 0}};

// Turns one vector component into a damage amount: the absolute value truncated toward zero. NaN
// gives 0, and anything at or above 4294967295 is clamped to UINT32_MAX, so -3.7 gives 3.
uint32_t Magnitude(float component)
{
    double value = std::trunc(std::fabs(static_cast<double>(component)));
    if (!(value >= 0.0))
        return 0;  // NaN
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Adds without wrapping: for a = 4294967290 and b = 10, a exceeds UINT32_MAX - b = 4294967285, so
// the result is UINT32_MAX.
uint32_t AddSaturated(uint32_t a, uint32_t b)
{
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// Sums in 64 bits so that six totals near UINT32_MAX cannot wrap before the sum is compared with a
// hit-point figure.
uint64_t SumOf(const uint32_t totals[6])
{
    uint64_t sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += totals[i];
    return sum;
}

// Takes amount off the totals in the given order, emptying each total until the amount is used up;
// whatever remains after all six reach zero is dropped. With order 0..5, totals {3, 10, ...} and
// amount 5: total 0 becomes 0, leaving 2, then total 1 becomes 8 and the function returns.
void RepairTotals(uint32_t totals[6], const int order[6], uint32_t amount)
{
    for (int k = 0; k < 6 && amount > 0; ++k) {
        uint32_t& total = totals[order[k]];
        // A total equal to the amount falls through: it becomes 0 and the amount becomes 0, which
        // ends the loop.
        if (total > amount) {
            total -= amount;
            return;
        }
        amount -= total;
        total = 0;
    }
}

// Reads the next variadic argument as an int* out-pointer and stores value only when that pointer
// is not null. It returns result unchanged, so a case can write and return in one expression.
int WriteInt(va_list args, int32_t value, int result)
{
    if (int* out = va_arg(args, int*))
        *out = value;
    return result;
}

}  // namespace

// Every command goes through DoCommand, which hands the ones it does not handle to
// GenericInventoryItem::DoV.
int ShipItem::DoV(int command, va_list args)
{
    return DoCommand(command, args);
}

// Long: the one dispatcher of the item commands (see the file comment).
int ShipItem::DoCommand(int command, va_list args)
{
    switch (command) {
    case ITEM_DRAIN_ENERGY: {
        // A float passed through varargs arrives promoted to double, so it is read as double and
        // narrowed. The case returns 1 only when the ship accepts the drain, and 0 without a ship.
        float amount = static_cast<float>(va_arg(args, double));
        return m_ship ? static_cast<int>(m_ship->Do(kShipDrainEnergy, &amount) != 0) : 0;
    }
    case ITEM_SYNC_AMMO: {
        // Only add-on items take the count; a ship item named here would
        // forward the command to itself without end.
        InventoryItemRef found = LuaFindInventoryItem(static_cast<uint32_t>(va_arg(args, int)));
        if (AddonItem* item = AddonItemOf(found.Get()))
            item->Do(ITEM_SYNC_AMMO, static_cast<int>(item->itemid));
        return 0;
    }
    case ITEM_GET_MAX_AMMO:
    // Both maximum queries answer with the hit-point maximum; likewise, ITEM_GET_AMMO below
    // answers with current hit points.
    case ITEM_GET_MAX_HIT_POINTS: return MaxHitPoints(va_arg(args, int*));
    case ITEM_GET_AMMO: return CurrentHitPoints(va_arg(args, int*));
    case ITEM_REP_RELOAD: {
        // The first argument is a repair amount. Afterwards 0 is written through the optional int*
        // that follows, and 1 is returned.
        Repair(static_cast<uint32_t>(va_arg(args, int)));
        return WriteInt(args, 0, 1);
    }
    case ITEM_GIVE_DAMAGE: {
        const GVector* damage = va_arg(args, const GVector*);
        // A mode of -1 turns the vector into a repair (see GiveDamage). A null vector does nothing
        // but still returns 1.
        int mode = va_arg(args, int);
        if (damage)
            GiveDamage(*damage, mode);
        return 1;
    }
    case ITEM_HEAL: return Heal();
    case ITEM_GET_EXTENDED_DESC: {
        std::string* out = va_arg(args, std::string*);
        if (out)
            GetExtendedDescription(*out);
        return 1;
    }
    case ITEM_DISCONNECT_ADDON:
    // Both disconnect commands share DisconnectAddOn, with the item pointer as their only
    // argument.
    case ITEM_DISCONNECT: return DisconnectAddOn(va_arg(args, InventoryItemIF*));
    case ITEM_GET_SHIP_CONNECTIONS: return ShipConnections(va_arg(args, uint32_t**));
    case ITEM_GET_SHIP_DATA: return GetShip(va_arg(args, ShipData*)) ? 1 : 0;
    case ITEM_CONNECT_TO_DEFAULT_LOCATION: return ConnectToDefaultLocation(va_arg(args, InventoryItemIF*));
    case ITEM_CONNECT_TO_PORT: {
        AddonItem* item = AddonItemOf(va_arg(args, InventoryItemIF*));
        int port = va_arg(args, int);
        // Without an add-on item nothing is connected and the case returns 0.
        return item ? ConnectAddOn(item, static_cast<uint32_t>(port)) : 0;
    }
    case ITEM_GET_MAX_CARGO: return WriteInt(args, m_cargo, 1);
    case ITEM_GET_CUR_CARGO: return WriteInt(args, CargoInUse(), 1);
    // The cargo change is computed in double so that it cannot overflow int32 before
    // TruncateToInt32 converts it. Both cargo changes return 0.
    case ITEM_ADD_CARGO: m_cargo = TruncateToInt32(static_cast<double>(m_cargo) + va_arg(args, int)); return 0;
    case ITEM_REMOVE_CARGO: m_cargo = TruncateToInt32(static_cast<double>(m_cargo) - va_arg(args, int)); return 0;
    case ITEM_SET_COLOR: {
        // The colour is stored as unsigned on the item and passed to the live ship, when there is
        // one, as a pointer to the signed value.
        int32_t color = va_arg(args, int);
        m_color = static_cast<uint32_t>(color);
        if (m_ship)
            m_ship->Do(kShipSetColor, &color);
        return 0;
    }
    // Unlike most getters here, the colour and overlay queries return 0 after writing.
    case ITEM_GET_COLOR: return WriteInt(args, static_cast<int32_t>(m_color), 0);
    case ITEM_CONNECT_ADDON: return ConnectPendingAddOn(va_arg(args, InventoryItemIF*));
    case ITEM_GET_DAMAGE: {
        // Copies all six totals into the caller's array, which must hold six. A null pointer
        // copies nothing and still returns 1.
        if (uint32_t* out = va_arg(args, uint32_t*))
            std::copy(m_damage, m_damage + 6, out);
        return 1;
    }
    case ITEM_SET_DAMAGE: {
        // A null input leaves the totals unchanged but still calls PushDamage.
        if (const uint32_t* in = va_arg(args, const uint32_t*))
            std::copy(in, in + 6, m_damage);
        PushDamage();
        return 0;
    }
    case ITEM_CONTENTS_CHANGED: UpdateMass(); return 0;
    case ITEM_GET_GRID_POWER:
    case ITEM_GET_GRID_USAGE: {
        int32_t power = 0;
        int32_t usage = 0;
        // One call yields both figures, and the command picks which of them is written.
        GetGridPowerAndUsage(&power, &usage);
        return WriteInt(args, command == ITEM_GET_GRID_POWER ? power : usage, 1);
    }
    case ITEM_SET_OVERLAY_INDEX: {
        int32_t overlay = va_arg(args, int);
        m_overlay = static_cast<uint32_t>(overlay);
        if (m_ship)
            m_ship->Do(kShipSetOverlay, &overlay);
        return 0;
    }
    case ITEM_GET_OVERLAY_INDEX: return WriteInt(args, static_cast<int32_t>(m_overlay), 0);
    case ITEM_SET_PRIMARY_WEAPON_GROUP: m_primarygroup = static_cast<uint32_t>(va_arg(args, int)); return 0;
    case ITEM_SET_SECONDARY_WEAPON_GROUP: m_secondarygroup = static_cast<uint32_t>(va_arg(args, int)); return 0;
    case ITEM_SET_TERTIARY_WEAPON_GROUP: m_tertiarygroup = static_cast<uint32_t>(va_arg(args, int)); return 0;
    // Every command not listed goes to the base class with its argument list still unread.
    default: return GenericInventoryItem::DoV(command, args);
    }
}

// The port entries, sized from the ship object's port list when there are
// none yet; the result is their number, 0 on failure.
int ShipItem::ShipConnections(uint32_t** out)
{
    if (!out)
        return 0;
    // Entries are set up only once; when port entries already exist, they are returned as they
    // are.
    if (m_num_aop == 0) {
        // Without a live ship, one is created at the origin with identity rotation and zero
        // vectors so that its port list can be read. If creation fails, the array is handed out
        // with a count of 0.
        if (!m_ship)
            CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
        if (!m_ship) {
            *out = m_aop_ids;
            return 0;
        }
        ShipPortList* list = nullptr;
        if (m_ship->Do(kShipPortList, &list) && list) {
            // The port list is kept on the item before SizePorts allocates the entries. If
            // SizePorts fails, the caller gets 0 and *out is left unset.
            m_aop_array = list;
            if (!SizePorts(*list, "ShipItem::Do(ITEM_GET_SHIP_CONNECTIONS):368: allocation of %d addon ports failed\n"))
                return 0;
        }
    }
    *out = m_aop_ids;
    return static_cast<int>(m_num_aop);
}

int ShipItem::ConnectToDefaultLocation(InventoryItemIF* target)
{
    AddonItem* item = AddonItemOf(target);
    const char* location = nullptr;
    // The add-on names its default location. A missing add-on, a refused query or a null name
    // gives 0.
    if (!item || !item->Do(ITEM_GET_DEFAULT_LOCATION, &location) || !location)
        return 0;
    int32_t port = GetPortIDByName(location);
    // A negative port id counts as failure.
    return port < 0 ? 0 : ConnectAddOn(item, static_cast<uint32_t>(port));
}

// quantity x volume of every item the ship holds, but for add-on items
// mounted on a port.
int32_t ShipItem::CargoInUse()
{
    // An itemid of 0 gives 0 before any inventory lookup.
    if (itemid == 0)
        return 0;
    int64_t sum = 0;
    for (InventoryItemRef ref = LuaGetFirstInventoryItem(itemid); ref; ref = LuaGetNextInventoryItem()) {
        auto* item = dynamic_cast<GenericInventoryItem*>(ref.Get());
        // Only items whose containerid is this item are counted, and mounted add-ons are left out.
        if (!item || item->containerid != itemid || IsMounted(item))
            continue;
        // The running sum is 64-bit, so a large quantity times volume cannot overflow before it is
        // truncated to int32.
        sum += static_cast<int64_t>(item->GetQuantity()) * item->volume;
    }
    return TruncateToInt32(static_cast<double>(sum));
}

bool ShipItem::IsMounted(GenericInventoryItem* item) const
{
    // Only add-on class items can be mounted; any other item counts as cargo even if its id sits
    // in a port entry.
    if (item->classtype != AddonItem::kClassNumber)
        return false;
    for (uint32_t i = 0; i < m_num_aop; ++i) {
        if (m_aop_ids[i] == item->itemid)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Hit points, damage and repair

ShipHealth* ShipItem::ShipHealthRecord() const
{
    ShipHealth* health = nullptr;
    // Without a live ship, or when the ship gives no health record, the function returns null and
    // callers fall back to the item's own totals.
    if (!m_ship || !m_ship->Do(kShipHealth, &health))
        return nullptr;
    return health;
}

int ShipItem::MaxHitPoints(int* out)
{
    // A live ship reports its own maximum; the definition's HitPoints parameter is used only when
    // there is no ship.
    if (m_ship) {
        uint32_t maximum = 0;
        m_ship->Do(kShipMaxHitPoints, &maximum);
        if (out)
            *out = static_cast<int>(maximum);
        return 1;
    }
    ObjectDef* def = ShipDef();
    // Without a ship definition the query fails with 0.
    if (!def)
        return 0;
    const char* text = def->GetParameter("HitPoints");
    if (out)
        *out = text ? TruncateToInt32(static_cast<double>(strtol(text, nullptr, 10))) : 0;
    return 1;
}

int ShipItem::CurrentHitPoints(int* out)
{
    uint32_t current = 0;
    if (ShipHealth* health = ShipHealthRecord()) {
        current = health->hitPoints;
    } else if (ObjectDef* def = m_ship ? nullptr : ShipDef()) {
        const char* text = def->GetParameter("HitPoints");
        uint64_t points = text ? strtoul(text, nullptr, 10) : 0;
        uint64_t sum = SumOf(m_damage);
        // Current points are the definition's HitPoints minus the summed totals, floored at 0.
        // HitPoints 1000 with totals summing to 250 gives 750; totals summing to 1200 give 0.
        current = sum < points ? static_cast<uint32_t>(points - sum) : 0;
    }
    if (out)
        *out = static_cast<int>(current);
    return 1;
}

void ShipItem::GiveDamage(const GVector& damage, int mode)
{
    const float axes[3] = {damage.x, damage.y, damage.z};
    // Mode -1 repairs by the sum of the three magnitudes: (-2.5, 4, 0) repairs 2 + 4 + 0 = 6.
    if (mode == -1) {
        uint32_t amount = 0;
        for (float axis : axes)
            amount = AddSaturated(amount, Magnitude(axis));
        Repair(amount);
        return;
    }
    ShipHealth* health = ShipHealthRecord();
    // Damage lands on the live ship's record; only when there is no live ship but there is a
    // definition does it land on the item's own totals. Otherwise the damage is dropped.
    if (!health && (m_ship || !ShipDef()))
        return;
    uint32_t* totals = health ? health->damage : m_damage;
    for (int axis = 0; axis < 3; ++axis) {
        if (axes[axis] == 0.0f)
            continue;
        // kDamageSide picks the total for each axis by the sign of its component; zero components
        // were skipped above.
        uint32_t& total = totals[kDamageSide[axis][axes[axis] > 0.0f ? 1 : 0]];
        total = AddSaturated(total, Magnitude(axes[axis]));
    }
    if (!health)
        return;
    uint64_t sum = SumOf(health->damage);
    // Hit points are recomputed from the summed totals, floored at 0, and the totals are mirrored
    // into m_damage so that the item's state matches the ship.
    health->hitPoints = sum < health->maxHitPoints ? static_cast<uint32_t>(health->maxHitPoints - sum) : 0;
    std::copy(health->damage, health->damage + 6, m_damage);
}

void ShipItem::Repair(uint32_t amount)
{
    if (ShipHealth* health = ShipHealthRecord()) {
        // With a health record, the repair drains the ship's totals in kShipRepairOrder, mirrors
        // them into m_damage and pushes them back to the ship.
        RepairTotals(health->damage, kShipRepairOrder, amount);
        std::copy(health->damage, health->damage + 6, m_damage);
        PushDamage();
    } else if (!m_ship && ShipDef() && amount != 0) {
        RepairTotals(m_damage, kItemRepairOrder, amount);
    }
}

int ShipItem::Heal()
{
    if (ShipHealth* health = ShipHealthRecord()) {
        // Healing clears both the ship's record and the item's own totals, and returns 1 in every
        // case.
        std::fill(health->damage, health->damage + 6, 0u);
        health->hitPoints = health->maxHitPoints;
    }
    std::fill(m_damage, m_damage + 6, 0u);
    return 1;
}
