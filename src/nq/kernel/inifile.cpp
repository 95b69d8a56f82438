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
// is written to a temporary file of its own beside the file ("<file>.tmp."
// and six random characters, made exclusively, so no stale file or link of
// that name is followed), flushed to disk and renamed over the old file, so
// a crash at any point leaves either the old or the new file; the new file
// keeps the old one's permissions (0600 for a new file). A settings file
// that is a symbolic link is written through: the link is followed to its
// target, and the temporary file goes beside the target. A failed write
// removes its temporary file. A write whose new text equals the file's text
// leaves the file untouched. Lines of any length stay whole.
//
// Section names are compared whole, however long: a name cut short for the
// comparison would match a different section and never find the header that a
// write appends. A file that exists but cannot be read is never replaced by a
// new one holding only the written key.
#include "nq/kernel/inifile.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Chunk size handed to rlfgets; lines longer than this are joined again.
constexpr int kReadChunk = 767;

std::string_view TrimmedView(std::string_view line)
{
    size_t begin = 0;
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return line.substr(begin, end - begin);
}

void TrimLine(std::string& line)
{
    std::string_view trimmed = TrimmedView(line);
    size_t begin = static_cast<size_t>(trimmed.data() - line.data());
    line.erase(begin + trimmed.size());
    line.erase(0, begin);
}

bool IsHeader(std::string_view trimmed)
{
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']';
}

// The key of a trimmed line is its first run of characters other than '='
// (leading '=' are passed over), trailing blanks removed; the rest is what
// follows the '=' that ends that run. A line of nothing but '=' has no key.
// Both are views into the parsed line, valid while it is.
struct KeyLine {
    std::string_view key;
    bool hasEquals = false;
    std::string_view rest; // after the '='
};

bool ParseKeyLine(std::string_view line, KeyLine& out)
{
    size_t begin = line.find_first_not_of('=');
    if (begin == std::string_view::npos)
        return false;
    size_t eq = line.find('=', begin);
    out.hasEquals = eq != std::string_view::npos;
    size_t end = out.hasEquals ? eq : line.size();
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    out.key = line.substr(begin, end - begin);
    out.rest = out.hasEquals ? line.substr(eq + 1) : std::string_view();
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

// Calls visit with each key line of the first occurrence of the section, in
// file order, until it returns true.
template <class Visit>
void VisitSection(RaylibFile* f, const std::string& header, Visit visit)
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
            return;
        KeyLine parsed;
        if (ParseKeyLine(line, parsed) && visit(parsed))
            return;
    }
}

// The value a key line gives, leading blanks skipped; empty for "key" and
// "key=", which read as the default.
std::string ValueOf(const KeyLine& parsed)
{
    size_t start = parsed.rest.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(parsed.rest.substr(start));
}

// The value of the first line of key in the first occurrence of the section,
// empty when there is none.
std::string FindValue(RaylibFile* f, const std::string& header, const char* key)
{
    std::string value;
    VisitSection(f, header, [&](const KeyLine& parsed) {
        if (parsed.key != key)
            return false;
        value = ValueOf(parsed);
        return true;
    });
    return value;
}

int StoreValueOrDefault(const std::string& value, const char* defaultText, char* buffer, unsigned size)
{
    const char* text = value.empty() ? defaultText : value.c_str();
    return StoreText(text, strlen(text), buffer, size);
}

// GetInt's rule for a GetString-like read(defaultText, buffer, size): the
// value read into 32 characters, the default formatted by "%d", then atoi.
template <class Read>
int ReadInt(int defaultValue, Read read)
{
    char defaultText[32];
    char value[32];
    snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    value[0] = '\0';
    read(defaultText, value, static_cast<unsigned>(sizeof value));
    return atoi(value);
}

