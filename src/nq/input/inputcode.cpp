// Input codes, the key-name table and the controller input-name table.
#include "nq/input/inputcode.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Each row maps a key name to its code; the loops below stop at the nullptr row. Name lookup
// ignores case, and reverse lookup returns the first row whose code matches.
const InputKeyName inputKeyNames[] = {
    {"MOUSEX", 0x20000002}, {"MOUSEY", 0x20000004},
    {"LMBUTTON", 0x20000008}, {"RMBUTTON", 0x20000020}, {"MMBUTTON", 0x20000010},
    {"XMBUTTON1", 0x20000100}, {"XMBUTTON2", 0x20000200}, {"XMBUTTON3", 0x20000400}, {"XMBUTTON4", 0x20000800},
    {"XMBUTTON5", 0x20001000}, {"XMBUTTON6", 0x20002000}, {"XMBUTTON7", 0x20004000}, {"XMBUTTON8", 0x20008000},
    {"MWHEELUP", 0x20000080}, {"MWHEELDOWN", 0x20000040},
    {"TOUCH1", 0x20000108}, {"TOUCH2", 0x20000208}, {"TOUCH3", 0x20000408}, {"TOUCH4", 0x20000808},
    {"TOUCH5", 0x20001008}, {"TOUCH6", 0x20002008}, {"TOUCH7", 0x20004008}, {"TOUCH8", 0x20008008},
    {"Enter", 0x1000000D}, {"UpArrow", 0x10000F1E}, {"DownArrow", 0x10000F1F}, {"LeftArrow", 0x10000F1C},
    {"RightArrow", 0x10000F1D},
    {"Backspace", 0x10000008}, {"Escape", 0x1000001B}, {"Space", 0x10000020},
    {"F1", 0x10000F7A}, {"F2", 0x10000F78}, {"F3", 0x10000F63}, {"F4", 0x10000F76}, {"F5", 0x10000F60},
    {"F6", 0x10000F61}, {"F7", 0x10000F62}, {"F8", 0x10000F64}, {"F9", 0x10000F65}, {"F10", 0x10000F6D},
    {"F11", 0x10000F67}, {"F12", 0x10000F6F},
    {"Insert", 0x10000F05}, {"Delete", 0x10000F06}, {"Home", 0x10000F01}, {"End", 0x10000F04},
    {"PageUp", 0x10000F0B}, {"PageDown", 0x10000F0C},
    {"Tab", 0x10000009}, {"Ctrl", 0x10000FFE}, {"Alt", 0x10000FFF}, {"Shift", 0x10000FFD},
    {"ChordXY", 0x1000EE00}, {"ChordYB", 0x1000ED00}, {"ChordAB", 0x1000EC00}, {"ChordL2R2", 0x1000EB00},
    {"DPadUp", 0x10001F13}, {"DPadDown", 0x10001F14}, {"DPadLeft", 0x10001F15}, {"DPadRight", 0x10001F16},
    {"L1", 0x10001F66}, {"R1", 0x10001F67}, {"ThumbLeft", 0x10001F6A}, {"ThumbRight", 0x10001F6B},
    {"Start", 0x10001F6C},
    {"JoyButtonA", 0x10001F60}, {"JoyButtonB", 0x10001F61}, {"JoyButtonX", 0x10001F63}, {"JoyButtonY", 0x10001F64},
    {"G1", 0x15000001}, {"G2", 0x15000002}, {"G3", 0x15000003}, {"G4", 0x15000004}, {"G5", 0x15000005},
    {"G6", 0x15000006}, {"G7", 0x15000007}, {"G8", 0x15000008}, {"G9", 0x15000009},
    {"G10", 0x15000010}, {"G11", 0x15000011}, {"G12", 0x15000012}, {"G13", 0x15000013}, {"G14", 0x15000014},
    {"G15", 0x15000015}, {"G16", 0x15000016}, {"G17", 0x15000017}, {"G18", 0x15000018},
    {"M1", 0x15000019}, {"M2", 0x1500001A}, {"M3", 0x1500001B},
    {"LCD0", 0x1500001D}, {"LCD1", 0x1500001E}, {"LCD2", 0x1500001F}, {"LCD3", 0x15000020}, {"LCD4", 0x15000021},
    {"ACCELX", 0x80000001}, {"ACCELY", 0x80000002}, {"ACCELZ", 0x80000003},
    {"MAGNETX", 0x80000004}, {"MAGNETY", 0x80000005}, {"MAGNETZ", 0x80000006},
    {"GYROX", 0x80000007}, {"GYROY", 0x80000008}, {"GYROZ", 0x80000009},
    {"LEAPOX", 0x8000000A}, {"LEAPOY", 0x8000000B}, {"LEAPOZ", 0x8000000C},
    {"LEAPTX", 0x8000000D}, {"LEAPTY", 0x8000000E}, {"LEAPTZ", 0x8000000F},
    {"PENX", 0x80000010}, {"PENY", 0x80000011}, {"PENZ", 0x80000012},
    {"PENRX", 0x80000013}, {"PENRY", 0x80000014}, {"PENRZ", 0x80000015},
    {"PENBUTTON0", 0x80000016}, {"PENBUTTON1", 0x80000017},
    {nullptr, 0},
};
// Every row added must also raise kInputKeyNameCount; the extra one is the nullptr row.
static_assert(sizeof inputKeyNames / sizeof inputKeyNames[0] == kInputKeyNameCount + 1);

