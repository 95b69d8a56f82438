// HID report descriptor parser and input report reader.
//
// A descriptor is a run of items. Short item:
//
//     byte 0: tag (bits 7-4) | type (bits 3-2) | size code (bits 1-0)
//     then 0, 1, 2 or 4 data bytes (size code 0, 1, 2, 3), little-endian
//
//   type 0 main:   Input 8, Output 9, Feature 11, Collection 10, End Collection 12
//   type 1 global: Usage Page 0, Logical Min 1, Logical Max 2, Physical Min 3,
//                  Physical Max 4, Unit Exponent 5, Unit 6, Report Size 7,
//                  Report ID 8, Report Count 9, Push 10, Pop 11
//   type 2 local:  Usage 0, Usage Min 1, Usage Max 2 (others are read and dropped)
//
// Long item: 0xFE, data size, long tag, data (skipped whole).
//
// Globals hold until changed (Push/Pop save and restore them); locals are
// cleared by every main item. An Input, Output or Feature item declares
// Report Count fields of Report Size bits, laid one after another in the
// report of the current Report ID; a variable field takes the usage of its
// position (the last usage repeats), an array field the first usage; a
// constant field is padding. When any Report ID is declared, every report
// starts with its ID byte. A 4-byte usage carries its own page in the high
// half. A minimum below zero makes the matching maximum signed too.
#include "nq/input/hiddescriptor.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

struct Globals {
    long usagePage = 0;
    long logicalMin = 0;
    uint32_t logicalMaxRaw = 0;
    int logicalMaxBytes = 0;
    long physicalMin = 0;
    uint32_t physicalMaxRaw = 0;
    int physicalMaxBytes = 0;
    long unit = 0, unitExponent = 0;
    uint32_t reportSize = 0, reportCount = 0;
    int reportID = 0;
};

// A usage or usage range; `extended` usages carry their own page.
struct UsageRun {
    uint32_t first, last;
    bool extended;
};

long SignExtend(uint32_t raw, int bytes)
{
    switch (bytes) {
    case 1: return static_cast<int8_t>(raw);
    case 2: return static_cast<int16_t>(raw);
    case 4: return static_cast<int32_t>(raw);
    default: return 0;
    }
}

// A maximum is signed when its minimum is negative, unsigned otherwise.
long Maximum(long minimum, uint32_t raw, int bytes)
{
    return minimum < 0 ? SignExtend(raw, bytes) : static_cast<long>(raw);
}

class Parser {
public:
    explicit Parser(HIDDescriptor* out) : out_(out) {}
    bool Run(const uint8_t* data, size_t size);
    std::string reason;

private:
    bool Fail(const char* format, size_t a = 0, size_t b = 0)
    {
        char text[160];
        std::snprintf(text, sizeof text, format, a, b);
        reason = text;
        return false;
    }
    bool Main(int tag, uint32_t raw);
    bool Global(int tag, uint32_t raw, int bytes);
    bool Local(int tag, uint32_t raw, int bytes);
    bool Fields(long type, uint32_t flags);
    bool Collection(uint32_t kind);
    bool AddElement(const HIDField& f);
    std::pair<long, long> UsageAt(size_t index) const;

    HIDDescriptor* out_;
    Globals g_;
    std::vector<Globals> pushed_;
    std::vector<UsageRun> usages_;
    bool haveMin_ = false;
    uint32_t pendingMin_ = 0;
    bool pendingMinExtended_ = false;
    std::vector<int> open_;                      // indexes of the open collections
    uint64_t offsets_[3][256] = {};              // input, output, feature bits by report ID
    size_t at_ = 0;                              // the current item's byte offset
};

bool Parser::Run(const uint8_t* data, size_t size)
{
    if (size > kHIDMaxDescriptorBytes)
        return Fail("is %zu bytes, above %zu", size, kHIDMaxDescriptorBytes);
    size_t pos = 0;
    while (pos < size) {
        at_ = pos;
        uint8_t prefix = data[pos++];
        if (prefix == 0xFE) {
            if (size - pos < 2 || data[pos] > size - pos - 2)
                return Fail("has a long item at byte %zu that runs past the end", at_);
            pos += 2 + data[pos];
            continue;
        }
        int bytes = prefix & 3;
        if (bytes == 3)
            bytes = 4;
        if (static_cast<size_t>(bytes) > size - pos)
            return Fail("has an item at byte %zu that runs past the end", at_);
        uint32_t raw = 0;
        for (int i = 0; i < bytes; ++i)
            raw |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        pos += bytes;
        int tag = prefix >> 4;
        bool ok = true;
        switch ((prefix >> 2) & 3) {
        case 0: ok = Main(tag, raw); break;
        case 1: ok = Global(tag, raw, bytes); break;
        case 2: ok = Local(tag, raw, bytes); break;
        default: break;  // reserved item type: nothing to do
        }
        if (!ok)
            return false;
    }
    if (!open_.empty())
        return Fail("leaves %zu collection(s) open at the end", open_.size());
    return true;
}

