/*
 * Wraps the operating system for the client: it opens web addresses in the browser, reads
 * processor strings and named system values, and builds the machine report in a memory file.
 * WriteMachineReport walks kMachineReportRows, asking for each value's size and then its bytes,
 * and appends one formatted line for each row that answers. GetMachineReport and
 * WriteMachineReportFile later read that memory file. ReportPacketLoss keeps its state in one
 * static PacketLossState and, at most once per 7.5 s interval, samples the network statistics and
 * calls a script function. The head-mounted-display hooks do nothing and return fixed values.
 */
#include "quorvath3/platformglue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/memfile.h"
#include "platform/browser/browser.h"
#include "platform/sysinfo/sysinfo.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/wgafnet/networkif.h"

// Each row names a system value. FormatMachineReportLine chooses the line format by the row's
// type, and a row of a type it does not format adds no line.
const MachineReportRow kMachineReportRows[69] = {
    {"hw.activecpu", 2},
    {"hw.byteorder", 2},
    {"hw.cacheconfig", 5},
    {"hw.cachelinesize", 4},
    {"hw.cachesize", 5},
    {"hw.cpu64bit_capable", 2},
    {"hw.cpufamily", 2},
    {"hw.cpufrequency", 4},
    {"hw.cpufrequency_max", 4},
    {"hw.cpufrequency_min", 4},
    {"hw.cpusubtype", 2},
    {"hw.cputhreadtype", 2},
    {"hw.cputype", 2},
    {"hw.l1dcachesize", 4},
    {"hw.l1icachesize", 4},
    {"hw.l2cachesize", 4},
    {"hw.l3cachesize", 4},
    {"hw.logicalcpu", 2},
    {"hw.logicalcpu_max", 2},
    {"hw.machine", 3},
    {"hw.memsize", 4},
    {"hw.model", 3},
    {"hw.ncpu", 2},
    {"hw.packages", 2},
    {"hw.pagesize", 4},
    {"hw.physicalcpu", 2},
    {"hw.physicalcpu_max", 2},
    {"hw.tbfrequency", 4},
    {"machdep.cpu.address_bits.physical", 2},
    {"machdep.cpu.address_bits.virtual", 2},
    {"machdep.cpu.brand", 2},
    {"machdep.cpu.brand_string", 3},
    {"machdep.cpu.cache.L2_associativity", 2},
    {"machdep.cpu.cache.linesize", 2},
    {"machdep.cpu.cache.size", 2},
    {"machdep.cpu.core_count", 2},
    {"machdep.cpu.cores_per_package", 2},
    {"machdep.cpu.extfamily", 2},
    {"machdep.cpu.extfeature_bits", 4},
    {"machdep.cpu.extfeatures", 3},
    {"machdep.cpu.extmodel", 2},
    {"machdep.cpu.family", 2},
    {"machdep.cpu.feature_bits", 4},
    {"machdep.cpu.features", 3},
    {"machdep.cpu.leaf7_feature_bits", 2},
    {"machdep.cpu.leaf7_features", 3},
    {"machdep.cpu.logical_per_package", 2},
    {"machdep.cpu.max_basic", 2},
    {"machdep.cpu.max_ext", 2},
    {"machdep.cpu.microcode_version", 2},
    {"machdep.cpu.model", 2},
    {"machdep.cpu.processor_flag", 2},
    {"machdep.cpu.signature", 2},
    {"machdep.cpu.stepping", 2},
    {"machdep.cpu.thread_count", 2},
    {"machdep.cpu.tlb.data.large", 2},
    {"machdep.cpu.tlb.data.large_level1", 2},
    {"machdep.cpu.tlb.data.small", 2},
    {"machdep.cpu.tlb.data.small_level1", 2},
    {"machdep.cpu.tlb.inst.large", 2},
    {"machdep.cpu.tlb.inst.small", 2},
    {"machdep.cpu.tlb.shared", 2},
    {"machdep.cpu.ucupdate", 2},
    {"machdep.cpu.vendor", 3},
    {"machdep.cpu.xsave.extended_state", 2},
    {"machdep.tsc.deep_idle_rebase", 2},
    {"machdep.tsc.frequency", 4},
    {"machdep.tsc.nanotime.generation", 2},
    {"machdep.tsc.nanotime.shift", 2},
};

