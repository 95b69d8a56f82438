// The client's message catalogue against the indexed messages the game
// defines: each number holds its text byte for byte, and every other entry
// is an empty text, so no index the game logs can print "(null)".
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "nq/kernel/gamelog.h"
#include "quorvath3/logmessages.h"
#include "testlog.h"

namespace {

// Written out from the game's message list, not from the table's source.
const std::map<uint32_t, std::string> kDefinedMessages = {
    {4, "Usage: dump [filename]"},
    {5, "screen dumped to %s."},
    {6, "Usage: set <varname> [<value>]"},
    {7, "Error: variable '%s' not found."},
    {8, "Error: variable '%s' not found."},
    {12, "Usage: msg <username> <message>"},
    {40, "no luck creating object def %s\n"},
    {41, "loaded class %s\n"},
    {42, "%s already defined\n"},
    {44, "LoadGAF: Can't load %s\n"},
    {76, "Error in effects.dat file:\n"},
    {80, "\nFXInfo: Error opening '%s'.\n"},
    {87, "Error: You're not supposed to shoot this type of laser! (%u)\n"},
    {88, "<CLICK!> Out of missiles!"},
    {89, "Error: You're not supposed to shoot this type of missile! (%u)\n"},
    {90, "Error: You're not supposed to shoot this type of mine! (%u)\n"},
    {91, "<CLICK!> Out of mines!"},
    {94, "Error loading OBBTree for %s.\n"},
    {98, "Error: unknown generic_class_name '%s'\n"},
    {99, "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n"},
    {126, "Error: Unspecified Type in %s: %s\n"},
    {256, "Armor: %u/%u"},
    {257, "Cargo Capacity: %u cu"},
    {258, "Cargo: %u/%u cu"},
};

TEST(ClientLogMessages, HoldEveryDefinedMessageAndEmptyTextsElsewhere)
{
    EXPECT_EQ(kClientLogMessageCount, 337u);
    for (uint32_t i = 0; i < kClientLogMessageCount; ++i) {
        ASSERT_NE(kClientLogMessages[i], nullptr) << i;
        auto defined = kDefinedMessages.find(i);
        std::string expected = defined == kDefinedMessages.end() ? "" : defined->second;
        EXPECT_EQ(std::string(kClientLogMessages[i]), expected) << "message " << i;
    }
}

TEST(ClientLogMessages, InstalledTableFormatsTheUnspecifiedTypeLine)
{
    RecordingLog log;
    ScopedGameLog scoped{&log};
    SetLogMessageTable(kClientLogMessages, kClientLogMessageCount);
    LogMessage(GetGameLog(), 126, "node", "Type 4");
    SetLogMessageTable(nullptr, 0);
    EXPECT_TRUE(log.Contains("Error: Unspecified Type in node: Type 4\n")) << log.Joined();
}

}  // namespace
