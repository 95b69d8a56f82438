// HID report descriptors: the parser that turns a device's descriptor into
// its list of elements (one per collection and one per report field), and
// the reader that takes the fields' bits out of an input report.
//
// Both take outside input: every length is checked against the real
// buffer and the limits below; a malformed descriptor is refused with a
// reason, a malformed report leaves the values alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Element types.
constexpr long kHIDTypeInputMisc = 1;
constexpr long kHIDTypeInputButton = 2;
constexpr long kHIDTypeInputAxis = 3;
constexpr long kHIDTypeInputScanCodes = 4;
constexpr long kHIDTypeOutput = 129;
constexpr long kHIDTypeFeature = 257;
constexpr long kHIDTypeCollection = 513;

// Limits a descriptor must keep; beyond them the device is refused.
constexpr size_t kHIDMaxDescriptorBytes = 4096;
constexpr int kHIDMaxCollectionDepth = 16;
constexpr size_t kHIDMaxElements = 4096;
constexpr size_t kHIDMaxUsages = 1024;        // usages of one main item
constexpr int kHIDMaxGlobalStack = 8;         // Push without Pop
constexpr uint32_t kHIDMaxFieldBits = 32;     // one variable field's size
constexpr uint32_t kHIDMaxReportBytes = 4096; // one report, without its ID byte

// One element as the descriptor declares it. Its cookie is its index + 1.
struct HIDField {
    long type = 0;
    long usagePage = 0, usage = 0;
    long logicalMin = 0, logicalMax = 0;
    long physicalMin = 0, physicalMax = 0;
    long unit = 0, unitExponent = 0;
    uint32_t flags = 0;      // the main item's data bits (constant, variable, relative ...)
    int reportID = 0;
    uint32_t bitOffset = 0;  // in the report, after the ID byte
    uint32_t bitSize = 0;
    int parent = -1;         // the enclosing collection's index, -1 at the top
    int collectionType = 0;  // 1 application, 0 physical ... (collections only)
};

constexpr uint32_t kHIDFlagConstant = 0x01;
constexpr uint32_t kHIDFlagVariable = 0x02;
constexpr uint32_t kHIDFlagRelative = 0x04;
constexpr uint32_t kHIDFlagWrap = 0x08;
constexpr uint32_t kHIDFlagNonLinear = 0x10;
constexpr uint32_t kHIDFlagNoPreferred = 0x20;
constexpr uint32_t kHIDFlagNullState = 0x40;

struct HIDDescriptor {
    std::vector<HIDField> fields;
    bool usesReportIDs = false;
    // (usage page, usage) of each top-level application collection.
    std::vector<std::pair<long, long>> usagePairs;
};

// Parses a report descriptor. False with the reason ("item at byte 12 runs
// past the end") when it is malformed or breaks a limit.
bool ParseHIDDescriptor(const uint8_t* data, size_t size, HIDDescriptor* out, std::string* reason);

// Where each chosen input field sits, by report ID.
struct HIDInputField {
    uint32_t cookie;
    uint32_t bitOffset;
    uint32_t bitSize;
};

class HIDInputMap {
public:
    explicit HIDInputMap(bool usesReportIDs = false) : usesReportIDs_(usesReportIDs) {}
    // Adds an input field of the descriptor (sizes above 32 bits are not read).
    void Add(const HIDField& field, uint32_t cookie);
    // Stores the raw bits of every field the report carries in
    // values[cookie] (cookies at or past count are passed over). Returns
    // the number stored, or -1 for an empty report or one of an unknown ID.
    // A field that the report is too short to hold keeps its value.
    int Apply(const uint8_t* report, size_t length, uint32_t* values, size_t count) const;

private:
    bool usesReportIDs_;
    std::vector<HIDInputField> reports_[256];
};

// The bits [offset, offset + size) of data, least significant first; size
// 1..32 and the range inside length bytes (callers check).
uint32_t ExtractHIDBits(const uint8_t* data, uint32_t offset, uint32_t size);
