/*
 * Answers questions about the host from Linux text files under /etc, /proc and /sys, plus uname
 * and sysconf. Every file read is prefixed with g_root, so SetSystemFilesRoot can point the
 * readers at a copied tree. Keyed files are scanned by ReadKeyedValue and first-line files by
 * ReadFirstLine; both return trimmed strings that the C-style getters copy into caller buffers.
 * GetSystemValue looks a name up in a fixed table whose reader fills a SystemValue, then
 * serialises it as a 32-bit or 64-bit integer or a NUL-terminated string.
 */
#include "platform/sysinfo/sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string g_root;  // prefix of every file read; empty: the real ones

std::string SystemFile(const char* path)
{
    // Plain concatenation: root "/tmp/t" and "/proc/cpuinfo" give "/tmp/t/proc/cpuinfo", so a root
    // needs no trailing slash.
    return g_root + path;
}

// The text without its surrounding blanks and quotes, up to the line end.
std::string Trimmed(const char* text)
{
    // Only the ends are stripped: BUILD_ID="a b" yields a b, and a quote inside a value stays.
    while (*text == ' ' || *text == '\t' || *text == '"')
        ++text;
    // Cuts at the first CR or LF, so a line that still carries "\r" loses it.
    size_t n = strcspn(text, "\r\n");
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '"'))
        --n;
    return std::string(text, n);
}

// Copies value into buffer, cut to length - 1 bytes; false when it is empty.
bool CopyOut(const std::string& value, char* buffer, size_t length)
{
    // length must be at least 1, which every caller checks; a longer value is cut silently but
    // still counts as found.
    size_t n = std::min(value.size(), length - 1);
    memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n > 0;
}

// Reads one whole line, however long; false at the end of the file.
bool ReadLine(FILE* file, std::string& line)
{
    line.clear();
    int c;
    while ((c = fgetc(file)) != EOF) {
        // The newline is dropped; a last line without one is still returned, and after a final
        // newline the next call gives false.
        if (c == '\n')
            return true;
        line += char(c);
    }
    return !line.empty();
}

// The whole value after the first line of the file starting with key and
// then one of the separators; empty when there is none.
std::string ReadKeyedValue(const char* path, const char* key, const char* separators)
{
    FILE* file = fopen(SystemFile(path).c_str(), "r");
    if (!file)
        return std::string();
    std::string line, value;
    size_t keyLength = strlen(key);
    // The first key line with a separator wins; a line that merely starts with the key is skipped,
    // e.g. key "model" meets "model name", finds 'n' instead of ':' and the scan goes on.
    while (value.empty() && ReadLine(file, line)) {
        if (line.compare(0, keyLength, key) != 0)
            continue;
        const char* rest = line.c_str() + keyLength;
        // Blanks between key and separator are allowed, as /proc/cpuinfo pads its keys with tabs
        // before the colon.
        rest += strspn(rest, " \t");
        // The *rest test is needed because strchr would match the separators' own terminator at
        // the line end.
        if (*rest && strchr(separators, *rest))
            value = Trimmed(rest + 1);
    }
    fclose(file);
    return value;
}

// False covers a bad buffer, a missing file or key, and an empty value alike.
bool ReadKeyedLine(const char* path, const char* key, const char* separators, char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return false;
    return CopyOut(ReadKeyedValue(path, key, separators), buffer, length);
}

std::string ReadFirstLine(const char* path)
{
    FILE* file = fopen(SystemFile(path).c_str(), "r");
    if (!file)
        return std::string();
    std::string line;
    ReadLine(file, line);
    fclose(file);
    return Trimmed(line.c_str());
}

}  // namespace

void SetSystemFilesRoot(const char* root)
{
    // Null resets the readers to the real files.
    g_root = root ? root : "";
}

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
    return CopyOut(ReadFirstLine("/sys/devices/virtual/dmi/id/product_name"), buffer, length);
}

