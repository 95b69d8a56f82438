// The client's thin layer over the operating system: opening web addresses,
// the system and processor strings, the machine report "sysinfo.log", the
// periodic packet-loss call-out and the head-mounted-display hooks, which
// answer neutral values on this platform (where a headset plugs in).
//
// The machine report is the memory file "sysinfo.log", written line by line
// as the report is made (the scripts read it through their file functions),
// and copied to "sysinfo.log" in the run directory at exit
// (WriteMachineReportFile), so that a user can read it.
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class NetworkIF;
struct lua_State;

// Hands an http or https URL to the desktop's browser; false (logged) for
// any other scheme or where there is no browser.
bool OpenURL(const char* url);
// The operating system's version string, at most size - 1 characters.
void GetOSVersionString(char* buffer, size_t size);
// "machdep.cpu.brand_string" (at most 63 characters) and
// "machdep.cpu.vendor" (at most 31), or "Unknown"; buffers of 64 and 32.
void GetCPUBrand(char* buffer);
void GetCPUVendor(char* buffer);

// "os version: %s\n" to the report and to standard output.
void LogOSVersion();
// The report: the version line, then one line per answered row of the
// system-value table.
void WriteMachineReport();
// The memory file's text so far ("" before the first line).
std::string GetMachineReport();
// Deletes the memory file.
void ClearMachineReport();
// Writes the memory file's text to path; false when it cannot be written.
bool WriteMachineReportFile(const char* path);

// One row of the system-value table: its name and type code (2 integer,
// 3 string, 4 64-bit quantity, 5 opaque).
struct MachineReportRow {
    const char* name;
    int type;
};
extern const MachineReportRow kMachineReportRows[69];
// The line a row's value gives ("" for none): types 2 and 4 by size (8 or
// 4 bytes), 3 the text up to its terminator, 5 nothing.
std::string FormatMachineReportLine(const MachineReportRow& row, const void* value, size_t size);

// Called every frame: after 7.5 s, one sample of the link's loss and ping;
// calls DisplayPacketLossIndicator(alarm, ...) when it is a function.
void ReportPacketLoss(lua_State* L, NetworkIF* network, uint32_t nowMs);
// The sampling state, for the frame statistics and tests.
struct PacketLossState {
    bool started = false;
    uint32_t lastReportMs = 0;
    int samples = 0;
    float averagePing = -1.0f;
    uint32_t lastLoss = 0;
    bool alarm = false;
};
PacketLossState& GetPacketLossState();
// One sample (steps 2-5): returns the alarm and updates the state.
bool SamplePacketLoss(PacketLossState& state, uint32_t loss, float ping);

// ---- head-mounted-display hooks (no device on this platform)
void VRInit();
bool VRGetMSAA();
void VRSetMSAA(bool on);
float VRGetDynamicScaling();
float VRSetDynamicScaling(float percentage);
bool VRGetHQCompositor();
void VRSetHQCompositor(bool on);
void VRResetOrientation();
