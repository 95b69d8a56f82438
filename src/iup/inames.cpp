// The name registry: texts to elements (iupNameTable) and each element back
// to the name registered for it last (iupHandleNameTable, an owned copy).
//
// Re-registering a name for another element leaves the first element's
// reverse entry in place; an element registered under two names has only
// the last in the reverse table. Unregistering an element therefore removes
// its reverse name only where it still names that element, and then every
// other forward entry that still points at it. Those entries are found
// through gNamesOf, each element's names given to IupSetHandle, so a
// destroy costs the element's own names rather than a scan of the table.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "iup/iup.h"
#include "iup/itable.h"

namespace {

Itable* gNameTable = nullptr;        // name -> Ihandle*
Itable* gHandleNameTable = nullptr;  // Ihandle* -> copy of its name
// Every name entered for an element and not since taken from it; a name may
// have moved on to another element, so each is checked before removal.
std::unordered_map<Ihandle*, std::unordered_set<std::string>> gNamesOf;

void ForgetName(Ihandle* e, const char* name)
{
    auto it = name ? gNamesOf.find(e) : gNamesOf.end();
    if (it == gNamesOf.end())
        return;
    it->second.erase(name);
    if (it->second.empty())
        gNamesOf.erase(it);
}

}  // namespace

void iupNamesInit()
{
    gNameTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
    gHandleNameTable = iupTableCreate(IUPTABLE_POINTERINDEXED);
}

void iupNamesFinish()
{
    iupTableDestroy(gNameTable);
    iupTableDestroy(gHandleNameTable);
    gNameTable = gHandleNameTable = nullptr;
    gNamesOf.clear();
}

Ihandle* IupSetHandle(const char* name, Ihandle* e)
{
    Ihandle* previous = static_cast<Ihandle*>(iupTableGet(gNameTable, name));
    if (e) {
        iupTableSet(gNameTable, name, e, IUP_POINTER);
        iupTableSet(gHandleNameTable, e, const_cast<char*>(name), IUP_STRING);
        if (previous && previous != e)
            ForgetName(previous, name);
        if (name)
            gNamesOf[e].insert(name);
    } else if (previous) {
        iupTableRemove(gNameTable, name);
        iupTableRemove(gHandleNameTable, previous);
        ForgetName(previous, name);
    }
    return previous;
}

Ihandle* IupGetHandle(const char* name)
{
    return name ? static_cast<Ihandle*>(iupTableGet(gNameTable, name)) : nullptr;
}

char* IupGetName(Ihandle* e)
{
    return static_cast<char*>(iupTableGet(gHandleNameTable, e));
}

void iupNamesUnregister(Ihandle* e)
{
    if (!gNameTable)
        return;
    if (char* own = IupGetName(e)) {
        if (iupTableGet(gNameTable, own) == e)
            iupTableRemove(gNameTable, own);
        iupTableRemove(gHandleNameTable, e);
    }
    auto it = gNamesOf.find(e);
    if (it == gNamesOf.end())
        return;
    for (const std::string& name : it->second)
        if (iupTableGet(gNameTable, name.c_str()) == e)
            iupTableRemove(gNameTable, name.c_str());
    gNamesOf.erase(it);
}

namespace {

// Writes the names accepted by `keep` in table order, at most `limit` of
// them (limit <= 0: all); a null follows the last when the table ends first.
template <typename Keep>
int CollectNames(char** names, int limit, Keep keep)
{
    int count = 0;
    for (const void* name = iupTableFirst(gNameTable); name; name = iupTableNext(gNameTable)) {
        if (limit > 0 && count >= limit)
            return count;
        if (keep(static_cast<Ihandle*>(iupTableGetCurr(gNameTable))))
            names[count++] = static_cast<char*>(const_cast<void*>(name));
    }
    if (limit <= 0 || count < limit)
        names[count] = nullptr;
    return count;
}

}  // namespace

int IupGetAllNames(char** names, int n)
{
    return CollectNames(names, n, [](Ihandle*) { return true; });
}

int IupGetAllDialogs(char** names, int n)
{
    if (n <= 0)
        return 0;
    return CollectNames(names, n, [](Ihandle* e) { return iupIsType(e, IUP_TYPE_DIALOG); });
}