// The button number goes into both the name and the code, so JOY_BUTTON(3, ...) gives "JOYBUTTON3"
// with part 3. The code carries controller 0; readers OR the controller number in at bit 12.
#define JOY_BUTTON(n, few, many) {"JOYBUTTON" #n, few, many, 0x40000000u | n, 0}
// Unlike buttons, the axis name is given whole and the part is passed separately.
#define JOY_AXIS(name, part, few, many) {name, few, many, 0x40000000u | part, 1}
// The few-axes default is always empty. The hat number sits in bits 8 to 11, so JOY_HAT_DIR(2,
// "LEFT", 111, ...) gives "JOYPOV2LEFT" with code 0x40000000 | 0x200 | 111 = 0x4000026F.
#define JOY_HAT_DIR(h, dir, part, many) {"JOYPOV" #h dir, "", many, 0x40000000u | (h << 8) | part, 0}
// Four rows with both defaults empty; hat 0 is spelled out below so it can carry many-axes
// defaults.
#define JOY_HAT(h)                                                                               \
    JOY_HAT_DIR(h, "UP", 108, ""), JOY_HAT_DIR(h, "RIGHT", 109, ""), JOY_HAT_DIR(h, "DOWN", 110, ""), \
        JOY_HAT_DIR(h, "LEFT", 111, "")

// Button rows come first, then axes, then hats. Lookup by name matches the text after "JOY", so
// the order of the axis rows does not matter to parsing.
const JoystickInputName joystickInputNames[] = {
    JOY_BUTTON(0, "+Shoot2", "FlyModeToggle"), JOY_BUTTON(1, "+Shoot1", "Activate"),
    JOY_BUTTON(2, "+Shoot3", "missionchat"),   JOY_BUTTON(3, "+Turbo", "say_channel"),
    JOY_BUTTON(4, "", "+Shoot2"),              JOY_BUTTON(5, "", "+Shoot1"),
    JOY_BUTTON(6, "+Accelerate", "Quit"),      JOY_BUTTON(7, "+Decelerate", "+zoom"),
    JOY_BUTTON(8, "", "+Turbo"),               JOY_BUTTON(9, "", "+Brakes"),
    JOY_BUTTON(10, "", ""), JOY_BUTTON(11, "", ""), JOY_BUTTON(12, "", ""), JOY_BUTTON(13, "", ""),
    JOY_BUTTON(14, "", ""), JOY_BUTTON(15, "", ""), JOY_BUTTON(16, "", ""), JOY_BUTTON(17, "", ""),
    JOY_BUTTON(18, "", ""), JOY_BUTTON(19, "", ""), JOY_BUTTON(20, "", ""), JOY_BUTTON(21, "", ""),
    JOY_BUTTON(22, "", ""), JOY_BUTTON(23, "", ""), JOY_BUTTON(24, "", ""), JOY_BUTTON(25, "", ""),
    JOY_BUTTON(26, "", ""), JOY_BUTTON(27, "", ""), JOY_BUTTON(28, "", ""), JOY_BUTTON(29, "", ""),
    JOY_BUTTON(30, "", ""), JOY_BUTTON(31, "", ""),
    JOY_AXIS("JOYX", 100, "Turn", "StrafeLR"),   JOY_AXIS("JOYY", 101, "Pitch", "AccelTouch"),
    JOY_AXIS("JOYZ", 102, "Throttle", "Roll"),   JOY_AXIS("JOYRZ", 105, "", "Pitch"),
    JOY_AXIS("JOYRU", 106, "Throttle", "+RotateCW"), JOY_AXIS("JOYRV", 107, "", "+RotateCCW"),
    JOY_AXIS("JOYRX", 103, "", "Turn"),          JOY_AXIS("JOYRY", 104, "", "Pitch"),
    JOY_AXIS("JOYAXISA", 112, "", ""), JOY_AXIS("JOYAXISB", 113, "", ""), JOY_AXIS("JOYAXISC", 114, "", ""),
    JOY_AXIS("JOYAXISD", 115, "", ""), JOY_AXIS("JOYAXISE", 116, "", ""), JOY_AXIS("JOYAXISF", 117, "", ""),
    JOY_AXIS("JOYAXISG", 118, "", ""), JOY_AXIS("JOYAXISH", 119, "", ""), JOY_AXIS("JOYAXISI", 120, "", ""),
    JOY_AXIS("JOYAXISJ", 121, "", ""),
    JOY_HAT_DIR(0, "UP", 108, "+StrafeUp"), JOY_HAT_DIR(0, "RIGHT", 109, "RadarNextFront"),
    JOY_HAT_DIR(0, "DOWN", 110, "+StrafeDown"), JOY_HAT_DIR(0, "LEFT", 111, "RadarNextNearestEnemy"),
    JOY_HAT(1), JOY_HAT(2), JOY_HAT(3), JOY_HAT(4),
};
// A row added or removed must be matched in kJoystickInputNameCount.
static_assert(sizeof joystickInputNames / sizeof joystickInputNames[0] == kJoystickInputNameCount);
#undef JOY_BUTTON
#undef JOY_AXIS
#undef JOY_HAT_DIR
#undef JOY_HAT

