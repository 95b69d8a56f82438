// Input codes: the key-name table, controller names both ways.
#include "nq/input/inputcode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(InputCode, KeyNameTableRoundTripsEveryRow)
{
    std::set<uint32_t> codes;
    int rows = 0;
    for (const InputKeyName* row = inputKeyNames; row->name; ++row, ++rows) {
        EXPECT_EQ(InputNameToCode(row->name), row->code) << row->name;
        EXPECT_STREQ(InputCodeToName(row->code), row->name);
        codes.insert(row->code);
    }
    EXPECT_EQ(rows, kInputKeyNameCount);
    EXPECT_EQ(codes.size(), static_cast<size_t>(kInputKeyNameCount)) << "a code has two rows";
}

TEST(InputCode, JoystickNamesRoundTripOnEveryControllerNumber)
{
    for (int controller : {0, 7, 15}) {
        for (int i = 0; i < kJoystickInputNameCount; ++i) {
            const JoystickInputName& row = joystickInputNames[i];
            std::string name = "JOY" + std::to_string(controller) + (row.name + 3);
            InputCode code = InputNameToCode(name.c_str());
            EXPECT_EQ(code, row.code | (uint32_t(controller) << 12)) << name;
            EXPECT_EQ(InputCodeToName(code), name);
        }
    }
}

TEST(InputCode, NamesOfCodes)
{
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x4000106D, "JOY1POV0RIGHT"}, {0x40002070, "JOY2AXISA"}, {0x10000061, "a"},
        {0x40000023, "JOY0BUTTON35"},  {0x40000050, "JOY0???"},   {0x4000006B, "JOY0RV"}, {0x40000367, "JOY0???"},
        {0x20000028, "("},  // a mouse chord with no row: its low byte
    };
    for (const auto& c : cases)
        EXPECT_STREQ(InputCodeToName(c.code), c.name) << std::hex << c.code;
}

TEST(InputCode, CodesOfNames)
{
    const struct {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"a", 0x10000061},         {"\"", 0x10000022},          {"f12", 0x10000F6F},
        {"JoyButtonA", 0x10001F60}, {"joybuttona", 0x10001F60}, {"JOY0BUTTON3", 0x40000003},
        {"JOY12POV3LEFT", 0x4000C36F}, {"JOY007X", 0x40007064},
        // unknown or malformed: 0
        {"JOY0FOO", 0}, {"JOY", 0}, {"JOY3", 0}, {"JOY0button3", 0}, {"nosuchkey", 0}, {"", 0},
        // a controller number that does not fit in the code's four bits
        {"JOY16BUTTON1", 0}, {"JOY99999999999999999999999X", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputNameToCode(c.name), c.code) << c.name;
    EXPECT_EQ(InputNameToCode(nullptr), 0u);
}

TEST(InputCode, ControllerParts)
{
    EXPECT_EQ(ControllerAxisKind(0x40000064), 0);
    EXPECT_EQ(ControllerAxisKind(0x4000006B), 7);
    EXPECT_EQ(ControllerAxisKind(0x40000070), 8);
    EXPECT_EQ(ControllerAxisKind(0x40000079), 17);
    EXPECT_EQ(ControllerAxisKind(0x4000006C), -1) << "hats are never axes";
    EXPECT_EQ(ControllerHatDirection(0x4000026E), 2);
    EXPECT_EQ(ControllerHatNumber(0x4000026E), 2);
    EXPECT_EQ(MakeControllerCode(5, 0x36F), InputCode(0x4000536F));
}
