// iup.Scanf: a data-entry form described by a format text, and iup.GetText.
//
// The format, lines ended by '\n' (text after the last '\n' is ignored):
//
//   title\n
//   prompt%MAX.VISIBLE%conversion\n        one line per field
//
//   MAX, VISIBLE   decimal, 1..32767: the field's maximum characters and
//                  its visible width
//   conversion     at most 31 characters, exactly one printf conversion and
//                  nothing after it:
//                  % flags* width? (. precision?)? modifier? letter
//                  width and precision are digits (no '*'), at most 32767
//
//   letter       class     modifiers  flags      read back
//   d u          integer   h l        - + space 0   base 10 (%d)
//   i o x X      integer   h l        - + space 0 # (o x X)  base by prefix (%i)
//   e E f g G    floating  l L        - + space 0 #  %g / %lg / %Lg
//   s            text      none       -          the text as typed
//
// Anything else in a field line stops the call: no dialog, no values. The
// initial text is formatted from the validated parts (never from the
// script's text) into the field's buffer of MAX + 1 bytes, cut when longer.
// Numbers are clamped into the conversion's type before formatting. A text
// that does not read back as its number (no digits, or outside the type's
// range) gives nil for that field.
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "iup/iup.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iupluaint.h"
#include "nq/kernel/gamelog.h"

namespace {

constexpr int kMaxFieldChars = 32767;
constexpr size_t kMaxConversionLength = 31;

enum class Kind { Signed, Unsigned, Float, Text };

struct Letter {
    char letter;
    Kind kind;
    int base;               // read-back base of integers (0: by prefix)
    const char* modifiers;  // allowed length modifiers
    const char* flags;      // allowed flags
};
const Letter kLetters[] = {
    {'d', Kind::Signed, 10, "hl", "-+ 0"},    {'u', Kind::Unsigned, 10, "hl", "-+ 0"},
    {'i', Kind::Signed, 0, "hl", "-+ 0"},     {'o', Kind::Unsigned, 0, "hl", "-+ 0#"},
    {'x', Kind::Unsigned, 0, "hl", "-+ 0#"},  {'X', Kind::Unsigned, 0, "hl", "-+ 0#"},
    {'e', Kind::Float, 0, "lL", "-+ 0#"},     {'E', Kind::Float, 0, "lL", "-+ 0#"},
    {'f', Kind::Float, 0, "lL", "-+ 0#"},     {'g', Kind::Float, 0, "lL", "-+ 0#"},
    {'G', Kind::Float, 0, "lL", "-+ 0#"},     {'s', Kind::Text, 0, "", "-"},
};

const Letter* FindLetter(char c)
{
    for (const Letter& l : kLetters)
        if (l.letter == c)
            return &l;
    return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to 5 digits at *at as a number up to kMaxFieldChars; an empty
// run is allowed (and gives 0) only when allowEmpty.
bool ReadNumber(std::string_view text, size_t* at, int* value, bool allowEmpty)
{
    size_t start = *at;
    long n = 0;
    while (*at < text.size() && IsDigit(text[*at])) {
        if (*at - start >= 5)
            return false;
        n = n * 10 + (text[*at] - '0');
        ++*at;
    }
    if (*at == start) {
        *value = 0;
        return allowEmpty;
    }
    if (n > kMaxFieldChars)
        return false;
    *value = static_cast<int>(n);
    return true;
}

struct Conversion {
    const Letter* letter = nullptr;
    char modifier = 0;   // 0, 'h', 'l' or 'L'
    std::string format;  // rebuilt from the parts: "%" flags width .precision modifier letter
};

// The conversion text starts at its '%' and runs to the end of the line.
bool ParseConversion(std::string_view text, Conversion* out)
{
    if (text.size() < 2 || text.size() > kMaxConversionLength || text[0] != '%')
        return false;
    const Letter* letter = FindLetter(text.back());
    if (!letter)
        return false;
    std::string format = "%";
    size_t at = 1;
    while (at < text.size() && strchr("-+ 0#", text[at])) {
        if (!strchr(letter->flags, text[at]))
            return false;
        format += text[at++];
    }
    int width = 0, precision = 0;
    size_t widthStart = at;
    if (!ReadNumber(text, &at, &width, true))
        return false;
    if (at > widthStart)
        format += std::to_string(width);
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!ReadNumber(text, &at, &precision, true))
            return false;
        format += '.';
        format += std::to_string(precision);
    }
    char modifier = 0;
    if (at + 1 < text.size()) {
        modifier = text[at++];
        if (!strchr(letter->modifiers, modifier) || modifier == 0)
            return false;
        format += modifier;
    }
    if (at + 1 != text.size())
        return false;
    format += letter->letter;
    out->letter = letter;
    out->modifier = modifier;
    out->format = std::move(format);
    return true;
}

