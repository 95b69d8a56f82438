// Fuzzes the settings reader and rewriter. Input: section '\n' key '\n' value
// '\n' file text. The file is read, rewritten with the key, and whenever the
// rewrite reported success the key must then read back as the value (blanks at
// its ends stripped) and every other key of the file must read as before.
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string TakeLine(std::string& rest)
{
    size_t nl = rest.find('\n');
    std::string line = rest.substr(0, nl);
    rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    return line;
}

std::string StripSpaces(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

bool HasBlankEnds(const std::string& s)
{
    return !s.empty() && (s.front() == ' ' || s.back() == ' ');
}

// Section and key names that the file text may hold, taken loosely from its
// lines: a name that is no real key simply reads the default both times.
struct Names {
    std::vector<std::string> sections, keys;
};

Names CandidateNames(const std::string& text, const std::string& section)
{
    constexpr size_t kMost = 24;
    Names names;
    names.sections.push_back(section);
    std::string rest = text;
    while (!rest.empty()) {
        std::string line = StripSpaces(TakeLine(rest).c_str());
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (names.sections.size() < kMost)
                names.sections.push_back(line.substr(1, line.size() - 2));
            continue;
        }
        size_t begin = line.find_first_not_of('=');
        if (begin == std::string::npos || names.keys.size() >= kMost)
            continue;
        std::string key = line.substr(begin, line.find('=', begin) - begin);
        size_t end = key.find_last_not_of(' ');
        names.keys.push_back(end == std::string::npos ? std::string() : key.substr(0, end + 1));
    }
    return names;
}

std::vector<std::string> ReadAllNames(NQIniFuncsIF* ini, const Names& names, const std::string& path, size_t size)
{
    std::vector<std::string> values;
    std::vector<char> buf(size + 64);
    for (const std::string& s : names.sections)
        for (const std::string& k : names.keys) {
            ini->GetString(s.c_str(), k.c_str(), "\x01", buf.data(), static_cast<unsigned>(buf.size()), path.c_str());
            values.push_back(buf.data());
        }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/nq_settings_fuzz_" + std::to_string(getpid()) + ".ini";
    fuzztext::SilenceGameLog();

    std::string rest(reinterpret_cast<const char*>(data), size);
    std::string section = TakeLine(rest), key = TakeLine(rest), value = TakeLine(rest);
    // C strings: everything after a NUL is invisible to the interface.
    section = section.c_str();
    key = key.c_str();
    value = value.c_str();

    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(rest.data(), 1, rest.size(), f);
    fclose(f);

    NQIniFuncsIF* ini = GetNQIniFuncs();
    ini->GetInt(section.c_str(), key.c_str(), 3, path.c_str());
    Names names = CandidateNames(rest, section);
    std::vector<std::string> before = ReadAllNames(ini, names, path, rest.size());

    if (ini->WriteString(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != 1) {
        unlink(path.c_str());
        return 0;
    }
    std::vector<std::string> after = ReadAllNames(ini, names, path, rest.size() + value.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string& s = names.sections[i / names.keys.size()];
        const std::string& k = names.keys[i % names.keys.size()];
        // A written key with blanks at its ends is read back without them.
        bool written = s == section && (k == key || k == StripSpaces(key));
        if (before[i] != after[i] && !written) {
            fprintf(stderr, "[%s] %s read '%s' before the write, '%s' after\n", s.c_str(), k.c_str(),
                    before[i].c_str(), after[i].c_str());
            abort();
        }
    }
    if (!HasBlankEnds(key)) {
        std::vector<char> back(value.size() + 64);
        ini->GetString(section.c_str(), key.c_str(), "\x01", back.data(), static_cast<unsigned>(back.size()),
                       path.c_str());
        std::string expected = StripSpaces(value);
        if (expected.empty())
            expected = "\x01";
        if (expected != back.data()) {
            fprintf(stderr, "read back '%s', expected '%s'\n", back.data(), expected.c_str());
            abort();
        }
    }
    unlink(path.c_str());
    return 0;
}
