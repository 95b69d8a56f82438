// The add-on item.
//
// Network state (only while m_ammo >= 0; an item without ammunition writes
// and reads nothing):
//
//   +---------------------------+
//   | rounds held: Int32, ctx 0 |
//   +---------------------------+
//
// Round counts come from scripts and server states: sums and products are
// taken in 64 bits and saturated into the int32 range.
#include "quorvath2/common/addonitem.h"

#include <algorithm>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/addondefs.h"

namespace {

// The encode context for the rounds: GetState writes and SetState reads with this same one, so
// changing it on one side alone breaks the exchange.
constexpr int kAmmoContext = EncodeContext::NONE;

// Clamps a 64-bit result into int32, so 3 units of 2,000,000,000 rounds give INT32_MAX instead of
// wrapping.
int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The live add-on reports its rounds as a float through GetValue; this truncates that value back
// to a count.
int32_t AmmoOf(AddOn* addon)
{
    return TruncateToInt32(addon->GetValue(AddOnValue::Ammo));
}

// Commands 1 and 2 are answered with 0 and nothing done.
constexpr int kSilentCommandA = 1;
constexpr int kSilentCommandB = 2;

}  // namespace

InventoryItemRef CreateAddonItem(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new AddonItem(typeId, params));
}

// The keys are read before the rounds are set, so m_ammo starts at DefaultAmmoQuantity, or at -1
// when that key is missing, which marks an item without ammunition.
AddonItem::AddonItem(uint32_t typeId, const DefParams& source) : GenericInventoryItem(typeId, source)
{
    ReadOwnKeys();
    m_ammo = m_defaultammo;
}

// m_addon is left at its null initialiser, so the copy builds its own live add-on on demand and
// never releases the original's. The copied m_ammo is the value last synced back, not the live
// add-on's current count.
AddonItem::AddonItem(const AddonItem& other)
    : GenericInventoryItem(other),
      m_addonname(other.m_addonname),
      m_defloc(other.m_defloc),
      m_defaultammo(other.m_defaultammo),
      m_ammo(other.m_ammo),
      m_ammoname(other.m_ammoname),
      m_ammodesc(other.m_ammodesc),
      m_ammolongdesc(other.m_ammolongdesc),
      m_ammoicon(other.m_ammoicon)
{
}

AddonItem::~AddonItem()
{
    // Drops the single reference that GetAddOn took.
    if (m_addon)
        m_addon->Release();
}

void AddonItem::ReadOwnKeys()
{
    m_addonname = params.Get("AddOn");
    m_defloc = params.Get("DefLoc");
    // GetInt's -1 default is what marks an item without ammunition.
    m_defaultammo = TruncateToInt32(static_cast<double>(params.GetInt("DefaultAmmoQuantity", -1)));
    m_ammoname = params.Get("AmmoName");
    m_ammodesc = params.Get("AmmoDesc");
    m_ammolongdesc = params.Get("AmmoLongDesc");
    m_ammoicon = params.Get("AmmoIcon");
}

InventoryItemRef AddonItem::Clone()
{
    return InventoryItemRef(new AddonItem(*this));
}

void AddonItem::ApplyDefinition(const DefParams& source)
{
    // With quantity 0 the rounds return to the default. Otherwise they are only lowered to default
    // × quantity: with a default of 50 and 2 units the cap is 100, so 130 becomes 100 and 80
    // stays. A missing default gives a cap of -q, so any rounds held drop below 0. The live add-on
    // is not told.
    GenericInventoryItem::ApplyDefinition(source);
    ReadOwnKeys();
    int q = GetQuantity();
    int64_t cap = static_cast<int64_t>(m_defaultammo) * q;
    if (q == 0)
        m_ammo = m_defaultammo;
    else if (cap < m_ammo)
        m_ammo = Saturate(cap);
}

// --- The live add-on -------------------------------------------------------------

AddOn* AddonItem::Prototype() const
{
    AddOnDefManager* store = AddOnDefManager::Get();
    // Null when the definition store does not exist or the name is unknown.
    return store ? store->GetPrototype(m_addonname) : nullptr;
}

bool AddonItem::PerUnitMaximum(int32_t* out) const
{
    // The live add-on is asked first, so its current MaxAmmo wins over the definition's.
    AddOn* source = m_addon ? m_addon : Prototype();
    if (!source)
        return false;
    *out = TruncateToInt32(source->GetValue(AddOnValue::MaxAmmo));
    return true;
}

