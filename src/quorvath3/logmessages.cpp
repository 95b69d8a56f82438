// Entries the console commands use; the others are empty texts.
#include "quorvath3/logmessages.h"

#include <array>

namespace {

struct IndexedText {
    uint32_t index;
    const char* text;
};

constexpr IndexedText kTexts[] = {
    {4, "Usage: dump [filename]"},
    {5, "screen dumped to %s."},
    {6, "Usage: set <varname> [<value>]"},
    {7, "Error: variable '%s' not found."},
    {8, "Error: variable '%s' not found."},
    {12, "Usage: msg <username> <message>"},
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
