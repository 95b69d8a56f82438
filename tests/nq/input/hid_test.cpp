// The HID device layer: the report descriptor parser on the joystick and
// game pad fixtures and on malformed descriptors, bit fields of input
// reports, usage and type names, and the device list over a fake device
// source: records, element trees, values, refused and vanished devices.
#include "nq/input/hiddevice.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "nq/input/hidfakesource.h"
#include "nq/input/hidfixtures.h"
#include "testlog.h"

namespace {

using hidfixtures::kGamePad;
using hidfixtures::kJoystick;

// A refused parse fails the running test with the parser's reason, and the descriptor is returned
// either way.
HIDDescriptor Parse(const std::vector<uint8_t>& bytes)
{
    HIDDescriptor d;
    std::string reason;
    EXPECT_TRUE(ParseHIDDescriptor(bytes.data(), bytes.size(), &d, &reason)) << reason;
    return d;
}

// ---- descriptor parser ----

TEST(HIDDescriptorTest, JoystickFieldsAndLayout)
{
    HIDDescriptor d = Parse(kJoystick);
    EXPECT_FALSE(d.usesReportIDs);
    // The only usage pair is the top-level application: page 1, usage 4.
    ASSERT_EQ(d.usagePairs.size(), 1u);
    EXPECT_EQ(d.usagePairs[0], std::make_pair(1L, 4L));
    // Fourteen fields: two collections, three axes, the hat and eight buttons.
    ASSERT_EQ(d.fields.size(), 14u);
    struct Row {
        long type, page, usage, min, max;
        uint32_t offset, size;
        int parent;
    };
    // parent holds the index of the enclosing collection field, with -1 for the top. X and Y sit
    // under the nested collection, while the throttle and hat sit under the top one.
    const Row rows[] = {
        {kHIDTypeCollection, 1, 4, 0, 0, 0, 0, -1},
        {kHIDTypeCollection, 1, 1, 0, 0, 0, 0, 0},
        {kHIDTypeInputAxis, 1, 0x30, -128, 127, 0, 8, 1},
        {kHIDTypeInputAxis, 1, 0x31, -128, 127, 8, 8, 1},
        {kHIDTypeInputAxis, 1, 0x36, 0, 255, 16, 8, 0},
        {kHIDTypeInputMisc, 1, 0x39, 0, 7, 24, 4, 0},
        {kHIDTypeInputButton, 9, 1, 0, 1, 32, 1, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const HIDField& f = d.fields[i];
        const Row& r = rows[i];
        EXPECT_EQ(f.type, r.type) << i;
        EXPECT_EQ(f.usagePage, r.page) << i;
        EXPECT_EQ(f.usage, r.usage) << i;
        EXPECT_EQ(f.parent, r.parent) << i;
        // Collection fields have no range or bit placement, so only the input rows are checked for
        // those.
        if (r.type == kHIDTypeCollection)
            continue;
        EXPECT_EQ(f.logicalMin, r.min) << i;
        EXPECT_EQ(f.logicalMax, r.max) << i;
        EXPECT_EQ(f.bitOffset, r.offset) << i;
        EXPECT_EQ(f.bitSize, r.size) << i;
    }
    // Per the HID item encoding, collection type 1 is an application and 0 is a physical
    // collection.
    EXPECT_EQ(d.fields[0].collectionType, 1);
    EXPECT_EQ(d.fields[1].collectionType, 0);
    // The hat: physical degrees, its unit and null state.
    EXPECT_EQ(d.fields[5].physicalMax, 315);
    EXPECT_EQ(d.fields[5].unit, 0x14);
    EXPECT_TRUE(d.fields[5].flags & kHIDFlagNullState);
    // Buttons 1-8 from the usage range, one bit each after the padding.
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(d.fields[6 + b].usage, b + 1);
        EXPECT_EQ(d.fields[6 + b].bitOffset, 32u + b);
    }
}

TEST(HIDDescriptorTest, GamePadReportIDsPushPopAndOtherKinds)
{
    HIDDescriptor d = Parse(kGamePad);
    // With report IDs, bit offsets count from after the ID byte, so the first axis sits at offset
    // 0 even though the report starts with the ID.
    EXPECT_TRUE(d.usesReportIDs);
    ASSERT_EQ(d.usagePairs.size(), 1u);
    EXPECT_EQ(d.usagePairs[0], std::make_pair(1L, 5L));
    // 1 collection, 6 axes, 12 buttons, hat, 4 LEDs, 4 feature bytes.
    ASSERT_EQ(d.fields.size(), 28u);
    for (int a = 0; a < 6; ++a) {
        const HIDField& f = d.fields[1 + a];
        EXPECT_EQ(f.usage, 0x30 + a);
        EXPECT_EQ(f.logicalMax, 4095);
        EXPECT_EQ(f.bitSize, 16u);
        EXPECT_EQ(f.bitOffset, 16u * a);
        EXPECT_EQ(f.reportID, 1);
    }
    // Pop restored 0..1 in one bit for the buttons.
    for (int b = 0; b < 12; ++b) {
        const HIDField& f = d.fields[7 + b];
        EXPECT_EQ(f.usagePage, 9);
        EXPECT_EQ(f.usage, b + 1);
        EXPECT_EQ(f.logicalMax, 1);
        EXPECT_EQ(f.bitSize, 1u);
        EXPECT_EQ(f.bitOffset, 96u + b);
    }
    // The hat starts at bit 112, four bits after the last button bit, 107.
    const HIDField& hat = d.fields[19];
    EXPECT_EQ(hat.usage, 0x39);
    EXPECT_EQ(hat.bitOffset, 112u);
    EXPECT_EQ(hat.bitSize, 4u);
    // Report 2 starts its own bit count for each kind.
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(d.fields[20 + l].type, kHIDTypeOutput);
        EXPECT_EQ(d.fields[20 + l].usagePage, 8);
        EXPECT_EQ(d.fields[20 + l].bitOffset, static_cast<uint32_t>(l));
        EXPECT_EQ(d.fields[20 + l].reportID, 2);
    }
    // Feature fields are on the vendor page 0xFF00 and are 8 bits each, starting from bit 0.
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(d.fields[24 + f].type, kHIDTypeFeature);
        EXPECT_EQ(d.fields[24 + f].usagePage, 0xFF00);
        EXPECT_EQ(d.fields[24 + f].bitOffset, 8u * f);
    }
}