bool Parser::Main(int tag, uint32_t raw)
{
    bool ok = true;
    switch (tag) {
    case 8: ok = Fields(kHIDTypeInputMisc, raw); break;
    case 9: ok = Fields(kHIDTypeOutput, raw); break;
    case 11: ok = Fields(kHIDTypeFeature, raw); break;
    case 10: ok = Collection(raw); break;
    case 12:
        if (open_.empty())
            return Fail("closes a collection at byte %zu that was never opened", at_);
        open_.pop_back();
        break;
    default: break;
    }
    usages_.clear();
    haveMin_ = false;
    return ok;
}

bool Parser::Global(int tag, uint32_t raw, int bytes)
{
    switch (tag) {
    case 0: g_.usagePage = raw; break;
    case 1: g_.logicalMin = SignExtend(raw, bytes); break;
    case 2: g_.logicalMaxRaw = raw; g_.logicalMaxBytes = bytes; break;
    case 3: g_.physicalMin = SignExtend(raw, bytes); break;
    case 4: g_.physicalMaxRaw = raw; g_.physicalMaxBytes = bytes; break;
    case 5: g_.unitExponent = raw < 16 ? ((raw & 8) ? static_cast<long>(raw) - 16 : raw) : SignExtend(raw, bytes); break;
    case 6: g_.unit = raw; break;
    case 7: g_.reportSize = raw; break;
    case 8:
        if (raw == 0 || raw > 255)
            return Fail("declares report ID %zu at byte %zu (1 to 255 allowed)", raw, at_);
        g_.reportID = static_cast<int>(raw);
        out_->usesReportIDs = true;
        break;
    case 9: g_.reportCount = raw; break;
    case 10:
        if (pushed_.size() >= kHIDMaxGlobalStack)
            return Fail("pushes more than %zu global states (byte %zu)", kHIDMaxGlobalStack, at_);
        pushed_.push_back(g_);
        break;
    case 11:
        if (pushed_.empty())
            return Fail("pops a global state at byte %zu that was never pushed", at_);
        g_ = pushed_.back();
        pushed_.pop_back();
        break;
    default: break;
    }
    return true;
}

bool Parser::Local(int tag, uint32_t raw, int bytes)
{
    if (tag > 2)
        return true;
    if (usages_.size() >= kHIDMaxUsages)
        return Fail("gives more than %zu usages to one item (byte %zu)", kHIDMaxUsages, at_);
    bool extended = bytes == 4;
    if (tag == 0) {
        usages_.push_back({raw, raw, extended});
    } else if (tag == 1) {
        haveMin_ = true;
        pendingMin_ = raw;
        pendingMinExtended_ = extended;
    } else if (haveMin_) {
        uint32_t last = raw;
        if (pendingMinExtended_ && !extended)
            last |= pendingMin_ & 0xFFFF0000u;
        if (last < pendingMin_)
            return Fail("has a usage range at byte %zu whose maximum is below its minimum", at_);
        usages_.push_back({pendingMin_, last, pendingMinExtended_});
        haveMin_ = false;
    }
    return true;
}

// The (page, usage) at a field position; the last usage repeats past the end.
std::pair<long, long> Parser::UsageAt(size_t index) const
{
    if (usages_.empty())
        return {g_.usagePage, 0};
    for (const UsageRun& r : usages_) {
        size_t span = static_cast<size_t>(r.last - r.first) + 1;
        if (index < span || &r == &usages_.back()) {
            uint32_t u = r.first + static_cast<uint32_t>(std::min(index, span - 1));
            if (r.extended)
                return {static_cast<long>(u >> 16), static_cast<long>(u & 0xFFFF)};
            return {g_.usagePage, static_cast<long>(u)};
        }
        index -= span;
    }
    return {g_.usagePage, 0};
}

bool Parser::AddElement(const HIDField& f)
{
    if (out_->fields.size() >= kHIDMaxElements)
        return Fail("declares more than %zu elements", kHIDMaxElements);
    out_->fields.push_back(f);
    return true;
}

