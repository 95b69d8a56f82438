// The headless driver's program language: the parser of program files and
// the driver's compile step (headlessprogram.h describes the language).
#include "drivers/nqglheadless/headlessprogram.h"

#include <cctype>
#include <cstring>

#include "drivers/nqglheadless/headlessgl.h"

namespace headless {
namespace {

// The limit applies to the part before any "[n]"; the bracket and count are checked separately
// below.
constexpr size_t kMaxNameLength = 63;
constexpr long kMaxArraySize = 4096;

// section_ holds either these values or the ProgramKind values 0 and 1, so these two sit outside
// that range; seen_ is indexed by the kind values only.
enum Section { kNoSection = -1, kEnded = 2 };

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "name" or "name[n]", n from 1 to kMaxArraySize without leading zeros.
bool IsParameterName(const std::string& word)
{
    size_t bracket = word.find('[');
    std::string base = word.substr(0, bracket);
    if (base.empty() || base.size() > kMaxNameLength || !IsNameStart(base[0]))
        return false;
    for (char c : base)
        if (!IsNameChar(c))
            return false;
    if (bracket == std::string::npos)
        return true;
    // count keeps the closing bracket, so sizes 2 to 5 allow one to four digits and the stol below
    // cannot overflow. For example, "m[8]" gives "8]" and passes, "m[]" is too short, "m[08]" is
    // refused for its leading zero, and "m[8]x" fails the ']' test.
    std::string count = word.substr(bracket + 1);
    if (count.size() < 2 || count.size() > 5 || count.back() != ']' || count[0] == '0')
        return false;
    count.pop_back();
    for (char c : count)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return std::stol(count) <= kMaxArraySize;
}

// The words of one line, without its comment.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    // A '#' starts a comment anywhere on the line, even inside a word; with no '#', npos keeps the
    // whole line.
    size_t end = line.find('#');
    std::string text = line.substr(0, end);
    for (size_t at = 0; at < text.size();) {
        // Tabs and carriage returns separate words like spaces, so lines ending in "\r\n" split
        // the same way as lines ending in "\n".
        at = text.find_first_not_of(" \t\r", at);
        if (at == std::string::npos)
            break;
        size_t stop = text.find_first_of(" \t\r", at);
        if (stop == std::string::npos)
            stop = text.size();
        words.push_back(text.substr(at, stop - at));
        at = stop;
    }
    return words;
}

// Returns true only when every byte is printable or a tab, CR or LF, and at least one byte is not
// whitespace; empty or all-blank source is refused.
bool IsText(const char* source, size_t length)
{
    bool blank = true;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
        blank = blank && std::isspace(c);
    }
    return !blank;
}

// Reads a declared program file, keeping the parameters of the section of
// kind. One call per file; the states are: before the "hlprogram" line, in
// no section, in the vertex or fragment section, after "end".
class Parser {
public:
    explicit Parser(int kind) : kind_(kind) {}

    bool Line(const std::vector<std::string>& words, std::string* error)
    {
        if (words.empty())
            return true;
        // The first line with words must be exactly "hlprogram 1"; any other first line fails
        // here. Once it has been seen, this branch is never taken again.
        if (!headerSeen_) {
            headerSeen_ = words.size() == 2 && words[0] == "hlprogram" && words[1] == "1";
            return headerSeen_ || Fail(error, "expected \"hlprogram 1\"");
        }
        if (section_ == kEnded)
            return Fail(error, "text after \"end\"");
        if (words.size() == 1 && words[0] == "end") {
            section_ = kEnded;
            return true;
        }
        // A section keyword switches sections even from inside another section; Enter refuses a
        // section that has already appeared.
        if (words.size() == 1 && (words[0] == "vertex" || words[0] == "fragment"))
            return Enter(words[0] == "vertex" ? kVertexProgramKind : kFragmentProgramKind, error);
        if (section_ == kNoSection)
            return Fail(error, "parameter outside a section");
        return Parameter(words, error);
    }

    bool Finish(std::string* error)
    {
        if (section_ != kEnded)
            return Fail(error, "missing \"end\"");
        if (!found_)
            return Fail(error, kind_ == kVertexProgramKind ? "no vertex section" : "no fragment section");
        return true;
    }

    ProgramTable table;

private:
    bool Fail(std::string* error, const char* what)
    {
        *error = what;
        return false;
    }

    bool Enter(int section, std::string* error)
    {
        if (seen_[section])
            return Fail(error, "section appears twice");
        seen_[section] = true;
        section_ = section;
        // found_ records whether the requested kind's section was ever entered; Finish reports its
        // absence.
        found_ = found_ || section == kind_;
        // Duplicate names are checked per section, so the same name may appear in both the vertex
        // and fragment sections.
        names_.clear();
        return true;
    }