TEST(HIDDescriptorTest, SignsExtendedUsagesAndArrays)
{
    // Max 0xFF reads 255 after a zero minimum and -1 after a negative one;
    // a 4-byte usage names its own page; an array field takes its first usage.
    const std::vector<uint8_t> bytes = {
        0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,
        0x15, 0x00, 0x25, 0xFF, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
        0x15, 0xF6, 0x25, 0xFF, 0x09, 0x31, 0x81, 0x02,
        0x0B, 0xBB, 0x00, 0x02, 0x00, 0x81, 0x02,            // Usage (Simulation: Throttle)
        0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x03, 0x95, 0x02, 0x81, 0x00,
        0xC0,
    };
    HIDDescriptor d = Parse(bytes);
    // Six fields result: the collection, three single inputs and two array slots.
    ASSERT_EQ(d.fields.size(), 6u);
    EXPECT_EQ(d.fields[1].logicalMax, 255);
    // 0xF6 as a one-byte signed value is -10, and with a negative minimum the maximum 0xFF also
    // reads as signed, giving -1.
    EXPECT_EQ(d.fields[2].logicalMin, -10);
    EXPECT_EQ(d.fields[2].logicalMax, -1);
    // The 4-byte usage carries page 2 in its high half and usage 0xBB in its low half.
    EXPECT_EQ(d.fields[3].usagePage, 2);
    EXPECT_EQ(d.fields[3].usage, 0xBB);
    for (int i : {4, 5}) {
        EXPECT_EQ(d.fields[i].type, kHIDTypeInputScanCodes);
        EXPECT_EQ(d.fields[i].usage, 1);
    }
    // The report size of 8 carries over: three fields fill bits 0..23, the first array slot takes
    // 24..31, and the second starts at 32.
    EXPECT_EQ(d.fields[5].bitOffset, 32u);
}

