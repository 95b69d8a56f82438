// INI settings reader and rewriter.
//
// File format, line by line (no comment syntax, names case-sensitive):
//
//     [Section]            header: after trimming, begins "[" and ends "]"
//     key=value            key line: key = first run of non-'=' characters
//     anything else        kept, no meaning
//
//   lines:     a line feed or a NUL byte ends a line; '\r' is ignored
//              wherever it stands.
//   trimming:  leading ' ' removed; trailing ' ' removed; a tab stops the
//              trimming on either side.
//   reading:   only the first occurrence of a section is searched; the first
//              key line of that name wins; "key=" reads as the default.
//   rewriting: every occurrence of the section is searched and every key line
//              of that name replaced; a missing key goes just before the
//              header that ends the section's first occurrence (or at the end
//              of the file); a missing section is appended. The whole file
//              comes out normalised: lines trimmed, empty lines dropped, one
//              empty line before each header but the first line, other key
//              lines of the section as "key=rest" unless that form would read
//              back as a header or as another key.
//
// A rewrite never touches the old file until the new content is complete: it
// is written to "<file>.tmp", flushed to disk and renamed over the old file, so
// a crash at any point leaves either the old or the new file. Lines of any
// length stay whole.
//
// Section names are compared whole, however long: a name cut short for the
// comparison would match a different section and never find the header that a
// write appends. A file that exists but cannot be read is never replaced by a
// new one holding only the written key.
#include "nq/kernel/inifile.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Chunk size handed to rlfgets; lines longer than this are joined again.
constexpr int kReadChunk = 767;

void TrimLine(std::string& line)
{
    size_t begin = 0;
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    line = line.substr(begin, end - begin);
}

bool IsHeader(const std::string& trimmed)
{
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']';
}

// The key of a trimmed line is its first run of characters other than '='
// (leading '=' are passed over), trailing blanks removed; the rest is what
// follows the '=' that ends that run. A line of nothing but '=' has no key.
struct KeyLine {
    std::string key;
    bool hasEquals = false;
    std::string rest; // after the '='
};

bool ParseKeyLine(const std::string& line, KeyLine& out)
{
    size_t begin = line.find_first_not_of('=');
    if (begin == std::string::npos)
        return false;
    size_t eq = line.find('=', begin);
    out.hasEquals = eq != std::string::npos;
    size_t end = out.hasEquals ? eq : line.size();
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    out.key = line.substr(begin, end - begin);
    out.rest = out.hasEquals ? line.substr(eq + 1) : std::string();
    return true;
}

int StoreText(const char* text, size_t length, char* buffer, unsigned size)
{
    if (length >= size)
        length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// Reads one whole line, however long: rlfgets stops after kReadChunk
// characters without consuming the rest, so full chunks are continued.
bool ReadWholeLine(RaylibFile* f, std::string& line)
{
    char chunk[kReadChunk + 1];
    line.clear();
    if (!rlfgets(chunk, kReadChunk, f))
        return false;
    line.append(chunk);
    while (strlen(chunk) == static_cast<size_t>(kReadChunk)) {
        if (!rlfgets(chunk, kReadChunk, f))
            break;
        line.append(chunk);
    }
    return true;
}

// Finds the value of key in the first occurrence of the section.
bool FindValue(RaylibFile* f, const std::string& header, const char* key, std::string& value)
{
    std::string line;
    bool inSection = false;
    while (ReadWholeLine(f, line)) {
        TrimLine(line);
        if (!inSection) {
            inSection = line == header;
            continue;
        }
        if (IsHeader(line))
            return false;
        KeyLine parsed;
        if (!ParseKeyLine(line, parsed) || parsed.key != key)
            continue;
        // "key" or "key=" reads as the default.
        size_t start = parsed.rest.find_first_not_of(' ');
        if (start == std::string::npos)
            return false;
        value = parsed.rest.substr(start);
        return true;
    }
    return false;
}

bool HasLineBreak(const char* text)
{
    return strpbrk(text, "\r\n") != nullptr;
}

// The written key line must read back as this very key: a key that is empty
// after trimming, holds '=' or has blanks at either end would be read as
// another one (the key " " with the value "=Name=x" reads as the key "Name").
bool KeyReadsBack(const char* key, const std::string& trimmedKeyLine)
{
    KeyLine parsed;
    return key[0] != '\0' && !strchr(key, '=') && ParseKeyLine(trimmedKeyLine, parsed) && parsed.key == key;
}

// Refuses writes whose text would change the file's structure: a line break
// would start new lines (keys or headers of its own), and a key that does not
// read back as itself or makes the key line look like a header would write
// another key than the one asked for.
bool WriteArgumentsValid(const char* section, const char* key, const char* value, const std::string& keyLine)
{
    std::string trimmed = keyLine;
    TrimLine(trimmed);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || !KeyReadsBack(key, trimmed) ||
        IsHeader(trimmed)) {
        LogOrPrintf("inifile: refusing to write key '%s' of section '%s': the text would not read back\n", key,
                    section);
        return false;
    }
    return true;
}

bool ReadAll(FILE* f, std::string& text)
{
    char block[8192];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    return !ferror(f);
}

// Cuts the file into lines the way the reader sees them: a line feed or a NUL
// byte ends a line and carriage returns are dropped wherever they stand, so a
// rewrite agrees with what GetString reads. Lines are trimmed; empty ones
// are dropped.
std::vector<std::string> SplitTrimmedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&] {
        TrimLine(line);
        if (!line.empty())
            lines.push_back(std::move(line));
        line.clear();
    };
    for (char c : text) {
        if (c == '\n' || c == '\0')
            finish();
        else if (c != '\r')
            line += c;
    }
    finish();
    return lines;
}

