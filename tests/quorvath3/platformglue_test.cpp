// The machine report's lines and file, the packet-loss alarm and its
// call-out, and the neutral head-mounted-display hooks.
#include "quorvath3/platformglue.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sysinfo/sysinfo.h"
#include "quorvath2/commonlua/luanqsys.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clienttest.h"

namespace {

// Kinds 2 and 4 print numbers and need a 4- or 8-byte value, so a 2-byte value yields no line;
// kind 3 prints quoted text, and kind 5 prints nothing.
TEST(MachineReport, LinesByTypeAndSize)
{
    const MachineReportRow integer{"hw.ncpu", 2}, quantity{"hw.memsize", 4}, text{"hw.model", 3},
        opaque{"hw.cachesize", 5};
    uint32_t four = 8;
    uint64_t eight = 17179869184ull;
    uint16_t two = 3;
    EXPECT_EQ(FormatMachineReportLine(integer, &four, 4), "hw.ncpu:\t\t8\n");
    EXPECT_EQ(FormatMachineReportLine(quantity, &eight, 8), "hw.memsize:\t\t17179869184\n");
    EXPECT_EQ(FormatMachineReportLine(integer, &two, 2), "");
    // The 9 bytes include an embedded NUL, and the text stops at it, dropping "junk".
    EXPECT_EQ(FormatMachineReportLine(text, "Box\0junk", 9), "hw.model:\t\t'Box'\n");
    // Five bytes with no terminator are still printed whole.
    EXPECT_EQ(FormatMachineReportLine(text, "NoEnd", 5), "hw.model:\t\t'NoEnd'\n");
    EXPECT_EQ(FormatMachineReportLine(opaque, &eight, 8), "");
}

// The report is built from the running machine into memory: it opens with the OS version, lists
// ncpu and pagesize, and leaves out the cache lines; the file write copies it, and fails when the
// directory is missing.
TEST(MachineReport, WrittenFromTheSystemAndToTheRunDirectory)
{
    ScopedWorkDir dir;
    // Clearing before and after keeps an earlier report from showing through, or leaking into
    // later tests.
    ClearMachineReport();
    WriteMachineReport();
    std::string report = GetMachineReport();
    EXPECT_EQ(report.rfind("os version: ", 0), 0u);
    EXPECT_NE(report.find("hw.ncpu:\t\t"), std::string::npos);
    EXPECT_NE(report.find("hw.pagesize:\t\t"), std::string::npos);
    EXPECT_EQ(report.find("hw.cachesize"), std::string::npos);
    EXPECT_EQ(report.find("hw.cacheconfig"), std::string::npos);
    EXPECT_EQ(report.find("machdep.tsc.nanotime.shift"), std::string::npos);  // not on this machine
    ASSERT_TRUE(WriteMachineReportFile("sysinfo.log"));
    EXPECT_EQ(dir.Read("sysinfo.log"), report);
    EXPECT_FALSE(WriteMachineReportFile("no/such/dir/sysinfo.log"));
    ClearMachineReport();
}

// A machine of the test's own: its processor lists more features than any
// fixed line buffer holds.
class MachineReportOfAStandInMachine : public ::testing::Test {
protected:
    // Points the system readers at a cpuinfo file inside the work directory whose flags line is at
    // least 1500 characters long; TearDown points them back with nullptr.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Root() / "machine/proc");
        // The first name has no leading space, and the loop ends once the list reaches 1500
        // characters.
        for (int i = 0; features.size() < 1500; ++i)
            features += (i ? " feature" : "feature") + std::to_string(i);
        dir.Write("machine/proc/cpuinfo", "processor\t: 0\nvendor_id\t: StandIn\nflags\t\t: " + features +
                                              "\nmodel name\t: Test Processor\n");
        SetSystemFilesRoot((dir.Root() / "machine").c_str());
        ClearMachineReport();
    }
    void TearDown() override
    {
        SetSystemFilesRoot(nullptr);
        ClearMachineReport();
    }
    ScopedWorkDir dir;
    std::string features;
};

// A script reading sysinfo.log gets the in-memory report, even though no such file exists in the
// directory.
TEST_F(MachineReportOfAStandInMachine, ScriptsReadTheReportWhileTheGameRuns)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterNQSysModule(L);
    WriteMachineReport();
    ASSERT_FALSE(dir.Exists("sysinfo.log"));  // only the memory file so far
    ASSERT_EQ(luaL_dostring(L, "return nqsys.ReadFile('sysinfo.log')"), 0) << lua_tostring(L, -1);
    ASSERT_TRUE(lua_isstring(L, -1));
    std::string read = lua_tostring(L, -1);
    EXPECT_EQ(read.rfind("os version: ", 0), 0u);
    EXPECT_NE(read.find("machdep.cpu.vendor:\t\t'StandIn'\n"), std::string::npos);
    EXPECT_EQ(read, GetMachineReport());
    lua_close(L);
}

