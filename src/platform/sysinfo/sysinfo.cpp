#include "platform/sysinfo/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Copies text without its surrounding blanks and quotes into buffer.
void CopyTrimmed(const char* text, char* buffer, size_t length)
{
    while (*text == ' ' || *text == '\t' || *text == '"')
        ++text;
    size_t n = strcspn(text, "\r\n");
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '"'))
        --n;
    if (n >= length)
        n = length - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// The value after the first line of the file starting with key and then
// one of the separators; false when there is none or it is empty.
bool ReadKeyedLine(const char* path, const char* key, const char* separators, char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return false;
    FILE* file = fopen(path, "r");
    if (!file)
        return false;
    char line[512];
    bool found = false;
    size_t keyLength = strlen(key);
    while (!found && fgets(line, sizeof line, file)) {
        if (strncmp(line, key, keyLength) != 0)
            continue;
        const char* rest = line + keyLength;
        rest += strspn(rest, " \t");
        if (!*rest || !strchr(separators, *rest))
            continue;
        CopyTrimmed(rest + 1, buffer, length);
        found = buffer[0] != '\0';
    }
    fclose(file);
    return found;
}

bool ReadFirstLine(const char* path, char* buffer, size_t length)
{
    FILE* file = fopen(path, "r");
    if (!file)
        return false;
    char line[256];
    bool found = fgets(line, sizeof line, file) != nullptr;
    fclose(file);
    if (found)
        CopyTrimmed(line, buffer, length);
    return found && buffer[0] != '\0';
}

}  // namespace

bool GetSystemBuildVersion(char* buffer, size_t length)
{
    return ReadKeyedLine("/etc/os-release", "BUILD_ID", "=", buffer, length);
}

void GetSystemVersionString(char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return;
    struct utsname names;
    if (uname(&names) != 0)
        snprintf(buffer, length, "Unknown");
    else
        snprintf(buffer, length, "%s %s", names.sysname, names.release);
}

bool GetProcessorBrand(char* buffer, size_t length)
{
    return ReadKeyedLine("/proc/cpuinfo", "model name", ":", buffer, length);
}

bool GetHardwareModel(char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return false;
    return ReadFirstLine("/sys/devices/virtual/dmi/id/product_name", buffer, length);
}

uint64_t GetProcessorFrequencyHz()
{
    char text[64];
    if (ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", text, sizeof text))
        return strtoull(text, nullptr, 10) * 1000;  // kHz
    if (ReadKeyedLine("/proc/cpuinfo", "cpu MHz", ":", text, sizeof text))
        return static_cast<uint64_t>(strtod(text, nullptr) * 1e6);
    return 0;
}

int GetProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t GetPhysicalMemoryBytes()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
