// Input codes: the key-name table, controller names both ways.
#include "nq/input/inputcode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

// Walks the table up to the row whose name is null, checking that each name maps to its code and
// the code maps back to the same name. The walked count must equal kInputKeyNameCount. The set of
// codes must be just as large, so no two rows share a code.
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

namespace {

// One expected row. The name is a std::string so that names built by concatenation, such as
// "XMBUTTON" plus a number, outlive the loop that made them.
struct NamedCode {
    std::string name;
    uint32_t code;
};

// Appends prefix<first>..prefix<last> with codes from firstCode, each the
// previous one shifted left (shift) or plus one.
void AddRun(std::vector<NamedCode>& rows, const std::string& prefix, int first, int last, uint32_t firstCode,
            bool shift)
{
    uint32_t code = firstCode;
    for (int n = first; n <= last; ++n) {
        rows.push_back({prefix + std::to_string(n), code});
        // In the shifting form, the top four bits stay as they are and the low 28 bits double.
        // From 0x20000100 the run goes 0x20000200, 0x20000400 and so on, so XMBUTTON8 ends at
        // 0x20008000. In the other form, codes simply count up.
        code = shift ? (code & 0xF0000000u) | ((code & 0x0FFFFFFFu) << 1) : code + 1;
    }
}

// Gives the names consecutive codes in list order; from 0x10001F13, DPadUp gets 0x10001F13 and
// DPadRight gets 0x10001F16.
void AddNames(std::vector<NamedCode>& rows, std::initializer_list<const char*> names, uint32_t firstCode)
{
    uint32_t code = firstCode;
    for (const char* name : names)
        rows.push_back({name, code++});
}

// The key-name table written out from the published rows, independent of the
// table in the code.
std::vector<NamedCode> PublishedKeyNames()
{
    // Rows are listed in table order, not code order (RMBUTTON comes before MMBUTTON although its
    // code is higher). This matters because the comparison test checks index by index.
    std::vector<NamedCode> rows = {{"MOUSEX", 0x20000002}, {"MOUSEY", 0x20000004},
                                   {"LMBUTTON", 0x20000008}, {"RMBUTTON", 0x20000020}, {"MMBUTTON", 0x20000010}};
    AddRun(rows, "XMBUTTON", 1, 8, 0x20000100, true);
    rows.insert(rows.end(), {{"MWHEELUP", 0x20000080}, {"MWHEELDOWN", 0x20000040}});
    // TOUCH1..TOUCH8 start from the same codes as the XMBUTTON run. The loop below ORs 0x08 into
    // those last eight rows, so TOUCH1 is 0x20000108 while XMBUTTON1 stays 0x20000100, and the
    // duplicate-code check still holds.
    AddRun(rows, "TOUCH", 1, 8, 0x20000100, true);
    for (size_t i = rows.size() - 8; i < rows.size(); ++i)
        rows[i].code |= 0x08;
    rows.insert(rows.end(), {{"Enter", 0x1000000D}, {"UpArrow", 0x10000F1E}, {"DownArrow", 0x10000F1F},
                             {"LeftArrow", 0x10000F1C}, {"RightArrow", 0x10000F1D},
                             {"Backspace", 0x10000008}, {"Escape", 0x1000001B}, {"Space", 0x10000020}});
    // Low parts for F1..F12 in that order; they are not ascending. Each is ORed with 0x10000000,
    // so F12 becomes 0x10000F6F, the value CodesOfNames expects for "f12".
    const uint32_t fkeys[12] = {0xF7A, 0xF78, 0xF63, 0xF76, 0xF60, 0xF61, 0xF62, 0xF64, 0xF65, 0xF6D, 0xF67, 0xF6F};
    for (int i = 0; i < 12; ++i)
        rows.push_back({"F" + std::to_string(i + 1), 0x10000000u | fkeys[i]});
    rows.insert(rows.end(), {{"Insert", 0x10000F05}, {"Delete", 0x10000F06}, {"Home", 0x10000F01},
                             {"End", 0x10000F04}, {"PageUp", 0x10000F0B}, {"PageDown", 0x10000F0C},
                             {"Tab", 0x10000009}, {"Ctrl", 0x10000FFE}, {"Alt", 0x10000FFF}, {"Shift", 0x10000FFD},
                             {"ChordXY", 0x1000EE00}, {"ChordYB", 0x1000ED00}, {"ChordAB", 0x1000EC00},
                             {"ChordL2R2", 0x1000EB00}});
    AddNames(rows, {"DPadUp", "DPadDown", "DPadLeft", "DPadRight"}, 0x10001F13);
    rows.insert(rows.end(), {{"L1", 0x10001F66}, {"R1", 0x10001F67}, {"ThumbLeft", 0x10001F6A},
                             {"ThumbRight", 0x10001F6B}, {"Start", 0x10001F6C},
                             {"JoyButtonA", 0x10001F60}, {"JoyButtonB", 0x10001F61}, {"JoyButtonX", 0x10001F63},
                             {"JoyButtonY", 0x10001F64}});
    // G9 ends at 0x15000009 and G10 restarts at 0x15000010, leaving 0x1500000A-0x1500000F without
    // names. M1..M3 take 0x15000019-0x1500001B, and LCD0 starts at 0x1500001D, skipping
    // 0x1500001C.
    AddRun(rows, "G", 1, 9, 0x15000001, false);
    AddRun(rows, "G", 10, 18, 0x15000010, false);
    AddRun(rows, "M", 1, 3, 0x15000019, false);
    AddRun(rows, "LCD", 0, 4, 0x1500001D, false);
    // Twenty-three sensor names with consecutive codes, from ACCELX at 0x80000001 to PENBUTTON1 at
    // 0x80000017.
    AddNames(rows, {"ACCELX", "ACCELY", "ACCELZ", "MAGNETX", "MAGNETY", "MAGNETZ", "GYROX", "GYROY", "GYROZ",
                    "LEAPOX", "LEAPOY", "LEAPOZ", "LEAPTX", "LEAPTY", "LEAPTZ",
                    "PENX", "PENY", "PENZ", "PENRX", "PENRY", "PENRZ", "PENBUTTON0", "PENBUTTON1"},
             0x80000001);
    return rows;
}

// One expected controller row; an empty few or many means the table's string must compare equal to
// "".
struct PublishedJoystickRow {
    std::string name;
    uint32_t code;
    int isAxis;
    std::string few, many;
};

// The controller input-name table written out from the published rows.
std::vector<PublishedJoystickRow> PublishedJoystickNames()
{
    std::vector<PublishedJoystickRow> rows;
    // Thirty-two buttons whose code is just the button number over 0x40000000.
    for (uint32_t b = 0; b < 32; ++b)
        rows.push_back({"JOYBUTTON" + std::to_string(b), 0x40000000u | b, 0, "", ""});
    // Named axes use parts 100..107, listed in table order, so JOYRZ (105) comes before JOYRX
    // (103).
    const std::pair<const char*, uint32_t> axes[] = {{"JOYX", 100}, {"JOYY", 101}, {"JOYZ", 102}, {"JOYRZ", 105},
                                                     {"JOYRU", 106}, {"JOYRV", 107}, {"JOYRX", 103}, {"JOYRY", 104}};
    for (const auto& [name, part] : axes)
        rows.push_back({name, 0x40000000u | part, 1, "", ""});
    // JOYAXISA..JOYAXISJ take parts 112..121.
    for (uint32_t i = 0; i < 10; ++i)
        rows.push_back({std::string("JOYAXIS") + char('A' + i), 0x40000000u | (112 + i), 1, "", ""});
    const char* directions[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
    // Five hats with four directions each: the hat number sits at bit 8 and the direction part is
    // 108..111. JOYPOV1RIGHT is 0x40000000 | 0x100 | 109 = 0x4000016D. Together with the rows
    // above, this makes 32 + 8 + 10 + 20 = 70 rows.
    for (uint32_t h = 0; h < 5; ++h)
        for (uint32_t d = 0; d < 4; ++d)
            rows.push_back({"JOYPOV" + std::to_string(h) + directions[d], 0x40000000u | (h << 8) | (108 + d), 0, "",
                            ""});
    const PublishedJoystickRow defaults[] = {
        {"JOYBUTTON0", 0, 0, "+Shoot2", "FlyModeToggle"}, {"JOYBUTTON1", 0, 0, "+Shoot1", "Activate"},
        {"JOYBUTTON2", 0, 0, "+Shoot3", "missionchat"},   {"JOYBUTTON3", 0, 0, "+Turbo", "say_channel"},
        {"JOYBUTTON4", 0, 0, "", "+Shoot2"},              {"JOYBUTTON5", 0, 0, "", "+Shoot1"},
        {"JOYBUTTON6", 0, 0, "+Accelerate", "Quit"},      {"JOYBUTTON7", 0, 0, "+Decelerate", "+zoom"},
        {"JOYBUTTON8", 0, 0, "", "+Turbo"},               {"JOYBUTTON9", 0, 0, "", "+Brakes"},
        {"JOYX", 0, 0, "Turn", "StrafeLR"},               {"JOYY", 0, 0, "Pitch", "AccelTouch"},
        {"JOYZ", 0, 0, "Throttle", "Roll"},               {"JOYRZ", 0, 0, "", "Pitch"},
        {"JOYRU", 0, 0, "Throttle", "+RotateCW"},         {"JOYRV", 0, 0, "", "+RotateCCW"},
        {"JOYRX", 0, 0, "", "Turn"},                      {"JOYRY", 0, 0, "", "Pitch"},
        {"JOYPOV0UP", 0, 0, "", "+StrafeUp"},             {"JOYPOV0RIGHT", 0, 0, "", "RadarNextFront"},
        {"JOYPOV0DOWN", 0, 0, "", "+StrafeDown"},         {"JOYPOV0LEFT", 0, 0, "", "RadarNextNearestEnemy"},
    };
    // Copies the defaults onto the row with the same name; rows that no default names keep their
    // empty strings.
    for (const PublishedJoystickRow& d : defaults)
        for (PublishedJoystickRow& row : rows)
            if (row.name == d.name)
                row.few = d.few, row.many = d.many;
    return rows;
}

}  // namespace

TEST(InputCode, KeyNameTableMatchesThePublishedRows)
{
    std::vector<NamedCode> expected = PublishedKeyNames();
    // ASSERT rather than EXPECT, so the loop never indexes inputKeyNames past its end when the
    // counts differ.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kInputKeyNameCount));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(inputKeyNames[i].name, expected[i].name.c_str()) << "row " << i;
        EXPECT_EQ(inputKeyNames[i].code, expected[i].code) << expected[i].name;
    }
    // The row just after the last expected one must be the null-named terminator that the first
    // test's loop relies on.
    EXPECT_EQ(inputKeyNames[expected.size()].name, nullptr);
}

