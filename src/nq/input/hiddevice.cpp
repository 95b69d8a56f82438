// The HID device list over a device source (the system's raw HID nodes by
// default): records from each device's identity, element trees from its
// report descriptor, element values from its input reports.
//
// A device is refused (a line, then left out of the list) when it cannot
// be opened or its report descriptor is malformed; a device found gone
// while reading has its interface closed and is never read again.
#include "nq/input/hiddevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "nq/kernel/gamelog.h"

struct HIDInterface {
    int fd = -1;
    HIDInputMap map;
    std::vector<uint32_t> values;  // raw bits by cookie
    std::vector<uint8_t> report;   // one report as read
};

namespace {

// Reports read per pump at most, so a flooding device cannot stall a frame.
constexpr int kMaxReportsPerPump = 256;

class SystemSource : public HIDDeviceSource {
public:
    bool Enumerate(std::vector<HidRawDevice>* out, std::string* error) override
    {
        if (!watch_)
            watch_ = std::make_unique<HidRawWatch>();
        watch_->Changed();
        return HidRawEnumerate(out, error);
    }
    bool Changed() override { return watch_ && watch_->Changed(); }

private:
    std::unique_ptr<HidRawWatch> watch_;
};

SystemSource g_systemSource;
HIDDeviceSource* g_source = nullptr;
HIDDevice* g_devices = nullptr;
long g_deviceCount = 0;
bool g_changed = false;

HIDDeviceSource* Source() { return g_source ? g_source : &g_systemSource; }

void CopyText(char (&to)[kHIDTextSize], const std::string& from)
{
    std::snprintf(to, sizeof to, "%s", from.c_str());
}

bool TypeMatches(long type, long mask)
{
    if (type >= kHIDTypeInputMisc && type <= kHIDTypeInputScanCodes)
        return mask & kHIDElementTypeInput;
    if (type == kHIDTypeOutput)
        return mask & kHIDElementTypeOutput;
    if (type == kHIDTypeFeature)
        return mask & kHIDElementTypeFeature;
    if (type == kHIDTypeCollection)
        return mask & kHIDElementTypeCollection;
    return false;
}

// Which elements become records, counting the kinds the driver cares for.
bool KeepElement(HIDDevice* d, const HIDField& f)
{
    if (f.type == kHIDTypeCollection)
        return true;
    if (f.usagePage == 0 || f.usage == 0)
        return false;
    switch (f.usagePage) {
    case 1:
        if (f.usage >= 48 && f.usage <= 53)
            ++d->axis;
        else if (f.usage == 54)
            ++d->sliders;
        else if (f.usage == 55)
            ++d->dials;
        else if (f.usage == 56)
            ++d->wheels;
        else if (f.usage == 57)
            ++d->hats;
        else {
            LogOrPrintf("unhandled usage: %ld\n", f.usage);
            return false;
        }
        return true;
    case 7: return false;
    case 8: return true;
    case 9: ++d->buttons; return true;
    default:
        LogOrPrintf("unhandled page: %ld (usage: %ld)\n", f.usagePage, f.usage);
        return true;
    }
}

HIDElement* NewElement(const HIDDevice* d, const HIDField& f, long cookie)
{
    auto* e = new HIDElement{};
    e->type = f.type;
    e->usagePage = f.usagePage;
    e->usage = f.usage;
    e->cookie = cookie;
    e->min = f.logicalMin;
    e->max = f.logicalMax;
    const bool physical = f.physicalMin != 0 || f.physicalMax != 0;
    e->scaledMin = physical ? f.physicalMin : f.logicalMin;
    e->scaledMax = physical ? f.physicalMax : f.logicalMax;
    e->size = f.bitSize;
    e->relative = (f.flags & kHIDFlagRelative) != 0;
    e->wrapping = (f.flags & kHIDFlagWrap) != 0;
    e->nonLinear = (f.flags & kHIDFlagNonLinear) != 0;
    e->hasPreferredState = f.type != kHIDTypeCollection && !(f.flags & kHIDFlagNoPreferred);
    e->hasNullState = (f.flags & kHIDFlagNullState) != 0;
    e->unit = f.unit;
    e->unitExponent = f.unitExponent;
    e->calMin = e->max;
    e->calMax = e->min;
    e->userMin = 0;
    e->userMax = 255;
    const char* special = HIDGetSpecialElementName(d->vendorID, d->productID, cookie);
    CopyText(e->name, special ? special : HIDGetUsageName(f.usagePage, f.usage));
    if (!e->name[0])
        CopyText(e->name, "Element");
    return e;
}

void CountElement(HIDDevice* d, long type)
{
    ++d->totalElements;
    if (type >= kHIDTypeInputMisc && type <= kHIDTypeInputScanCodes)
        ++d->inputs;
    else if (type == kHIDTypeOutput)
        ++d->outputs;
    else if (type == kHIDTypeFeature)
        ++d->features;
    else if (type == kHIDTypeCollection)
        ++d->collections;
    else
        LogOrPrintf("Unknown element type : %ld\n", type);
}

// Builds the element tree: collections hold their fields as a child chain,
// the top level is the device's chain. Input fields join the report map.
void BuildElements(HIDDevice* d, const HIDDescriptor& desc, HIDInterface* iface)
{
    const size_t n = desc.fields.size();
    std::vector<HIDElement*> made(n, nullptr), lastChild(n, nullptr);
    HIDElement* lastTop = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const HIDField& f = desc.fields[i];
        const long cookie = static_cast<long>(i) + 1;
        if (!KeepElement(d, f))
            continue;
        HIDElement* e = NewElement(d, f, cookie);
        LogOrPrintf(" element name: '%s' u:%u p:%u\n", e->name, static_cast<unsigned>(e->usage),
                    static_cast<unsigned>(e->usagePage));
        CountElement(d, e->type);
        HIDElement* parent = f.parent >= 0 && static_cast<size_t>(f.parent) < i ? made[f.parent] : nullptr;
        HIDElement*& last = parent ? lastChild[f.parent] : lastTop;
        if (!last && parent)
            parent->child = e;
        else if (!last)
            d->firstElement = e;
        else
            last->sibling = e;
        e->previous = last ? last : parent;
        last = e;
        made[i] = e;
        if (TypeMatches(e->type, kHIDElementTypeInput))
            iface->map.Add(f, static_cast<uint32_t>(cookie));
    }
}