std::string HeaderOf(const char* section)
{
    return std::string("[") + section + "]";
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

// Plain descriptors rather than stdio streams: a save rewrites the file once
// per key, and a stream would allocate and fill a buffer each time.
bool ReadAll(int fd, std::string& text)
{
    char block[8192];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n > 0)
            text.append(block, static_cast<size_t>(n));
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// The file's lines as a rewrite works on them: views into the text without
// its carriage returns, or into the lines the rewrite makes. A save rewrites
// the file once per key, so its lines are not copied one by one.
struct FileLines {
    std::string clean;
    std::deque<std::string> made;  // a deque keeps the views into it valid
    std::vector<std::string_view> lines;

    std::string_view Make(std::string line)
    {
        made.push_back(std::move(line));
        return made.back();
    }
};

// Cuts the file into lines the way the reader sees them: a line feed or a NUL
// byte ends a line and carriage returns are dropped wherever they stand, so a
// rewrite agrees with what GetString reads. Lines are trimmed; empty ones
// are dropped.
void SplitTrimmedLines(const std::string& text, FileLines& file)
{
    file.clean = text;
    file.clean.erase(std::remove(file.clean.begin(), file.clean.end(), '\r'), file.clean.end());
    const std::string_view all(file.clean);
    for (size_t start = 0; start <= all.size();) {
        size_t end = std::min(all.find_first_of(std::string_view("\n\0", 2), start), all.size());
        std::string_view line = TrimmedView(all.substr(start, end - start));
        if (!line.empty())
            file.lines.push_back(line);
        start = end + 1;
    }
}

// The key line in its normal form "key=rest", or the line as it stands when
// that form would read back otherwise: dropping leading '=' can leave a line
// that is a header ("=[x=]" -> "[x=]") or whose key loses its leading blanks.
std::string_view NormalKeyLine(std::string_view line, const KeyLine& parsed, FileLines& file)
{
    // Most lines are in that form already, after any earlier rewrite.
    if (parsed.key.data() == line.data() && parsed.rest.data() == line.data() + parsed.key.size() + 1)
        return line;
    std::string normal = std::string(parsed.key) + "=" + std::string(parsed.rest);
    std::string trimmed = normal;
    TrimLine(trimmed);
    KeyLine again;
    if (IsHeader(trimmed) || !ParseKeyLine(trimmed, again) || again.key != parsed.key || again.rest != parsed.rest)
        return line;
    return file.Make(std::move(normal));
}

// Applies one key write to the file's lines (see the drawing at the top).
void RewriteLines(FileLines& file, const std::string& header, const char* section, const char* key,
                  const std::string& keyLine)
{
    std::vector<std::string_view> out;
    out.reserve(file.lines.size() + 3);
    bool inSection = false, done = false;
    for (std::string_view line : file.lines) {
        if (!inSection) {
            inSection = line == header;
            out.push_back(line);
            continue;
        }
        KeyLine parsed;
        if (IsHeader(line)) {
            inSection = false;
            if (!done)
                out.push_back(keyLine);
            done = true;
            out.push_back(line);
        } else if (ParseKeyLine(line, parsed) && parsed.key == key) {
            out.push_back(keyLine);
            done = true;
        } else if (!parsed.key.empty() && parsed.hasEquals) {
            out.push_back(NormalKeyLine(line, parsed, file));
        } else {
            out.push_back(line);
        }
    }
    if (!done) {
        if (!inSection)
            out.push_back(file.Make(std::string("[") + section + "]"));
        out.push_back(keyLine);
    }
    file.lines.swap(out);
}

std::string FormatLines(const std::vector<std::string_view>& lines)
{
    size_t size = 0;
    for (std::string_view line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && IsHeader(lines[i]))
            text += '\n';
        text += lines[i];
        text += '\n';
    }
    return text;
}

// Links followed before a chain is taken for a loop (the system's own limit).
constexpr int kMaxLinkHops = 40;

// The file that path names once symbolic links are followed, a relative link
// read from its own directory; the path itself when it is no link (or names
// nothing yet). False for a chain of links too long to follow.
bool ResolveLinks(const char* path, std::string& target)
{
    target = path;
    char link[PATH_MAX];
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n < 0)
            return true;
        if (static_cast<size_t>(n) == sizeof link)
            return false;
        std::string to(link, static_cast<size_t>(n));
        size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    return false;
}