int32_t AddonItem::StackMaximum(int64_t units) const
{
    int32_t perUnit = 0;
    if (!PerUnitMaximum(&perUnit))
        return 0;
    // units is 64-bit, so the product cannot wrap before it is saturated. For example, 500 per
    // unit × 10 units gives 5000. Without a definition the result is 0.
    return Saturate(perUnit * units);
}

void AddonItem::PushAmmo()
{
    if (m_addon)
        m_addon->SetValue(AddOnValue::Ammo, &m_ammo);
}

AddOn* AddonItem::GetAddOn()
{
    if (m_addon)
        return m_addon;
    // A failed Clone leaves m_addon null, so the next call tries again. On success the item id and
    // the item's rounds are handed over before the add-on is returned.
    AddOn* prototype = Prototype();
    if (!prototype)
        return nullptr;
    m_addon = prototype->Clone();
    if (!m_addon)
        return nullptr;
    m_addon->itemid = itemid;
    PushAmmo();
    return m_addon;
}

void AddonItem::ReleaseAddOn()
{
    if (!m_addon)
        return;
    // The rounds are read before Release, while the add-on is known to exist.
    m_ammo = AmmoOf(m_addon);
    m_addon->Release();
    m_addon = nullptr;
}

// --- Commands -------------------------------------------------------------------------

int AddonItem::Reload(int n, int* out)
{
    int32_t handedBack = 0;
    // An item without ammunition takes nothing and hands all n back. Otherwise any excess over the
    // stack maximum goes to *out: with a maximum of 100, holding 90 and loading 25 leaves 100 and
    // hands back 15. The call always answers 1.
    if (m_ammo < 0) {
        handedBack = n;
    } else {
        int64_t maximum = StackMaximum(GetQuantity());
        int64_t loaded = static_cast<int64_t>(m_ammo) + n;
        if (loaded > maximum) {
            m_ammo = Saturate(maximum);
            handedBack = Saturate(loaded - maximum);
        } else {
            m_ammo = Saturate(loaded);
        }
        PushAmmo();
    }
    if (out)
        *out = handedBack;
    return 1;
}

int AddonItem::TakeAmmo(int n)
{
    // Rounds never go below 0: holding 3 and taking 5 leaves 0. Every path answers 0.
    if (m_ammo < 0)
        return 0;
    m_ammo = Saturate(std::max<int64_t>(0, static_cast<int64_t>(m_ammo) - n));
    PushAmmo();
    return 0;
}

int AddonItem::GetMaxAmmo(int* out)
{
    // Without ammunition the answer is -1. Without a definition it is 0, with *out untouched.
    // Quantity 0 gives a maximum of 0 here, unlike GetState.
    if (m_ammo < 0) {
        if (out)
            *out = -1;
        return 1;
    }
    int32_t perUnit = 0;
    if (!PerUnitMaximum(&perUnit))
        return 0;
    if (out)
        *out = Saturate(static_cast<int64_t>(perUnit) * GetQuantity());
    return 1;
}

int AddonItem::GetGrid(int key, int* out) const
{
    // Always answers 1. The value is 0 when there is neither a live add-on nor a definition.
    AddOn* source = m_addon ? m_addon : Prototype();
    if (out)
        *out = source ? TruncateToInt32(source->GetValue(key)) : 0;
    return 1;
}

int AddonItem::DoV(int command, va_list args)
{
    // Each command reads its own va_list arguments in a fixed order. Commands not handled here go
    // to the base class.
    switch (command) {
    case kSilentCommandA:
    case kSilentCommandB: return 0;
    case ITEM_SYNC_AMMO:
        if (m_addon && AmmoOf(m_addon) != m_ammo)
            m_ammo = AmmoOf(m_addon);
        return 0;
    case ITEM_RELOAD:
    case ITEM_REP_RELOAD: {
        // n is read into its own variable so the count is taken before the out pointer. Argument
        // evaluation order in the call below is unspecified.
        int n = va_arg(args, int);
        return Reload(n, va_arg(args, int*));
    }
    case ITEM_TAKE_AMMO: return TakeAmmo(va_arg(args, int));
    case ITEM_GET_MAX_AMMO:
    case ITEM_GET_MAX_CARGO: return GetMaxAmmo(va_arg(args, int*));
    case ITEM_GET_AMMO:
    case ITEM_GET_CUR_CARGO: {
        if (int* out = va_arg(args, int*))
            *out = m_ammo;
        return 1;
    }
    case ITEM_GET_AMMO_NAME: return AnswerText(m_ammoname, args);
    case ITEM_GET_AMMO_DESC: return AnswerText(m_ammodesc, args);
    case ITEM_GET_AMMO_LONG_DESC: return AnswerText(m_ammolongdesc, args);
    case ITEM_GET_AMMO_ICON: return AnswerText(m_ammoicon, args);
    case ITEM_GET_DEFAULT_LOCATION:
        // AnswerText's result is ignored; this command always answers 1.
        AnswerText(m_defloc, args);
        return 1;
    case ITEM_GET_GRID_POWER: return GetGrid(AddOnValue::GridPower, va_arg(args, int*));
    case ITEM_GET_GRID_USAGE: return GetGrid(AddOnValue::GridUsage, va_arg(args, int*));
    default: return GenericInventoryItem::DoV(command, args);
    }
}