TEST(HIDDescriptorTest, MalformedDescriptorsAreRefusedWithAReason)
{
    // Seventeen nested collection starts exceed the 16-level limit.
    std::vector<uint8_t> deep;
    for (int i = 0; i < 17; ++i)
        deep.insert(deep.end(), {0xA1, 0x00});
    // Nine pushes exceed the eight-deep stack.
    std::vector<uint8_t> pushes;
    for (int i = 0; i < 9; ++i)
        pushes.push_back(0xA4);
    std::vector<uint8_t> many = {0x05, 0x09, 0x75, 0x01};
    for (int i = 0; i < 3; ++i)
        many.insert(many.end(), {0x19, 0x01, 0x2A, 0x00, 0x08, 0x96, 0x00, 0x08, 0x81, 0x02, 0x85, 0x02});
    // 1025 usage items exceed the 1024-usage limit.
    std::vector<uint8_t> usages;
    for (int i = 0; i < 1025; ++i)
        usages.insert(usages.end(), {0x09, 0x01});
    // 4097 bytes is one past the 4096-byte size limit.
    const std::vector<uint8_t> tooLong(4097, 0x00);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"cut item", {0x05, 0x01, 0x26, 0xFF}, "runs past the end"},
        {"cut long item", {0xFE, 0x10, 0x01, 0x00}, "long item"},
        {"deep", deep, "deeper than 16"},
        {"open", {0xA1, 0x01, 0xA1, 0x00, 0xC0}, "open at the end"},
        {"end without start", {0xC0}, "never opened"},
        {"report id 0", {0x85, 0x00}, "report ID 0"},
        {"pop", {0xB4}, "never pushed"},
        {"push", pushes, "pushes more than 8"},
        {"wide field", {0x09, 0x30, 0x75, 0x21, 0x95, 0x01, 0x81, 0x02}, "33-bit"},
        {"long report", {0x09, 0x30, 0x75, 0x20, 0x96, 0x01, 0x04, 0x81, 0x03}, "longer than 4096"},
        {"range", {0x19, 0x05, 0x29, 0x01}, "below its minimum"},
        {"usages", usages, "more than 1024 usages"},
        {"elements", many, "more than 4096 elements"},
        {"size", tooLong, "above 4096"},
    };
    for (const Case& c : cases) {
        HIDDescriptor d;
        // The output is pre-filled with three fields, so each case also proves that a refused
        // parse empties it rather than leaving stale fields.
        d.fields.resize(3);
        std::string reason;
        EXPECT_FALSE(ParseHIDDescriptor(c.bytes.data(), c.bytes.size(), &d, &reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_TRUE(d.fields.empty()) << c.name;
    }
}

TEST(HIDDescriptorTest, ConstantWideFieldsAndEmptyItemsAreAccepted)
{
    // Padding may be wider than a value; size or count 0 declares nothing.
    const std::vector<uint8_t> bytes = {0x75, 0x40, 0x95, 0x01, 0x81, 0x03, 0x75, 0x00, 0x81, 0x02,
                                        0x75, 0x08, 0x95, 0x00, 0x81, 0x02, 0xFE, 0x01, 0x00, 0x55};
    HIDDescriptor d = Parse(bytes);
    EXPECT_TRUE(d.fields.empty());
}

// ---- input reports ----

TEST(HIDReportTest, BitFieldsAcrossBytes)
{
    // Bits are read little-endian from the low bit of byte 0. Offset 4, size 8 joins the high
    // nibble of 0xF0 (F) as the low nibble and the low nibble of 0x5A (A) as the high one: 0xAF.
    // Offset 4, size 32 spans five bytes: 0xF81C35AF.
    const uint8_t data[] = {0xF0, 0x5A, 0xC3, 0x81, 0xFF};
    struct Case {
        uint32_t offset, size, expected;
    } cases[] = {
        {0, 8, 0xF0}, {4, 8, 0xAF}, {4, 4, 0x0F}, {8, 16, 0xC35A}, {12, 12, 0xC35}, {7, 1, 1}, {0, 32, 0x81C35AF0},
        {4, 32, 0xF81C35AF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractHIDBits(data, c.offset, c.size), c.expected) << c.offset << "+" << c.size;
}

TEST(HIDReportTest, ReportsFillFieldsOfTheirIDOnly)
{
    HIDDescriptor d = Parse(kGamePad);
    HIDInputMap map(true);
    // Only input kinds from misc through scan codes are mapped, and each uses its field index plus
    // one as its cookie, matching the device element numbering.
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].type >= kHIDTypeInputMisc && d.fields[i].type <= kHIDTypeInputScanCodes)
            map.Add(d.fields[i], static_cast<uint32_t>(i + 1));
    // Values start at the sentinel 7 and have one more slot than there are fields, so cookies
    // index the array directly.
    std::vector<uint32_t> values(d.fields.size() + 1, 7);
    auto report = hidfixtures::GamePadReport({4095, 0, 2048, 1, 2, 3}, 0x801, 5);
    // Apply returns the number of fields filled: 6 axes, 12 buttons and the hat.
    EXPECT_EQ(map.Apply(report.data(), report.size(), values.data(), values.size()), 19);
    EXPECT_EQ(values[2], 4095u);
    EXPECT_EQ(values[4], 2048u);
    // Mask 0x801 sets bits 0 and 11, so buttons 1 and 12 read 1 and the rest 0.
    EXPECT_EQ(values[8], 1u);   // button 1
    EXPECT_EQ(values[9], 0u);   // button 2
    EXPECT_EQ(values[19], 1u);  // button 12
    EXPECT_EQ(values[20], 5u);  // hat
    // A report cut short fills what it holds; later fields keep their value.
    values.assign(values.size(), 7);
    // Five bytes are the ID plus axes 0 and 1, so two fields are filled and axis 2 keeps the
    // sentinel.
    EXPECT_EQ(map.Apply(report.data(), 5, values.data(), values.size()), 2);
    EXPECT_EQ(values[3], 0u);
    EXPECT_EQ(values[4], 7u);
    // Unknown IDs, empty reports and cookies past the table are passed over.
    const uint8_t other[] = {0x02, 0xFF};
    // Report 2 has no input fields, and an empty report has no ID, so both return -1.
    EXPECT_EQ(map.Apply(other, sizeof other, values.data(), values.size()), -1);
    EXPECT_EQ(map.Apply(report.data(), 0, values.data(), values.size()), -1);
    // A table of 5 slots holds only cookies 1..4, so just the three axis cookies 2..4 are written.
    EXPECT_EQ(map.Apply(report.data(), report.size(), values.data(), 5), 3);
}