bool Parser::Collection(uint32_t kind)
{
    if (open_.size() >= static_cast<size_t>(kHIDMaxCollectionDepth))
        return Fail("nests collections deeper than %zu (byte %zu)", kHIDMaxCollectionDepth, at_);
    HIDField f;
    f.type = kHIDTypeCollection;
    std::tie(f.usagePage, f.usage) = UsageAt(0);
    f.collectionType = static_cast<int>(kind & 0xFF);
    f.parent = open_.empty() ? -1 : open_.back();
    f.reportID = g_.reportID;
    if (!AddElement(f))
        return false;
    if (open_.empty() && f.collectionType == 1)
        out_->usagePairs.emplace_back(f.usagePage, f.usage);
    open_.push_back(static_cast<int>(out_->fields.size()) - 1);
    return true;
}

bool Parser::Fields(long type, uint32_t flags)
{
    const uint32_t size = g_.reportSize, count = g_.reportCount;
    if (size == 0 || count == 0)
        return true;
    const bool constant = flags & kHIDFlagConstant, variable = flags & kHIDFlagVariable;
    if (!constant && size > kHIDMaxFieldBits)
        return Fail("declares a %zu-bit field at byte %zu (at most 32 bits)", size, at_);
    int kindIndex = type == kHIDTypeInputMisc ? 0 : type == kHIDTypeOutput ? 1 : 2;
    uint64_t& offset = offsets_[kindIndex][g_.reportID];
    const uint64_t bits = static_cast<uint64_t>(size) * count;
    if (offset + bits > static_cast<uint64_t>(kHIDMaxReportBytes) * 8)
        return Fail("makes report %zu longer than %zu bytes", static_cast<size_t>(g_.reportID), kHIDMaxReportBytes);
    if (constant) {
        offset += bits;
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        HIDField f;
        std::tie(f.usagePage, f.usage) = UsageAt(variable ? i : 0);
        f.type = type;
        if (type == kHIDTypeInputMisc) {
            if (!variable)
                f.type = kHIDTypeInputScanCodes;
            else if (size == 1)
                f.type = kHIDTypeInputButton;
            else if (f.usagePage == 1 && f.usage >= 0x30 && f.usage <= 0x38)
                f.type = kHIDTypeInputAxis;
        }
        f.logicalMin = g_.logicalMin;
        f.logicalMax = Maximum(g_.logicalMin, g_.logicalMaxRaw, g_.logicalMaxBytes);
        f.physicalMin = g_.physicalMin;
        f.physicalMax = Maximum(g_.physicalMin, g_.physicalMaxRaw, g_.physicalMaxBytes);
        f.unit = g_.unit;
        f.unitExponent = g_.unitExponent;
        f.flags = flags;
        f.reportID = g_.reportID;
        f.bitOffset = static_cast<uint32_t>(offset + static_cast<uint64_t>(i) * size);
        f.bitSize = size;
        f.parent = open_.empty() ? -1 : open_.back();
        if (!AddElement(f))
            return false;
    }
    offset += bits;
    return true;
}

}  // namespace

bool ParseHIDDescriptor(const uint8_t* data, size_t size, HIDDescriptor* out, std::string* reason)
{
    *out = HIDDescriptor();
    Parser parser(out);
    if (parser.Run(data, data ? size : 0))
        return true;
    if (reason)
        *reason = parser.reason;
    *out = HIDDescriptor();
    return false;
}

uint32_t ExtractHIDBits(const uint8_t* data, uint32_t offset, uint32_t size)
{
    const uint32_t first = offset / 8, last = (offset + size - 1) / 8;
    uint64_t word = 0;
    for (uint32_t b = first; b <= last; ++b)
        word |= static_cast<uint64_t>(data[b]) << (8 * (b - first));
    word >>= offset % 8;
    return static_cast<uint32_t>(size >= 32 ? word : word & ((uint64_t{1} << size) - 1));
}

void HIDInputMap::Add(const HIDField& field, uint32_t cookie)
{
    if (field.bitSize == 0 || field.bitSize > kHIDMaxFieldBits || field.reportID < 0 || field.reportID > 255)
        return;
    reports_[field.reportID].push_back({cookie, field.bitOffset, field.bitSize});
}

int HIDInputMap::Apply(const uint8_t* report, size_t length, uint32_t* values, size_t count) const
{
    if (!report || length == 0)
        return -1;
    int id = 0;
    if (usesReportIDs_) {
        id = report[0];
        ++report;
        --length;
    }
    const std::vector<HIDInputField>& fields = reports_[id];
    if (fields.empty())
        return -1;
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    int stored = 0;
    for (const HIDInputField& f : fields) {
        if (f.cookie >= count || static_cast<uint64_t>(f.bitOffset) + f.bitSize > bits)
            continue;
        values[f.cookie] = ExtractHIDBits(report, f.bitOffset, f.bitSize);
        ++stored;
    }
    return stored;
}
