// The HID device layer: one process-wide list of HID devices, each with its
// properties, an open interface and the tree of its elements (collections,
// buttons, axes, hats) built from its report descriptor, and the values of
// those elements as the latest input reports left them.
//
// Devices come from a device source: the system's raw HID nodes unless a
// test installs its own (a descriptor and a descriptor to read reports
// from are all a device needs). Every report is a plain line through the
// game log (standard output before there is one); no operation throws or
// aborts. Game thread only; the list is not reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/input/hiddescriptor.h"
#include "platform/hid/hidraw.h"

// Type masks of the element walk.
constexpr long kHIDElementTypeInput = 2;       // types 1-4
constexpr long kHIDElementTypeOutput = 4;
constexpr long kHIDElementTypeFeature = 8;
constexpr long kHIDElementTypeCollection = 16;
constexpr long kHIDElementTypeAll = 30;

constexpr int kHIDTextSize = 256;

struct HIDElement {
    long type;
    long usagePage, usage, cookie;
    long min, max, scaledMin, scaledMax, size;
    uint8_t relative, wrapping, nonLinear, hasPreferredState, hasNullState;
    long unit, unitExponent;
    char name[kHIDTextSize];
    long calMin, calMax;    // start at max and min, so the first value read sets both
    long userMin, userMax;  // the scaled range: 0..255 at creation
    HIDElement* previous;   // the element it was attached to
    HIDElement* child;
    HIDElement* sibling;
};

struct HIDInterface;  // the open device: its descriptor, report map and values

struct HIDDevice {
    HIDInterface* interface;
    void* queue;  // never made by this layer
    char transport[kHIDTextSize];
    long vendorID, productID, version;
    char manufacturer[kHIDTextSize], product[kHIDTextSize], serial[kHIDTextSize];
    long locID, usage, usagePage;
    long totalElements, features, inputs, outputs, collections, axis, buttons, hats, sliders, dials, wheels;
    HIDElement* firstElement;
    HIDDevice* next;
};

// Where devices come from. Enumerate hands over every device present with
// an open descriptor (or -1 and the error); the layer owns and closes
// them. Changed tells that devices came or went since the last Enumerate.
class HIDDeviceSource {
public:
    virtual ~HIDDeviceSource() = default;
    virtual bool Enumerate(std::vector<HidRawDevice>* out, std::string* error) = 0;
    virtual bool Changed() = 0;
};

// Installs a device source; null restores the system's devices.
void SetHIDDeviceSource(HIDDeviceSource* source);

// Releases any list, then builds one record per device (restricted to the
// primary usage page and usage when both are non-zero). False when the
// devices cannot be listed.
bool HIDBuildDeviceList(long usagePage, long usage);
void HIDReleaseDeviceList();
HIDDevice* HIDGetFirstDevice();
HIDDevice* HIDGetNextDevice(HIDDevice* device);
long HIDCountDevices();

// Depth-first walk of a device's elements restricted to a type mask.
HIDElement* HIDGetFirstDeviceElement(HIDDevice* device, long typeMask);
HIDElement* HIDGetNextDeviceElement(HIDElement* element, long typeMask);

// Reads every input report waiting on the device into its element values.
// False when the device has no open interface or is found gone (then its
// interface is closed, and HIDDevicesChanged answers true).
bool HIDPumpDevice(HIDDevice* device);
// The element's value from the latest report (0 and a line on failure);
// a value above the maximum of a signed element is sign-extended; the
// value widens the calibration range.
long HIDGetElementValue(HIDDevice* device, HIDElement* element);
// raw scaled from the logical range into the element's user range.
long HIDScaleValue(long raw, const HIDElement* element);
// True when devices came or went since the list was built.
bool HIDDevicesChanged();

// Names for diagnostics.
std::string HIDGetTypeName(long type);
std::string HIDGetUsageName(long usagePage, long usage);
// The name a few known devices give an element; null for any other.
const char* HIDGetSpecialElementName(long vendorID, long productID, long cookie);

void HIDReportError(const char* message, long code);
void HIDReport(const char* message);
void HIDCloseInterface(HIDDevice* device);
void HIDDequeueDevice(HIDDevice* device);
