// The ship's object commands (Object::Do with one pointer argument). Plain
// reads and writes of one field are rows of a table; the rest are cases.
// Commands the ship does not answer go to StdObject. A command that needs an
// argument and gets none answers 0 and changes nothing.
#include <algorithm>
#include <cstring>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdweapon.h"

namespace {

// Int fields read (write false) or written (write true) through an int32_t*.
struct ShipIntCommand {
    int command;
    // Pointer to member: FieldCommand applies it to whichever ship it is given, so one row serves
    // every ship.
    int StdShip::*field;
    bool write;
};
// These tables are searched before the switch, so a number listed here would hide a switch case
// with the same number. 105/106 and 122/123 are read/write pairs of one field. AbsorbWithShields
// reads a parent's shield through 95 and sets it through 94.
const ShipIntCommand kIntCommands[] = {
    {80, &StdShip::m_color, false},           {95, &StdShip::m_shieldstrength, false},
    {97, &StdShip::m_shieldmaxstrength, false}, {99, &StdShip::m_shieldregenrate, false},
    {105, &StdShip::m_radarvisibility, false}, {106, &StdShip::m_radarvisibility, true},
    {122, &StdShip::m_radarlist, false},       {123, &StdShip::m_radarlist, true},
};

// Float fields, through a float*.
struct ShipFloatCommand {
    int command;
    float StdShip::*field;
    bool write;
};
// 76 sets the invulnerability timer and 77 reads it back; speed (11) is read only.
const ShipFloatCommand kFloatCommands[] = {
    {11, &StdShip::m_speed, false},
    {76, &StdShip::m_invulnerabletimer, true},
    {77, &StdShip::m_invulnerabletimer, false},
};

// Engine add-on values read through a float* (0 without an engine).
struct EngineValueCommand {
    int command;
    int key;
};
const EngineValueCommand kEngineValueCommands[] = {
    {19, AddOnValue::MaxSpeed},
    {118, AddOnValue::TurboControl},
};

// Field must be the row's field type; a read copies the field into *arg, a write copies *arg into
// the field, and both answer 1.
template <typename Row, typename Field>
long FieldCommand(StdShip* ship, const Row& row, void* arg)
{
    if (!arg)
        return 0;
    Field* value = static_cast<Field*>(arg);
    if (row.write)
        ship->*row.field = *value;
    else
        *value = ship->*row.field;
    return 1;
}

// The argument must point at a T: command 30 writes a uint16_t, so arg must address one.
template <typename T>
long Out(void* arg, T value)
{
    if (!arg)
        return 0;
    *static_cast<T*>(arg) = value;
    return 1;
}

}  // namespace

// Lookups run through the int table, the float table, the engine table, then the switch; the first
// match answers.
long StdShip::DoCommand(int command, void* arg)
{
    for (const ShipIntCommand& row : kIntCommands)
        if (row.command == command)
            return FieldCommand<ShipIntCommand, int>(this, row, arg);
    for (const ShipFloatCommand& row : kFloatCommands)
        if (row.command == command)
            return FieldCommand<ShipFloatCommand, float>(this, row, arg);
    for (const EngineValueCommand& row : kEngineValueCommands)
        if (row.command == command)
            return Out<float>(arg, EngineValue(row.key));
    // Cases 31, 79, 94, 96 and 98 read an int32_t through value; a null arg makes them answer 0.
    int32_t* value = static_cast<int32_t*>(arg);
    switch (command) {
    // Only whether arg is null matters: non-null shows the ship, null hides it.
    case 1: SetVisible(arg != nullptr); return 1;
    // Writes the address of the ship's controls into the caller's slot, then lets StdObject handle
    // command 2 with the same slot and returns its answer.
    case 2:
        if (!arg)
            return 0;
        *static_cast<ShipControls**>(arg) = &m_controls;
        return StdObject::DoCommand(2, arg);
    case 3: return arg ? (SetControls(static_cast<const ShipControls*>(arg)), 1) : 0;
    case 6: return Out<uint32_t>(arg, m_maxhitpoints);
    case 7: return Out<ShipHealth*>(arg, &m_health);
    case 8: return Out<float*>(arg, m_damagemodifiers);
    // ApplyDamage answers 0 for a null record and 1 for any other, even when the damage is
    // ignored.
    case 10: return ApplyDamage(static_cast<DamageRecord*>(arg));
    case 14: ExplodeCommand(); return 1;
    case 17: return arg ? (FillPowerStatus(static_cast<ShipPowerStatus*>(arg)), 1) : 0;
    // Answers 1 and lowers the energy only when the amount fits: with energy 5, spending 7 answers
    // 0 and leaves 5.
    case 18: return arg && SpendEnergy(*static_cast<float*>(arg)) ? 1 : 0;
    case 20: return Out<ShipPortList*>(arg, &m_ports);
    case 21: return Out<std::vector<ShipExhaustPoint>*>(arg, &m_ports.exhaustPoints);
    case 22: return Out<std::vector<NQMeshNode*>*>(arg, &m_ports.extraNodes);
    // A dead ship keeps its target but still answers 1; a null arg is passed on to ReplaceTarget.
    case 23:
        if (!m_dead)
            ReplaceTarget(static_cast<Object*>(arg));
        return 1;
    case 25: return Out<Object*>(arg, m_target);
    case 30: return Out<uint16_t>(arg, m_lastattackernode);
    case 31: return value ? (SetLastAttacker(static_cast<uint32_t>(*value)), 1) : 0;
    case 32: return Out<uint16_t>(arg, m_lastattackertype);
    case 58: return arg ? (ReplaceHealth(*static_cast<const ShipHealth*>(arg)), 1) : 0;
    case 79: return value ? (SetColor(*value), 1) : 0;
    case 92:
        SetScanning(static_cast<const GVector*>(arg));
        m_scanning = 1;
        QueueStateUpdate();
        return 1;
    case 93:
        m_scanning = 0;
        QueueStateUpdate();
        return 1;
    case 94: return value ? (SetShield(*value), 1) : 0;
    case 96: return value ? (SetShieldCapacity(*value), 1) : 0;
    // Unlike the table rows, the regeneration rate is clamped on write: -4 is stored as 0.
    case 98: return value ? (m_shieldregenrate = std::max(*value, 0), 1) : 0;
    case 100: return 1;
    case 124: SilenceEngine(arg != nullptr); return 1;
    default: return StdObject::DoCommand(command, arg);
    }
}