// --- Container, state and stacks ----------------------------------------------------

void AddonItem::Attach()
{
    InventoryItemRef container = FindContainer();
    auto* ship = dynamic_cast<GenericInventoryItem*>(container.Get());
    // Only a container that is a GenericInventoryItem with classtype 1 is connected. Any other
    // container is left alone. Detach, by contrast, tells any container.
    if (!ship || ship->classtype != 1)
        return;
    ship->Do(ITEM_CONNECT_ADDON, static_cast<InventoryItemIF*>(this));
    ship->Do(ITEM_CONTENTS_CHANGED);
}

void AddonItem::Detach()
{
    InventoryItemRef container = FindContainer();
    if (!container)
        return;
    container->Do(ITEM_DISCONNECT_ADDON, static_cast<InventoryItemIF*>(this));
    container->Do(ITEM_CONTENTS_CHANGED);
}

void AddonItem::SetContainer(uint32_t containerId)
{
    GenericInventoryItem::SetContainer(containerId);
}

void AddonItem::SetState(EncodeBuffer* buffer)
{
    // An item without ammunition reads nothing, just as GetState writes nothing, which keeps the
    // stream aligned. Received rounds are capped at the stack maximum, and negative values take it
    // as well: with 3 units of 20 the maximum is 60, so 75 or -4 both give 60.
    if (m_ammo < 0 || !buffer)
        return;
    m_ammo = buffer->GetInt32(kAmmoContext);
    int32_t maximum = StackMaximum(GetQuantity());
    if (maximum < m_ammo || m_ammo < 0)
        m_ammo = maximum;
    PushAmmo();
}

void AddonItem::GetState(EncodeBuffer* buffer)
{
    if (m_ammo < 0 || !buffer)
        return;
    // The live add-on's count is synced first. Quantity 0 is capped as one unit, and the cap is
    // stored in m_ammo itself before it is written.
    if (m_addon)
        m_ammo = AmmoOf(m_addon);
    int q = GetQuantity();
    int32_t maximum = StackMaximum(q == 0 ? 1 : q);
    if (maximum < m_ammo)
        m_ammo = maximum;
    buffer->PutInt32(m_ammo, kAmmoContext);
}

int AddonItem::Stack(InventoryItemRef& other, uint32_t n)
{
    // When the base refuses, no rounds move. Otherwise n × the source's rounds are added: 40 plus
    // 2 × 15 gives 70.
    if (GenericInventoryItem::Stack(other, n) == 0)
        return 0;
    auto* source = dynamic_cast<AddonItem*>(other.Get());
    if (m_ammo >= 0 && source)
        m_ammo = Saturate(m_ammo + static_cast<int64_t>(n) * source->m_ammo);
    return static_cast<int>(n);
}

InventoryItemRef AddonItem::Unstack(uint32_t n)
{
    // The split stack takes at most n × the definition's MaxAmmo, never more than is held. Holding
    // 100 with 30 per unit, splitting off 2 moves 60 and keeps 40. Without a definition it moves
    // 0. The live add-on is not updated.
    InventoryItemRef split = GenericInventoryItem::Unstack(n);
    auto* stack = dynamic_cast<AddonItem*>(split.Get());
    if (!stack || m_ammo < 0)
        return split;
    AddOn* prototype = Prototype();
    int64_t perUnit = prototype ? TruncateToInt32(prototype->GetValue(AddOnValue::MaxAmmo)) : 0;
    int32_t share = Saturate(std::min<int64_t>(m_ammo, static_cast<int64_t>(n) * perUnit));
    m_ammo = Saturate(static_cast<int64_t>(m_ammo) - share);
    stack->m_ammo = share;
    return split;
}
