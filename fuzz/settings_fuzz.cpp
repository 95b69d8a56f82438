// Fuzzes the settings reader and rewriter. Input: section '\n' key '\n' value
// '\n' file text. The file is read, rewritten with the key, and the key must
// then read back as the value (blanks at its ends stripped) whenever the
// rewrite reported success.
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static const std::string path = "/tmp/nq_settings_fuzz_" + std::to_string(getpid()) + ".ini";
    SetGameLog(&log);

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
    std::vector<char> buf(rest.size() + 64);
    ini->GetString(section.c_str(), key.c_str(), "\x01", buf.data(), static_cast<unsigned>(buf.size()),
                   path.c_str());
    ini->GetInt(section.c_str(), key.c_str(), 3, path.c_str());

    if (ini->WriteString(section.c_str(), key.c_str(), value.c_str(), path.c_str()) == 1 && !HasBlankEnds(key)) {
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
