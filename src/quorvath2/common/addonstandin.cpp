// Stand-in for the add-on kinds whose own classes are not built yet (laser,
// missile and mine launchers, power cell, engine, lightning gun, trigger
// beam). It answers only what every kind shares: the grid values, and the
// ammunition keys of the launchers with their maximum from the definition.
// Use and Update do nothing. Each kind's own class replaces its row of the
// kind table in addondefs.cpp.
#include "quorvath2/common/addonkinds.h"

#include <algorithm>

namespace {

// Per kind: the definition key of the ammunition maximum, or null for a kind
// without ammunition; and whether a set count is clamped at 0 (the laser's is
// only capped at its maximum).
struct StandInRow {
    const char* maxAmmoKey;
    bool clampAtZero;
};

const StandInRow kStandInRows[AddOnKind::kCount] = {
    {"MaxAmmo", false},     // Laser
    {"MaxMissiles", true},  // Missile
    {nullptr, false},       // Power
    {nullptr, false},       // Engine
    {"MaxMines", true},     // Mine
    {nullptr, false},       // Lightning
    {nullptr, false},       // Trigger
    {nullptr, false},       // Passive (own class)
};

class StandInAddOn : public AddOn {
public:
    StandInAddOn(const AddOnDef& def) : AddOn(def), row(kStandInRows[def.kind]) { ReadOwn(); }

    AddOn* Clone() override { return new StandInAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int, InventoryItemRef&, Object*) override {}
    void Update(float) override {}
    float GetValue(int key) override;
    void SetValue(int key, void* value) override;

private:
    void ReadOwn()
    {
        maxAmmo = row.maxAmmoKey ? static_cast<int32_t>(params.GetInt(row.maxAmmoKey, 0)) : 0;
        delay = params.GetFloat("Delay", 0.0f);
    }
    void SetAmmo(int64_t count)
    {
        count = std::min<int64_t>(count, maxAmmo);
        ammo = static_cast<int32_t>(row.clampAtZero ? std::max<int64_t>(count, 0) : count);
    }

    StandInRow row;
    int32_t ammo = 0;
    int32_t maxAmmo = 0;
    float delay = 0.0f;
    float cooldown = 0.0f;
};

float StandInAddOn::GetValue(int key)
{
    switch (key) {
    case AddOnValue::Ammo: return row.maxAmmoKey ? static_cast<float>(ammo) : -1.0f;
    case AddOnValue::MaxAmmo: return row.maxAmmoKey ? static_cast<float>(maxAmmo) : 0.0f;
    case AddOnValue::Delay: return row.maxAmmoKey ? delay : 0.0f;
    case AddOnValue::Cooldown: return row.maxAmmoKey ? cooldown : 0.0f;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

void StandInAddOn::SetValue(int key, void* value)
{
    if (!row.maxAmmoKey)
        return;
    if (key == AddOnValue::Reset) {
        cooldown = 0.0f;
        return;
    }
    if (!value)
        return;
    switch (key) {
    case AddOnValue::Ammo: SetAmmo(*static_cast<int32_t*>(value)); break;
    case AddOnValue::AddAmmo: SetAmmo(static_cast<int64_t>(ammo) + *static_cast<int32_t*>(value)); break;
    case AddOnValue::Cooldown: cooldown = *static_cast<float*>(value); break;
    default: break;
    }
}

}  // namespace

AddOn* CreateStandInAddOn(const AddOnDef& def)
{
    return new StandInAddOn(def);
}