namespace {

// The one memory-file name shared by Append, GetMachineReport and ClearMachineReport.
constexpr char kMachineReportFile[] = "sysinfo.log";

// Every line reaches the memory file as it is made, so the scripts can read
// the report while the game runs; lines are whole however long.
void Append(const std::string& line)
{
    // Empty strings, which FormatMachineReportLine returns for unformatted rows, are not appended.
    if (!line.empty())
        MemFileAppend(kMachineReportFile, line.c_str());
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // This first vsnprintf only measures the text and consumes args, so the second pass uses the
    // va_copy. With "%s:\t\t%u\n", "hw.ncpu" and 8, n is 12, so the string is sized 13 for the
    // terminator and then cut back to 12.
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // A failed or empty format leaves text empty.
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

void ReadString(const char* name, char* buffer, size_t size, const char* fallback)
{
    size_t length = 0;
    std::vector<char> value;
    // The first call only asks for the length. The second call fills the buffer and may report a
    // shorter length.
    if (GetSystemValue(name, nullptr, &length) && length > 0) {
        value.assign(length, '\0');
        if (!GetSystemValue(name, value.data(), &length) || length == 0)
            value.clear();
    }
    if (!value.empty()) {
        // Puts a terminator in the last byte in case the value has none, then copies at most size
        // - 1 characters.
        value.back() = '\0';
        snprintf(buffer, size, "%s", value.data());
    } else {
        snprintf(buffer, size, "%s", fallback);
    }
}

bool IsWebAddress(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

}  // namespace

bool OpenURL(const char* url)
{
    if (!url || !IsWebAddress(url)) {
        LogOrPrintf("Not opening %s: only http and https addresses are opened.\n", url ? url : "(none)");
        return false;
    }
    if (!OpenInDefaultBrowser(url)) {
        LogOrPrintf("No web browser to open %s in.\n", url);
        return false;
    }
    return true;
}

void GetOSVersionString(char* buffer, size_t size)
{
    // Writes nothing when buffer is null or size is zero.
    if (buffer && size > 0)
        GetSystemVersionString(buffer, size);
}

void GetCPUBrand(char* buffer)
{
    ReadString("machdep.cpu.brand_string", buffer, 64, "Unknown");
}

void GetCPUVendor(char* buffer)
{
    ReadString("machdep.cpu.vendor", buffer, 32, "Unknown");
}

void LogOSVersion()
{
    // The version text is cut to 255 characters.
    char version[256];
    GetOSVersionString(version, sizeof version);
    Append(Format("os version: %s\n", version));
    printf("os version: %s\n", version);
}

std::string FormatMachineReportLine(const MachineReportRow& row, const void* value, size_t size)
{
    // Types 2 and 4 share the integer path. Values of any size other than 8 or 4 bytes fall
    // through to an empty line.
    if (row.type == 2 || row.type == 4) {
        if (size == 8) {
            unsigned long long v;
            // memcpy reads the bytes without assuming the buffer's alignment.
            memcpy(&v, value, 8);
            return Format("%s:\t\t%llu\n", row.name, v);
        }
        if (size == 4) {
            unsigned v;
            memcpy(&v, value, 4);
            return Format("%s:\t\t%u\n", row.name, v);
        }
    } else if (row.type == 3) {
        // The value is the read bytes up to a terminator, never past them.
        std::string text(static_cast<const char*>(value), size);
        // strlen stops at the first terminator, so "abc\0\0" gives 'abc'. Bytes with no terminator
        // are kept whole, because std::string adds its own.
        text.resize(strlen(text.c_str()));
        return Format("%s:\t\t'%s'\n", row.name, text.c_str());
    }
    return std::string();
}

void WriteMachineReport()
{
    LogOSVersion();
    for (const MachineReportRow& row : kMachineReportRows) {
        size_t size = 0;
        // Rows the system does not answer, or answers with a zero size, are skipped.
        if (!GetSystemValue(row.name, nullptr, &size) || size == 0)
            continue;
        std::vector<char> value(size, 0);
        // The second call may lower size, and only that many bytes are formatted.
        if (!GetSystemValue(row.name, value.data(), &size))
            continue;
        Append(FormatMachineReportLine(row, value.data(), size));
    }
}

std::string GetMachineReport()
{
    // A null result from the memory file gives an empty string.
    const char* text = MemFileGetContents(kMachineReportFile);
    return text ? std::string(text) : std::string();
}

void ClearMachineReport()
{
    MemFileDelete(kMachineReportFile);
}

bool WriteMachineReportFile(const char* path)
{
    // A null path is handled like a failed open.
    FILE* file = path ? fopen(path, "w") : nullptr;
    if (!file)
        return false;
    std::string report = GetMachineReport();
    bool ok = fwrite(report.data(), 1, report.size(), file) == report.size();
    // The file is closed even after a short write. Success needs both a full write and a clean
    // close.
    return fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------------------
// Packet loss

PacketLossState& GetPacketLossState()
{
    static PacketLossState state;
    return state;
}

bool SamplePacketLoss(PacketLossState& state, uint32_t loss, float ping)
{
    // The count stops at 500, after which each new ping moves the average by 1/500 of its
    // difference.
    if (state.samples <= 499)
        ++state.samples;
    // The first ping seeds the average, so the first update leaves it unchanged.
    if (state.averagePing < 0)
        state.averagePing = ping;
    state.averagePing += (ping - state.averagePing) / static_cast<float>(state.samples);
    // A ping alarms above the larger of 1.5 x average and average + 100: an average of 100 gives
    // 200, and an average of 300 gives 450.
    float limit = std::max(1.5f * state.averagePing, state.averagePing + 100.0f);
    // Signed subtraction makes a loss count below the previous one a negative rise instead of a
    // wrapped one. A rise of 3 or more sets the alarm.
    state.alarm = static_cast<int64_t>(loss) - static_cast<int64_t>(state.lastLoss) > 2 || ping > limit;
    return state.alarm;
}

void ReportPacketLoss(lua_State* L, NetworkIF* network, uint32_t nowMs)
{
    PacketLossState& state = GetPacketLossState();
    // The first call only starts the clock and takes no sample.
    if (!state.started) {
        state.started = true;
        state.lastReportMs = nowMs;
        return;
    }
    // Unsigned subtraction keeps the interval correct when the millisecond counter wraps.
    if (nowMs - state.lastReportMs <= 7500)
        return;
    // The clock restarts even when there is no network, so the next attempt waits a full interval.
    state.lastReportMs = nowMs;
    if (!network)
        return;
    // The three statistics are read by index. value reaches the script only when there is an
    // alarm.
    int value = network->GetStats(8);
    uint32_t loss = static_cast<uint32_t>(network->GetStats(12));
    float ping = static_cast<float>(network->GetStats(6));
    // The previous loss is kept so the script is given the rise in loss seen by this sample.
    uint32_t previous = state.lastLoss;
    bool alarm = SamplePacketLoss(state, loss, ping);
    state.lastLoss = loss;
    if (!L)
        return;
    // When the global is missing or not a function, the call is skipped, but the sample has
    // already been taken.
    lua_getfield(L, LUA_GLOBALSINDEX, "DisplayPacketLossIndicator");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushboolean(L, alarm);
    // Without an alarm the script gets only false. With one it also gets the rise in loss, value,
    // the ping and the running average.
    if (!alarm) {
        CallWithTraceback(L, 1, 0);
        return;
    }
    lua_pushnumber(L, static_cast<double>(static_cast<int64_t>(loss) - static_cast<int64_t>(previous)));
    lua_pushnumber(L, value);
    lua_pushnumber(L, ping);
    lua_pushnumber(L, state.averagePing);
    CallWithTraceback(L, 5, 0);
}

// ---------------------------------------------------------------------------
// Head-mounted-display hooks: no device on this platform.

void VRInit() {}
bool VRGetMSAA() { return false; }
void VRSetMSAA(bool) {}
float VRGetDynamicScaling() { return 1.0f; }
// Returns the requested percentage unchanged, while VRGetDynamicScaling always answers 1.
float VRSetDynamicScaling(float percentage) { return percentage; }
bool VRGetHQCompositor() { return false; }
void VRSetHQCompositor(bool) {}
void VRResetOrientation() {}
