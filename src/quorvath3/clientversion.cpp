#include "quorvath3/clientversion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "nq/utils/hash.h"

namespace {

constexpr char kVersionFile[] = "quorvath.lfv";
constexpr char kUnknown[] = "???";
constexpr size_t kMaxLine = 127;

char g_version[128] = "";

uint32_t Hash(const char* word, uint32_t seed)
{
    return HashBytes(word, strlen(word), seed);
}

// Cuts the text to size - 1 characters so the result always ends in a NUL; size must be at least
// 1.
void Copy(char* buffer, size_t size, const char* text, size_t length)
{
    if (length >= size)
        length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Splits the text into lines as fgets with a 128-byte buffer would: at most
// 127 characters a line, the newline kept when it fits.
class LineReader {
public:
    LineReader(const char* text, size_t length) : text_(text), end_(text + length) {}
    bool Next(std::string& line)
    {
        if (text_ >= end_)
            return false;
        const char* start = text_;
        // Stops after 127 characters or just past a newline, whichever comes first; a
        // 200-character line with no newline comes back as 127 characters, then 73.
        while (text_ < end_ && static_cast<size_t>(text_ - start) < kMaxLine) {
            if (*text_++ == '\n')
                break;
        }
        line.assign(start, text_);
        // A NUL inside ends the line as it would a C string.
        line.resize(strlen(line.c_str()));
        return true;
    }

private:
    const char* text_;
    const char* end_;
};

// One line's effect: 0 go on, 1 stop with the value taken, -1 stop.
int ParseLine(const std::string& line, std::string& value, bool& taken)
{
    const VersionFileKeys& keys = GetVersionFileKeys();
    // A line starting with 'v' is taken whole, minus its newline, and ends the reading.
    if (!line.empty() && line[0] == 'v') {
        value = line.substr(0, line.find('\n'));
        taken = true;
        return 1;
    }
    unsigned key = 0;
    char word[128];
    // Fewer than two fields, such as a blank line, ends the reading with whatever was taken so
    // far.
    if (sscanf(line.c_str(), "%08x %127s", &key, word) < 2)
        return -1;
    // Key 0 keeps its value but reading goes on, so a later K1 to K4 line or 'v' line replaces it;
    // for example, "00000000 1.2" followed by a K1 line "… 1.3" gives 1.3.
    if (key == 0) {
        value = word;
        taken = true;
        return 0;
    }
    if (key == keys.k1 || key == keys.k2 || key == keys.k3 || key == keys.k4) {
        value = word;
        taken = true;
        return 1;
    }
    return 0;
}

}  // namespace

const VersionFileKeys& GetVersionFileKeys()
{
    static const VersionFileKeys keys = [] {
        uint32_t p = Hash("linux64", 0xacce55ed);
        uint32_t c = Hash("common", p);
        return VersionFileKeys{c, Hash("pvr", c), Hash("parts", Hash("etc1", p)), Hash("parts", Hash("astc", p))};
    }();
    return keys;
}

std::string MakeVersionFileText(const char* version)
{
    char line[160];
    // The K1 line is bounded to 127 characters, but the key-0 line carries the version unbounded;
    // both are read back with %127s, which stops at the first blank.
    snprintf(line, sizeof line, "%08x %.127s\n", GetVersionFileKeys().k1, version);
    return std::string("00000000 ") + version + "\n" + line;
}

void ParseVersionText(const char* text, size_t length, char* buffer, size_t size)
{
    LineReader reader(text, length);
    std::string line;
    std::string value;
    bool taken = false;
    // Runs while each line says to go on; it ends at the end of the text, at a take-and-stop line,
    // or at a line that does not parse.
    while (reader.Next(line) && ParseLine(line, value, taken) == 0) {
    }
    if (!taken)
        value = kUnknown;
    Copy(buffer, size, value.c_str(), value.size());
}

const char* GetClientVersion()
{
    if (g_version[0])
        return g_version;
    std::string text;
    if (FILE* file = fopen(kVersionFile, "rb")) {
        char chunk[4096];
        size_t n;
        // The version is within the first lines; a huge file is not read whole.
        while (text.size() < (1u << 20) && (n = fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, n);
        fclose(file);
    }
    ParseVersionText(text.data(), text.size(), g_version, sizeof g_version);
    return g_version;
}

void ResetClientVersionCache()
{
    g_version[0] = '\0';
}