struct Field {
    std::string prompt;
    int maxchars = 0;
    int visible = 0;
    Conversion conversion;
    std::vector<char> text;   // maxchars + 1 bytes, zero-filled
};

// prompt%MAX.VISIBLE%conversion (the line without its '\n').
bool ParseFieldLine(std::string_view line, Field* field)
{
    size_t percent = line.find('%');
    if (percent == std::string_view::npos)
        return false;
    field->prompt = std::string(line.substr(0, percent));
    size_t at = percent + 1;
    if (!ReadNumber(line, &at, &field->maxchars, false) || at >= line.size() || line[at] != '.')
        return false;
    ++at;
    if (!ReadNumber(line, &at, &field->visible, false))
        return false;
    if (field->maxchars < 1 || field->visible < 1 || at >= line.size() || line[at] != '%')
        return false;
    return ParseConversion(line.substr(at), &field->conversion);
}

long long Clamp(double v, long long lo, long long hi)
{
    if (v != v)
        return 0;
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(v);
}

// Argument n as a number; absent or not convertible: 0.
double NumberArgument(lua_State* L, int n) { return n <= lua_gettop(L) ? lua_tonumber(L, n) : 0; }

// Argument n as text without raising: strings as they are, numbers as Lua
// prints them, anything else empty.
std::string TextArgument(lua_State* L, int n)
{
    if (n > lua_gettop(L))
        return {};
    if (lua_type(L, n) == LUA_TNUMBER) {
        char number[64];
        snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, n));
        return number;
    }
    if (lua_type(L, n) != LUA_TSTRING)
        return {};
    size_t length = 0;
    const char* s = lua_tolstring(L, n, &length);
    return std::string(s, strnlen(s, length));
}

// The field's rebuilt format with one argument of the type it names.
template <typename T>
void Format(Field& f, T value)
{
    snprintf(f.text.data(), f.text.size(), f.conversion.format.c_str(), value);
}

void FormatInteger(Field& f, double v)
{
    bool isUnsigned = f.conversion.letter->kind == Kind::Unsigned;
    if (f.conversion.modifier == 'l') {
        long n = static_cast<long>(Clamp(v, LONG_MIN, LONG_MAX));
        if (isUnsigned)
            Format(f, static_cast<unsigned long>(n));
        else
            Format(f, n);
    } else {
        int n = f.conversion.modifier == 'h' ? static_cast<int>(Clamp(v, SHRT_MIN, SHRT_MAX))
                                             : static_cast<int>(Clamp(v, INT_MIN, INT_MAX));
        if (isUnsigned)
            Format(f, f.conversion.modifier == 'h' ? static_cast<unsigned>(static_cast<unsigned short>(n))
                                                   : static_cast<unsigned>(n));
        else
            Format(f, n);
    }
}

void FormatFloat(Field& f, double v)
{
    if (f.conversion.modifier == 'L') {
        Format(f, static_cast<long double>(v));
    } else if (f.conversion.modifier == 'l') {
        Format(f, v);
    } else {
        // Single precision; beyond its range the value is an infinity.
        float single = std::fabs(v) > FLT_MAX && std::isfinite(v) ? (v > 0 ? HUGE_VALF : -HUGE_VALF)
                                                                  : static_cast<float>(v);
        Format(f, static_cast<double>(single));
    }
}

void FormatInitial(lua_State* L, int argument, Field& f)
{
    f.text.assign(static_cast<size_t>(f.maxchars) + 1, 0);
    switch (f.conversion.letter->kind) {
    case Kind::Signed:
    case Kind::Unsigned:
        FormatInteger(f, NumberArgument(L, argument));
        break;
    case Kind::Float:
        FormatFloat(f, NumberArgument(L, argument));
        break;
    case Kind::Text:
        Format(f, TextArgument(L, argument).c_str());
        break;
    }
}