// The key line in its normal form "key=rest", or the line as it stands when
// that form would read back otherwise: dropping leading '=' can leave a line
// that is a header ("=[x=]" -> "[x=]") or whose key loses its leading blanks.
std::string NormalKeyLine(const std::string& line, const KeyLine& parsed)
{
    std::string normal = parsed.key + "=" + parsed.rest;
    std::string trimmed = normal;
    TrimLine(trimmed);
    KeyLine again;
    if (IsHeader(trimmed) || !ParseKeyLine(trimmed, again) || again.key != parsed.key || again.rest != parsed.rest)
        return line;
    return normal;
}

// Applies one key write to the file's lines (see the drawing at the top).
void RewriteLines(std::vector<std::string>& lines, const std::string& header, const char* section,
                  const char* key, const std::string& keyLine)
{
    std::vector<std::string> out;
    out.reserve(lines.size() + 3);
    bool inSection = false, done = false;
    for (std::string& line : lines) {
        if (!inSection) {
            inSection = line == header;
            out.push_back(std::move(line));
            continue;
        }
        KeyLine parsed;
        if (IsHeader(line)) {
            inSection = false;
            if (!done)
                out.push_back(keyLine);
            done = true;
            out.push_back(std::move(line));
        } else if (ParseKeyLine(line, parsed) && parsed.key == key) {
            out.push_back(keyLine);
            done = true;
        } else if (!parsed.key.empty() && parsed.hasEquals) {
            out.push_back(NormalKeyLine(line, parsed));
        } else {
            out.push_back(std::move(line));
        }
    }
    if (!done) {
        if (!inSection)
            out.push_back(std::string("[") + section + "]");
        out.push_back(keyLine);
    }
    lines.swap(out);
}

std::string FormatLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && IsHeader(lines[i]))
            text += '\n';
        text += lines[i];
        text += '\n';
    }
    return text;
}

// Writes text to "<file>.tmp", forces it to disk and renames it over file.
bool ReplaceFile(const char* file, const std::string& text)
{
    std::string temp = std::string(file) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        LogOrPrintf("inifile: cannot create '%s'\n", temp.c_str());
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), file) != 0) {
        LogOrPrintf("inifile: cannot write '%s'\n", file);
        remove(temp.c_str());
        return false;
    }
    return true;
}

int WriteStringImpl(const char* section, const char* key, const char* value, const char* file)
{
    std::string header = std::string("[") + section + "]";
    std::string keyLine = std::string(key) + "=" + value;
    if (!WriteArgumentsValid(section, key, value, keyLine))
        return 0;

    FILE* in = fopen(file, "rb");
    if (!in) {
        if (errno != ENOENT) {
            LogOrPrintf("inifile: cannot read '%s'\n", file);
            return 0;
        }
        return ReplaceFile(file, header + "\n" + keyLine + "\n") ? 1 : 0;
    }
    std::string text;
    bool readOk = ReadAll(in, text);
    fclose(in);
    if (!readOk) {
        LogOrPrintf("inifile: cannot read '%s'\n", file);
        return 0;
    }
    // A file that may not be written keeps its content, as an in-place
    // rewrite would; the rename below would otherwise bypass that.
    FILE* probe = fopen(file, "r+b");
    if (!probe)
        return 0;
    fclose(probe);

    std::vector<std::string> lines = SplitTrimmedLines(text);
    RewriteLines(lines, header, section, key, keyLine);
    return ReplaceFile(file, FormatLines(lines)) ? 1 : 0;
}

} // namespace

void TrimLeft(char* buffer, size_t length)
{
    size_t end = strnlen(buffer, length);
    size_t skip = 0;
    while (skip < end && buffer[skip] == ' ')
        ++skip;
    memmove(buffer, buffer + skip, end - skip);
    buffer[end - skip] = '\0';
}

void TrimRight(char* text)
{
    size_t end = strlen(text);
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    text[end] = '\0';
}

int NQIniFuncs::GetString(const char* section, const char* key, const char* defaultText,
                          char* buffer, unsigned size, const char* file)
{
    if (size == 0 || !section || !key || !defaultText || !buffer || !file)
        return 0;
    RaylibFile* f = rlfopen(file, nullptr, nullptr);
    if (!f)
        return StoreText(defaultText, strlen(defaultText), buffer, size);
    std::string value;
    bool found = FindValue(f, std::string("[") + section + "]", key, value);
    rlfclose(f);
    if (!found)
        return StoreText(defaultText, strlen(defaultText), buffer, size);
    return StoreText(value.c_str(), strlen(value.c_str()), buffer, size);
}

int NQIniFuncs::GetInt(const char* section, const char* key, int defaultValue, const char* file)
{
    char defaultText[32];
    char value[32];
    snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    value[0] = '\0';
    GetString(section, key, defaultText, value, sizeof value, file);
    return atoi(value);
}

int NQIniFuncs::WriteString(const char* section, const char* key, const char* value, const char* file)
{
    if (!section || !key || !value || !file)
        return 0;
    try {
        return WriteStringImpl(section, key, value, file);
    } catch (const std::bad_alloc&) {
        NQAssertFail("inidata", "nq/kernel/inifile", 355);
    }
}

int NQIniFuncs::WriteInt(const char* section, const char* key, int value, const char* file)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    return WriteString(section, key, text, file);
}

NQIniFuncsIF* GetNQIniFuncs()
{
    // Never destroyed: plug-ins and static destructors may still use it.
    static NQIniFuncsIF* const instance = new NQIniFuncs;
    return instance;
}

namespace {
// Makes the service before main, so settings can be read from its first line.
[[maybe_unused]] NQIniFuncsIF* const g_makeIniFuncs = GetNQIniFuncs();
} // namespace
