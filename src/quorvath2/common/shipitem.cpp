// The ship item: definition keys, weapon groups, ports and their connections,
// the ship object, mass, grid power, firing and controls.
//
// Port entries (m_aop_ids) and the live port list (m_aop_array):
//
//   entry i = itemid of the add-on item on port i (0: empty)
//   no ship object:   entries only (and the add-on items' containerid)
//   ship object:      port i's add-on = live add-on of the item of entry i
//
// Entries are sized once from the port list (of the live ship, or of the
// ship definition's prototype) while there are none; a redefinition resizes
// them to the definition's ports.
//
// Weapon groups: 18 lists of port indexes. Definitions and old states give
// the old seven-group layout, which RenumberWeaponGroups moves:
//
//   old 2 3 4 5  6     -->  new 6 7 8 12 13     (old 2..5 emptied)
#include "quorvath2/common/shipitem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

// OR-ed into the definition's type id to form the type of each ship object CreateShip
// instantiates.
constexpr uint32_t kPrimaryTypeFlag = 0x8000;
constexpr int kOldGroupCount = 7;
constexpr int32_t kFirstDefaultPort = 2;
// Ports of a type below this fire.
constexpr int32_t kFiringPortTypes = 2;

// Printf formats taking the port count, logged when SizePorts fails inside GetPortIDByName and
// ConnectAddOn respectively.
const char kGetPortIDByNameFailed[] = "ShipItem::GetPortIDByName():755: allocation of %d addon ports failed\n";
const char kConnectAddOnFailed[] = "ShipItem::ConnectAddOn():818: allocation of %d addon ports failed\n";

