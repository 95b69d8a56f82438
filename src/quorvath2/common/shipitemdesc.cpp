// The ship item's description (ITEM_GET_EXTENDED_DESC): armour, cargo,
// weapon ports, mass, length, volume, engine figures and the long text, each
// on its own line.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectdef.h"

namespace {

// Entries of the client's message table.
constexpr unsigned kArmorMessage = 256;         // "Armor: %u/%u"
constexpr unsigned kCargoCapacityMessage = 257;  // "Cargo Capacity: %u cu"
constexpr unsigned kCargoMessage = 258;         // "Cargo: %u/%u cu"

// Printf-style append through a 512-byte buffer. vsnprintf returns the full length even when it
// truncates, so longer output is cut to 511 characters. A null format, an error or an empty result
// appends nothing.
void AppendFormat(std::string& out, const char* format, ...)
{
    if (!format)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// Counts small and large weapon ports on the list; a null list counts as having no ports and
// prints None.
void AppendWeapons(std::string& out, const ShipPortList* ports)
{
    unsigned small = 0;
    unsigned large = 0;
    for (size_t i = 0; ports && i < ports->ports.size(); ++i) {
        small += ports->ports[i].type == kPortSmallWeapon;
        large += ports->ports[i].type == kPortLargeWeapon;
    }
    if (small && large)
        AppendFormat(out, "\nWeapons: %u Small, %u Large", small, large);
    else if (small)
        AppendFormat(out, "\nWeapons: %u Small", small);
    else if (large)
        AppendFormat(out, "\nWeapons: %u Large", large);
    else
        out += "\nWeapons: None";
}

void AppendEngine(std::string& out, const char* engineName)
{
    AddOnDefManager* addons = AddOnDefManager::Get();
    // The engine prototype is looked up by name; without a name, a manager or a prototype, the
    // engine lines are left out.
    AddOn* engine = engineName && addons ? addons->GetPrototype(engineName) : nullptr;
    if (!engine)
        return;
    out += "\n";
    // Spin torque is divided by 1000 and printed with one decimal; the other figures are truncated
    // to int32.
    AppendFormat(out,
                 "Thrust: %d N\nMax Speed: %d m/s\nSpin torque: %.1f Nm\nTurbo Thrust: %d N\n"
                 "Turbo max speed: %d m/s\nTurbo energy: %d/sec",
                 TruncateToInt32(engine->GetValue(AddOnValue::ThrustConst)),
                 TruncateToInt32(engine->GetValue(AddOnValue::MaxSpeed)),
                 static_cast<double>(engine->GetValue(AddOnValue::SpinConst) / 1000.0f),
                 TruncateToInt32(engine->GetValue(AddOnValue::TurboThrustConst)),
                 TruncateToInt32(engine->GetValue(AddOnValue::TurboMaxSpeed)),
                 TruncateToInt32(engine->GetValue(AddOnValue::TurboEnergyUsage)));
}

}  // namespace

void ShipItem::GetExtendedDescription(std::string& out)
{
    int maximum = 0;
    int current = 0;
    // The figures are fetched through Do, so the ammo commands here answer with hit points. The
    // line is written only when both queries succeed.
    if (Do(ITEM_GET_MAX_AMMO, &maximum) && Do(ITEM_GET_AMMO, &current))
        AppendFormat(out, GetLogMessageText(kArmorMessage), static_cast<unsigned>(current),
                     static_cast<unsigned>(maximum));
    int capacity = 0;
    int used = 0;
    if (Do(ITEM_GET_MAX_CARGO, &capacity) && Do(ITEM_GET_CUR_CARGO, &used)) {
        out += "\n";
        // A hold with nothing in use shows its capacity alone; otherwise it shows used/capacity.
        if (used != 0)
            AppendFormat(out, GetLogMessageText(kCargoMessage), static_cast<unsigned>(used),
                         static_cast<unsigned>(capacity));
        else
            AppendFormat(out, GetLogMessageText(kCargoCapacityMessage), static_cast<unsigned>(capacity));
    }
    AppendWeapons(out, PrototypePorts());
    const char* massText = ShipDefParameter("Mass");
    // The parameter is parsed as a double and multiplied by 1000; a result of 0, or a missing
    // parameter, prints Unknown.
    int32_t grams = massText ? TruncateToInt32(atof(massText) * 1000.0) : 0;
    if (grams != 0)
        AppendFormat(out, "\nMass: %u kg", static_cast<unsigned>(grams));
    else
        out += "\nMass: Unknown";
    // Lengths below 1 are left out.
    if (m_length >= 1)
        AppendFormat(out, "\nLength: %d m", m_length);
    if (volume != 0)
        AppendFormat(out, "\nVolume (as cargo): %u cu", static_cast<unsigned>(volume));
    AppendEngine(out, GetDefaultEngine());
    // The long text follows a blank line, with each '|' turned into a line break.
    if (longdesc && *longdesc) {
        out += "\n\n";
        for (const char* c = longdesc; *c; ++c)
            out += *c == '|' ? '\n' : *c;
    }
}
