// Names of element types and HID usages for diagnostic lines, and the
// element names of the one device whose elements carry none of their own.
#include "nq/input/hiddevice.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

struct UsageName {
    uint16_t page, usage;
    const char* name;
};

// Sorted by page, then usage.
const UsageName kUsageNames[] = {
    {0x01, 0x01, "Pointer"}, {0x01, 0x02, "Mouse"}, {0x01, 0x04, "Joystick"}, {0x01, 0x05, "GamePad"},
    {0x01, 0x06, "Keyboard"}, {0x01, 0x07, "Keypad"}, {0x01, 0x08, "Multi-Axis Controller"},
    {0x01, 0x09, "Tablet PC System Controls"},
    {0x01, 0x30, "X-Axis"}, {0x01, 0x31, "Y-Axis"}, {0x01, 0x32, "Z-Axis"}, {0x01, 0x33, "X-Rotation"},
    {0x01, 0x34, "Y-Rotation"}, {0x01, 0x35, "Z-Rotation"}, {0x01, 0x36, "Slider"}, {0x01, 0x37, "Dial"},
    {0x01, 0x38, "Wheel"}, {0x01, 0x39, "Hatswitch"}, {0x01, 0x3A, "Counted Buffer"}, {0x01, 0x3B, "Byte Count"},
    {0x01, 0x3C, "Motion Wakeup"}, {0x01, 0x3D, "Start"}, {0x01, 0x3E, "Select"}, {0x01, 0x40, "Vx"},
    {0x01, 0x41, "Vy"}, {0x01, 0x42, "Vz"}, {0x01, 0x43, "Vbrx"}, {0x01, 0x44, "Vbry"}, {0x01, 0x45, "Vbrz"},
    {0x01, 0x46, "Vno"}, {0x01, 0x47, "Feature Notification"}, {0x01, 0x48, "Resolution Multiplier"},
    {0x01, 0x80, "System Control"}, {0x01, 0x81, "System Power Down"}, {0x01, 0x82, "System Sleep"},
    {0x01, 0x83, "System Wake Up"}, {0x01, 0x84, "System Context Menu"}, {0x01, 0x85, "System Main Menu"},
    {0x01, 0x86, "System App Menu"}, {0x01, 0x87, "System Menu Help"}, {0x01, 0x88, "System Menu Exit"},
    {0x01, 0x89, "System Menu Select"}, {0x01, 0x8A, "System Menu Right"}, {0x01, 0x8B, "System Menu Left"},
    {0x01, 0x8C, "System Menu Up"}, {0x01, 0x8D, "System Menu Down"}, {0x01, 0x90, "D-pad Up"},
    {0x01, 0x91, "D-pad Down"}, {0x01, 0x92, "D-pad Right"}, {0x01, 0x93, "D-pad Left"},

    {0x08, 0x01, "Num Lock"}, {0x08, 0x02, "Caps Lock"}, {0x08, 0x03, "Scroll Lock"}, {0x08, 0x04, "Compose"},
    {0x08, 0x05, "Kana"}, {0x08, 0x06, "Power"}, {0x08, 0x07, "Shift"}, {0x08, 0x08, "Do Not Disturb"},
    {0x08, 0x09, "Mute"}, {0x08, 0x0A, "Tone Enable"}, {0x08, 0x0B, "High Cut Filter"},
    {0x08, 0x0C, "Low Cut Filter"}, {0x08, 0x0D, "Equalizer Enable"}, {0x08, 0x0E, "Sound Field On"},
    {0x08, 0x0F, "Surround On"}, {0x08, 0x10, "Repeat"}, {0x08, 0x11, "Stereo"},
    {0x08, 0x12, "Sampling Rate Detect"}, {0x08, 0x13, "Spinning"}, {0x08, 0x14, "CAV"}, {0x08, 0x15, "CLV"},
    {0x08, 0x16, "Recording Format Detect"}, {0x08, 0x17, "Off-Hook"}, {0x08, 0x18, "Ring"},
    {0x08, 0x19, "Message Waiting"}, {0x08, 0x1A, "Data Mode"}, {0x08, 0x1B, "Battery Operation"},
    {0x08, 0x1C, "Battery OK"}, {0x08, 0x1D, "Battery Low"}, {0x08, 0x1E, "Speaker"}, {0x08, 0x1F, "Head Set"},
    {0x08, 0x20, "Hold"}, {0x08, 0x21, "Microphone"}, {0x08, 0x22, "Coverage"}, {0x08, 0x23, "Night Mode"},
    {0x08, 0x24, "Send Calls"}, {0x08, 0x25, "Call Pickup"}, {0x08, 0x26, "Conference"}, {0x08, 0x27, "Stand-by"},
    {0x08, 0x28, "Camera On"}, {0x08, 0x29, "Camera Off"}, {0x08, 0x2A, "On-Line"}, {0x08, 0x2B, "Off-Line"},
    {0x08, 0x2C, "Busy"}, {0x08, 0x2D, "Ready"}, {0x08, 0x2E, "Paper-Out"}, {0x08, 0x2F, "Paper-Jam"},
    {0x08, 0x30, "Remote"}, {0x08, 0x31, "Forward"}, {0x08, 0x32, "Reverse"}, {0x08, 0x33, "Stop"},
    {0x08, 0x34, "Rewind"}, {0x08, 0x35, "Fast Forward"}, {0x08, 0x36, "Play"}, {0x08, 0x37, "Pause"},
    {0x08, 0x38, "Record"}, {0x08, 0x39, "Error"}, {0x08, 0x3A, "Usage Selected Indicator"},
    {0x08, 0x3B, "Usage In Use Indicator"}, {0x08, 0x3C, "Usage Multi Mode Indicator"},
    {0x08, 0x3D, "Indicator On"}, {0x08, 0x3E, "Indicator Flash"}, {0x08, 0x3F, "Indicator Slow Blink"},
    {0x08, 0x40, "Indicator Fast Blink"}, {0x08, 0x41, "Indicator Off"}, {0x08, 0x42, "Flash On Time"},
    {0x08, 0x43, "Slow Blink On Time"}, {0x08, 0x44, "Slow Blink Off Time"}, {0x08, 0x45, "Fast Blink On Time"},
    {0x08, 0x46, "Fast Blink Off Time"}, {0x08, 0x47, "Usage Indicator Color"}, {0x08, 0x48, "Red LED"},
    {0x08, 0x49, "Green LED"}, {0x08, 0x4A, "Amber LED"}, {0x08, 0x4B, "Generic Indicator"},
    {0x08, 0x4C, "System Suspend"}, {0x08, 0x4D, "External Power Connected"},

    {0x0F, 0x01, "Physical Interface Device"}, {0x0F, 0x20, "Normal"}, {0x0F, 0x21, "Set Effect Report"},
    {0x0F, 0x22, "Effect Block Index"}, {0x0F, 0x23, "Parameter Block Offset"}, {0x0F, 0x24, "ROM Flag"},
    {0x0F, 0x25, "Effect Type"}, {0x0F, 0x26, "ET Constant Force"}, {0x0F, 0x27, "ET Ramp"},
    {0x0F, 0x28, "ET Custom Force Data"}, {0x0F, 0x30, "ET Square"}, {0x0F, 0x31, "ET Sine"},
    {0x0F, 0x32, "ET Triangle"}, {0x0F, 0x33, "ET Sawtooth Up"}, {0x0F, 0x34, "ET Sawtooth Down"},
    {0x0F, 0x40, "ET Spring"}, {0x0F, 0x41, "ET Damper"}, {0x0F, 0x42, "ET Inertia"}, {0x0F, 0x43, "ET Friction"},
    {0x0F, 0x50, "Duration"}, {0x0F, 0x51, "Sample Period"}, {0x0F, 0x52, "Gain"}, {0x0F, 0x53, "Trigger Button"},
    {0x0F, 0x54, "Trigger Repeat Interval"}, {0x0F, 0x55, "Axes Enable"}, {0x0F, 0x56, "Direction Enable"},
    {0x0F, 0x57, "Direction"}, {0x0F, 0x58, "Type Specific Block Offset"}, {0x0F, 0x59, "Block Type"},
    {0x0F, 0x5A, "Set Envelope Report"}, {0x0F, 0x5B, "Attack Level"}, {0x0F, 0x5C, "Attack Time"},
    {0x0F, 0x5D, "Fade Level"}, {0x0F, 0x5E, "Fade Time"}, {0x0F, 0x5F, "Set Condition Report"},
    {0x0F, 0x60, "CP Offset"}, {0x0F, 0x61, "Positive Coefficient"}, {0x0F, 0x62, "Negative Coefficient"},
    {0x0F, 0x63, "Positive Saturation"}, {0x0F, 0x64, "Negative Saturation"}, {0x0F, 0x65, "Dead Band"},

    {0x84, 0x01, "iName"}, {0x84, 0x02, "Present Status"}, {0x84, 0x03, "Changed Status"}, {0x84, 0x04, "UPS"},
    {0x84, 0x05, "Power Supply"}, {0x84, 0x10, "Battery System"}, {0x84, 0x11, "Battery System ID"},
    {0x84, 0x12, "Battery"}, {0x84, 0x13, "Battery ID"}, {0x84, 0x14, "Charger"}, {0x84, 0x15, "Charger ID"},
    {0x84, 0x16, "Power Converter"}, {0x84, 0x17, "Power Converter ID"}, {0x84, 0x18, "Outlet System"},
    {0x84, 0x19, "Outlet System ID"}, {0x84, 0x1A, "Input"}, {0x84, 0x1B, "Input ID"}, {0x84, 0x1C, "Output"},
    {0x84, 0x1D, "Output ID"}, {0x84, 0x1E, "Flow"}, {0x84, 0x1F, "Flow ID"}, {0x84, 0x20, "Outlet"},
    {0x84, 0x21, "Outlet ID"}, {0x84, 0x22, "Gang"}, {0x84, 0x23, "Gang ID"}, {0x84, 0x24, "Power Summary"},
    {0x84, 0x25, "Power Summary ID"}, {0x84, 0x30, "Voltage"}, {0x84, 0x31, "Current"}, {0x84, 0x32, "Frequency"},
    {0x84, 0x33, "Apparent Power"}, {0x84, 0x34, "Active Power"}, {0x84, 0x35, "Percent Load"},
    {0x84, 0x36, "Temperature"}, {0x84, 0x37, "Humidity"}, {0x84, 0x38, "Bad Count"},
    {0x84, 0x40, "Config Voltage"}, {0x84, 0x41, "Config Current"}, {0x84, 0x42, "Config Frequency"},
    {0x84, 0x43, "Config Apparent Power"}, {0x84, 0x44, "Config Active Power"},
    {0x84, 0x45, "Config Percent Load"}, {0x84, 0x46, "Config Temperature"}, {0x84, 0x47, "Config Humidity"},
    {0x84, 0x50, "Switch On Control"}, {0x84, 0x51, "Switch Off Control"}, {0x84, 0x52, "Toggle Control"},
    {0x84, 0x53, "Low Voltage Transfer"}, {0x84, 0x54, "High Voltage Transfer"},
    {0x84, 0x55, "Delay Before Reboot"}, {0x84, 0x56, "Delay Before Startup"},
    {0x84, 0x57, "Delay Before Shutdown"}, {0x84, 0x58, "Test"}, {0x84, 0x59, "Module Reset"},
    {0x84, 0x5A, "Audible Alarm Control"}, {0x84, 0x60, "Present"}, {0x84, 0x61, "Good"},
    {0x84, 0x62, "Internal Failure"}, {0x84, 0x63, "Voltage Out Of Range"}, {0x84, 0x64, "Frequency Out Of Range"},
    {0x84, 0x65, "Overload"}, {0x84, 0x66, "Over Charged"}, {0x84, 0x67, "Over Temperature"},
    {0x84, 0x68, "Shutdown Requested"}, {0x84, 0x69, "Shutdown Imminent"}, {0x84, 0x6B, "Switch On/Off"},
    {0x84, 0x6C, "Switchable"}, {0x84, 0x6D, "Used"}, {0x84, 0x6E, "Boost"}, {0x84, 0x6F, "Buck"},
    {0x84, 0x70, "Initialized"}, {0x84, 0x71, "Tested"}, {0x84, 0x72, "Awaiting Power"},
    {0x84, 0x73, "Communication Lost"}, {0x84, 0xFD, "iManufacturer"}, {0x84, 0xFE, "iProduct"},
    {0x84, 0xFF, "iSerialNumber"},

    {0x85, 0x01, "SMB Battery Mode"}, {0x85, 0x02, "SMB Battery Status"}, {0x85, 0x03, "SMB Alarm Warning"},
    {0x85, 0x04, "SMB Charger Mode"}, {0x85, 0x05, "SMB Charger Status"},
    {0x85, 0x07, "SMB Selector State"}, {0x85, 0x08, "SMB Selector Presets"}, {0x85, 0x09, "SMB Selector Info"},
    {0x85, 0x29, "Remaining Capacity Limit"}, {0x85, 0x2A, "Remaining Time Limit"}, {0x85, 0x2B, "At Rate"},
    {0x85, 0x2C, "Capacity Mode"}, {0x85, 0x2D, "Broadcast To Charger"}, {0x85, 0x2E, "Primary Battery"},
    {0x85, 0x2F, "Charge Controller"}, {0x85, 0x40, "Terminate Charge"}, {0x85, 0x41, "Terminate Discharge"},
    {0x85, 0x42, "Below Remaining Capacity Limit"}, {0x85, 0x43, "Remaining Time Limit Expired"},
    {0x85, 0x44, "Charging"}, {0x85, 0x45, "Discharging"}, {0x85, 0x46, "Fully Charged"},
    {0x85, 0x47, "Fully Discharged"}, {0x85, 0x48, "Conditioning Flag"}, {0x85, 0x49, "At Rate OK"},
    {0x85, 0x4A, "SMB Error Code"}, {0x85, 0x4B, "Need Replacement"}, {0x85, 0x60, "At Rate Time To Full"},
    {0x85, 0x61, "At Rate Time To Empty"}, {0x85, 0x62, "Average Current"}, {0x85, 0x63, "Max Error"},
    {0x85, 0x64, "Relative State Of Charge"}, {0x85, 0x65, "Absolute State Of Charge"},
    {0x85, 0x66, "Remaining Capacity"}, {0x85, 0x67, "Full Charge Capacity"}, {0x85, 0x68, "Run Time To Empty"},
    {0x85, 0x69, "Average Time To Empty"}, {0x85, 0x6A, "Average Time To Full"}, {0x85, 0x6B, "Cycle Count"},
    {0x85, 0x80, "Battery Pack Model Level"}, {0x85, 0x81, "Internal Charge Controller"},
    {0x85, 0x82, "Primary Battery Support"}, {0x85, 0x83, "Design Capacity"},
    {0x85, 0x85, "Manufacturer Date"}, {0x85, 0x86, "Serial Number"}, {0x85, 0x87, "iManufacturer Name"},
    {0x85, 0x88, "iDevice Name"}, {0x85, 0x89, "iDevice Chemistry"}, {0x85, 0x8A, "Manufacturer Data"},
    {0x85, 0x8B, "Rechargeable"}, {0x85, 0x8C, "Warning Capacity Limit"}, {0x85, 0x8D, "Capacity Granularity 1"},
    {0x85, 0x8E, "Capacity Granularity 2"}, {0x85, 0x8F, "iOEM Information"}, {0x85, 0xC0, "Inhibit Charge"},
    {0x85, 0xC1, "Enable Polling"}, {0x85, 0xC2, "Reset To Zero"}, {0x85, 0xD0, "AC Present"},
    {0x85, 0xD1, "Battery Present"}, {0x85, 0xD2, "Power Fail"}, {0x85, 0xD3, "Alarm Inhibited"},
    {0x85, 0xD4, "Thermistor Under Range"}, {0x85, 0xD5, "Thermistor Hot"}, {0x85, 0xD6, "Thermistor Cold"},
    {0x85, 0xD7, "Thermistor Over Range"}, {0x85, 0xD8, "Voltage Out Of Range"},
    {0x85, 0xD9, "Current Out Of Range"}, {0x85, 0xDA, "Current Not Regulated"},
    {0x85, 0xDB, "Voltage Not Regulated"}, {0x85, 0xDC, "Master Mode"}, {0x85, 0xF0, "Charger Selector Support"},
    {0x85, 0xF2, "Level 2"}, {0x85, 0xF3, "Level 3"},
};