    bool Parameter(const std::vector<std::string>& words, std::string* error)
    {
        const std::string& name = words[0];
        if (!IsParameterName(name))
            return Fail(error, "bad parameter name");
        // The second word is optional. With no second word the parameter is present in both
        // variants.
        if (words.size() > 2 || (words.size() == 2 && words[1] != "fog" && words[1] != "nofog"))
            return Fail(error, "expected \"fog\" or \"nofog\" after the name");
        for (const std::string& seen : names_)
            if (seen == name)
                return Fail(error, "parameter declared twice");
        names_.push_back(name);
        // Parameters of the other section are validated but not stored, so table indices follow
        // declaration order within the requested section alone.
        if (section_ == kind_) {
            // "fog" gives plain false and fog true, "nofog" gives plain true and fog false, and no
            // second word gives both true.
            bool fogOnly = words.size() == 2 && words[1] == "fog";
            bool plainOnly = words.size() == 2 && words[1] == "nofog";
            table.parameters.push_back({name, !fogOnly, !plainOnly});
        }
        return true;
    }

    int kind_;
    bool headerSeen_ = false;
    int section_ = kNoSection;
    bool seen_[2] = {false, false};
    bool found_ = false;
    std::vector<std::string> names_;  // of the current section
};

// True when the first line that is not blank or a comment starts with
// "hlprogram".
bool IsDeclared(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> words = Words(text.substr(at, end - at));
        if (!words.empty())
            return words[0] == "hlprogram";
        at = end + 1;
    }
    return false;
}

}  // namespace

int ProgramTable::Find(const char* name) const
{
    // A null name skips the loop and yields -1.
    for (size_t i = 0; name && i < parameters.size(); ++i)
        if (parameters[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool CompileProgramSource(const char* source, size_t length, int kind, std::shared_ptr<const ProgramTable>* table,
                          std::string* error)
{
    // The table is reset first, so every failure and every free-form text leaves *table null.
    table->reset();
    if (!source || !IsText(source, length)) {
        *error = "not a program text";
        return false;
    }
    std::string text(source, length);
    // Free-form text succeeds with a null table; the parser is never run on it.
    if (!IsDeclared(text))
        return true;
    Parser parser(kind);
    int lineNumber = 1;
    for (size_t at = 0; at <= text.size(); ++lineNumber) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (!parser.Line(Words(text.substr(at, end - at)), error)) {
            *error = "line " + std::to_string(lineNumber) + ": " + *error;
            return false;
        }
        at = end + 1;
    }
    if (!parser.Finish(error))
        return false;
    *table = std::make_shared<const ProgramTable>(std::move(parser.table));
    return true;
}

std::shared_ptr<const ProgramTable> LinkProgramTables(const ProgramTable* vertex, const ProgramTable* fragment)
{
    if (!vertex || !fragment)
        return nullptr;
    // Copying the vertex table keeps its locations unchanged; fragment-only names are appended
    // after them in fragment order.
    auto linked = std::make_shared<ProgramTable>(*vertex);
    for (const ProgramParameter& p : fragment->parameters) {
        int at = linked->Find(p.name.c_str());
        if (at < 0) {
            linked->parameters.push_back(p);
            continue;
        }
        // For a name in both tables, the presence flags are ORed: a name that is fog-only in one
        // program and nofog-only in the other ends up present in both variants.
        linked->parameters[size_t(at)].plain |= p.plain;
        linked->parameters[size_t(at)].fog |= p.fog;
    }
    return linked;
}

// ---------------------------------------------------------------------------
// The driver's side

const char* HeadlessGL::GetProgramSuffix(const char* name, int kind)
{
    std::lock_guard<std::mutex> guard(lock);
    Trace("GetProgramSuffix %s %d", name ? name : "null", kind);
    // The ".hl" suffix is offered only while the shaders state is set; otherwise null is returned.
    return states_[NQGL_STATE_SHADERS] ? ".hl" : nullptr;
}

bool HeadlessGL::CompileProgram(const char* operation, const char* source, uint32_t length, int kind,
                                std::shared_ptr<const ProgramTable>* table)
{
    // When shading is off, the && skips compiling, so this default message is the one logged.
    // Free-form source returns true with a null table.
    std::string error = "programmable shading is off";
    if (states_[NQGL_STATE_SHADERS] && CompileProgramSource(source, length, kind, table, &error))
        return true;
    Trace("%s -> null", operation);
    Log("Headless: %s refused: %s\n", operation, error.c_str());
    return false;
}

}  // namespace headless
