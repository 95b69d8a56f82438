// The add-on base, the live add-on registry and the shared energy and
// ammunition rules.
//
// Registry: definition key -> add-on, equal keys in registration order. Each
// add-on keeps the iterator of its own entry and erases exactly that one. The
// key is the address of the definition's shared name, which every add-on of
// the definition holds: it stays valid after the definition is cleared and no
// later definition can get the same address while such an add-on lives.
#include "quorvath2/common/addon.h"

#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/object.h"

namespace {

// Object command that asks the carrier for energy (float* amount).
constexpr int kObjectDrainEnergy = 18;

AddOn::Registry& MutableRegistry()
{
    static auto* registry = new AddOn::Registry();
    return *registry;
}

}  // namespace

const AddOn::Registry& LiveAddOnRegistry()
{
    return MutableRegistry();
}

AddOn::AddOn(const AddOnDef& def) : defkey(def.name)
{
    ReadBase(def);
    Register();
}

AddOn::AddOn(const AddOn& other)
    : icon(other.icon),
      gridpower(other.gridpower),
      gridusage(other.gridusage),
      mountposition(other.mountposition),
      projectilelife(other.projectilelife),
      autoaimthreshold(other.autoaimthreshold),
      projectilespeed(other.projectilespeed),
      mountorientation(other.mountorientation),
      params(other.params),
      defkey(other.defkey)
{
    Register();
}

AddOn::~AddOn()
{
    MutableRegistry().erase(registryEntry);
}

void AddOn::Register()
{
    registryEntry = MutableRegistry().emplace(defkey.get(), this);
}

void AddOn::ReadBase(const AddOnDef& def)
{
    params = def.parameters;
    gridpower = static_cast<int32_t>(params.GetInt("GridPower", 0));
    gridusage = static_cast<int32_t>(params.GetInt("GridUsage", 0));
    icon = params.Get("Icon");
}

void AddOn::Reload(const AddOnDef& def)
{
    ReadBase(def);
}

void AddOn::Release()
{
    if (--refcount <= 0)
        delete this;
}

bool DrawAddOnEnergy(InventoryItemRef& item, Object* carrier, float amount)
{
    if (item)
        return item->Do(ITEM_DRAIN_ENERGY, static_cast<double>(amount)) != 0;
    return carrier && carrier->Do(kObjectDrainEnergy, &amount) != 0;
}

void ReportAddOnAmmo(InventoryItemRef& item, uint32_t itemid)
{
    if (item)
        item->Do(ITEM_SYNC_AMMO, static_cast<int>(itemid));
}