// Depth-first successor of an element, whatever its type.
HIDElement* NextInTree(HIDElement* e)
{
    if (e->child) {
        if (e->type != kHIDTypeCollection) {
            HIDReport("Malformed element list: found child of element.");
            return nullptr;
        }
        return e->child;
    }
    if (e->sibling)
        return e->sibling;
    for (HIDElement* cur = e;;) {
        HIDElement* p = cur->previous;
        while (p && p->child != cur) {
            cur = p;
            p = p->previous;
        }
        if (!p)
            return nullptr;
        if (p->sibling)
            return p->sibling;
        cur = p;
    }
}

// One record for a device of the source; null (with a line) when refused.
HIDDevice* MakeDevice(HidRawDevice& raw, long usagePage, long usage)
{
    if (raw.fd < 0) {
        HIDReportError("HIDCreateOpenDeviceInterface failed.", raw.openError);
        return nullptr;
    }
    const std::string& name = raw.productName.empty() ? raw.name : raw.productName;
    HIDDescriptor desc;
    std::string reason;
    if (!ParseHIDDescriptor(raw.descriptor.data(), raw.descriptor.size(), &desc, &reason)) {
        LogOrPrintf("HID device '%s' (%s) refused: its report descriptor %s.\n", name.c_str(), raw.path.c_str(),
                    reason.c_str());
        HidRawClose(raw.fd);
        return nullptr;
    }
    const long page = desc.usagePairs.empty() ? 0 : desc.usagePairs[0].first;
    const long use = desc.usagePairs.empty() ? 0 : desc.usagePairs[0].second;
    if (usagePage && usage && (page != usagePage || use != usage)) {
        HidRawClose(raw.fd);
        return nullptr;
    }
    auto* d = new HIDDevice{};
    auto* iface = new HIDInterface{raw.fd, HIDInputMap(desc.usesReportIDs), {}, {}};
    iface->values.assign(desc.fields.size() + 1, 0);
    iface->report.assign(kHIDMaxReportBytes + 1, 0);
    d->interface = iface;
    CopyText(d->transport, HidRawBusName(raw.bus));
    d->vendorID = raw.vendor;
    d->productID = raw.product;
    d->version = raw.version;
    CopyText(d->manufacturer, raw.manufacturer);
    CopyText(d->product, name);
    CopyText(d->serial, raw.serial);
    d->locID = raw.location;
    d->usagePage = page;
    d->usage = use;
    LogOrPrintf("Found HID: %s\n", d->product);
    BuildElements(d, desc, iface);
    return d;
}

void FreeElements(HIDDevice* d)
{
    std::vector<HIDElement*> all;
    for (HIDElement* e = d->firstElement; e; e = NextInTree(e))
        all.push_back(e);
    for (HIDElement* e : all)
        delete e;
    d->firstElement = nullptr;
}

}  // namespace

void SetHIDDeviceSource(HIDDeviceSource* source) { g_source = source; }

