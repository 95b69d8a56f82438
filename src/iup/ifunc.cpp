// The callback registry: native functions by name. Elements name their
// callbacks in attributes; the driver finds the function here. A name that is
// not registered finds the "iup-default" function, except "iup-idle".
//
// A function may be registered with its kinds: the text qdCallbackSignature
// spells for its type ("n(ns)": an int result, then the arguments after the
// element). The driver asks for a function with the kinds it calls it
// through (iupGetFunctionChecked), and a function registered with other
// kinds is no callback there: a script can write any registered name into
// any callback attribute, and a stub called with another callback's
// arguments reads them as what they are not. Every function the toolkit and
// the Lua binding register carries its kinds; IupSetFunction, the C entry,
// registers without kinds, and such a function is returned as it is: its
// caller vouched for the type when it cast the function to Icallback.
#include <cstring>
#include <set>
#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/itable.h"
#include "nq/kernel/gamelog.h"

namespace {

constexpr const char* kIdle = "iup-idle";
constexpr const char* kDefault = "iup-default";

Itable* gFuncTable = nullptr;
Itable* gKindsTable = nullptr;  // name -> kinds text (static), for functions registered with kinds
const char* gLastFunctionName = nullptr;
// The mismatches logged already: attribute, function, both kinds. Bounded
// by the registered names times the callbacks the driver raises.
std::set<std::string>* gLoggedMismatches = nullptr;

// Function pointers travel through the table's void* values.
void* ToValue(Icallback f)
{
    return reinterpret_cast<void*>(f);
}

Icallback FromValue(void* v)
{
    return reinterpret_cast<Icallback>(v);
}

// The registered name that answers name: name itself, else (except for
// "iup-idle") "iup-default"; null when neither is registered.
const char* Resolve(const char* name)
{
    if (iupTableGet(gFuncTable, name))
        return name;
    if (strcmp(name, kIdle) != 0 && iupTableGet(gFuncTable, kDefault))
        return kDefault;
    return nullptr;
}

// Keyed by the registered name that answered, so names a script makes up
// (answered by "iup-default") add no entries.
void LogMismatchOnce(const char* attribute, const char* name, const char* found, const char* registered,
                     const char* kinds)
{
    std::string key = std::string(attribute) + '\n' + found + '\n' + registered + '\n' + kinds;
    if (!gLoggedMismatches->insert(key).second)
        return;
    LogOrPrintf("UI: callback %s names \"%s\", a function of kinds %s, but is raised with %s; taken as no callback\n",
                attribute, name, registered, kinds);
}

}  // namespace

void iupFuncInit()
{
    gFuncTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
    gKindsTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
    gLoggedMismatches = new std::set<std::string>;
}

void iupFuncFinish()
{
    iupTableDestroy(gFuncTable);
    iupTableDestroy(gKindsTable);
    gFuncTable = gKindsTable = nullptr;
    delete gLoggedMismatches;
    gLoggedMismatches = nullptr;
}

Icallback IupSetFunction(const char* name, Icallback function)
{
    return iupSetFunctionKinds(name, function, nullptr);
}

Icallback iupSetFunctionKinds(const char* name, Icallback function, const char* kinds)
{
    Icallback previous = FromValue(iupTableGet(gFuncTable, name));
    if (function)
        iupTableSet(gFuncTable, name, ToValue(function), IUP_POINTER);
    else
        iupTableRemove(gFuncTable, name);
    if (function && kinds)
        iupTableSet(gKindsTable, name, const_cast<char*>(kinds), IUP_POINTER);
    else
        iupTableRemove(gKindsTable, name);
    if (strcmp(name, kIdle) == 0)
        IupSetIdle(function);
    return previous;
}

Icallback IupGetFunction(const char* name)
{
    gLastFunctionName = name;
    const char* found = name ? Resolve(name) : nullptr;
    return found ? FromValue(iupTableGet(gFuncTable, found)) : nullptr;
}

Icallback iupGetFunctionChecked(const char* name, const char* kinds, const char* attribute)
{
    Icallback f = IupGetFunction(name);
    if (!f)
        return nullptr;
    const char* found = Resolve(name);
    auto* registered = static_cast<const char*>(iupTableGet(gKindsTable, found));
    if (!registered || strcmp(registered, kinds) == 0)
        return f;
    LogMismatchOnce(attribute, name, found, registered, kinds);
    return nullptr;
}

void iupFuncForEach(void (*function)(const char* name, const char* kinds, void* data), void* data)
{
    for (auto* name = static_cast<const char*>(iupTableFirst(gFuncTable)); name;
         name = static_cast<const char*>(iupTableNext(gFuncTable)))
        function(name, static_cast<const char*>(iupTableGet(gKindsTable, name)), data);
}

const char* iupGetLastFunctionName()
{
    return gLastFunctionName;
}
