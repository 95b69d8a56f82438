// Element classes: the class table, method slots by name, the defaults of a
// new class and the dispatch to an element's class or to the driver.
#include "iup/icpi.h"

#include <cstdlib>
#include <cstring>

#include "iup/iupdriver.h"
#include "iup/itable.h"
#include "iup/qdcallbackkinds.h"
#include "iup/iuplua5/iuplua.h"
#include "nq/kernel/nqmalloc.h"

namespace {

// Passed to NQAssertFail, with a fixed number, for each failed precondition below.
constexpr const char* kSource = "../iup/icpi";

// Maps each class name to its Iclass record. It is null until iupCpiInit runs and again after
// iupCpiFinish, so every other call here needs iupCpiInit first.
Itable* gClassTable = nullptr;

// The method slots by name, in the order the lookup tests them.
struct MethodSlot {
    const char* name;
    // Byte offset of the slot inside Iclass. The macro turns the field's own name into the row's
    // name, so lookups use the field names exactly as written, case included.
    size_t offset;
};

#define IUP_METHOD_SLOT(m) {#m, offsetof(Iclass, m)}
const MethodSlot kMethods[] = {
    IUP_METHOD_SLOT(SETNATURALSIZE), IUP_METHOD_SLOT(SETCURRENTSIZE), IUP_METHOD_SLOT(SETPOSITION),
    IUP_METHOD_SLOT(CREATE),         IUP_METHOD_SLOT(DESTROY),        IUP_METHOD_SLOT(MAP),
    IUP_METHOD_SLOT(UNMAP),          IUP_METHOD_SLOT(SETATTR),        IUP_METHOD_SLOT(GETATTR),
    IUP_METHOD_SLOT(GETDEFAULTATTR), IUP_METHOD_SLOT(POPUP),          IUP_METHOD_SLOT(GETSIZE),
};
#undef IUP_METHOD_SLOT
// Adding or removing a row breaks the build until this count is changed to match.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 12, "a class has twelve methods");

// The slot of a method name, null when unrecognised. Every slot holds one
// function pointer, so a slot is read and written as an Imethod.
Imethod* FindSlot(Iclass* ic, const char* method)
{
    // Comparing pointers first lets a caller that passes the very same string skip strcmp. Because
    // strcmp is case-sensitive, "create" finds no slot.
    for (const MethodSlot& slot : kMethods)
        if (slot.name == method || strcmp(slot.name, method) == 0)
            return reinterpret_cast<Imethod*>(reinterpret_cast<char*>(ic) + slot.offset);
    return nullptr;
}

void FreeClass(Iclass* ic)
{
    NQFree(ic->name);
    NQFree(ic);
}

}  // namespace

// ---- Class table ------------------------------------------------------------

void iupCpiInit()
{
    // Keys are strings, so iupCpiCreateNewClass can refuse a name that is already registered.
    gClassTable = iupTableCreate(IUPTABLE_STRINGINDEXED);
}

void iupCpiFinish()
{
    // Frees each class record while walking the table, then destroys the table itself. Any Iclass
    // pointer held elsewhere dangles afterwards.
    for (const void* name = iupTableFirst(gClassTable); name; name = iupTableNext(gClassTable))
        FreeClass(static_cast<Iclass*>(iupTableGetCurr(gClassTable)));
    iupTableDestroy(gClassTable);
    gClassTable = nullptr;
}

// Returns null for a name already in the table or when allocation fails. The format pointer is
// stored as given, not copied, so the caller's string must outlive the class.
Iclass* iupCpiCreateNewClass(const char* name, const char* format)
{
    if (!name)
        NQAssertFail("name != NULL", kSource, 284);
    if (iupTableGet(gClassTable, name))
        return nullptr;
    // calloc zeroes every field, so INNER and any slot not assigned below start null.
    Iclass* ic = static_cast<Iclass*>(calloc(1, sizeof(Iclass)));
    if (!ic)
        return nullptr;
    ic->name = NQStrDup(name);
    ic->format = format;
    ic->SETNATURALSIZE = iupCpiDefaultSetNaturalSize;
    ic->SETCURRENTSIZE = iupCpiDefaultSetCurrentSize;
    ic->GETSIZE = iupCpiDefaultGetSize;
    ic->SETPOSITION = iupCpiDefaultSetPosition;
    ic->CREATE = iupCpiDefaultCreate;
    ic->DESTROY = iupCpiDefaultDestroy;
    ic->MAP = iupCpiDefaultMap;
    ic->UNMAP = iupCpiDefaultUnmap;
    ic->SETATTR = iupCpiDefaultSetAttr;
    ic->GETATTR = iupCpiDefaultGetAttr;
    ic->GETDEFAULTATTR = iupCpiDefaultGetDefaultAttr;
    // With no POPUP, iupCpiPopup answers 0 for elements of this class.
    ic->POPUP = nullptr;
    iupLexRegisterControl(name, ic);
    iupTableSet(gClassTable, name, ic, IUP_POINTER);
    return ic;
}