// ---- raw device reads ----

TEST(HidRawTest, OneReportPerReadNoneWhenIdleEndWhenGone)
{
    int pair[2];
    // A sequenced-packet socket keeps message boundaries, so each write arrives as one whole
    // report per read.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    // With the read end non-blocking, an idle read returns 0 instead of waiting.
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    const uint8_t a[] = {1, 2, 3}, b[] = {4, 5};
    ASSERT_EQ(write(pair[1], a, sizeof a), 3);
    ASSERT_EQ(write(pair[1], b, sizeof b), 2);
    uint8_t buffer[16];
    std::string error;
    EXPECT_EQ(HidRawRead(pair[0], buffer, sizeof buffer, &error), 3);
    EXPECT_EQ(HidRawRead(pair[0], buffer, sizeof buffer, &error), 2);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(HidRawRead(pair[0], buffer, sizeof buffer, &error), 0);
    close(pair[1]);
    // Once the writing end is closed, the read returns -1 with "end of file".
    EXPECT_EQ(HidRawRead(pair[0], buffer, sizeof buffer, &error), -1);
    EXPECT_EQ(error, "end of file");
    HidRawClose(pair[0]);
    EXPECT_EQ(HidRawRead(pair[0], buffer, sizeof buffer, &error), -1);
    EXPECT_STREQ(HidRawBusName(kHidRawBusUSB), "USB");
    EXPECT_STREQ(HidRawBusName(kHidRawBusBluetooth), "Bluetooth");
    // A bus code with no name gives "Unknown".
    EXPECT_STREQ(HidRawBusName(0x7777), "Unknown");
}

TEST(HidRawTest, TheSystemListHoldsOpenedOrExplainedDevices)
{
    std::vector<HidRawDevice> devices;
    std::string error;
    // This enumerates the real system and may find nothing. Each device found must either be open
    // or carry an open error, and each descriptor must fit the maximum size.
    ASSERT_TRUE(HidRawEnumerate(&devices, &error)) << error;
    for (HidRawDevice& d : devices) {
        EXPECT_TRUE(d.fd >= 0 || d.openError != 0) << d.path;
        EXPECT_LE(d.descriptor.size(), kHidRawMaxDescriptor);
        HidRawClose(d.fd);
    }
}