// Pages whose usages go by number: "<page name> Usage 0x<usage>".
struct PageName {
    uint16_t page;
    const char* name;
};
const PageName kPageNames[] = {
    {0x01, "Generic Desktop"}, {0x02, "Simulation"}, {0x03, "VR"}, {0x04, "Sport"}, {0x05, "Game"},
    {0x07, "Keyboard"}, {0x08, "LED"}, {0x0B, "Telephony"}, {0x0C, "Consumer"}, {0x0D, "Digitizer"},
    {0x0F, "PID"}, {0x10, "Unicode"}, {0x14, "Alphanumeric Display"}, {0x84, "Power Device"},
    {0x85, "Battery System"}, {0x8C, "Bar Code Scanner"}, {0x8D, "Scale"}, {0x90, "Camera Control"},
    {0x91, "Arcade"},
};

// Element names of the device 8738:16400, cookies 3 to 26.
const char* const kSpecialElementNames[] = {
    "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Up Button", "Right Button", "Down Button",
    "Left Button", "C Button", "B Button [Select]", "A Button [Start]", "F Button", "R1 Trigger",
    "R2 Trigger", "L1 Trigger", "L2 Trigger", "Left Stick Button", "Right Stick Button", "D Button",
    "E Button", "Left Stick X-Axis", "Left Stick Y-Axis", "Right Stick X-Axis", "Right Stick Y-Axis",
};
static_assert(std::size(kSpecialElementNames) == 26 - 3 + 1);