// Hiding removes the shield hull first; damage effects are refreshed when shown and detached when
// hidden, then the base command and the engine's exhaust follow the same flag.
void StdShip::SetVisible(bool visible)
{
    if (!visible)
        HideShieldHull();
    if (visible)
        UpdateDamageEffects();
    else
        DetachDamageEffects();
    StdObject::DoCommand(1, visible ? this : nullptr);
    if (AddOn* engine = EngineAddOn())
        engine->SetValue(AddOnValue::Exhaust, visible ? this : nullptr);
}

void StdShip::SetControls(const ShipControls* controls)
{
    // The engine is given the ship's own copy, so the caller's struct need not outlive the call.
    memcpy(&m_controls, controls, sizeof m_controls);
    if (AddOn* engine = EngineAddOn())
        engine->SetValue(AddOnValue::Controls, &m_controls);
}

bool StdShip::SpendEnergy(float amount)
{
    // The negated comparison makes a NaN amount fail too; an amount equal to the energy spends it
    // to 0.
    if (!(amount <= m_energy))
        return false;
    m_energy -= amount;
    return true;
}

void StdShip::ExplodeCommand()
{
    if (IsValid())
        QueueStateUpdate();
    Explode();
}

void StdShip::SetLastAttacker(uint32_t objectKey)
{
    // The node comes from the key even when no such object is found; the type is then 0, otherwise
    // the attacker type's low 15 bits.
    m_lastattackernode = ObjectKeyNode(objectKey);
    Object* attacker = TheObjectEngine ? TheObjectEngine->FindObject(objectKey) : nullptr;
    m_lastattackertype = attacker ? static_cast<uint16_t>(attacker->type & 0x7fffu) : 0;
}

void StdShip::ReplaceHealth(const ShipHealth& health)
{
    m_health = health;
    // Only a valid ship explodes at 0 hit points or queues an update; damage effects are refreshed
    // either way.
    if (IsValid()) {
        if (m_health.hitPoints == 0)
            Explode();
        QueueStateUpdate();
    }
    UpdateDamageEffects();
}

void StdShip::SetColor(int color)
{
    // The colour is stored even without a mesh object; only the tint needs one.
    m_color = color;
    if (m_meshobject)
        GetClientCallouts().getShipPaletteColor(color, m_meshobject->m_tint);
}

void StdShip::SetShieldCapacity(int capacity)
{
    // A negative capacity becomes 0, and the strength is trimmed to it: capacity 50 with strength
    // 80 leaves 50.
    m_shieldmaxstrength = std::max(capacity, 0);
    if (m_shieldstrength > m_shieldmaxstrength)
        m_shieldstrength = m_shieldmaxstrength;
}

// Silenced: sound off, exhaust hidden. Else sound on and the engine takes
// the ship up again.
void StdShip::SilenceEngine(bool silence)
{
    AddOn* engine = EngineAddOn();
    if (!engine)
        return;
    if (silence) {
        engine->SetValue(AddOnValue::EngineSound, nullptr);
        engine->SetValue(AddOnValue::Exhaust, nullptr);
        return;
    }
    engine->SetValue(AddOnValue::EngineSound, this);
    UseEngine(this);
}