namespace {

// Indexed by ControllerAxisKind, so the order must follow that mapping: the first axis range gives
// 0 to 7 and the AXIS range gives 8 to 17.
const char* const kAxisNames[] = {"X", "Y", "Z", "RX", "RY", "RZ", "RU", "RV", "AXISA", "AXISB",
                                  "AXISC", "AXISD", "AXISE", "AXISF", "AXISG", "AXISH", "AXISI", "AXISJ"};
// Indexed by ControllerHatDirection, 0 to 3.
const char* const kHatDirectionNames[] = {"UP", "RIGHT", "DOWN", "LEFT"};

// Shared result of InputCodeToName; each call overwrites it, so a caller must copy the name before
// making another call.
char g_codeName[64];

}  // namespace

// The keyboard test compares the whole top byte, while the other three tests compare only the top
// four bits.
bool IsKeyboardCode(InputCode code) { return (code & 0xFF000000u) == InputCode::KeyClass; }
bool IsMouseCode(InputCode code) { return (code & 0xF0000000u) == InputCode::MouseClass; }
bool IsControllerCode(InputCode code) { return (code & 0xF0000000u) == InputCode::ControllerClass; }
bool IsSensorCode(InputCode code) { return (code & 0xF0000000u) == InputCode::SensorClass; }

// Bits 12 to 15 give the controller number and the low 12 bits give the part, so 0x40003064 is
// controller 3, part 100.
int ControllerNumber(InputCode code) { return static_cast<int>((code >> 12) & 0xF); }
int ControllerPart(InputCode code) { return static_cast<int>(code & 0xFFF); }
int ControllerHatNumber(InputCode code) { return static_cast<int>((code >> 8) & 0xF); }

int ControllerHatDirection(InputCode code)
{
    // Only the low byte is used, so the hat number in bits 8 to 11 does not change the direction.
    int low = static_cast<int>(code & 0xFF);
    if (low < InputCode::ControllerHatUp || low > InputCode::ControllerHatLeft)
        return -1;
    // Returns -1 outside the four hat parts.
    return low - InputCode::ControllerHatUp;
}

int ControllerAxisKind(InputCode code)
{
    int part = ControllerPart(code);
    // The two axis ranges map to one run of kinds, 0 to 17, the same order as kAxisNames.
    if (part >= InputCode::ControllerAxisFirst && part <= InputCode::ControllerAxisLast)
        return part - InputCode::ControllerAxisFirst;
    if (part >= InputCode::ControllerAxisAFirst && part <= InputCode::ControllerAxisALast)
        return part - InputCode::ControllerAxisAFirst + 8;
    return -1;
}

