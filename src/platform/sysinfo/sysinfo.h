// What the start-up log reports about the machine, answered on this platform
// from uname, /proc, /sys, /etc/os-release and sysconf. A query that cannot
// be answered gives its documented fallback.
#pragma once

#include <cstddef>
#include <cstdint>

// The operating system's build identifier ("BUILD_ID" of /etc/os-release),
// at most length - 1 bytes; false when there is none.
bool GetSystemBuildVersion(char* buffer, size_t length);
// The operating system's name and version ("Linux 6.1.0-13-amd64"); "Unknown"
// when it cannot be read.
void GetSystemVersionString(char* buffer, size_t length);
// The processor's brand string; false when it cannot be read.
bool GetProcessorBrand(char* buffer, size_t length);
// The hardware model; false when it cannot be read.
bool GetHardwareModel(char* buffer, size_t length);
// Processor frequency in Hz (0 unknown), processor count (1 unknown),
// physical memory in bytes (0 unknown).
uint64_t GetProcessorFrequencyHz();
int GetProcessorCount();
uint64_t GetPhysicalMemoryBytes();

// The stand-in for the system-value queries by name ("hw.ncpu",
// "machdep.cpu.brand_string" ...) that the machine report asks: with a null
// buffer, *size becomes the value's size; otherwise the value is copied
// when *size is large enough. Integers are 4 bytes, quantities 8, strings
// include their terminator, whole however long. False for a name this
// platform cannot answer.
bool GetSystemValue(const char* name, void* buffer, size_t* size);

// Reads the /proc, /sys and /etc files under root instead ("" or null: the
// real ones), so a test can stand in a machine of its own. Not thread-safe:
// set it before anything asks.
void SetSystemFilesRoot(const char* root);