// ---- names ----

TEST(HIDNamesTest, UsageNames)
{
    struct Case {
        long page, usage;
        const char* name;
    } cases[] = {
        {0, 5, "Undefined Page, Usage 0x5"},
        {1, 4, "Joystick"},
        {1, 5, "GamePad"},
        {1, 8, "Multi-Axis Controller"},
        {1, 0x30, "X-Axis"},
        {1, 0x39, "Hatswitch"},
        {1, 0x20, "Generic Desktop Usage 0x20"},
        {2, 0xBB, "Simulation Usage 0xbb"},
        {7, 4, "Keyboard Usage 0x4"},
        {8, 0x48, "Red LED"},
        {8, 0x99, "LED Usage 0x99"},
        {9, 3, "Button #3"},
        {0x0A, 0x1F, "Ordinal Instance 1f"},
        {0x0C, 0xE9, "Consumer Usage 0xe9"},
        {0x0F, 0x21, "Set Effect Report"},
        {0x84, 0x30, "Voltage"},
        {0x84, 0x99, "Power Device Usage 0x99"},
        {0x85, 0x66, "Remaining Capacity"},
        {0x85, 0xF3, "Level 3"},
        {0x91, 2, "Arcade Usage 0x2"},
        {0xFF00, 1, "Vendor Defined Usage 0x1"},
        {0xFFFF, 0x20, "Vendor Defined Usage 0x20"},
        {0x40, 2, "Page: 0x40, Usage: 0x2"},
    };
    // Fallback names print the usage in lowercase hex. Known pages prefix it with their page name,
    // unknown pages give "Page: 0x.., Usage: 0x..", and ordinal usages print hex without 0x.
    for (const Case& c : cases)
        EXPECT_EQ(HIDGetUsageName(c.page, c.usage), c.name) << c.page << ":" << c.usage;
}

TEST(HIDNamesTest, TypeNamesAndSpecialElementNames)
{
    // Types outside the known set print as "Unknown Type" followed by eight hex digits.
    EXPECT_EQ(HIDGetTypeName(1), "Miscellaneous Input");
    EXPECT_EQ(HIDGetTypeName(2), "Button Input");
    EXPECT_EQ(HIDGetTypeName(3), "Axis Input");
    EXPECT_EQ(HIDGetTypeName(4), "Scan Code Input");
    EXPECT_EQ(HIDGetTypeName(129), "Output");
    EXPECT_EQ(HIDGetTypeName(257), "Feature");
    EXPECT_EQ(HIDGetTypeName(513), "Collection");
    EXPECT_EQ(HIDGetTypeName(7), "Unknown Type 0x00000007");
    // Special names are looked up by vendor, product and cookie. A cookie outside the table, or
    // another product, gives null.
    EXPECT_STREQ(HIDGetSpecialElementName(8738, 16400, 3), "D-Pad Up");
    EXPECT_STREQ(HIDGetSpecialElementName(8738, 16400, 7), "Up Button");
    EXPECT_STREQ(HIDGetSpecialElementName(8738, 16400, 26), "Right Stick Y-Axis");
    EXPECT_EQ(HIDGetSpecialElementName(8738, 16400, 2), nullptr);
    EXPECT_EQ(HIDGetSpecialElementName(8738, 16400, 27), nullptr);
    EXPECT_EQ(HIDGetSpecialElementName(8738, 16401, 7), nullptr);
}

// ---- device list ----

class HIDDeviceTest : public ::testing::Test {
protected:
    // A linear walk over every element in depth-first order; returns null if no element has the
    // cookie.
    HIDElement* Cookie(HIDDevice* d, long cookie)
    {
        for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeAll); e;
             e = HIDGetNextDeviceElement(e, kHIDElementTypeAll))
            if (e->cookie == cookie)
                return e;
        return nullptr;
    }
    RecordingLog log;
    ScopedGameLog scoped{&log};
    FakeHIDSource source;
};