// With a null buffer, GetSystemValue reports the size it needs: the list plus one byte for the
// terminator.
TEST_F(MachineReportOfAStandInMachine, LongValuesAreWrittenWhole)
{
    size_t size = 0;
    ASSERT_TRUE(GetSystemValue("machdep.cpu.features", nullptr, &size));
    EXPECT_EQ(size, features.size() + 1);
    WriteMachineReport();
    // The whole feature list appears quoted on a single line.
    EXPECT_NE(GetMachineReport().find("machdep.cpu.features:\t\t'" + features + "'\n"), std::string::npos);
    char brand[64];
    // The brand comes from the file's model name line and fits in 64 bytes.
    GetCPUBrand(brand);
    EXPECT_STREQ(brand, "Test Processor");
}

// A fresh state alarms on a loss rise of 3; a rise of 2 with a steady ping does not.
TEST(PacketLoss, Alarm)
{
    PacketLossState state;
    EXPECT_TRUE(SamplePacketLoss(state, 3, 100));  // a loss increase of 3
    PacketLossState steady;
    steady.lastLoss = 10;
    EXPECT_FALSE(SamplePacketLoss(steady, 12, 100));  // of 2, with a steady ping
    PacketLossState full;
    // Six hundred samples leave the history capped at 500 entries.
    for (int i = 0; i < 600; ++i)
        SamplePacketLoss(full, 0, 500);
    EXPECT_EQ(full.samples, 500);
    // Copies give both probes the same history of 500 pings at 500, so 760 alarms and 740 does
    // not.
    PacketLossState high = full, low = full;
    EXPECT_TRUE(SamplePacketLoss(high, 0, 760));  // limit about 750.8
    EXPECT_FALSE(SamplePacketLoss(low, 0, 740));
}

// Every send is a no-op; the stats answer 42 for index 8, the loss for 12, the ping for 6 and 0
// otherwise, which feed the reported numbers.
class StatsNetwork : public NetworkIF {
public:
    void Connect(const char*, const char*, const char*, uint8_t) override {}
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    int SetOption(int, intptr_t) override { return 0; }
    void SendObjectAdd(uint32_t, uint32_t, uint32_t, EncodeBuffer*) override {}
    void SendObjectRemove(uint32_t, uint32_t) override {}
    void SendObjectUpdate(uint32_t, uint32_t, EncodeBuffer*) override {}
    void SendUnsupported() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint32_t, EncodeBuffer*) override {}
    int GetStats(int index) override { return index == 8 ? 42 : index == 12 ? loss : index == 6 ? ping : 0; }
    int LocalWrite(const void*, int) override { return 0; }
    int loss = 0;
    int ping = 300;
};

TEST(PacketLoss, ReportEverySevenAndAHalfSeconds)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Each call to the script indicator is recorded as its arguments joined by spaces, with the
    // first one passed through tostring.
    ASSERT_EQ(luaL_dostring(L, "calls = {} function DisplayPacketLossIndicator(...) "
                               "calls[#calls + 1] = table.concat({tostring(select(1, ...)), select(2, ...)}, ' ') end"),
              0);
    StatsNetwork network;
    // The shared alarm state is reset before and after, so no history passes between tests.
    GetPacketLossState() = PacketLossState();
    ReportPacketLoss(L, &network, 1000);  // records the time only
    ReportPacketLoss(L, &network, 8500);  // 7500 ms: not more
    network.loss = 5;
    // 7501 ms after the recorded time, with a loss of 5, the call passes true, 5, 42 and the ping
    // twice.
    ReportPacketLoss(L, &network, 8501);
    // Another 7501 ms on with the loss still at 5 and a steady ping, the call carries false alone.
    ReportPacketLoss(L, &network, 16002);
    luaL_dostring(L, "return table.concat(calls, '|')");
    EXPECT_STREQ(lua_tostring(L, -1), "true 5 42 300 300|false");
    lua_close(L);
    GetPacketLossState() = PacketLossState();
}

// Setters are ignored and both flags read false; the scaling reads 1.0, while its setter returns
// the value passed in.
TEST(HeadMountedDisplay, NeutralAnswers)
{
    VRInit();
    VRSetMSAA(true);
    VRSetHQCompositor(true);
    EXPECT_FALSE(VRGetMSAA());
    EXPECT_FALSE(VRGetHQCompositor());
    EXPECT_EQ(VRGetDynamicScaling(), 1.0f);
    EXPECT_EQ(VRSetDynamicScaling(0.7f), 0.7f);
}

// Each non-web scheme, a string starting with a dash, the empty string and null are all refused.
TEST(OpenURL, OnlyWebAddresses)
{
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "", "ftp://host/"})
        EXPECT_FALSE(OpenURL(url)) << url;
    EXPECT_FALSE(OpenURL(nullptr));
}

}  // namespace