std::string Format(const char* format, long a, long b = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

std::string HIDGetTypeName(long type)
{
    switch (type) {
    case kHIDTypeInputMisc: return "Miscellaneous Input";
    case kHIDTypeInputButton: return "Button Input";
    case kHIDTypeInputAxis: return "Axis Input";
    case kHIDTypeInputScanCodes: return "Scan Code Input";
    case kHIDTypeOutput: return "Output";
    case kHIDTypeFeature: return "Feature";
    case kHIDTypeCollection: return "Collection";
    default: return Format("Unknown Type 0x%08lx", type & 0xFFFFFFFFL);
    }
}

std::string HIDGetUsageName(long usagePage, long usage)
{
    if (usagePage == 0)
        return Format("Undefined Page, Usage 0x%lx", usage);
    if (usagePage == 0x09)
        return Format("Button #%ld", usage);
    if (usagePage == 0x0A)
        return Format("Ordinal Instance %lx", usage);
    if (usagePage >= 0xFF00 && usagePage <= 0xFFFF)
        return Format("Vendor Defined Usage 0x%lx", usage);
    const UsageName key{static_cast<uint16_t>(usagePage), static_cast<uint16_t>(usage), nullptr};
    auto less = [](const UsageName& a, const UsageName& b) {
        return a.page != b.page ? a.page < b.page : a.usage < b.usage;
    };
    if (usagePage > 0 && usagePage <= 0xFFFF && usage >= 0 && usage <= 0xFFFF) {
        const UsageName* end = std::end(kUsageNames);
        const UsageName* hit = std::lower_bound(std::begin(kUsageNames), end, key, less);
        if (hit != end && hit->page == usagePage && hit->usage == usage)
            return hit->name;
    }
    for (const PageName& p : kPageNames)
        if (p.page == usagePage)
            return std::string(p.name) + Format(" Usage 0x%lx", usage);
    return Format("Page: 0x%lx, Usage: 0x%lx", usagePage, usage);
}

const char* HIDGetSpecialElementName(long vendorID, long productID, long cookie)
{
    if (vendorID != 8738 || productID != 16400 || cookie < 3 || cookie > 26)
        return nullptr;
    return kSpecialElementNames[cookie - 3];
}