TEST_F(HIDDeviceTest, RecordsFromTheSourceInOrder)
{
    source.Add(kJoystick, "Stick");
    source.Add(kGamePad, "Pad", 0x45E, 0x28E);
    // A zero usage page and usage apply no filter; the later call with 1 and 5 keeps only matching
    // primary usages.
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    ASSERT_EQ(HIDCountDevices(), 2);
    HIDDevice* stick = HIDGetFirstDevice();
    HIDDevice* pad = HIDGetNextDevice(stick);
    EXPECT_EQ(HIDGetNextDevice(pad), nullptr);
    // Passing null as the current device yields null rather than the first device.
    EXPECT_EQ(HIDGetNextDevice(nullptr), nullptr);
    EXPECT_STREQ(stick->product, "Stick");
    EXPECT_STREQ(stick->transport, "USB");
    EXPECT_STREQ(stick->manufacturer, "Maker");
    EXPECT_STREQ(stick->serial, "S0");
    EXPECT_EQ(stick->usagePage, 1);
    EXPECT_EQ(stick->usage, 4);
    EXPECT_EQ(pad->usage, 5);
    EXPECT_EQ(pad->vendorID, 0x45E);
    EXPECT_EQ(pad->productID, 0x28E);
    EXPECT_EQ(pad->locID, 1);
    // Counts: the joystick has X, Y, a slider, a hat and 8 buttons.
    EXPECT_EQ(stick->axis, 2);
    EXPECT_EQ(stick->sliders, 1);
    EXPECT_EQ(stick->hats, 1);
    EXPECT_EQ(stick->buttons, 8);
    EXPECT_EQ(stick->collections, 2);
    EXPECT_EQ(stick->inputs, 12);
    EXPECT_EQ(stick->totalElements, 14);
    EXPECT_EQ(pad->outputs, 4);
    EXPECT_EQ(pad->features, 4);
    EXPECT_TRUE(log.Contains("Found HID: Stick\n"));
    EXPECT_TRUE(log.Contains(" element name: 'X-Axis' u:48 p:1\n"));
    // The game pad's feature fields on the vendor page 65280 are logged as unhandled.
    EXPECT_TRUE(log.Contains("unhandled page: 65280 (usage: 1)\n"));
    // A filter on the primary usage keeps the game pad only.
    ASSERT_TRUE(HIDBuildDeviceList(1, 5));
    ASSERT_EQ(HIDCountDevices(), 1);
    EXPECT_STREQ(HIDGetFirstDevice()->product, "Pad");
}

