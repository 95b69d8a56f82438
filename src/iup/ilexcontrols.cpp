// The resource reader's table of control names: every registered class under
// its lower-cased name. An entry outlives the destruction of its class
// record until the table is finished; it is only compared, never followed.
#include <string>

#include "iup/icpi.h"
#include "iup/itable.h"

namespace {

Itable* gControlNames = nullptr;

std::string Lower(const char* name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

void iupLexControlsInit()
{
    gControlNames = iupTableCreate(IUPTABLE_STRINGINDEXED);
}

void iupLexControlsFinish()
{
    iupTableDestroy(gControlNames);
    gControlNames = nullptr;
}

void iupLexRegisterControl(const char* name, Iclass* ic)
{
    if (gControlNames)
        iupTableSet(gControlNames, Lower(name).c_str(), ic, IUP_POINTER);
}

Iclass* iupLexGetControl(const char* name)
{
    if (!gControlNames || !name)
        return nullptr;
    return static_cast<Iclass*>(iupTableGet(gControlNames, Lower(name).c_str()));
}
