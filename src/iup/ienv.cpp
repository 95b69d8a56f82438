// Attributes: lookup through the class or driver, the element's own table,
// the ancestors (FONT and VISIBLE only) and the default; setting with the
// driver's veto and notification; the name=value scanner; typed reads; the
// listing; globals and the language.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/itable.h"
#include "nq/kernel/nqmalloc.h"

namespace {

constexpr size_t kListingSize = 10240;
constexpr size_t kTokenSize = 256;

Itable* gGlobalTable = nullptr;
const char* gLanguage = nullptr;

const char* const kPointerNames[] = {"CONID",   "WID",      "CONTEXT", "VISUAL",              "COLORMAP",
                                     "XDISPLAY", "XWINDOW", "XSCREEN", "iuplua_object_table", "lua5_state_context"};

// The leading decimal integer of a text, 0 when absent or not a number.
int LeadingInt(const char* value)
{
    int n = 0;
    if (value)
        sscanf(value, "%d", &n);
    return n;
}

bool IsTrueWord(const char* v)
{
    return strcmp(v, "YES") == 0 || strcmp(v, "ON") == 0;
}

// Formats into a string of any length (bounded by vsnprintf's count).
std::string FormatText(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// ---- Inherited answers noted during a walk -------------------------------------
//
// Invariant: an element is noted whenever a noted answer was taken through
// it (every element a noted climb passes is noted, and so is the one whose
// own value ended it). So a change at an element that is not noted changes no
// noted answer, and a change at a noted one drops all notes of that name.

enum InheritedName { kFont, kVisible, kInheritedNames };

// Climbs up to this many ancestors take no notes: in the trees dialogs are
// made of they are cheaper than noting.
constexpr int kShortClimb = 16;

struct InheritedNotes {
    int scopes = 0;
    std::unordered_map<const Ihandle*, char*> answers[kInheritedNames];
};
InheritedNotes gInherited;

// Which notes serve a name. The tables tell names apart by case, so only
// the names as written here are noted; other spellings climb as before.
int InheritedIndex(const char* name)
{
    if (!name)
        return -1;
    if (strcmp(name, "FONT") == 0)
        return kFont;
    return strcmp(name, "VISIBLE") == 0 ? kVisible : -1;
}

// e's own value for `name` is about to change.
void ForgetOwnChange(Ihandle* e, const char* name)
{
    if (gInherited.scopes == 0)
        return;
    int k = InheritedIndex(name);
    if (k >= 0 && gInherited.answers[k].count(e))
        gInherited.answers[k].clear();
}

// The climb of iupGetEnv for an element without its own value, taking and
// leaving notes.
char* NotedClimb(Ihandle* e, const char* name, int k)
{
    auto& answers = gInherited.answers[k];
    std::vector<const Ihandle*> passed;
    char* value = nullptr;
    for (Ihandle* a = e; a; a = a->parent) {
        auto noted = answers.find(a);
        if (noted != answers.end()) {
            value = noted->second;
            break;
        }
        if (a != e && (value = iupGetOwnEnv(a, name)) != nullptr) {
            answers.emplace(a, value);
            break;
        }
        passed.push_back(a);
    }
    for (const Ihandle* p : passed)
        answers.emplace(p, value);
    return value;
}

// A dialog's bar is linked to the dialog by its parent field alone (it is
// none of the dialog's children). When the dialog names another menu or
// none, the old bar lets go of it: the dialog may be destroyed later.
void ReleaseMenuBar(Ihandle* dialog, const char* name, const char* value)
{
    if (!iupIsType(dialog, IUP_TYPE_DIALOG) || strcmp(name, "MENU") != 0)
        return;
    const char* old = iupGetOwnEnv(dialog, name);
    Ihandle* bar = old ? IupGetHandle(old) : nullptr;
    if (bar && !(value && IupGetHandle(value) == bar))
        iupUnlinkParent(bar, dialog);
}

// Enters value in e's own table by pointer or as a copy; null removes.
void PutOwn(Ihandle* e, const char* name, const char* value, int kind)
{
    ForgetOwnChange(e, name);
    ReleaseMenuBar(e, name, value);
    if (value)
        iupTableSet(e->env, name, const_cast<char*>(value), kind);
    else
        iupTableRemove(e->env, name);
}

// The setters: a value for a mapped element passes the driver's veto first;
// the class or driver is told of every change, removal included.
void SetAttribute(Ihandle* e, const char* name, const char* value, int kind)
{
    if (!e || !name)
        return;
    if (value && e->handle && !qdAttributeChangeAllowed(e, name))
        return;
    PutOwn(e, name, value, kind);
    // The class or driver is told the value the table now holds: a value
    // that pointed into the old copy is gone with it.
    iupCpiSetAttr(e, name, value ? iupGetOwnEnv(e, name) : nullptr);
}

void GlobalSet(const char* name, const char* value, int kind, unsigned line)
{
    if (!name)
        NQAssertFail("key != NULL", "../iup/ienv", line);
    if (value)
        iupTableSet(gGlobalTable, name, const_cast<char*>(value), kind);
    else
        iupTableRemove(gGlobalTable, name);
}

}  // namespace

// ---- Lookup -------------------------------------------------------------------

char* iupGetOwnEnv(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    return static_cast<char*>(iupTableGet(e->env, name));
}

char* iupGetEnv(Ihandle* e, const char* name)
{
    char* value = iupGetOwnEnv(e, name);
    if (value || !iupIsInheritable(name))
        return value;
    // A short climb answers at once; a long one, during a walk, starts
    // again taking and leaving notes.
    int steps = 0;
    for (Ihandle* a = e ? e->parent : nullptr; a; a = a->parent) {
        if ((value = iupGetOwnEnv(a, name)) != nullptr)
            return value;
        if (++steps == kShortClimb && gInherited.scopes > 0) {
            int k = InheritedIndex(name);
            if (k >= 0)
                return NotedClimb(e, name, k);
        }
    }
    return nullptr;
}

IupInheritedScope::IupInheritedScope()
{
    ++gInherited.scopes;
}

IupInheritedScope::~IupInheritedScope()
{
    if (--gInherited.scopes == 0)
        for (auto& answers : gInherited.answers)
            answers.clear();
}

void iupEnvForget(Ihandle* e)
{
    if (gInherited.scopes == 0)
        return;
    for (auto& answers : gInherited.answers)
        if (answers.count(e))
            answers.clear();
}

int iupGetEnvInt(Ihandle* e, const char* name)
{
    return LeadingInt(iupGetEnv(e, name));
}

char* IupGetAttribute(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    if (char* live = iupCpiGetAttr(e, name))
        return live;
    if (char* value = iupGetEnv(e, name))
        return value;
    return iupCpiGetDefaultAttr(e, name);
}

// ---- Setting ------------------------------------------------------------------

void IupSetAttribute(Ihandle* e, const char* name, const char* value)
{
    SetAttribute(e, name, value, IUP_POINTER);
}

void IupStoreAttribute(Ihandle* e, const char* name, const char* value)
{
    SetAttribute(e, name, value, IUP_STRING);
}

void IupSetfAttribute(Ihandle* e, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string value = FormatText(format, args);
    va_end(args);
    SetAttribute(e, name, value.c_str(), IUP_STRING);
}

void iupSetEnv(Ihandle* e, const char* name, const char* value)
{
    if (e)
        PutOwn(e, name, value, IUP_POINTER);
}

void iupStoreEnv(Ihandle* e, const char* name, const char* value)
{
    if (e)
        PutOwn(e, name, value, IUP_STRING);
}

namespace {

bool IsSeparator(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == ',' ||
           c == '=';
}

bool IsSkipped(unsigned char c)
{
    return (c >= 1 && c <= 32) || c >= 128;
}

// Reads one token at p into token (at most 255 characters kept); returns the
// position after it.
const char* ReadToken(const char* p, char* token)
{
    size_t n = 0;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p)
            if (n < kTokenSize - 1)
                token[n++] = *p;
        if (*p == '"')
            ++p;
    } else {
        for (; !IsSeparator(*p); ++p)
            if (n < kTokenSize - 1)
                token[n++] = *p;
    }
    token[n] = 0;
    return p;
}