// Reads text back as the field's conversion and pushes the value; nil when
// it holds no number of the conversion's type.
void PushValue(lua_State* L, const Field& f, const char* text)
{
    if (!text)
        text = "";
    const Conversion& c = f.conversion;
    char* end = nullptr;
    errno = 0;
    if (c.letter->kind == Kind::Text) {
        lua_pushstring(L, text);
    } else if (c.letter->kind == Kind::Float) {
        double v = c.modifier == 'L'   ? static_cast<double>(strtold(text, &end))
                   : c.modifier == 'l' ? strtod(text, &end)
                                       : static_cast<double>(strtof(text, &end));
        if (end == text)
            lua_pushnil(L);
        else
            lua_pushnumber(L, v);
    } else {
        long v = strtol(text, &end, c.letter->base);
        long lo = c.modifier == 'h' ? SHRT_MIN : c.modifier == 'l' ? LONG_MIN : INT_MIN;
        long hi = c.modifier == 'h' ? SHRT_MAX : c.modifier == 'l' ? LONG_MAX : INT_MAX;
        if (end == text || errno == ERANGE || v < lo || v > hi)
            lua_pushnil(L);
        else
            lua_pushnumber(L, static_cast<lua_Number>(v));
    }
}

// The fields of the format, each with its initial text from the arguments
// after the format; false (logged) when a field line breaks the syntax.
bool ReadForm(lua_State* L, std::string_view format, size_t count, std::vector<Field>* fields)
{
    size_t at = format.find('\n') + 1;
    fields->resize(count);
    for (size_t i = 0; i < count; ++i) {
        size_t end = format.find('\n', at);
        std::string_view line = format.substr(at, end - at);
        if (!ParseFieldLine(line, &(*fields)[i])) {
            LogOrPrintf("IupScanf: field line %zu \"%.*s\" breaks the field syntax\n", i + 1,
                        static_cast<int>(std::min<size_t>(line.size(), 80)), line.data());
            return false;
        }
        FormatInitial(L, static_cast<int>(i) + 2, (*fields)[i]);
        at = end + 1;
    }
    return true;
}

// Shows the form; on OK pushes one value per field and returns the count.
int RunForm(lua_State* L, const std::string& title, std::vector<Field>& fields)
{
    const size_t n = fields.size();
    std::vector<int> maxchars(n), visible(n);
    std::vector<const char*> prompts(n);
    std::vector<char*> values(n);
    for (size_t i = 0; i < n; ++i) {
        maxchars[i] = fields[i].maxchars;
        visible[i] = fields[i].visible;
        prompts[i] = fields[i].prompt.c_str();
        values[i] = fields[i].text.data();
    }
    int status = iupDataEntry(static_cast<int>(n), maxchars.data(), visible.data(), title.c_str(), prompts.data(),
                              values.data());
    if (status == -2)
        return 0;
    // The form handed back a new copy of every field's text.
    int pushed = 0;
    for (size_t i = 0; i < n; ++i) {
        if (status > 0) {
            PushValue(L, fields[i], values[i]);
            ++pushed;
        }
        free(values[i]);
    }
    return pushed;
}

}  // namespace

int iupluaScanf(lua_State* L)
{
    if (!lua_isstring(L, 1)) {
        lua_pushstring(L, "IupScanf: incorrect arguments to function");
        return lua_error(L);
    }
    size_t length = 0;
    const char* raw = lua_tolstring(L, 1, &length);
    std::string_view format(raw, strnlen(raw, length));
    size_t newlines = 0;
    for (char c : format)
        newlines += c == '\n';
    if (newlines < 2)
        return 0;
    const size_t count = newlines - 1;
    if (count > static_cast<size_t>(INT_MAX - 8) || !lua_checkstack(L, static_cast<int>(count) + 8)) {
        LogOrPrintf("IupScanf: refused a form of %zu fields\n", count);
        return 0;
    }
    std::vector<Field> fields;
    std::string title(format.substr(0, format.find('\n')));
    if (!ReadForm(L, format, count, &fields))
        return 0;
    return RunForm(L, title, fields);
}

// iup.GetText(title, text) -> status, and the edited text after OK.
int iupluaGetText(lua_State* L)
{
    const char* title = iuplua_optstring(L, 1, "");
    const char* text = iuplua_optstring(L, 2, "");
    char* edited = nullptr;
    int status = IupGetText(title, text, &edited);
    lua_pushnumber(L, status);
    if (!edited)
        return 1;
    lua_pushstring(L, edited);
    free(edited);
    return 2;
}