TEST_F(HIDDeviceTest, ElementTreeWalksDepthFirstByType)
{
    source.Add(kJoystick, "Stick");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    HIDDevice* d = HIDGetFirstDevice();
    std::vector<long> all, inputs, collections;
    for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeAll); e; e = HIDGetNextDeviceElement(e, kHIDElementTypeAll))
        all.push_back(e->cookie);
    for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeInput); e; e = HIDGetNextDeviceElement(e, kHIDElementTypeInput))
        inputs.push_back(e->cookie);
    for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeCollection); e;
         e = HIDGetNextDeviceElement(e, kHIDElementTypeCollection))
        collections.push_back(e->cookie);
    // Cookies run 1..14 in descriptor order, each one being the field index plus one.
    EXPECT_EQ(all, (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(inputs, (std::vector<long>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(collections, (std::vector<long>{1, 2}));
    EXPECT_EQ(HIDGetFirstDeviceElement(d, kHIDElementTypeOutput), nullptr);
    // Links: the physical collection holds X and Y; the slider follows it.
    HIDElement* physical = Cookie(d, 2);
    // previous points to the parent for a first child and to the preceding sibling otherwise,
    // while sibling is null for the last element in a collection.
    EXPECT_EQ(physical->previous, Cookie(d, 1));
    EXPECT_EQ(physical->child, Cookie(d, 3));
    EXPECT_EQ(physical->sibling, Cookie(d, 5));
    EXPECT_EQ(Cookie(d, 4)->previous, Cookie(d, 3));
    EXPECT_EQ(Cookie(d, 4)->sibling, nullptr);
    // Element records: scaled range from the physical range, calibration
    // range inverted until the first value, user range 0..255.
    HIDElement* hat = Cookie(d, 6);
    EXPECT_EQ(hat->scaledMin, 0);
    EXPECT_EQ(hat->scaledMax, 315);
    EXPECT_EQ(hat->hasNullState, 1);
    EXPECT_EQ(hat->size, 4);
    // The calibration starts inverted, with its minimum at the logical maximum 7 and its maximum
    // at the logical minimum 0, so the first value read sets both ends.
    EXPECT_EQ(hat->calMin, 7);
    EXPECT_EQ(hat->calMax, 0);
    // The user range is left at its 0..255 default here; the driver later sets 31500 for a hat.
    EXPECT_EQ(hat->userMax, 255);
    EXPECT_STREQ(hat->name, "Hatswitch");
    EXPECT_EQ(Cookie(d, 3)->scaledMin, -128);
}

TEST_F(HIDDeviceTest, ValuesFromReportsSignExtendedAndCalibrated)
{
    int dev = source.Add(kJoystick, "Stick");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    HIDDevice* d = HIDGetFirstDevice();
    HIDElement *x = Cookie(d, 3), *y = Cookie(d, 4), *throttle = Cookie(d, 5), *b1 = Cookie(d, 7), *b8 = Cookie(d, 14);
    // X is 200, Y is 0x7F, the throttle is 200, the hat is 3, and mask 0x81 presses buttons 1 and
    // 8.
    ASSERT_TRUE(source.Send(dev, hidfixtures::JoystickReport(200, 0x7F, 200, 3, 0x81)));
    ASSERT_TRUE(HIDPumpDevice(d));
    EXPECT_EQ(HIDGetElementValue(d, x), -56);  // 200 in a -128..127 byte
    EXPECT_EQ(HIDGetElementValue(d, y), 127);
    EXPECT_EQ(HIDGetElementValue(d, throttle), 200);  // unsigned range: as sent
    EXPECT_EQ(HIDGetElementValue(d, b1), 1);
    EXPECT_EQ(HIDGetElementValue(d, Cookie(d, 8)), 0);
    EXPECT_EQ(HIDGetElementValue(d, b8), 1);
    // The first value read sets both calibration ends.
    EXPECT_EQ(x->calMin, -56);
    EXPECT_EQ(x->calMax, -56);
    // The latest of several waiting reports wins; the calibration widens.
    ASSERT_TRUE(source.Send(dev, hidfixtures::JoystickReport(0x80, 0, 0, 0, 0)));
    ASSERT_TRUE(source.Send(dev, hidfixtures::JoystickReport(100, 0, 0, 0, 0)));
    ASSERT_TRUE(HIDPumpDevice(d));
    EXPECT_EQ(HIDGetElementValue(d, x), 100);
    // The -128 from the first waiting report never reaches the calibration: only the kept value,
    // 100, widens the maximum.
    EXPECT_EQ(x->calMin, -56);
    EXPECT_EQ(x->calMax, 100);
}

TEST_F(HIDDeviceTest, SignExtensionFollowsTheFieldWidth)
{
    // -127..127 in a byte: 0x81 is -127 (two's complement), 0x80 is -128.
    const std::vector<uint8_t> bytes = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x30, 0x15, 0x81, 0x25, 0x7F,
                                        0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
    int dev = source.Add(bytes, "Stick");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    HIDDevice* d = HIDGetFirstDevice();
    // Cookie 2 is X, since only the application collection precedes it.
    HIDElement* x = Cookie(d, 2);
    for (auto [sent, read] : {std::pair{0x81, -127}, {0x80, -128}, {0xFF, -1}, {0x7F, 127}, {0x00, 0}}) {
        ASSERT_TRUE(source.Send(dev, {static_cast<uint8_t>(sent)}));
        HIDPumpDevice(d);
        EXPECT_EQ(HIDGetElementValue(d, x), read) << sent;
    }
}

TEST_F(HIDDeviceTest, ScaleIntoTheUserRange)
{
    HIDElement e{};
    e.min = -128;
    e.max = 127;
    e.userMin = -1000;
    e.userMax = 1000;
    EXPECT_EQ(HIDScaleValue(-128, &e), -1000);
    EXPECT_EQ(HIDScaleValue(127, &e), 1000);
    // As a straight-line map: 0 is 128 of 255 steps above -128, 128*2000/255 truncates to 1003,
    // and minus 1000 leaves 3.
    EXPECT_EQ(HIDScaleValue(0, &e), 3);  // 1000 * 128 / 255 - 1000 truncated
    // An empty range has no span to divide by, so every raw value comes back unchanged.
    e.min = e.max = 5;
    for (long raw : {-7L, 0L, 5L, 99999L})
        EXPECT_EQ(HIDScaleValue(raw, &e), raw);
    // A value far outside the range saturates instead of overflowing.
    e.min = 0;
    e.max = 1;
    e.userMin = 0;
    e.userMax = 36000;
    EXPECT_EQ(HIDScaleValue(4294967295L, &e), 2147483520);
}

TEST_F(HIDDeviceTest, SpecialDeviceNamesItsElements)
{
    // Only the first device has the vendor and product of the special name table.
    source.Add(kJoystick, "Special", 8738, 16400);
    source.Add(kJoystick, "Plain");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    HIDDevice* special = HIDGetFirstDevice();
    EXPECT_STREQ(Cookie(special, 7)->name, "Up Button");
    EXPECT_STREQ(Cookie(special, 3)->name, "D-Pad Up");
    // Cookie 1 has no special name and falls back to its usage name, and the plain device gets the
    // generic button name for cookie 7.
    EXPECT_STREQ(Cookie(special, 1)->name, "Joystick");
    EXPECT_STREQ(Cookie(HIDGetNextDevice(special), 7)->name, "Button #1");
}

TEST_F(HIDDeviceTest, RefusedDevicesAreLeftOut)
{
    // The unopenable entry logs the system error text with its number in decimal and hex, and the
    // broken descriptor is refused with the parser's reason; only the pad is kept.
    source.AddUnopenable(EACCES);
    source.Add({0x05, 0x01, 0xA1, 0x01}, "Broken");
    source.Add(kGamePad, "Pad");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    ASSERT_EQ(HIDCountDevices(), 1);
    EXPECT_STREQ(HIDGetFirstDevice()->product, "Pad");
    EXPECT_TRUE(log.Contains("HIDCreateOpenDeviceInterface failed. - Permission denied #13 (0xd)"));
    EXPECT_TRUE(log.Contains("HID device 'Broken' (/dev/hidraw1) refused: its report descriptor leaves 1 collection(s) open"));
    // A failed enumeration returns false and also empties the list built before it.
    source.failEnumerate = true;
    EXPECT_FALSE(HIDBuildDeviceList(0, 0));
    EXPECT_EQ(HIDCountDevices(), 0);
    EXPECT_EQ(HIDGetFirstDevice(), nullptr);
}

TEST_F(HIDDeviceTest, BadArgumentsReadZeroWithALine)
{
    source.Add(kJoystick, "Stick");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    HIDDevice* d = HIDGetFirstDevice();
    HIDElement* x = Cookie(d, 3);
    EXPECT_EQ(HIDGetElementValue(nullptr, x), 0);
    EXPECT_EQ(HIDGetElementValue(d, nullptr), 0);
    // Once the interface is closed, reads return 0 with their own log line and pumping fails.
    HIDCloseInterface(d);
    EXPECT_EQ(HIDGetElementValue(d, x), 0);
    EXPECT_FALSE(HIDPumpDevice(d));
    EXPECT_TRUE(log.HasLine("Bad device passed to GetElementValue.\n"));
    EXPECT_TRUE(log.HasLine("Bad element passed to GetElementValue.\n"));
    EXPECT_TRUE(log.HasLine("Did not have interface for device prior to getting element value.\n"));
}

TEST_F(HIDDeviceTest, AVanishedDeviceClosesAndReportsTheChange)
{
    int dev = source.Add(kJoystick, "Stick");
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    EXPECT_FALSE(HIDDevicesChanged());
    HIDDevice* d = HIDGetFirstDevice();
    // A report queued before removal is not delivered: the pump fails, clears the interface and
    // raises the changed flag.
    ASSERT_TRUE(source.Send(dev, hidfixtures::JoystickReport(1, 2, 3, 0, 0)));
    source.Remove(dev);
    EXPECT_FALSE(HIDPumpDevice(d));
    EXPECT_EQ(d->interface, nullptr);
    EXPECT_TRUE(HIDDevicesChanged());
    EXPECT_TRUE(log.Contains("HID device 'Stick' is gone"));
    // A new device shows through the source as well.
    ASSERT_TRUE(HIDBuildDeviceList(0, 0));
    EXPECT_EQ(HIDCountDevices(), 0);
    EXPECT_FALSE(HIDDevicesChanged());
    source.Add(kGamePad, "Pad");
    EXPECT_TRUE(HIDDevicesChanged());
}

}  // namespace