Iclass* iupCpiCreateClass(const char* name, const char* format, std::initializer_list<IcpiMethodRow> methods)
{
    // Rows whose names match no slot are skipped silently, because the 1 from iupCpiSetClassMethod
    // is discarded.
    Iclass* ic = iupCpiCreateNewClass(name, format);
    if (ic)
        for (const IcpiMethodRow& row : methods)
            iupCpiSetClassMethod(ic, row.name, row.function);
    return ic;
}

// Returns 0 once the slot is written and 1 for an unknown method name. A null function is
// accepted; dispatch then falls back to 0 or null for that method.
int iupCpiSetClassMethod(Iclass* ic, const char* method, Imethod function)
{
    if (!ic)
        NQAssertFail("iupCpiclass != NULL", kSource, 358);
    if (!method)
        NQAssertFail("method != NULL", kSource, 362);
    Imethod* slot = FindSlot(ic, method);
    if (!slot)
        return 1;
    *slot = function;
    return 0;
}

// Null both for an unknown name and for a slot that holds no function.
Imethod iupCpiGetClassMethod(Iclass* ic, const char* method)
{
    if (!ic)
        NQAssertFail("ic != NULL", kSource, 333);
    if (!method)
        NQAssertFail("method != NULL", kSource, 337);
    Imethod* slot = FindSlot(ic, method);
    return slot ? *slot : nullptr;
}

Iclass* iupCpiGetClass(const char* name)
{
    // A null name answers null without a table lookup.
    return name ? static_cast<Iclass*>(iupTableGet(gClassTable, name)) : nullptr;
}

const char* iupCpiGetClassName(Iclass* ic)
{
    return ic->name;
}

const char* iupCpiGetClassFormat(Iclass* ic)
{
    return ic->format;
}

void iupCpiDestroyClass(Iclass* ic)
{
    if (!ic)
        NQAssertFail("a", kSource, 320);
    // Removes the class by its name before freeing it, because FreeClass frees that name.
    iupTableRemove(gClassTable, ic->name);
    FreeClass(ic);
}

// ---- Defaults ---------------------------------------------------------------

int iupCpiDefaultSetNaturalSize(Ihandle* e)
{
    if (!e->iclass->GETSIZE)
        return 0;
    // GETSIZE writes directly into the element's natural width and height.
    return e->iclass->GETSIZE(e, &e->naturalwidth, &e->naturalheight);
}

int iupCpiDefaultSetCurrentSize(Ihandle* e, int width, int height)
{
    // Bits 0xC0 of expand take the offered width and bits 0x30 the offered height. For example,
    // with expand 0x40, an offer of 200×300 and a natural size of 80×20, the current size becomes
    // 200×20.
    e->currentwidth = (e->expand & 0xC0) ? width : e->naturalwidth;
    e->currentheight = (e->expand & 0x30) ? height : e->naturalheight;
    return e->expand;
}

int iupCpiDefaultGetSize(Ihandle* e, int* width, int* height)
{
    return qdGetSize(e, width, height);
}

void iupCpiDefaultSetPosition(Ihandle* e, int x, int y)
{
    e->posx = x;
    e->posy = y;
}

Ihandle* iupCpiDefaultCreate(Iclass*, void**)
{
    // Ignores the class and the parameters. iupCpiCreate assigns the class after this returns.
    Ihandle* e = IupCanvas(nullptr);
    if (e)
        IupStoreAttribute(e, "ACTION", "");
    return e;
}

void iupCpiDefaultDestroy(Ihandle*) {}

int iupCpiDefaultMap(Ihandle* e, Ihandle*)
{
    return qdMapElement(e);
}

void iupCpiDefaultUnmap(Ihandle*) {}

void iupCpiDefaultSetAttr(Ihandle* e, const char* name, const char* value)
{
    qdSetAttribute(e, name, value);
}

char* iupCpiDefaultGetAttr(Ihandle* e, const char* name)
{
    return qdGetAttribute(e, name);
}

