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

// ---------------------------------------------------------------------------
// System values by name

namespace {

enum class ValueKind { Int32, Int64, Text };

struct SystemValue {
    ValueKind kind;
    int64_t number;
    char text[256];
};

bool CpuInfoText(const char* key, SystemValue* v)
{
    v->kind = ValueKind::Text;
    return ReadKeyedLine("/proc/cpuinfo", key, ":", v->text, sizeof v->text);
}

bool CpuInfoNumber(const char* key, SystemValue* v, int base = 10)
{
    char text[64];
    if (!ReadKeyedLine("/proc/cpuinfo", key, ":", text, sizeof text))
        return false;
    v->kind = ValueKind::Int32;
    v->number = strtoll(text, nullptr, base);
    return true;
}

bool SysconfValue(int name, ValueKind kind, SystemValue* v)
{
    long n = sysconf(name);
    if (n <= 0)
        return false;
    v->kind = kind;
    v->number = n;
    return true;
}

bool MachineName(SystemValue* v)
{
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    v->kind = ValueKind::Text;
    snprintf(v->text, sizeof v->text, "%s", names.machine);
    return true;
}

bool Fixed(ValueKind kind, int64_t number, SystemValue* v)
{
    v->kind = kind;
    v->number = number;
    return true;
}

// One row per name this platform answers; every other name has no value.
struct SystemValueRow {
    const char* name;
    bool (*read)(SystemValue* v);
};

const SystemValueRow kSystemValues[] = {
    {"hw.activecpu", [](SystemValue* v) { return SysconfValue(_SC_NPROCESSORS_ONLN, ValueKind::Int32, v); }},
    {"hw.ncpu", [](SystemValue* v) { return SysconfValue(_SC_NPROCESSORS_CONF, ValueKind::Int32, v); }},
    {"hw.logicalcpu", [](SystemValue* v) { return SysconfValue(_SC_NPROCESSORS_ONLN, ValueKind::Int32, v); }},
    {"hw.logicalcpu_max", [](SystemValue* v) { return SysconfValue(_SC_NPROCESSORS_CONF, ValueKind::Int32, v); }},
    {"hw.byteorder", [](SystemValue* v) { return Fixed(ValueKind::Int32, 1234, v); }},
    {"hw.cpu64bit_capable", [](SystemValue* v) { return Fixed(ValueKind::Int32, sizeof(void*) == 8, v); }},
    {"hw.cachelinesize", [](SystemValue* v) { return SysconfValue(_SC_LEVEL1_DCACHE_LINESIZE, ValueKind::Int64, v); }},
    {"hw.l1dcachesize", [](SystemValue* v) { return SysconfValue(_SC_LEVEL1_DCACHE_SIZE, ValueKind::Int64, v); }},
    {"hw.l1icachesize", [](SystemValue* v) { return SysconfValue(_SC_LEVEL1_ICACHE_SIZE, ValueKind::Int64, v); }},
    {"hw.l2cachesize", [](SystemValue* v) { return SysconfValue(_SC_LEVEL2_CACHE_SIZE, ValueKind::Int64, v); }},
    {"hw.l3cachesize", [](SystemValue* v) { return SysconfValue(_SC_LEVEL3_CACHE_SIZE, ValueKind::Int64, v); }},
    {"hw.pagesize", [](SystemValue* v) { return SysconfValue(_SC_PAGESIZE, ValueKind::Int64, v); }},
    {"hw.memsize",
     [](SystemValue* v) {
         uint64_t bytes = GetPhysicalMemoryBytes();
         return bytes > 0 && Fixed(ValueKind::Int64, static_cast<int64_t>(bytes), v);
     }},
    {"hw.cpufrequency",
     [](SystemValue* v) {
         uint64_t hz = GetProcessorFrequencyHz();
         return hz > 0 && Fixed(ValueKind::Int64, static_cast<int64_t>(hz), v);
     }},
    {"hw.machine", MachineName},
    {"hw.model",
     [](SystemValue* v) {
         v->kind = ValueKind::Text;
         return GetHardwareModel(v->text, sizeof v->text);
     }},
    {"machdep.cpu.brand_string", [](SystemValue* v) { return CpuInfoText("model name", v); }},
    {"machdep.cpu.vendor", [](SystemValue* v) { return CpuInfoText("vendor_id", v); }},
    {"machdep.cpu.features", [](SystemValue* v) { return CpuInfoText("flags", v); }},
    {"machdep.cpu.family", [](SystemValue* v) { return CpuInfoNumber("cpu family", v); }},
    {"machdep.cpu.model", [](SystemValue* v) { return CpuInfoNumber("model", v); }},
    {"machdep.cpu.stepping", [](SystemValue* v) { return CpuInfoNumber("stepping", v); }},
    {"machdep.cpu.core_count", [](SystemValue* v) { return CpuInfoNumber("cpu cores", v); }},
    {"machdep.cpu.thread_count", [](SystemValue* v) { return CpuInfoNumber("siblings", v); }},
    {"machdep.cpu.microcode_version", [](SystemValue* v) { return CpuInfoNumber("microcode", v, 16); }},
    {"machdep.cpu.cache.size", [](SystemValue* v) { return CpuInfoNumber("cache size", v); }},
};

}  // namespace

bool GetSystemValue(const char* name, void* buffer, size_t* size)
{
    if (!name || !size)
        return false;
    for (const SystemValueRow& row : kSystemValues) {
        if (strcmp(row.name, name) != 0)
            continue;
        SystemValue v{};
        if (!row.read(&v))
            return false;
        int32_t number32 = static_cast<int32_t>(v.number);
        const void* data = &v.number;
        size_t length = sizeof(int64_t);
        if (v.kind == ValueKind::Int32) {
            data = &number32;
            length = sizeof number32;
        } else if (v.kind == ValueKind::Text) {
            data = v.text;
            length = strlen(v.text) + 1;
        }
        if (!buffer) {
            *size = length;
            return true;
        }
        if (*size < length)
            return false;
        memcpy(buffer, data, length);
        *size = length;
        return true;
    }
    return false;
}