bool HIDBuildDeviceList(long usagePage, long usage)
{
    HIDReleaseDeviceList();
    std::vector<HidRawDevice> found;
    std::string error;
    if (!Source()->Enumerate(&found, &error)) {
        LogOrPrintf("Could not list the HID devices: %s.\n", error.c_str());
        return false;
    }
    HIDDevice** tail = &g_devices;
    for (HidRawDevice& raw : found) {
        HIDDevice* d = MakeDevice(raw, usagePage, usage);
        if (!d)
            continue;
        *tail = d;
        tail = &d->next;
        ++g_deviceCount;
    }
    g_changed = false;
    return true;
}

void HIDReleaseDeviceList()
{
    while (HIDDevice* d = g_devices) {
        g_devices = d->next;
        HIDDequeueDevice(d);
        FreeElements(d);
        HIDCloseInterface(d);
        delete d;
    }
    g_deviceCount = 0;
}

HIDDevice* HIDGetFirstDevice() { return g_devices; }
HIDDevice* HIDGetNextDevice(HIDDevice* device) { return device ? device->next : nullptr; }
long HIDCountDevices() { return g_deviceCount; }

HIDElement* HIDGetFirstDeviceElement(HIDDevice* device, long typeMask)
{
    HIDElement* e = device ? device->firstElement : nullptr;
    if (e && !TypeMatches(e->type, typeMask))
        e = HIDGetNextDeviceElement(e, typeMask);
    return e;
}

HIDElement* HIDGetNextDeviceElement(HIDElement* element, long typeMask)
{
    if (!element)
        return nullptr;
    do
        element = NextInTree(element);
    while (element && !TypeMatches(element->type, typeMask));
    return element;
}

bool HIDPumpDevice(HIDDevice* device)
{
    if (!device || !device->interface)
        return false;
    HIDInterface* i = device->interface;
    for (int n = 0; n < kMaxReportsPerPump; ++n) {
        std::string error;
        long got = HidRawRead(i->fd, i->report.data(), i->report.size(), &error);
        if (got == 0)
            return true;
        if (got < 0) {
            LogOrPrintf("HID device '%s' is gone (%s).\n", device->product, error.c_str());
            HIDCloseInterface(device);
            g_changed = true;
            return false;
        }
        i->map.Apply(i->report.data(), static_cast<size_t>(got), i->values.data(), i->values.size());
    }
    return true;
}

long HIDGetElementValue(HIDDevice* device, HIDElement* element)
{
    if (!device) {
        HIDReport("Bad device passed to GetElementValue.");
        return 0;
    }
    if (!element) {
        HIDReport("Bad element passed to GetElementValue.");
        return 0;
    }
    if (!device->interface) {
        HIDReport("Did not have interface for device prior to getting element value.");
        return 0;
    }
    const std::vector<uint32_t>& values = device->interface->values;
    long value = element->cookie > 0 && static_cast<size_t>(element->cookie) < values.size()
                     ? static_cast<long>(values[element->cookie])
                     : 0;
    // The report holds a signed field as its two's complement bits.
    if (element->min < 0 && value > element->max) {
        if (element->size >= 1 && element->size <= 32 && value >= (1L << (element->size - 1)))
            value -= 1L << element->size;
        else
            value = value + element->min - 1 - element->max;
    }
    element->calMin = std::min(element->calMin, value);
    element->calMax = std::max(element->calMax, value);
    return value;
}

long HIDScaleValue(long raw, const HIDElement* element)
{
    if (!element || element->min == element->max)
        return raw;
    float span = static_cast<float>(element->userMax - element->userMin);
    float v = static_cast<float>(element->userMin) +
              static_cast<float>(raw - element->min) * span / static_cast<float>(element->max - element->min);
    // Out-of-range raw values from a device must not overflow the cast.
    v = std::clamp(v, static_cast<float>(INT_MIN), 2147483520.0f);
    return static_cast<int>(v);
}

bool HIDDevicesChanged()
{
    if (!g_changed && Source()->Changed())
        g_changed = true;
    return g_changed;
}

void HIDReportError(const char* message, long code)
{
    LogOrPrintf("%s - %s #%ld (0x%lx)\n", message, std::strerror(static_cast<int>(code)), code,
                static_cast<unsigned long>(code));
}

void HIDReport(const char* message) { LogOrPrintf("%s\n", message); }

void HIDCloseInterface(HIDDevice* device)
{
    if (!device || !device->interface)
        return;
    HidRawClose(device->interface->fd);
    delete device->interface;
    device->interface = nullptr;
}

void HIDDequeueDevice(HIDDevice* device)
{
    // This layer never makes element queues, so there is none to take down.
    if (device)
        device->queue = nullptr;
}