char* iupCpiDefaultGetDefaultAttr(Ihandle* e, const char* name)
{
    return qdGetDefaultAttribute(e, name);
}

// ---- Dispatch ---------------------------------------------------------------

// An element of a class with an inner container goes to the driver's walk,
// which calls the class's methods in turn.
int iupCpiSetNaturalSize(Ihandle* e)
{
    // Elements with no class, or whose class has an inner container, go to the driver; the next
    // three dispatchers do the same.
    if (!e->iclass || e->iclass->INNER)
        return qdSetNaturalSize(e);
    return e->iclass->SETNATURALSIZE ? e->iclass->SETNATURALSIZE(e) : 0;
}

int iupCpiSetCurrentSize(Ihandle* e, int width, int height)
{
    if (!e->iclass || e->iclass->INNER)
        return qdSetCurrentSize(e, width, height);
    return e->iclass->SETCURRENTSIZE ? e->iclass->SETCURRENTSIZE(e, width, height) : 0;
}

void iupCpiSetPosition(Ihandle* e, int x, int y)
{
    if (!e->iclass || e->iclass->INNER)
        qdSetPosition(e, x, y);
    else if (e->iclass->SETPOSITION)
        e->iclass->SETPOSITION(e, x, y);
}

int iupCpiGetSize(Ihandle* e, int* width, int* height)
{
    // Unlike the dispatchers around it, this one does not test INNER, so such a class's own
    // GETSIZE still answers.
    if (!e->iclass)
        return qdGetSize(e, width, height);
    return e->iclass->GETSIZE ? e->iclass->GETSIZE(e, width, height) : 0;
}

Ihandle* iupCpiCreate(Iclass* ic, void** params)
{
    if (!ic || !ic->CREATE)
        return nullptr;
    Ihandle* e = ic->CREATE(ic, params);
    // Assigned after CREATE returns, replacing whatever class the new element carried.
    if (e)
        e->iclass = ic;
    return e;
}

void iupCpiDestroy(Ihandle* e)
{
    // The Lua reference is dropped before the class's DESTROY runs, and it is dropped even for
    // elements without a class.
    iuplua_unrefobject(e);
    if (e->iclass && e->iclass->DESTROY)
        e->iclass->DESTROY(e);
}

int iupCpiMap(Ihandle* e, Ihandle* parent)
{
    // An element that is an ancestor of the parent it would map under is
    // not mapped: the link would close a loop.
    if (!e->parent && !iupLinkParent(e, parent))
        return 0;
    // Reached only once the parent link exists or was made above.
    if (!e->iclass)
        return qdMapWithParent(e, parent);
    return e->iclass->MAP ? e->iclass->MAP(e, parent) : 0;
}

void iupCpiUnmap(Ihandle* e)
{
    // The scope lives until return, so the class's UNMAP runs entirely inside it; iupCpiSetAttr
    // does the same for SETATTR.
    QDCallScope call;
    if (e->iclass && e->iclass->UNMAP)
        e->iclass->UNMAP(e);
}

void iupCpiSetAttr(Ihandle* e, const char* name, const char* value)
{
    QDCallScope call;
    if (!e->iclass)
        qdSetAttribute(e, name, value);
    else if (e->iclass->SETATTR)
        e->iclass->SETATTR(e, name, value);
}

char* iupCpiGetAttr(Ihandle* e, const char* name)
{
    if (!e->iclass)
        return qdGetAttribute(e, name);
    return e->iclass->GETATTR ? e->iclass->GETATTR(e, name) : nullptr;
}

char* iupCpiGetDefaultAttr(Ihandle* e, const char* name)
{
    if (!e->iclass)
        return qdGetDefaultAttribute(e, name);
    return e->iclass->GETDEFAULTATTR ? e->iclass->GETDEFAULTATTR(e, name) : nullptr;
}

int iupCpiPopup(Ihandle* e, int x, int y)
{
    // Elements with no class, or whose class has no POPUP, answer 0.
    if (e->iclass && e->iclass->POPUP)
        return e->iclass->POPUP(e, x, y);
    return 0;
}

int iupCpiCallMapCb(Ihandle* e)
{
    // Resolves the name stored in the element's MAP_CB attribute. Without a callback, the result
    // is IUP_DEFAULT.
    auto cb = qdCallbackFind<Icallback>(IupGetAttribute(e, "MAP_CB"), "MAP_CB");
    return cb ? cb(e) : IUP_DEFAULT;
}
