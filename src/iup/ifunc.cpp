// The callback registry: native functions by name. Elements name their
// callbacks in attributes; the driver finds the function here. A name that is
// not registered finds the "iup-default" function, except "iup-idle".
#include <cstring>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/itable.h"

namespace {

constexpr const char* kIdle = "iup-idle";
constexpr const char* kDefault = "iup-default";

Itable* gFuncTable = nullptr;
const char* gLastFunctionName = nullptr;

// Function pointers travel through the table's void* values.
void* ToValue(Icallback f)
{
    return reinterpret_cast<void*>(f);
}

Icallback FromValue(void* v)
{
    return reinterpret_cast<Icallback>(v);
}

}  // namespace

void iupFuncInit()
{
    gFuncTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
}

void iupFuncFinish()
{
    iupTableDestroy(gFuncTable);
    gFuncTable = nullptr;
}

Icallback IupSetFunction(const char* name, Icallback function)
{
    Icallback previous = FromValue(iupTableGet(gFuncTable, name));
    if (function)
        iupTableSet(gFuncTable, name, ToValue(function), IUP_POINTER);
    else
        iupTableRemove(gFuncTable, name);
    if (strcmp(name, kIdle) == 0)
        IupSetIdle(function);
    return previous;
}

Icallback IupGetFunction(const char* name)
{
    gLastFunctionName = name;
    if (!name)
        return nullptr;
    Icallback f = FromValue(iupTableGet(gFuncTable, name));
    if (!f && strcmp(name, kIdle) != 0)
        f = FromValue(iupTableGet(gFuncTable, kDefault));
    return f;
}

const char* iupGetLastFunctionName()
{
    return gLastFunctionName;
}