// strtod of the key's text; `fallback` when absent or not a number.
double ReadDouble(const DefParams& params, const char* key, double fallback)
{
    const char* text = params.Get(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    double value = strtod(text, &end);
    // end == text means strtod consumed nothing: "abc" gives the fallback, while "12x" gives 12.
    return end == text ? fallback : value;
}


std::vector<ShipPort>* PortsOf(ShipPortList* list)
{
    // A null list gives a null vector, which the port loops test before indexing.
    return list ? &list->ports : nullptr;
}

// The object's rotation matrix, recomputed only when marked stale.
const Matrix3& RotationOf(Object* object)
{
    // Cached: CreateShip clears matrix_valid, so the first call after a re-placement recomputes
    // the matrix from the quaternion.
    if (!object->matrix_valid) {
        QuatToMatrix3(&object->rotation, object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

}  // namespace

AddonItem* ShipItem::AddonItemOf(InventoryItemIF* item)
{
    auto* addon = dynamic_cast<AddonItem*>(item);
    // Both the dynamic type and the class number must match; an AddonItem object carrying another
    // classtype is refused.
    return addon && addon->classtype == AddonItem::kClassNumber ? addon : nullptr;
}

InventoryItemRef CreateShipItem(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new ShipItem(typeId, params));
}

void RenumberWeaponGroups(WeaponGroups& groups)
{
    // Pairs are {new, old}. Order matters: old 5 and 6 go to 12 and 13 before old 2 overwrites
    // group 6. With the default ports this gives 0:{2}, 1:{3}, 6:{4}, 7:{5}, 8:{6}, 12:{7},
    // 13:{8}.
    static const int kMoves[][2] = {{12, 5}, {13, 6}, {6, 2}, {7, 3}, {8, 4}};
    // Pads to 18 so indexes 12 and 13 exist; a longer list keeps its extra groups.
    if (groups.size() < ShipItem::kGroupCount)
        groups.resize(ShipItem::kGroupCount);
    for (const auto& move : kMoves)
        groups[move[0]] = groups[move[1]];
    // Old 0 and 1 keep their numbers; old 6 needs no clearing because old 2 has already replaced
    // it.
    for (int old = 2; old <= 5; ++old)
        groups[old].clear();
}

// ---------------------------------------------------------------------------
// Construction and definition

ShipItem::ShipItem(uint32_t typeId, const DefParams& source) : GenericInventoryItem(typeId, source)
{
    // ReadOwnKeys must come first: group parsing looks ports up through the "ship" name it sets.
    ReadOwnKeys();
    BuildWeaponGroups();
}

ShipItem::ShipItem(const ShipItem& other)
    : GenericInventoryItem(other),
      m_shipdefname(other.m_shipdefname),
      m_weapongroups(other.m_weapongroups),
      m_cargo(other.m_cargo),
      m_length(other.m_length),
      m_controlparams(other.m_controlparams),
      m_color(other.m_color),
      m_overlay(other.m_overlay)
{
    // The entries are not copied; fresh zeroed entries are sized from the prototype's ports. No
    // message is passed, so a failed allocation silently leaves the clone without entries.
    if (ShipPortList* ports = PrototypePorts())
        SizePorts(*ports, nullptr);
}

ShipItem::~ShipItem()
{
    if (m_ship) {
        // Only an object still in the world is removed; m_ship is nulled before Release so the
        // item never holds a released pointer.
        if (m_ship->IsValid())
            m_ship->RemoveFromWorld();
        Object* ship = m_ship;
        m_ship = nullptr;
        ship->Release();
    }
    // The port list belongs to the ship object, so only the pointer is forgotten; the entries are
    // freed.
    m_aop_array = nullptr;
    NQFree(m_aop_ids);
    m_aop_ids = nullptr;
    m_num_aop = 0;
}

InventoryItemRef ShipItem::Clone()
{
    return InventoryItemRef(new ShipItem(*this));
}

void ShipItem::ReadOwnKeys()
{
    // Points into params, so it changes only when params is replaced and re-read.
    m_shipdefname = params.Get("ship");
    m_cargo = TruncateToInt32(static_cast<double>(params.GetInt("Cargo", 0)));
    m_controlparams = static_cast<float>(ReadDouble(params, "ControlParams", 4.7));
    // Adding 0.5 before TruncateToInt32 rounds: 12.5 gives 13, 12.4 gives 12.
    m_length = TruncateToInt32(ReadDouble(params, "Length", 0.0) + 0.5);
}

void ShipItem::BuildWeaponGroups()
{
    // All 18 groups are emptied first; both branches fill the old layout, which the renumbering
    // then moves.
    m_weapongroups.assign(kGroupCount, {});
    if (const char* text = params.Get("DefaultWeaponGroups")) {
        ParseWeaponGroups(text);
    } else {
        for (int k = 0; k < kOldGroupCount; ++k)
            m_weapongroups[k].push_back(k + kFirstDefaultPort);
    }
    RenumberWeaponGroups(m_weapongroups);
}

// Entries "G=name,name" separated by "|"; the text itself is not changed.
// Group numbers outside the list are skipped with their names.
void ShipItem::ParseWeaponGroups(const char* text)
{
    // Example: "2=gun1,gun2|6=rocket" puts gun1's and gun2's ports in old group 2 and rocket's in
    // old 6; renumbering then moves them to 6 and 13.
    const char* p = text;
    while (p && *p) {
        const char* eq = strchr(p, '=');
        // Parsing stops at an entry with no '=' or with nothing after it; earlier entries stay
        // appended.
        if (!eq || eq[1] == '\0')
            return;
        // atoi reads the entry's leading digits; an entry without them counts as group 0.
        int group = atoi(p);
        p = eq + 1;
        for (;;) {
            size_t len = strcspn(p, ",|");
            std::string name(p, len);
            // May size the port entries from the prototype as a side effect; unknown or empty
            // names give -1 and are skipped.
            int32_t port = GetPortIDByName(name.c_str());
            if (port != -1 && group >= 0 && static_cast<size_t>(group) < m_weapongroups.size())
                m_weapongroups[group].push_back(port);
            p += len;
            if (*p != ',')
                break;
            ++p;
        }
        // After a name list, only '|' starts another entry; the end of text leaves the outer loop.
        if (*p == '|')
            ++p;
    }
}

void ShipItem::ApplyDefinition(const DefParams& source)
{
    // The base runs first so params holds the new pairs before the own keys are re-read.
    GenericInventoryItem::ApplyDefinition(source);
    ReadOwnKeys();
    // Groups are rebuilt only while there is no ship object; a flown ship keeps the groups its
    // ports were chosen under.
    if (!m_ship)
        BuildWeaponGroups();
    // Entries then follow the new definition's port count.
    SyncPortsWithDefinition();
}

ObjectDef* ShipItem::ShipDef() const
{
    // Looked up by name on each call; null without a name or an object manager.
    if (!m_shipdefname || !gObjectManager)
        return nullptr;
    return gObjectManager->GetDefByName(m_shipdefname);
}

const char* ShipItem::ShipDefParameter(const char* key) const
{
    ObjectDef* def = ShipDef();
    return def ? def->GetParameter(key) : nullptr;
}

// ---------------------------------------------------------------------------
// Ports

ShipPortList* ShipItem::PrototypePorts() const
{
    ObjectDef* def = ShipDef();
    Object* prototype = def ? def->GetPrototype() : nullptr;
    ShipPortList* list = nullptr;
    // Null when there is no definition, no prototype, or the prototype does not answer the
    // port-list command.
    if (!prototype || !prototype->Do(kShipPortList, &list))
        return nullptr;
    return list;
}

void ShipItem::ResizePorts(uint32_t count)
{
    // Zero frees the entries outright rather than reallocating to zero bytes.
    if (count == 0) {
        NQFree(m_aop_ids);
        m_aop_ids = nullptr;
        m_num_aop = 0;
        return;
    }
    auto* block = static_cast<uint32_t*>(NQRealloc(m_aop_ids, count * sizeof(uint32_t)));
    // On failure the old block and count stay; callers detect this by comparing m_num_aop with the
    // count they asked for.
    if (!block)
        return;
    // Only new entries are zeroed (empty ports): growing 4 to 6 sets entries 4 and 5 to 0;
    // shrinking keeps the first entries.
    for (uint32_t i = m_num_aop; i < count; ++i)
        block[i] = 0;
    m_aop_ids = block;
    m_num_aop = count;
}

bool ShipItem::SizePorts(const ShipPortList& ports, const char* message)
{
    // Existing entries are never resized here; only SyncPortsWithDefinition changes their count.
    if (m_num_aop != 0)
        return true;
    uint32_t count = static_cast<uint32_t>(ports.ports.size());
    ResizePorts(count);
    // Success is judged by the count; a list of zero ports passes because ResizePorts(0) sets
    // m_num_aop to 0.
    if (m_num_aop == count)
        return true;
    if (message)
        LogOrPrintf(message, static_cast<int>(count));
    return false;
}

int32_t ShipItem::GetPortIDByName(const char* name)
{
    ShipPortList* list = m_aop_array;
    // Without a live ship the prototype's ports are used and the entries sized from them, so a
    // later ConnectAddOn has room.
    if (!list) {
        list = PrototypePorts();
        if (!list || !SizePorts(*list, kGetPortIDByNameFailed))
            return -1;
    }
    for (size_t i = 0; i < list->ports.size(); ++i) {
        const char* portName = list->ports[i].name;
        // The list index is the port id; the first match wins and null names never match.
        if (name && portName && strcmp(portName, name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

AddOn* ShipItem::PortAddOn(uint32_t port) const
{
    if (!m_aop_array || port >= m_aop_array->ports.size())
        return nullptr;
    return m_aop_array->ports[port].addon;
}

void ShipItem::MountOnPort(AddonItem* item, uint32_t port)
{
    // No bounds check: callers keep m_aop_array set and port within its list.
    ShipPort& slot = m_aop_array->ports[port];
    AddOn* addon = item->GetAddOn();
    // A null add-on is still stored, emptying the port.
    if (addon)
        addon->mountposition = slot.position;
    slot.addon = addon;
}

void ShipItem::MountItemOnPort(uint32_t id, uint32_t port)
{
    // Entry 0 marks an empty port.
    if (id == 0)
        return;
    InventoryItemRef found = LuaFindInventoryItem(id);
    // A missing item or one that is not an add-on item leaves the port as it was.
    if (AddonItem* item = AddonItemOf(found.Get()))
        MountOnPort(item, port);
}

// An add-on may hang on more than one port (a state can name one item for
// two ports): every port that holds it lets go before it is dropped.
void ShipItem::ReleaseItemAddOn(AddonItem* item)
{
    // An item without a live add-on has nothing to release.
    if (!item->m_addon)
        return;
    for (uint32_t i = 0; m_aop_array && i < m_aop_array->ports.size(); ++i) {
        if (m_aop_array->ports[i].addon == item->m_addon)
            m_aop_array->ports[i].addon = nullptr;
    }
    item->ReleaseAddOn();
}

void ShipItem::ReleasePortAddOn(uint32_t port)
{
    // Goes from the port's add-on back to its owning item through the add-on's itemid.
    AddOn* addon = PortAddOn(port);
    if (!addon)
        return;
    InventoryItemRef found = LuaFindInventoryItem(addon->itemid);
    if (AddonItem* item = AddonItemOf(found.Get()))
        ReleaseItemAddOn(item);
}

void ShipItem::SyncPortsWithDefinition()
{
    ShipPortList* proto = PrototypePorts();
    // Without a prototype port list the entries stay as they are.
    if (!proto)
        return;
    uint32_t oldCount = m_num_aop;
    uint32_t count = static_cast<uint32_t>(proto->ports.size());
    ResizePorts(count);
    // A failed allocation stops here with the old entries intact.
    if (m_num_aop != count)
        return;
    std::vector<ShipPort>* live = PortsOf(m_aop_array);
    // Ports from the old count up: their entries are new zeros, so any add-on hanging there is
    // released and emptied. When the count shrinks this loop does nothing.
    for (uint32_t i = oldCount; live && i < count && i < live->size(); ++i) {
        ReleasePortAddOn(i);
        (*live)[i].addon = nullptr;
    }
    // Then every empty live port whose entry names an item gets that item's add-on.
    for (uint32_t i = 0; live && i < count && i < live->size(); ++i) {
        if (!(*live)[i].addon)
            MountItemOnPort(m_aop_ids[i], i);
    }
}

int32_t ShipItem::ConnectAddOn(AddonItem* item, uint32_t port)
{
    // A null item is refused.
    if (!item)
        return 0;
    if (!m_aop_array) {
        // Without a ship only the entry and the container change; a port at or past the entry
        // count, including when there are no entries, is refused.
        if (port >= m_num_aop)
            return 0;
        m_aop_ids[port] = item->itemid;
        item->SetContainer(itemid);
        return 1;
    }
    // With a live list, empty entries are sized from it first; a failed allocation logs and
    // refuses.
    if (!SizePorts(*m_aop_array, kConnectAddOnFailed) || port >= m_num_aop)
        return 0;
    uint32_t previous = m_aop_ids[port];
    // A different item on the port leaves the ship: its container becomes 0.
    if (previous != 0 && previous != item->itemid) {
        if (InventoryItemRef old = LuaFindInventoryItem(previous))
            old->SetContainer(0);
    }
    std::vector<ShipPort>& live = m_aop_array->ports;
    // The item sits on one port only: connecting an item held on port 3 to port 5 clears entry 3
    // and empties live port 3.
    for (uint32_t i = 0; i < m_num_aop; ++i) {
        if (i == port || m_aop_ids[i] != item->itemid)
            continue;
        m_aop_ids[i] = 0;
        if (i < live.size())
            live[i].addon = nullptr;
    }
    m_aop_ids[port] = item->itemid;
    if (item->GetContainer() != itemid)
        item->SetContainer(itemid);
    // Entries may outnumber live ports; the add-on is mounted only where a live port exists.
    if (port < live.size())
        MountOnPort(item, port);
    return 1;
}

int32_t ShipItem::DisconnectAddOn(InventoryItemIF* target)
{
    AddonItem* item = AddonItemOf(target);
    if (!item)
        return 0;
    // Every port naming the item is cleared; the result is 1 even when no port held it, and 0 only
    // for a non-add-on item.
    for (uint32_t i = 0; i < m_num_aop; ++i) {
        if (m_aop_ids[i] != item->itemid)
            continue;
        m_aop_ids[i] = 0;
        if (m_aop_array && i < m_aop_array->ports.size())
            m_aop_array->ports[i].addon = nullptr;
        ReleaseItemAddOn(item);
    }
    return 1;
}

int32_t ShipItem::ConnectPendingAddOn(InventoryItemIF* target)
{
    AddonItem* item = AddonItemOf(target);
    if (!item || !m_aop_array)
        return 0;
    for (uint32_t i = 0; i < m_num_aop; ++i) {
        // Fills ports whose entry names the item but whose live port is still empty; the result is
        // 0 in every case.
        if (m_aop_ids[i] == item->itemid && i < m_aop_array->ports.size() && !m_aop_array->ports[i].addon)
            MountOnPort(item, i);
    }
    return 0;
}

void ShipItem::Detach()
{
    if (m_aop_array) {
        for (ShipPort& port : m_aop_array->ports)
            port.addon = nullptr;
    }
    m_aop_array = nullptr;
}

// ---------------------------------------------------------------------------
// The ship object

Object* ShipItem::CreateShip(const GVector& position, const Quaternion& orientation, const GVector& velocity,
                             const GVector& angularVelocity)
{
    // Forgotten first; each branch must set it again or the check after them refuses the ship.
    m_aop_array = nullptr;
    if (m_ship) {
        // Only an object not in the world takes the new placement; one in the world keeps its own
        // but still gets its caches marked stale and its add-ons reset.
        if (!m_ship->IsValid()) {
            m_ship->position = position;
            m_ship->orientation = orientation;
            m_ship->velocity = velocity;
            m_ship->angvelocity = angularVelocity;
        }
        m_ship->inertia_valid = 0;
        m_ship->matrix_valid = 0;
        ShipPortList* list = nullptr;
        if (m_ship->Do(kShipPortList, &list) && list) {
            m_aop_array = list;
            for (ShipPort& port : list->ports) {
                if (port.addon)
                    port.addon->SetValue(AddOnValue::Reset, nullptr);
            }
        }
    } else {
        ObjectDef* def = ShipDef();
        // No definition: null, with m_ship unchanged and the port list already forgotten.
        if (!def)
            return nullptr;
        _object state{};
        state.position = position;
        state.velocity = velocity;
        state.orientation = orientation;
        state.angvelocity = angularVelocity;
        state.type = def->typeId | kPrimaryTypeFlag;
        Object* ship = def->Instantiate(&state);
        if (!ship) {
            printf("cannot create ship %u\n", def->typeId);
            fflush(stdout);
            return nullptr;
        }
        ShipPortList* list = nullptr;
        // The new object is released and m_ship stays null.
        if (!ship->Do(kShipPortList, &list) || !list) {
            // A definition of another object class: refused, not fatal.
            LogOrPrintf("ShipItem::CreateShip(): object of \"%s\" has no ports\n", m_shipdefname);
            ship->Release();
            return nullptr;
        }
        m_ship = ship;
        int32_t color = static_cast<int32_t>(m_color);
        int32_t overlay = static_cast<int32_t>(m_overlay);
        m_ship->Do(kShipSetColor, &color);
        m_ship->Do(kShipSetOverlay, &overlay);
        m_aop_array = list;
        // Limited by both counts; entries past the live ports stay unmounted.
        for (uint32_t i = 0; i < m_num_aop && i < list->ports.size(); ++i)
            MountItemOnPort(m_aop_ids[i], i);
    }
    if (!m_aop_array) {
        LogOrPrintf("ShipItem::CreateShip(): ship object gives no port list\n");
        return nullptr;
    }
    // Health comes from the damage totals, the target is cleared, and mass is weighed; UpdateMass
    // does not recreate since m_ship is set.
    PushDamage();
    m_ship->Do(kShipSetTarget, static_cast<Object*>(nullptr));
    UpdateMass();
    return m_ship;
}

bool ShipItem::GetShip(ShipData* out)
{
    // Made at the origin with zero velocities; a ship that already exists is not moved.
    if (!m_ship && !CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0}))
        return false;
    if (!out)
        return true;
    m_ship->Do(kShipPowerStatus, &out->power);
    out->primaryGroup = m_primarygroup;
    out->secondaryGroup = m_secondarygroup;
    out->tertiaryGroup = m_tertiarygroup;
    // Points at this item's own groups, valid while the item lives.
    out->weaponGroups = &m_weapongroups;
    return true;
}

void ShipItem::PushDamage()
{
    if (!m_ship)
        return;
    ShipHealth health{};
    // Summed in 64 bits so six large totals cannot wrap. Example: maximum 1000, damages 100, 200,
    // 0, 0, 0, 50 give 650 hit points; a sum of 1200 gives 0.
    uint64_t sum = 0;
    for (int i = 0; i < 6; ++i) {
        health.damage[i] = m_damage[i];
        sum += m_damage[i];
    }
    uint32_t maximum = 0;
    m_ship->Do(kShipMaxHitPoints, &maximum);
    health.maxHitPoints = maximum;
    health.hitPoints = sum < maximum ? static_cast<uint32_t>(maximum - sum) : 0;
    m_ship->Do(kShipSetHealth, &health);
}

// Hull mass plus |max(quantity, 1) x mass| of every item the ship holds
// (mounted add-ons included), plus the ships of the ship items it holds.
// The walk goes through the scripts' inventory, so each call costs one pass
// over it. An item with itemid 0 holds nothing: containerid 0 means "none".
void ShipItem::UpdateMass()
{
    if (!m_ship) {
        // Without a ship, creating it is the whole job: CreateShip weighs it through UpdateMass
        // once m_ship is set.
        CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
        return;
    }
    // Raised for the walk so nested ship items holding this one skip it.
    m_updatingmass = true;
    ObjectDef* def = ShipDef();
    // The hull mass is the definition's "Mass", 0 without a definition.
    float total = def ? ParamFloat(def->params, "Mass", 0.0f) : 0.0f;
    std::vector<InventoryItemRef> ships;
    // The next call takes no argument, so the walk state lives in the call-outs; nested ships are
    // weighed only after this walk so their own walks cannot disturb it.
    for (InventoryItemRef ref = itemid ? LuaGetFirstInventoryItem(itemid) : InventoryItemRef(); ref;
         ref = LuaGetNextInventoryItem()) {
        auto* item = dynamic_cast<GenericInventoryItem*>(ref.Get());
        if (!item || item->containerid != itemid)
            continue;
        // A quantity below 1 counts as one: quantity 0 with mass 5 adds 5; quantity 3 with mass -2
        // adds 6.
        double count = std::max(item->quantity, 1.0);
        total = static_cast<float>(static_cast<double>(total) + std::fabs(count * item->mass));
        // References are held so the nested items stay alive until they are weighed.
        if (item->classtype == kClassNumber && dynamic_cast<ShipItem*>(item))
            ships.push_back(ref);
    }
    for (InventoryItemRef& ref : ships) {
        auto* inner = static_cast<ShipItem*>(ref.Get());
        if (inner->m_updatingmass)
            continue;  // holds this one (or a ship being weighed): a cycle
        inner->UpdateMass();
        // The nested ship's mass already includes its own contents.
        if (inner->m_ship)
            total = static_cast<float>(static_cast<double>(total) + std::fabs(inner->m_ship->mass));
    }
    if (m_ship)
        m_ship->SetMass(total);
    m_updatingmass = false;
}

void ShipItem::GetGridPowerAndUsage(int32_t* power, int32_t* usage)
{
    // If no ship can be made there is no port list and both totals come out 0.
    if (!m_ship)
        CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    int64_t totalPower = 0;
    int64_t totalUsage = 0;
    for (uint32_t i = 0; m_aop_array && i < m_aop_array->ports.size(); ++i) {
        AddOn* addon = m_aop_array->ports[i].addon;
        if (!addon)
            continue;
        // Each value is truncated on its own, then summed in 64 bits and truncated again to 32
        // bits.
        totalPower += TruncateToInt32(addon->GetValue(AddOnValue::GridPower));
        totalUsage += TruncateToInt32(addon->GetValue(AddOnValue::GridUsage));
    }
    if (power)
        *power = TruncateToInt32(static_cast<double>(totalPower));
    if (usage)
        *usage = TruncateToInt32(static_cast<double>(totalUsage));
}

// ---------------------------------------------------------------------------
// Weapon groups, firing and controls

uint32_t& ShipItem::SlotGroup(int slot)
{
    // Slot 0 primary, 1 secondary, any other value tertiary.
    return slot == 0 ? m_primarygroup : slot == 1 ? m_secondarygroup : m_tertiarygroup;
}

bool ShipItem::GroupCanFire(uint32_t group) const
{
    const std::vector<int32_t>& ports = m_weapongroups[group];
    // A group can fire when its first port holds a live add-on; group must be below the group
    // count.
    return !ports.empty() && ports[0] >= 0 && PortAddOn(static_cast<uint32_t>(ports[0])) != nullptr;
}

void ShipItem::SelectGroup(int slot, uint32_t group)
{
    uint32_t& current = SlotGroup(slot);
    // Same group, no ship ports, or a group past the list: nothing changes.
    if (group == current || !m_aop_array || group >= m_weapongroups.size())
        return;
    // The slot's default group is always accepted, even empty: the secondary slot may take group 6
    // freely but group 7 only when its first port has an add-on.
    if (group != kDefaultGroups[slot] && !GroupCanFire(group))
        return;
    current = group;
}

void ShipItem::UseAddOn(AddOn* addon, int command, const InventoryItemRef& item)
{
    // The add-on receives a copy of the handle, not the caller's reference.
    InventoryItemRef copy = item;
    addon->Use(command, copy, m_ship);
}

void ShipItem::FireWeaponGroup(int32_t slot, bool down, const InventoryItemRef& item)
{
    // Only slots 0..2 of a ship in the world fire.
    if (slot < 0 || slot > 2 || !m_ship || !m_ship->IsValid())
        return;
    // A release goes only to a slot that is firing, so repeated releases are dropped.
    if (!down && !m_firing[slot])
        return;
    uint32_t group = SlotGroup(slot);
    int command = down ? kAddOnTriggerDown : kAddOnTriggerReleased;
    // Indexed each time: an add-on's Use may reach this item again.
    for (size_t k = 0; group < m_weapongroups.size() && k < m_weapongroups[group].size(); ++k) {
        int32_t port = m_weapongroups[group][k];
        // Port indexes outside the live list are skipped.
        if (!m_aop_array || port < 0 || static_cast<size_t>(port) >= m_aop_array->ports.size())
            continue;
        ShipPort& slotPort = m_aop_array->ports[port];
        if (slotPort.addon && slotPort.type < kFiringPortTypes)
            UseAddOn(slotPort.addon, command, item);
    }
    // The firing flag changes only for an existing group.
    if (group < m_weapongroups.size())
        m_firing[slot] = down ? 1 : 0;
}

void ShipItem::SetControls(ShipControls* controls, const InventoryItemRef& item)
{
    if (!controls) {
        ShipControls zero{};
        // Null flies with zeroed controls through the same path.
        SetControls(&zero, item);
        return;
    }
    float* axes[6] = {&controls->rotate[0],    &controls->rotate[1],    &controls->rotate[2],
                      &controls->translate[0], &controls->translate[1], &controls->translate[2]};
    for (float* axis : axes) {
        // Each axis is clamped to [-1, 1]: 1.7 becomes 1 and -3 becomes -1, written back into the
        // caller's struct.
        if (*axis > 1.0f)
            *axis = 1.0f;
        else if (*axis < -1.0f)
            *axis = -1.0f;
    }
    if (m_ship)
        m_ship->Do(kShipSetControls, controls);
    // Port 0 holds the engine: its add-on gets a trigger-down on every call.
    if (AddOn* engine = PortAddOn(0))
        UseAddOn(engine, kAddOnTriggerDown, item);
}

float ShipItem::GetEngineValue()
{
    AddOn* engine = PortAddOn(0);
    // 0 without an engine add-on.
    return engine ? engine->GetValue(AddOnValue::SpinConst) : 0.0f;
}

float ShipItem::GetLaserSpeed(uint32_t port)
{
    AddOn* addon = PortAddOn(port);
    // Speed, life and engine value default to 0 without an add-on.
    return addon ? addon->projectilespeed : 0.0f;
}

float ShipItem::GetLaserLife(uint32_t port)
{
    AddOn* addon = PortAddOn(port);
    return addon ? addon->projectilelife : 0.0f;
}

float ShipItem::GetAutoAimThreshhold(uint32_t port)
{
    AddOn* addon = PortAddOn(port);
    // The threshold defaults to 1 without an add-on.
    return addon ? addon->autoaimthreshold : 1.0f;
}

// The mount position's y and z turned by the ship's rotation; x takes no
// part.
void ShipItem::GetGunPortPosition(uint32_t port, GVector* out)
{
    AddOn* addon = PortAddOn(port);
    // `out` must not be null; it is zeroed when the port is empty or there is no ship.
    if (!addon || !m_ship) {
        *out = GVector{0.0f, 0.0f, 0.0f};
        return;
    }
    // Uses entries 3..8; with an identity matrix and mount position y 0, z 2 the result is (0, 0,
    // 2).
    const float* m = RotationOf(m_ship).m;
    float y = addon->mountposition.y;
    float z = addon->mountposition.z;
    *out = GVector{y * m[3] + z * m[6], y * m[4] + z * m[7], y * m[5] + z * m[8]};
}