// Writes text to a new temporary file beside file, forces it to disk and
// renames it over file. The new file gets the permissions of old, or
// mkstemp's 0600 without one. The temporary file is removed when any step
// fails.
bool ReplaceFile(const std::string& file, const std::string& text, const struct stat* old)
{
    std::string temp = file + ".tmp.XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        LogOrPrintf("inifile: cannot create a temporary file for '%s'\n", file.c_str());
        return false;
    }
    bool ok = !old || fchmod(fd, old->st_mode & 0777) == 0;
    ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        LogOrPrintf("inifile: cannot write '%s'\n", file.c_str());
        unlink(temp.c_str());
        return false;
    }
    return true;
}

enum class OldFile { kMissing, kRead, kFailed };

// Reads the settings file at target (file as the caller named it, for the
// log) before a rewrite: its text and its status. kFailed when it exists but
// cannot be read, or may not be written.
OldFile ReadOldFile(const std::string& target, const char* file, std::string& text, struct stat& status)
{
    int in = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT)
            return OldFile::kMissing;
        LogOrPrintf("inifile: cannot read '%s'\n", file);
        return OldFile::kFailed;
    }
    bool readOk = fstat(in, &status) == 0 && ReadAll(in, text);
    close(in);
    if (!readOk) {
        LogOrPrintf("inifile: cannot read '%s'\n", file);
        return OldFile::kFailed;
    }
    // A file that may not be written keeps its content, as an in-place
    // rewrite would; the rename would otherwise bypass that.
    int probe = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0)
        return OldFile::kFailed;
    close(probe);
    return OldFile::kRead;
}

int WriteStringImpl(const char* section, const char* key, const char* value, const char* file)
{
    std::string header = HeaderOf(section);
    std::string keyLine = std::string(key) + "=" + value;
    if (!WriteArgumentsValid(section, key, value, keyLine))
        return 0;
    // A linked settings file is rewritten at its target; the link stays.
    std::string target;
    if (!ResolveLinks(file, target)) {
        LogOrPrintf("inifile: cannot write '%s': its symbolic links cannot be followed\n", file);
        return 0;
    }
    std::string text;
    struct stat status;
    OldFile old = ReadOldFile(target, file, text, status);
    if (old == OldFile::kFailed)
        return 0;
    if (old == OldFile::kMissing)
        return ReplaceFile(target, header + "\n" + keyLine + "\n", nullptr) ? 1 : 0;

    // keyLine outlives the views to it that the rewrite adds.
    FileLines lines;
    SplitTrimmedLines(text, lines);
    RewriteLines(lines, header, section, key, keyLine);
    std::string rewritten = FormatLines(lines.lines);
    // A file that already holds exactly the new text is left as it is: a
    // save writes back many values that have not changed.
    if (rewritten == text)
        return 1;
    return ReplaceFile(target, rewritten, &status) ? 1 : 0;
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
    std::string value;
    if (RaylibFile* f = rlfopen(file, nullptr, nullptr)) {
        value = FindValue(f, HeaderOf(section), key);
        rlfclose(f);
    }
    return StoreValueOrDefault(value, defaultText, buffer, size);
}

int NQIniFuncs::GetInt(const char* section, const char* key, int defaultValue, const char* file)
{
    return ReadInt(defaultValue, [&](const char* defaultText, char* buffer, unsigned size) {
        return GetString(section, key, defaultText, buffer, size, file);
    });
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

IniSection::IniSection(const char* section, const char* file) : readable(section && file)
{
    if (!readable)
        return;
    RaylibFile* f = rlfopen(file, nullptr, nullptr);
    if (!f)
        return;
    // emplace keeps a key's first line, the one GetString finds.
    VisitSection(f, HeaderOf(section), [this](const KeyLine& parsed) {
        values.emplace(parsed.key, ValueOf(parsed));
        return false;
    });
    rlfclose(f);
}

int IniSection::GetString(const char* key, const char* defaultText, char* buffer, unsigned size) const
{
    if (size == 0 || !readable || !key || !defaultText || !buffer)
        return 0;
    auto it = values.find(std::string_view(key));
    return StoreValueOrDefault(it == values.end() ? std::string() : it->second, defaultText, buffer, size);
}

int IniSection::GetInt(const char* key, int defaultValue) const
{
    return ReadInt(defaultValue, [&](const char* defaultText, char* buffer, unsigned size) {
        return GetString(key, defaultText, buffer, size);
    });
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