TEST(InputCode, ControllerNameTableMatchesThePublishedRows)
{
    std::vector<PublishedJoystickRow> expected = PublishedJoystickNames();
    ASSERT_EQ(expected.size(), static_cast<size_t>(kJoystickInputNameCount));
    for (size_t i = 0; i < expected.size(); ++i) {
        const JoystickInputName& row = joystickInputNames[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(row.name, expected[i].name.c_str());
        EXPECT_EQ(row.code, expected[i].code);
        EXPECT_EQ(row.isAxis, expected[i].isAxis);
        EXPECT_STREQ(row.defaultFewAxes, expected[i].few.c_str());
        EXPECT_STREQ(row.defaultManyAxes, expected[i].many.c_str());
    }
}

// Controllers 0, 7 and 15 cover both ends and the middle of the four bits the number occupies.
// Adding row.name + 3 skips "JOY", so "JOYX" on controller 7 becomes "JOY7X" with code 0x40000064
// | 0x7000 = 0x40007064.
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

// Table names match in any case ("joybuttona", "f12"), but the controller form does not:
// "JOY0button3" gives 0. Leading zeros in the controller number are accepted, as in "JOY007X".
// JOY12POV3LEFT is 0x40000000 | 12 << 12 | 3 << 8 | 111 = 0x4000C36F.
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
    // A null name gives 0, the same as an unknown one.
    EXPECT_EQ(InputNameToCode(nullptr), 0u);
}

TEST(InputCode, ControllerParts)
{
    // Named axes give part minus 100 (JOYX 100 gives 0, JOYRV 107 gives 7). Lettered axes continue
    // from 8 (part 112 gives 8, part 121 gives 17). Part 108, a hat direction, gives -1.
    EXPECT_EQ(ControllerAxisKind(0x40000064), 0);
    EXPECT_EQ(ControllerAxisKind(0x4000006B), 7);
    EXPECT_EQ(ControllerAxisKind(0x40000070), 8);
    EXPECT_EQ(ControllerAxisKind(0x40000079), 17);
    EXPECT_EQ(ControllerAxisKind(0x4000006C), -1) << "hats are never axes";
    // 0x4000026E is hat 2 (bits 8-11) with part 110, which is direction 2, DOWN in the published
    // order UP, RIGHT, DOWN, LEFT.
    EXPECT_EQ(ControllerHatDirection(0x4000026E), 2);
    EXPECT_EQ(ControllerHatNumber(0x4000026E), 2);
    // The controller number goes into bits 12-15 above the given part: 5 << 12 | 0x36F |
    // 0x40000000.
    EXPECT_EQ(MakeControllerCode(5, 0x36F), InputCode(0x4000536F));
}