// Stores one pair: a copy in the table (when it has a value) and the
// notification (value null when none). No veto.
void StorePair(Ihandle* e, const std::string& name, const std::string* value)
{
    if (value) {
        ForgetOwnChange(e, name.c_str());
        ReleaseMenuBar(e, name.c_str(), value->c_str());
        iupTableSet(e->env, name.c_str(), const_cast<char*>(value->c_str()), IUP_STRING);
    }
    iupCpiSetAttr(e, name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

// The scanner behind IupSetAttributes; a pair whose name `refused` answers
// non-zero for is skipped (the Lua binding keeps its own attributes so).
Ihandle* iupSetAttributesExcept(Ihandle* e, const char* text, int (*refused)(const char* name))
{
    if (!e || !text)
        return e;
    char token[kTokenSize];
    std::string name, value;
    bool hasName = false, hasValue = false, inValue = false;
    const char* p = text;
    for (;;) {
        while (IsSkipped(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '=') {
            inValue = true;
            ++p;
        } else if (*p == ',' || *p == 0) {
            if (hasName && !(refused && refused(name.c_str())))
                StorePair(e, name, hasValue ? &value : nullptr);
            if (*p == 0)
                return e;
            hasName = hasValue = inValue = false;
            ++p;
        } else {
            p = ReadToken(p, token);
            (inValue ? value : name) = token;
            (inValue ? hasValue : hasName) = true;
        }
    }
}

Ihandle* IupSetAttributes(Ihandle* e, const char* text)
{
    return iupSetAttributesExcept(e, text, nullptr);
}

// ---- Typed reads ----------------------------------------------------------------

int IupGetInt(Ihandle* e, const char* name)
{
    const char* value = IupGetAttribute(e, name);
    if (!value)
        return 0;
    int n = 0;
    if (sscanf(value, "%d", &n) == 1)
        return n;
    return IsTrueWord(value) ? 1 : 0;
}

float IupGetFloat(Ihandle* e, const char* name)
{
    const char* value = IupGetAttribute(e, name);
    float f = 0;
    if (value && sscanf(value, "%f", &f) != 1)
        f = 0;
    return f;
}

int IupGetSecondInt(Ihandle* e, const char* name)
{
    const char* value = IupGetAttribute(e, name);
    int first = 0, second = 0;
    if (!value || sscanf(value, "%dx%d", &first, &second) != 2)
        return 0;
    return second;
}

int iupCheck(Ihandle* e, const char* name)
{
    const char* value = IupGetAttribute(e, name);
    if (!value)
        return -1;
    if (iupStrCmpNoCase(value, "YES") == 0 || iupStrCmpNoCase(value, "ON") == 0)
        return 1;
    if (iupStrCmpNoCase(value, "NO") == 0 || iupStrCmpNoCase(value, "OFF") == 0)
        return 0;
    return -1;
}

int iupGetColor(const char* text, unsigned* r, unsigned* g, unsigned* b)
{
    if (!text)
        return 0;
    if (sscanf(text, "%u %u %u", r, g, b) == 3)
        return 1;
    Ihandle* color = IupGetHandle(text);
    if (!iupIsType(color, IUP_TYPE_COLOR))
        return 0;
    *r = static_cast<unsigned>(IupGetInt(color, "255 0 0"));
    *g = static_cast<unsigned>(IupGetInt(color, "0 255 0"));
    *b = static_cast<unsigned>(IupGetInt(color, "0 0 255"));
    return 1;
}

int IupGetRGB(Ihandle* e, const char* name, unsigned* r, unsigned* g, unsigned* b)
{
    return iupGetColor(IupGetAttribute(e, name), r, g, b);
}

int iupTableGetWidth(Itable* table)
{
    return LeadingInt(static_cast<const char*>(iupTableGet(table, "WIDTH")));
}

int iupTableGetHeight(Itable* table)
{
    return LeadingInt(static_cast<const char*>(iupTableGet(table, "HEIGHT")));
}

// ---- Listing and name tests --------------------------------------------------------

char* IupGetAttributes(Ihandle* e)
{
    static char* listing = nullptr;  // allocated once, reused by every call
    if (!e || !e->env)
        return nullptr;
    if (!listing)
        listing = static_cast<char*>(NQMalloc(kListingSize));
    std::string text;
    for (const void* key = iupTableFirst(e->env); key; key = iupTableNext(e->env)) {
        const char* name = static_cast<const char*>(key);
        // The full lookup may run class code that iterates this table; keep
        // the position across it.
        int32_t bucket = e->env->iterbucket, item = e->env->iteritem;
        const char* value = IupGetAttribute(e, name);
        e->env->iterbucket = bucket;
        e->env->iteritem = item;
        char pointer[32];
        if (iupIsPointerAttribute(name)) {
            snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(value));
            value = pointer;
        }
        if (!text.empty())
            text += ',';
        text += std::string(name) + "=\"" + (value ? value : "") + "\"";
    }
    // A listing longer than the buffer is cut at its end.
    size_t length = text.size() < kListingSize - 1 ? text.size() : kListingSize - 1;
    memcpy(listing, text.data(), length);
    listing[length] = 0;
    return listing;
}

int iupIsPointerAttribute(const char* name)
{
    if (!name)
        return 0;
    for (const char* p : kPointerNames)
        if (iupStrCmpNoCase(p, name) == 0)
            return 1;
    return 0;
}

int iupIsInheritable(const char* name)
{
    return name && (iupStrCmpNoCase(name, "FONT") == 0 || iupStrCmpNoCase(name, "VISIBLE") == 0);
}

int iupStrCmpNoCase(const char* a, const char* b)
{
    if (a == b)
        return 0;
    for (;; ++a, ++b) {
        signed char ca = static_cast<signed char>(*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a);
        signed char cb = static_cast<signed char>(*b >= 'A' && *b <= 'Z' ? *b - 'A' + 'a' : *b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// ---- Globals and language --------------------------------------------------------

void iupGlobalEnvInit()
{
    gGlobalTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
}

void iupGlobalEnvFinish()
{
    iupTableDestroy(gGlobalTable);
    gGlobalTable = nullptr;
}

void IupSetGlobal(const char* name, const char* value)
{
    GlobalSet(name, value, IUP_POINTER, 63);
}

void IupStoreGlobal(const char* name, const char* value)
{
    GlobalSet(name, value, IUP_STRING, 75);
}

char* IupGetGlobal(const char* name)
{
    if (!name)
        NQAssertFail("key != NULL", "../iup/ienv", 92);
    if (char* computed = qdGetGlobal(name))
        return computed;
    return static_cast<char*>(iupTableGet(gGlobalTable, name));
}

void IupSetLanguage(const char* language)
{
    gLanguage = language;
}

char* IupGetLanguage()
{
    return const_cast<char*>(gLanguage ? gLanguage : "");
}
