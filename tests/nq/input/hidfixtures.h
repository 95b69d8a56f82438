// Report descriptors of the HID tests, benchmarks and fuzz seeds, written
// item by item from the HID class definition's joystick and game pad
// examples, with the input reports that go with them.
#pragma once

#include <cstdint>
#include <vector>

namespace hidfixtures {

// A joystick: X and Y signed bytes, a throttle (slider) byte, a 4-bit hat
// with a null state, 4 bits of padding, 8 buttons. No report IDs.
// Report: X, Y, throttle, hat | pad << 4, buttons (5 bytes).
// Cookies: 1 application, 2 physical collection, 3 X, 4 Y, 5 throttle,
// 6 hat, 7-14 buttons 1-8.
inline const std::vector<uint8_t> kJoystick = {
    0x05, 0x01,              // Usage Page (Generic Desktop)
    0x09, 0x04,              // Usage (Joystick)
    0xA1, 0x01,              // Collection (Application)
    0x09, 0x01,              //   Usage (Pointer)
    0xA1, 0x00,              //   Collection (Physical)
    0x09, 0x30,              //     Usage (X)
    0x09, 0x31,              //     Usage (Y)
    0x15, 0x80,              //     Logical Minimum (-128)
    0x25, 0x7F,              //     Logical Maximum (127)
    0x75, 0x08,              //     Report Size (8)
    0x95, 0x02,              //     Report Count (2)
    0x81, 0x02,              //     Input (Data, Variable, Absolute)
    0xC0,                    //   End Collection
    0x09, 0x36,              //   Usage (Slider): the throttle
    0x15, 0x00,              //   Logical Minimum (0)
    0x26, 0xFF, 0x00,        //   Logical Maximum (255)
    0x95, 0x01,              //   Report Count (1)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0x09, 0x39,              //   Usage (Hat switch)
    0x25, 0x07,              //   Logical Maximum (7)
    0x35, 0x00,              //   Physical Minimum (0)
    0x46, 0x3B, 0x01,        //   Physical Maximum (315)
    0x65, 0x14,              //   Unit (degrees)
    0x75, 0x04,              //   Report Size (4)
    0x81, 0x42,              //   Input (Data, Variable, Absolute, Null State)
    0x65, 0x00,              //   Unit (none)
    0x45, 0x00,              //   Physical Maximum (0)
    0x81, 0x03,              //   Input (Constant): 4 bits of padding
    0x05, 0x09,              //   Usage Page (Button)
    0x19, 0x01,              //   Usage Minimum (1)
    0x29, 0x08,              //   Usage Maximum (8)
    0x25, 0x01,              //   Logical Maximum (1)
    0x75, 0x01,              //   Report Size (1)
    0x95, 0x08,              //   Report Count (8)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0xC0,                    // End Collection
};

// A game pad: report 1 holds six 16-bit axes 0..4095 (X, Y, Z, Rx, Ry, Rz),
// 12 buttons, 4 bits of padding, a 4-bit hat with a null state and 4 bits
// of padding; report 2 is four LED outputs and a 4-byte vendor feature.
// The button globals are pushed around the axes and popped back.
// Report 1: ID, 6 × 16-bit axes, buttons 1-8, buttons 9-12 | pad, hat | pad
// (16 bytes with the ID).
inline const std::vector<uint8_t> kGamePad = {
    0x05, 0x01,              // Usage Page (Generic Desktop)
    0x09, 0x05,              // Usage (Game Pad)
    0xA1, 0x01,              // Collection (Application)
    0x85, 0x01,              //   Report ID (1)
    0x15, 0x00,              //   Logical Minimum (0)
    0x25, 0x01,              //   Logical Maximum (1)
    0x75, 0x01,              //   Report Size (1)
    0xA4,                    //   Push
    0x09, 0x30, 0x09, 0x31, 0x09, 0x32,  // Usage (X), (Y), (Z)
    0x09, 0x33, 0x09, 0x34, 0x09, 0x35,  // Usage (Rx), (Ry), (Rz)
    0x26, 0xFF, 0x0F,        //   Logical Maximum (4095)
    0x75, 0x10,              //   Report Size (16)
    0x95, 0x06,              //   Report Count (6)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0xB4,                    //   Pop: 0..1, one bit
    0x05, 0x09,              //   Usage Page (Button)
    0x19, 0x01,              //   Usage Minimum (1)
    0x29, 0x0C,              //   Usage Maximum (12)
    0x95, 0x0C,              //   Report Count (12)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0x75, 0x04,              //   Report Size (4)
    0x95, 0x01,              //   Report Count (1)
    0x81, 0x03,              //   Input (Constant): padding
    0x05, 0x01,              //   Usage Page (Generic Desktop)
    0x09, 0x39,              //   Usage (Hat switch)
    0x25, 0x07,              //   Logical Maximum (7)
    0x35, 0x00,              //   Physical Minimum (0)
    0x46, 0x3B, 0x01,        //   Physical Maximum (315)
    0x65, 0x14,              //   Unit (degrees)
    0x81, 0x42,              //   Input (Data, Variable, Absolute, Null State)
    0x65, 0x00,              //   Unit (none)
    0x45, 0x00,              //   Physical Maximum (0)
    0x81, 0x03,              //   Input (Constant): padding
    0x85, 0x02,              //   Report ID (2)
    0x05, 0x08,              //   Usage Page (LEDs)
    0x19, 0x01,              //   Usage Minimum (1)
    0x29, 0x04,              //   Usage Maximum (4)
    0x25, 0x01,              //   Logical Maximum (1)
    0x75, 0x01,              //   Report Size (1)
    0x95, 0x04,              //   Report Count (4)
    0x91, 0x02,              //   Output (Data, Variable, Absolute)
    0x91, 0x03,              //   Output (Constant): padding
    0x06, 0x00, 0xFF,        //   Usage Page (Vendor 0xFF00)
    0x09, 0x01,              //   Usage (1)
    0x26, 0xFF, 0x00,        //   Logical Maximum (255)
    0x75, 0x08,              //   Report Size (8)
    0x95, 0x04,              //   Report Count (4)
    0xB1, 0x02,              //   Feature (Data, Variable, Absolute)
    0xC0,                    // End Collection
};

// Report 1 of the game pad with the given axes, buttons (bit 0 = button 1)
// and hat (8 = centred).
inline std::vector<uint8_t> GamePadReport(const int (&axes)[6], unsigned buttons, unsigned hat)
{
    std::vector<uint8_t> r = {0x01};
    for (int a : axes) {
        r.push_back(static_cast<uint8_t>(a & 0xFF));
        r.push_back(static_cast<uint8_t>((a >> 8) & 0xFF));
    }
    r.push_back(static_cast<uint8_t>(buttons & 0xFF));
    r.push_back(static_cast<uint8_t>((buttons >> 8) & 0x0F));
    r.push_back(static_cast<uint8_t>(hat & 0x0F));
    return r;
}

// The joystick's report.
inline std::vector<uint8_t> JoystickReport(int x, int y, int throttle, unsigned hat, unsigned buttons)
{
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(throttle),
            static_cast<uint8_t>(hat & 0x0F), static_cast<uint8_t>(buttons)};
}

// A stick whose X, Y and slider read -1000..1000 in 16 bits, so that their
// scaled value equals the value sent: report = X, Y, slider (6 bytes).
inline const std::vector<uint8_t> kUnitStick = {
    0x05, 0x01,              // Usage Page (Generic Desktop)
    0x09, 0x04,              // Usage (Joystick)
    0xA1, 0x01,              // Collection (Application)
    0x09, 0x30,              //   Usage (X)
    0x09, 0x31,              //   Usage (Y)
    0x09, 0x36,              //   Usage (Slider)
    0x16, 0x18, 0xFC,        //   Logical Minimum (-1000)
    0x26, 0xE8, 0x03,        //   Logical Maximum (1000)
    0x75, 0x10,              //   Report Size (16)
    0x95, 0x03,              //   Report Count (3)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0xC0,                    // End Collection
};

inline std::vector<uint8_t> UnitStickReport(int x, int y, int slider)
{
    std::vector<uint8_t> r;
    for (int v : {x, y, slider}) {
        r.push_back(static_cast<uint8_t>(v & 0xFF));
        r.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return r;
}

}  // namespace hidfixtures
