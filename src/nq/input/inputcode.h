// Input codes: the 32-bit numbers that name every raw input the client can
// bind, their key-name table and the controller input-name table.
//
//   class bits   inputs                low part
//   0x10000000   keys and gamepad keys printable characters as themselves,
//                                      special keys 0x0F00 + n, gamepad keys
//                                      0x1F00 + n, button chords 0xEB00-0xEE00
//   0x15000000   extra keyboard keys   G1-G18, M1-M3, LCD0-LCD4
//   0x20000000   mouse                 bit mask: 0x02 x, 0x04 y, 0x08 left,
//                                      0x10 middle, 0x20 right, 0x40 wheel
//                                      down, 0x80 wheel up, 0x100-0x8000
//                                      extra buttons; touch n = 0x08 |
//                                      0x100 << (n - 1)
//   0x40000000   game controllers      bits 12-15 controller, bits 8-11 hat,
//                                      bits 0-11 the part: 0-35 buttons,
//                                      100-107 axes X..RV, 108-111 hat up,
//                                      right, down, left, 112-121 axes A-J
//   0x80000000   sensor axes           1-23 (accelerometer ... pen)
//
// The widget kit receives keys without their class bits; the named key
// codes below are those low parts.
#pragma once

#include <cstdint>

struct InputCode {
    constexpr InputCode(uint32_t v = 0) : value(v) {}
    constexpr operator uint32_t() const { return value; }
    uint32_t value;

    // Key codes as OnKey receives them (without the class bits).
    enum : int {
        Backspace = 8,
        Tab = 9,
        Enter = 13,
        Escape = 27,
        Space = 32,
        Home = 0xF01,
        End = 0xF04,
        Insert = 0xF05,
        Delete = 0xF06,
        PageUp = 0xF0B,
        PageDown = 0xF0C,
        LeftArrow = 0xF1C,
        RightArrow = 0xF1D,
        UpArrow = 0xF1E,
        DownArrow = 0xF1F,
        FocusBack = 0xF66,     // moves the focus backwards in a dialog
        FocusForward = 0xF67,  // moves the focus forwards (F11 in the key table)
        F4 = 0xF76,
        Shift = 0xFFD,
        Ctrl = 0xFFE,
        Alt = 0xFFF,
        DPadUp = 0x1F13,
        DPadDown = 0x1F14,
        DPadLeft = 0x1F15,
        DPadRight = 0x1F16,
        PadUnnamed = 0x1F17,   // a game-pad code the key table does not name
        JoyButtonA = 0x1F60,
        JoyButtonB = 0x1F61,
        JoyButtonX = 0x1F63,
        JoyButtonY = 0x1F64,
        L1 = 0x1F66,
        R1 = 0x1F67,
    };

    // Bits of the modifier word passed with a key.
    enum : uint32_t {
        ModShift = 0x80000000u,
        ModCtrl = 0x40000000u,
        ModAlt = 0x20000000u,
    };

    // Class bits and the parts of mouse, controller and sensor codes.
    enum : uint32_t {
        KeyClass = 0x10000000u,
        ExtraKeyClass = 0x15000000u,
        MouseClass = 0x20000000u,
        ControllerClass = 0x40000000u,
        SensorClass = 0x80000000u,

        MouseX = 0x20000002u,
        MouseY = 0x20000004u,
        AccelX = 0x80000001u,
        AccelY = 0x80000002u,
        AccelZ = 0x80000003u,
    };

    // Parts of controller codes.
    enum : int {
        ControllerAxisFirst = 100,   // X .. RV: kinds 0-7
        ControllerAxisLast = 107,
        ControllerHatUp = 108,       // up, right, down, left: 108-111
        ControllerHatLeft = 111,
        ControllerAxisAFirst = 112,  // A .. J: kinds 8-17
        ControllerAxisALast = 121,
    };
};

bool IsKeyboardCode(InputCode code);
bool IsMouseCode(InputCode code);
bool IsControllerCode(InputCode code);
bool IsSensorCode(InputCode code);
// Controller codes: the controller number (bits 12-15), the part (bits
// 0-11), the hat number (bits 8-11) and the hat direction 0 up, 1 right,
// 2 down, 3 left (-1 when the part is no hat direction).
int ControllerNumber(InputCode code);
int ControllerPart(InputCode code);
int ControllerHatNumber(InputCode code);
int ControllerHatDirection(InputCode code);
// The axis kind of a controller axis code (0-7 for parts 100-107, 8-17 for
// parts 112-121), -1 for any other part.
int ControllerAxisKind(InputCode code);
InputCode MakeControllerCode(int controller, int part);

// One row of the key-name table.
struct InputKeyName {
    const char* name;
    uint32_t code;
};
// 119 rows and an end row with no name.
extern const InputKeyName inputKeyNames[];
constexpr int kInputKeyNameCount = 119;

// One row of the controller input-name table. The code holds the class and
// the part (with the hat number for hat rows); the controller number is added
// by whoever uses it.
struct JoystickInputName {
    const char* name;
    const char* defaultFewAxes;   // command for a controller with fewer than 4 axes
    const char* defaultManyAxes;  // command for a controller with 4 or more axes
    uint32_t code;
    int isAxis;
};
extern const JoystickInputName joystickInputNames[];
constexpr int kJoystickInputNameCount = 70;

// The key-name row of a name (without regard to case) or of a code (exact);
// null when there is none.
const InputKeyName* FindInputKeyName(const char* name);
const InputKeyName* FindInputKeyNameByCode(InputCode code);

// The name of a code: "JOY<n>" plus the part for controller codes, the
// key-name row otherwise, else the character of the low byte. The text lives
// in a static buffer until the next call.
const char* InputCodeToName(InputCode code);
// The code of a name: one character is that character's key code; a name
// starting "JOY" goes to ParseJoystickInputName; else the key-name row;
// 0 when unknown.
InputCode InputNameToCode(const char* name);
// "JOY", the controller number (0-15) and a controller input name without its
// "JOY" (case-sensitive, such as "BUTTON3", "X", "POV0UP"); 0 otherwise.
InputCode ParseJoystickInputName(const char* name);
