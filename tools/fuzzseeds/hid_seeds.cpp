// Seeds of the HID targets: the joystick and game pad descriptors of the
// tests, a keyboard-like descriptor with an array, and cut or deepened
// forms; for the report target each descriptor with reports that move its
// axes, hats and buttons.
#include "fuzzseeds/fuzzseeds.h"

#include "nq/input/hidfixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A keyboard: modifier bits, a reserved byte, an array of 6 key codes.
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x03, 0x95, 0x06, 0x75, 0x08,
    0x26, 0xFF, 0x00, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0,
};

// The descriptor, then each report behind its length byte.
Bytes ReportInput(const Bytes& descriptor, const std::vector<Bytes>& reports)
{
    Bytes out;
    out.reserve(2 + descriptor.size());
    out.push_back(static_cast<uint8_t>(descriptor.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(descriptor.size() >> 8));
    out.insert(out.end(), descriptor.begin(), descriptor.end());
    for (const Bytes& r : reports) {
        out.push_back(static_cast<uint8_t>(r.size()));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

}  // namespace

std::vector<FuzzSeed> HIDDescriptorSeeds(const FuzzSeedPlace&)
{
    using namespace hidfixtures;
    Bytes cut(kGamePad.begin(), kGamePad.begin() + 40);
    Bytes nested = {0x05, 0x01, 0x09, 0x04};
    for (int i = 0; i < 15; ++i)
        nested.insert(nested.end(), {0xA1, 0x00});
    nested.insert(nested.end(), {0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    nested.insert(nested.end(), 15, 0xC0);
    return {
        {"joystick", kJoystick},
        {"gamepad", kGamePad},
        {"unitstick", kUnitStick},
        {"keyboard", kKeyboard},
        {"gamepad_cut", cut},
        {"nested", nested},
    };
}

std::vector<FuzzSeed> HIDReportSeeds(const FuzzSeedPlace&)
{
    using namespace hidfixtures;
    const int centre[6] = {2048, 2048, 2048, 2048, 2048, 2048};
    const int corner[6] = {0, 4095, 0, 4095, 1, 4094};
    return {
        {"joystick", ReportInput(kJoystick, {JoystickReport(0, 0, 0, 8, 0), JoystickReport(200, 0x7F, 255, 3, 0x81),
                                             JoystickReport(0x80, 1, 9, 7, 0xFF), {1, 2}})},
        {"gamepad", ReportInput(kGamePad, {GamePadReport(centre, 0, 8), GamePadReport(corner, 0xFFF, 1),
                                           GamePadReport(centre, 0x5, 4), {0x02, 0x0F}, {0x01, 0x00}})},
        {"unitstick", ReportInput(kUnitStick, {UnitStickReport(0, 0, 0), UnitStickReport(1000, -1000, 525),
                                               UnitStickReport(-32768, 32767, 100)})},
        {"keyboard", ReportInput(kKeyboard, {{0x02, 0x00, 0x04, 0x05, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}})},
    };
}
