// Fuzzes the HID report descriptor parser and the element tree the device
// layer builds from an accepted descriptor.
// Input: a report descriptor, as a device hands it over.
//  - An accepted descriptor keeps every limit: at most 4096 elements, each
//    field of 1 to 32 bits inside a report of at most 4096 bytes, each
//    parent an earlier collection.
//  - The device made from it walks every element exactly once.
#include "fuzztext.h"
#include "nq/input/hiddevice.h"
#include "nq/input/hidfakesource.h"

#include <cstdint>
#include <vector>

namespace {

using fuzztext::Check;

void CheckFields(const HIDDescriptor& d)
{
    Check(d.fields.size() <= kHIDMaxElements, "element count within the limit");
    for (size_t i = 0; i < d.fields.size(); ++i) {
        const HIDField& f = d.fields[i];
        Check(f.parent < static_cast<int>(i), "a parent comes first");
        Check(f.parent < 0 || d.fields[f.parent].type == kHIDTypeCollection, "a parent is a collection");
        if (f.type == kHIDTypeCollection)
            continue;
        Check(f.bitSize >= 1 && f.bitSize <= kHIDMaxFieldBits, "field size 1..32 bits");
        Check(uint64_t{f.bitOffset} + f.bitSize <= uint64_t{kHIDMaxReportBytes} * 8, "field inside its report");
        Check(f.reportID >= 0 && f.reportID <= 255, "report ID in a byte");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    HIDDescriptor d;
    std::string reason;
    if (ParseHIDDescriptor(data, size, &d, &reason)) {
        CheckFields(d);
        FakeHIDSource source;
        source.Add(std::vector<uint8_t>(data, data + size), "Fuzz");
        Check(HIDBuildDeviceList(0, 0), "the list builds");
        HIDDevice* device = HIDGetFirstDevice();
        Check(device != nullptr, "an accepted descriptor makes a device");
        long walked = 0;
        for (HIDElement* e = HIDGetFirstDeviceElement(device, kHIDElementTypeAll); e;
             e = HIDGetNextDeviceElement(e, kHIDElementTypeAll))
            ++walked;
        Check(walked == device->totalElements, "the walk meets every element once");
    } else {
        Check(!reason.empty(), "a refusal says why");
    }
    SetGameLog(nullptr);
    return 0;
}
