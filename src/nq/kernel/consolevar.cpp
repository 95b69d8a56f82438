// Console variables and their "set" lines.
//
// Saved line per variable (flag bit 0 clear), in table order:
//
//     set <name> "<value>"
//
//   int "%d", unsigned "%u", float and double "%f" (or, when "%f" would not
//   read back as the same number, the shortest exact form "%.9g"/"%.17g"),
//   string as it is. Values are written as one console word that the command
//   line parser reads back unchanged: between double quotes, or single quotes
//   when the value holds a double quote. A value that no form can carry (a
//   line break, or both kinds of quote with a blank or ';') is not written,
//   so nothing in it can ever run as a command.
#include "nq/kernel/consolevar.h"

#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// "%f" when it reads back as the same value, else a form that does.
std::string FormatFloat(double value, bool isFloat)
{
    char text[512];
    snprintf(text, sizeof text, "%f", value);
    double back = atof(text);
    if (isFloat ? SameNumber(static_cast<float>(back), value) : SameNumber(back, value))
        return text;
    snprintf(text, sizeof text, isFloat ? "%.9g" : "%.17g", value);
    return text;
}

// The value as the text between the quotes of its "set" line.
std::string SavedValueText(const ConsoleVariable& v)
{
    char text[64];
    switch (v.type) {
    case kCVarInt:
        snprintf(text, sizeof text, "%d", *static_cast<int32_t*>(v.value));
        return text;
    case kCVarFloat:
        return FormatFloat(*static_cast<float*>(v.value), true);
    case kCVarDouble:
        return FormatFloat(*static_cast<double*>(v.value), false);
    case kCVarUnsigned:
        snprintf(text, sizeof text, "%u", *static_cast<uint32_t*>(v.value));
        return text;
    default: {
        const char* s = static_cast<const char*>(v.value);
        return std::string(s, strnlen(s, kCVarStringSize - 1));
    }
    }
}

void SaveVariable(FILE* f, const ConsoleVariable& v)
{
    if ((v.flags & kCVarNoSave) || v.type < kCVarInt || v.type > kCVarUnsigned)
        return;
    std::string name, value;
    if (!AppendConsoleWord(name, v.name, false) || !AppendConsoleWord(value, SavedValueText(v).c_str(), true)) {
        if (GameLog* log = GetGameLog())
            LogPrintf(log, "set: '%s' not saved: its value cannot be written as one console line\n", v.name);
        return;
    }
    fprintf(f, "set %s %s\n", name.c_str(), value.c_str());
}

} // namespace

ConsoleVariableTable::~ConsoleVariableTable()
{
    for (ConsoleVariable& v : variables_)
        NQFree(v.name);
}

void ConsoleVariableTable::Add(const char* name, void* value, int type, ConsoleVariableCallback callback,
                               const char* changeEvent, uint8_t flags)
{
    if (!name)
        return;
    variables_.push_back(ConsoleVariable{NQStrDup(name), value, changeEvent, callback, flags, type});
}

ConsoleVariable* ConsoleVariableTable::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (ConsoleVariable& v : variables_)
        if (strcmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

int ConsoleVariableTable::Remove(const char* name)
{
    ConsoleVariable* v = Find(name);
    if (!v)
        return 0;
    NQFree(v->name);
    variables_.erase(variables_.begin() + (v - variables_.data()));
    return 1;
}

int ConsoleVariableTable::SetFromString(const char* name, const char* text)
{
    ConsoleVariable* v = Find(name);
    if (!v)
        return 0;
    if (!text)
        text = "";
    switch (v->type) {
    case kCVarInt:
        // atoi's reading, without its undefined behaviour on overflow.
        *static_cast<int32_t*>(v->value) = static_cast<int32_t>(strtol(text, nullptr, 10));
        break;
    case kCVarFloat:
        *static_cast<float*>(v->value) = static_cast<float>(atof(text));
        break;
    case kCVarDouble:
        *static_cast<double*>(v->value) = atof(text);
        break;
    case kCVarString: {
        char* buf = static_cast<char*>(v->value);
        size_t n = strnlen(text, kCVarStringSize - 1);
        memcpy(buf, text, n);
        buf[n] = '\0';
        buf[kCVarStringSize - 1] = '\0';
        break;
    }
    case kCVarUnsigned: {
        // Every value the variable can hold reads back; negative text is refused.
        long long n = strtoll(text, nullptr, 10);
        if (n < 0 || n > static_cast<long long>(UINT32_MAX))
            return 0;
        *static_cast<uint32_t*>(v->value) = static_cast<uint32_t>(n);
        break;
    }
    default:
        break;
    }
    if (v->changeCallback)
        v->changeCallback(v, v->changeEvent);
    return 1;
}

int ConsoleVariableTable::GetAsString(const char* name, char* buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    ConsoleVariable* v = Find(name);
    if (!v)
        return 0;
    switch (v->type) {
    case kCVarInt:
        snprintf(buf, size, "%d", *static_cast<int32_t*>(v->value));
        break;
    case kCVarFloat:
        snprintf(buf, size, "%f", *static_cast<float*>(v->value));
        break;
    case kCVarDouble:
        snprintf(buf, size, "%f", *static_cast<double*>(v->value));
        break;
    case kCVarString: {
        const char* s = static_cast<const char*>(v->value);
        snprintf(buf, size, "'%.*s'", static_cast<int>(strnlen(s, kCVarStringSize - 1)), s);
        break;
    }
    case kCVarUnsigned:
        snprintf(buf, size, "%u", *static_cast<uint32_t*>(v->value));
        break;
    default:
        break;
    }
    return 1;
}

int ConsoleVariableTable::Save(const char* path, int mode)
{
    if (!path)
        return 0;
    FILE* f = fopen(path, mode == 1 ? "w" : "a");
    if (!f)
        return 0;
    for (const ConsoleVariable& v : variables_)
        SaveVariable(f, v);
    return fclose(f);
}