uint64_t GetProcessorFrequencyHz()
{
    // cpufreq reports the maximum in kHz: "3600000" gives 3600000000 Hz.
    std::string text = ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!text.empty())
        return strtoull(text.c_str(), nullptr, 10) * 1000;  // kHz
    // Fallback: the first "cpu MHz" line, a current speed; "2400.000" gives 2400000000 Hz.
    text = ReadKeyedValue("/proc/cpuinfo", "cpu MHz", ":");
    if (!text.empty())
        return static_cast<uint64_t>(strtod(text.c_str(), nullptr) * 1e6);
    return 0;
}

int GetProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf's -1 on failure is replaced by one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t GetPhysicalMemoryBytes()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // 0 means unknown; the product is taken in 64 bits so large memories do not overflow long.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// ---------------------------------------------------------------------------
// System values by name

namespace {

enum class ValueKind { Int32, Int64, Text };

// Text values are whole, however long (the processor's feature list runs
// to several hundred characters).
struct SystemValue {
    // Decides how GetSystemValue serialises: number for Int32 and Int64, text for Text.
    ValueKind kind = ValueKind::Int32;
    int64_t number = 0;
    std::string text;
};

bool CpuInfoText(const char* key, SystemValue* v)
{
    v->kind = ValueKind::Text;
    v->text = ReadKeyedValue("/proc/cpuinfo", key, ":");
    return !v->text.empty();
}

bool CpuInfoNumber(const char* key, SystemValue* v, int base = 10)
{
    std::string text = ReadKeyedValue("/proc/cpuinfo", key, ":");
    if (text.empty())
        return false;
    v->kind = ValueKind::Int32;
    // Trailing text is ignored: "8192 KB" gives 8192; base 16 also accepts a "0x" prefix, as
    // microcode lines use.
    v->number = strtoll(text.c_str(), nullptr, base);
    return true;
}

bool SysconfValue(int name, ValueKind kind, SystemValue* v)
{
    long n = sysconf(name);
    // A zero or negative answer, including sysconf's -1 for an unsupported name, counts as no
    // value.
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
    v->text = names.machine;
    return !v->text.empty();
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

// Names match exactly by linear scan; hw.activecpu and hw.logicalcpu both give the online count,
// hw.ncpu and hw.logicalcpu_max the configured count.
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
         // A zero result means unknown and is reported as no value rather than as 0.
         return bytes > 0 && Fixed(ValueKind::Int64, static_cast<int64_t>(bytes), v);
     }},
    {"hw.cpufrequency",
     [](SystemValue* v) {
         uint64_t hz = GetProcessorFrequencyHz();
         // As for memory, a frequency of 0 means unknown and gives no value.
         return hz > 0 && Fixed(ValueKind::Int64, static_cast<int64_t>(hz), v);
     }},
    {"hw.machine", MachineName},
    {"hw.model",
     [](SystemValue* v) {
         v->kind = ValueKind::Text;
         v->text = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
         return !v->text.empty();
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
    // buffer may be null to ask for the size only; size is in and out.
    if (!name || !size)
        return false;
    for (const SystemValueRow& row : kSystemValues) {
        if (strcmp(row.name, name) != 0)
            continue;
        SystemValue v;
        if (!row.read(&v))
            return false;
        // Narrowed for every kind but used only for Int32, where the value is cut to its low 32
        // bits.
        int32_t number32 = static_cast<int32_t>(v.number);
        const void* data = &v.number;
        size_t length = sizeof(int64_t);
        if (v.kind == ValueKind::Int32) {
            data = &number32;
            length = sizeof number32;
        } else if (v.kind == ValueKind::Text) {
            data = v.text.c_str();
            // The length counts the terminating NUL.
            length = v.text.size() + 1;
        }
        // Size query: returns the needed length, e.g. 8 for hw.memsize or the text length plus
        // one.
        if (!buffer) {
            *size = length;
            return true;
        }
        // A buffer that is too small fails without writing and leaves *size unchanged, so the
        // caller must query first.
        if (*size < length)
            return false;
        memcpy(buffer, data, length);
        *size = length;
        return true;
    }
    // Every name not in the table has no value.
    return false;
}