InputCode MakeControllerCode(int controller, int part)
{
    // Both fields are masked, so a controller number of 17 becomes 1 instead of spilling into the
    // class bits.
    return InputCode::ControllerClass | (static_cast<uint32_t>(controller & 0xF) << 12) |
           (static_cast<uint32_t>(part) & 0xFFF);
}

const InputKeyName* FindInputKeyName(const char* name)
{
    // A null name finds nothing; otherwise the search is linear and ignores case.
    if (!name)
        return nullptr;
    for (const InputKeyName* row = inputKeyNames; row->name; ++row)
        if (strcasecmp(row->name, name) == 0)
            return row;
    return nullptr;
}

const InputKeyName* FindInputKeyNameByCode(InputCode code)
{
    // Needs an exact code match; the first matching row wins.
    for (const InputKeyName* row = inputKeyNames; row->name; ++row)
        if (row->code == code)
            return row;
    return nullptr;
}

static const char* ControllerPartName(InputCode code, char* buf, size_t size)
{
    int part = ControllerPart(code);
    int kind = ControllerAxisKind(code);
    int direction = ControllerHatDirection(code);
    if (part < 36)
        snprintf(buf, size, "BUTTON%d", part);
    else if (kind >= 0)
        snprintf(buf, size, "%s", kAxisNames[kind]);
    else if (direction >= 0)
        snprintf(buf, size, "POV%d%s", ControllerHatNumber(code), kHatDirectionNames[direction]);
    else
        snprintf(buf, size, "???");
    return buf;
}

const char* InputCodeToName(InputCode code)
{
    // Controller names are built to parse back: 0x40002005 gives "JOY2BUTTON5", and
    // ParseJoystickInputName matches "BUTTON5" against the text after "JOY" in "JOYBUTTON5".
    if (IsControllerCode(code)) {
        char part[32];
        snprintf(g_codeName, sizeof g_codeName, "JOY%d%s", ControllerNumber(code),
                 ControllerPartName(code, part, sizeof part));
    } else if (const InputKeyName* row = FindInputKeyNameByCode(code)) {
        snprintf(g_codeName, sizeof g_codeName, "%s", row->name);
    } else {
        // A code in no table becomes the single character of its low byte, so 0x10000061 gives
        // "a". A low byte of zero gives an empty name.
        g_codeName[0] = static_cast<char>(code & 0xFF);
        g_codeName[1] = '\0';
    }
    return g_codeName;
}

// Controller numbers above 15 do not fit in the code's four controller bits;
// they would spill into the class bits and name another controller, so they
// are refused like an unknown name.
InputCode ParseJoystickInputName(const char* name)
{
    // The "JOY" prefix is case-sensitive, so "JoyButtonA" never reaches this parser.
    if (!name || strncmp(name, "JOY", 3) != 0)
        return 0;
    const char* p = name + 3;
    int controller = 0;
    int digits = 0;
    // Leading zeros are allowed ("JOY007..." is controller 7). The check fails as soon as the
    // value passes 15: "JOY16X" reads 1, then 16, and returns 0.
    for (; *p >= '0' && *p <= '9' && digits < 31; ++p, ++digits) {
        controller = controller * 10 + (*p - '0');
        if (controller > 15)
            return 0;
    }
    // A name with no part after its digits, such as "JOY3", is refused.
    if (*p == '\0')
        return 0;
    // No digits means controller 0, so "JOYBUTTON5" is button 5 on the first controller. The part
    // must match in case.
    for (int i = 0; i < kJoystickInputNameCount; ++i)
        if (strcmp(joystickInputNames[i].name + 3, p) == 0)
            return joystickInputNames[i].code | (static_cast<uint32_t>(controller) << 12);
    return 0;
}

InputCode InputNameToCode(const char* name)
{
    if (!name || !name[0])
        return 0;
    // Any one-character name is a keyboard code for that byte, so "J" binds the key J.
    if (!name[1])
        return static_cast<uint8_t>(name[0]) | InputCode::KeyClass;
    // Names starting with upper-case "JOY" get no fallback to the key table. "JOYBUTTONA" fails
    // here, yet "joybuttona" finds the "JoyButtonA" row because the table lookup ignores case.
    if (strncmp(name, "JOY", 3) == 0)
        return ParseJoystickInputName(name);
    const InputKeyName* row = FindInputKeyName(name);
    // Unknown names give code 0, as do the empty and null names above.
    return row ? InputCode(row->code) : InputCode(0);
}
