// The client's message catalogue: every indexed text that the engine, the
// game objects, the effects and the console commands log or format through
// LogMessage and GetLogMessageText. The other entries are empty texts.
#include "quorvath3/logmessages.h"

#include <array>

namespace {

struct IndexedText {
    uint32_t index;
    const char* text;
};

constexpr IndexedText kTexts[] = {
    // Console commands.
    {4, "Usage: dump [filename]"},
    {5, "screen dumped to %s."},
    {6, "Usage: set <varname> [<value>]"},
    {7, "Error: variable '%s' not found."},
    {8, "Error: variable '%s' not found."},
    {12, "Usage: msg <username> <message>"},
    // Game object classes and meshes.
    {40, "no luck creating object def %s\n"},
    {41, "loaded class %s\n"},
    {42, "%s already defined\n"},
    {44, "LoadGAF: Can't load %s\n"},
    // Effects database and mesh-attached effects.
    {76, "Error in effects.dat file:\n"},
    {80, "\nFXInfo: Error opening '%s'.\n"},
    // Weapons.
    {87, "Error: You're not supposed to shoot this type of laser! (%u)\n"},
    {88, "<CLICK!> Out of missiles!"},
    {89, "Error: You're not supposed to shoot this type of missile! (%u)\n"},
    {90, "Error: You're not supposed to shoot this type of mine! (%u)\n"},
    {91, "<CLICK!> Out of mines!"},
    // Collision trees, object classes and item definitions.
    {94, "Error loading OBBTree for %s.\n"},
    {98, "Error: unknown generic_class_name '%s'\n"},
    {99, "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n"},
    {126, "Error: Unspecified Type in %s: %s\n"},
    // Ship item descriptions.
    {256, "Armor: %u/%u"},
    {257, "Cargo Capacity: %u cu"},
    {258, "Cargo: %u/%u cu"},
};

constexpr std::array<const char*, kClientLogMessageCount> BuildTable()
{
    std::array<const char*, kClientLogMessageCount> table{};
    for (const char*& entry : table)
        entry = "";
    for (const IndexedText& t : kTexts)
        table[t.index] = t.text;
    return table;
}

constexpr std::array<const char*, kClientLogMessageCount> kTable = BuildTable();

}  // namespace

const char* const* const kClientLogMessages = kTable.data();
