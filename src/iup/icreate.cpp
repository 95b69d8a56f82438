// Elements: allocation, the built-in constructors, creation by type or class
// name, and destruction of a whole subtree.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/itable.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/objectwatch.h"

namespace {

constexpr const char* kSource = "../iup/icreate";
constexpr size_t kNameBufferSize = 32;
constexpr size_t kNameLimit = 30;  // name plus its NUL must stay under this

// A new record, entered in the live-element set at once, or null.
Ihandle* AllocateElement(IupTypeIndex type)
{
    Ihandle* e = static_cast<Ihandle*>(calloc(1, sizeof(Ihandle)));
    if (!e)
        return nullptr;
    qdRegisterHandle(e);
    e->serial = -1;
    e->type = iupTypeNames[IUP_TYPE_UNKNOWN];
    e->env = iupTableCreate(IUPTABLE_STRINGINDEXED);
    e->type = iupTypeNames[type];
    return e;
}

// The single child of a dialog, frame, radio or submenu. A child that has a
// parent already is refused, as IupAppend refuses it: an element has at most
// one parent, and a second one would destroy it twice.
void SetOnlyChild(Ihandle* e, Ihandle* child)
{
    if (!child || child->parent)
        return;
    e->firstchild = e->lastchild = child;
    iupEnvForget(child);
    child->parent = e;
}

void AppendAll(Ihandle* e, Ihandle** children)
{
    for (Ihandle** c = children; c && *c; ++c)
        IupAppend(e, *c);
}

// Collects a null-terminated argument list, first included.
std::vector<Ihandle*> CollectChildren(Ihandle* first, va_list args)
{
    std::vector<Ihandle*> children;
    for (Ihandle* c = first; c; c = va_arg(args, Ihandle*))
        children.push_back(c);
    children.push_back(nullptr);
    return children;
}

Ihandle* TitledElement(IupTypeIndex type, const char* title, const char* action)
{
    Ihandle* e = AllocateElement(type);
    if (!e)
        return nullptr;
    IupStoreAttribute(e, "TITLE", title);
    IupStoreAttribute(e, "ACTION", action);
    return e;
}

Ihandle* ActionElement(IupTypeIndex type, const char* action, const char* alignment)
{
    Ihandle* e = AllocateElement(type);
    if (!e)
        return nullptr;
    IupStoreAttribute(e, "ACTION", action);
    if (alignment)
        IupSetAttribute(e, "ALIGNMENT", alignment);
    return e;
}

Ihandle* ContainerElement(IupTypeIndex type, Ihandle* child)
{
    Ihandle* e = AllocateElement(type);
    if (!e)
        return nullptr;
    SetOnlyChild(e, child);
    if (type == IUP_TYPE_DIALOG)
        iupDlgListInsert(e);
    return e;
}

Ihandle* BoxElement(IupTypeIndex type, Ihandle** children, const char* alignment)
{
    Ihandle* e = AllocateElement(type);
    if (!e)
        return nullptr;
    AppendAll(e, children);
    if (alignment)
        IupSetAttribute(e, "ALIGNMENT", alignment);
    return e;
}

// The built-in names that IupCreatev builds directly. Titled elements get
// TITLE and ACTION (both null), action elements ACTION (null) and an
// alignment, containers their first parameter as the child, boxes every
// parameter appended.
enum class Build { Titled, Action, Label, Plain, Container, Box };
struct BuiltIn {
    const char* name;
    IupTypeIndex type;
    Build build;
    const char* alignment;
};
const BuiltIn kBuiltIns[] = {
    {"button", IUP_TYPE_BUTTON, Build::Titled, nullptr},    {"toggle", IUP_TYPE_TOGGLE, Build::Titled, nullptr},
    {"item", IUP_TYPE_ITEM, Build::Titled, nullptr},        {"canvas", IUP_TYPE_CANVAS, Build::Action, nullptr},
    {"list", IUP_TYPE_LIST, Build::Action, nullptr},        {"label", IUP_TYPE_LABEL, Build::Label, "ALEFT"},
    {"text", IUP_TYPE_TEXT, Build::Action, "ALEFT"},        {"multiline", IUP_TYPE_MULTILINE, Build::Action, "ALEFT"},
    {"fill", IUP_TYPE_FILL, Build::Plain, nullptr},         {"user", IUP_TYPE_USER, Build::Plain, nullptr},
    {"separator", IUP_TYPE_SEPARATOR, Build::Plain, nullptr}, {"dialog", IUP_TYPE_DIALOG, Build::Container, nullptr},
    {"frame", IUP_TYPE_FRAME, Build::Container, nullptr},   {"radio", IUP_TYPE_RADIO, Build::Container, nullptr},
    {"submenu", IUP_TYPE_SUBMENU, Build::Container, nullptr}, {"hbox", IUP_TYPE_HBOX, Build::Box, "ATOP"},
    {"vbox", IUP_TYPE_VBOX, Build::Box, "ALEFT"},           {"zbox", IUP_TYPE_ZBOX, Build::Box, "NE"},
    {"menu", IUP_TYPE_MENU, Build::Box, nullptr},
};

Ihandle* BuildBuiltIn(const BuiltIn& b, void** params)
{
    switch (b.build) {
    case Build::Titled:
        return TitledElement(b.type, nullptr, nullptr);
    case Build::Action:
        return ActionElement(b.type, nullptr, b.alignment);
    case Build::Label: {
        Ihandle* e = AllocateElement(b.type);
        if (e) {
            IupStoreAttribute(e, "TITLE", nullptr);
            IupSetAttribute(e, "ALIGNMENT", b.alignment);
        }
        return e;
    }
    case Build::Plain:
        return AllocateElement(b.type);
    case Build::Container: {
        Ihandle* e = ContainerElement(b.type, params ? static_cast<Ihandle*>(params[0]) : nullptr);
        if (e && b.type == IUP_TYPE_SUBMENU)
            IupStoreAttribute(e, "TITLE", nullptr);
        return e;
    }
    case Build::Box:
        return BoxElement(b.type, reinterpret_cast<Ihandle**>(params), b.alignment);
    }
    return nullptr;
}

}  // namespace

// ---- Constructors -------------------------------------------------------------

Ihandle* IupColor(unsigned r, unsigned g, unsigned b)
{
    Ihandle* e = AllocateElement(IUP_TYPE_COLOR);
    if (!e)
        return nullptr;
    IupSetfAttribute(e, "255 0 0", "%u", r);
    IupSetfAttribute(e, "0 255 0", "%u", g);
    IupSetfAttribute(e, "0 0 255", "%u", b);
    return e;
}

Ihandle* IupImage(unsigned width, unsigned height, const unsigned char* pixels)
{
    Ihandle* e = AllocateElement(IUP_TYPE_IMAGE);
    if (!e)
        return nullptr;
    IupSetfAttribute(e, "WIDTH", "%u", width);
    IupSetfAttribute(e, "HEIGHT", "%u", height);
    size_t size = static_cast<size_t>(width) * height;
    if (pixels && size > 0 && (e->data = malloc(size)) != nullptr)
        memcpy(e->data, pixels, size);
    return e;
}

Ihandle* IupButton(const char* title, const char* action) { return TitledElement(IUP_TYPE_BUTTON, title, action); }
Ihandle* IupItem(const char* title, const char* action) { return TitledElement(IUP_TYPE_ITEM, title, action); }
Ihandle* IupToggle(const char* title, const char* action) { return TitledElement(IUP_TYPE_TOGGLE, title, action); }
Ihandle* IupCanvas(const char* action) { return ActionElement(IUP_TYPE_CANVAS, action, nullptr); }
Ihandle* IupList(const char* action) { return ActionElement(IUP_TYPE_LIST, action, nullptr); }
Ihandle* IupText(const char* action) { return ActionElement(IUP_TYPE_TEXT, action, "ALEFT"); }
Ihandle* IupMultiLine(const char* action) { return ActionElement(IUP_TYPE_MULTILINE, action, "ALEFT"); }
Ihandle* IupDialog(Ihandle* child) { return ContainerElement(IUP_TYPE_DIALOG, child); }
Ihandle* IupFrame(Ihandle* child) { return ContainerElement(IUP_TYPE_FRAME, child); }
Ihandle* IupRadio(Ihandle* child) { return ContainerElement(IUP_TYPE_RADIO, child); }
Ihandle* IupFill() { return AllocateElement(IUP_TYPE_FILL); }
Ihandle* IupUser() { return AllocateElement(IUP_TYPE_USER); }
Ihandle* IupSeparator() { return AllocateElement(IUP_TYPE_SEPARATOR); }
Ihandle* IupHboxv(Ihandle** children) { return BoxElement(IUP_TYPE_HBOX, children, "ATOP"); }
Ihandle* IupVboxv(Ihandle** children) { return BoxElement(IUP_TYPE_VBOX, children, "ALEFT"); }
Ihandle* IupZboxv(Ihandle** children) { return BoxElement(IUP_TYPE_ZBOX, children, "NE"); }
Ihandle* IupMenuv(Ihandle** items) { return BoxElement(IUP_TYPE_MENU, items, nullptr); }

Ihandle* IupSubmenu(const char* title, Ihandle* menu)
{
    Ihandle* e = ContainerElement(IUP_TYPE_SUBMENU, menu);
    if (e)
        IupStoreAttribute(e, "TITLE", title);
    return e;
}

Ihandle* IupKeyAction(void* keys)
{
    Ihandle* e = AllocateElement(IUP_TYPE_KEYACTION);
    if (e)
        e->data = keys;
    return e;
}

Ihandle* IupLabel(const char* title)
{
    Ihandle* e = AllocateElement(IUP_TYPE_LABEL);
    if (!e)
        return nullptr;
    IupStoreAttribute(e, "TITLE", title);
    IupSetAttribute(e, "ALIGNMENT", "ALEFT");
    return e;
}

#define IUP_VARIADIC_BOX(function, fromArray)                       \
    Ihandle* function(Ihandle* first, ...)                       \
    {                                                            \
        va_list args;                                            \
        va_start(args, first);                                   \
        std::vector<Ihandle*> children = CollectChildren(first, args); \
        va_end(args);                                            \
        return fromArray(children.data());                       \
    }
IUP_VARIADIC_BOX(IupHbox, IupHboxv)
IUP_VARIADIC_BOX(IupVbox, IupVboxv)
IUP_VARIADIC_BOX(IupZbox, IupZboxv)
IUP_VARIADIC_BOX(IupMenu, IupMenuv)
#undef IUP_VARIADIC_BOX

Ihandle* iupSetTypeHbox(Ihandle* e) { e->type = iupTypeNames[IUP_TYPE_HBOX]; return e; }
Ihandle* iupSetTypeVbox(Ihandle* e) { e->type = iupTypeNames[IUP_TYPE_VBOX]; return e; }
Ihandle* iupSetTypeZbox(Ihandle* e) { e->type = iupTypeNames[IUP_TYPE_ZBOX]; return e; }
Ihandle* iupSetTypeMenu(Ihandle* e) { e->type = iupTypeNames[IUP_TYPE_MENU]; return e; }

// ---- Creation by name -----------------------------------------------------------

Ihandle* IupCreatev(const char* name, void** params)
{
    if (!name)
        NQAssertFail("name", kSource, 352);
    size_t size = strlen(name) + 1;
    if (!(size < kNameLimit && size > 0))
        NQAssertFail("size < 30 && size > 0", kSource, 358);
    char lower[kNameBufferSize];
    for (size_t i = 0; i < size; ++i)
        lower[i] = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    for (const BuiltIn& b : kBuiltIns)
        if (strcmp(lower, b.name) == 0)
            return BuildBuiltIn(b, params);
    return iupCpiCreate(iupCpiGetClass(lower), params);
}

Ihandle* IupCreate(const char* name)
{
    return IupCreatev(name, nullptr);
}

Ihandle* IupCreatep(const char* name, void* first, ...)
{
    if (!first)
        return IupCreatev(name, nullptr);
    va_list args;
    va_start(args, first);
    std::vector<void*> params;
    for (void* p = first; p; p = va_arg(args, void*))
        params.push_back(p);
    va_end(args);
    params.push_back(nullptr);
    return IupCreatev(name, params.data());
}

// ---- Destruction ------------------------------------------------------------------

namespace {

// An element whose destruction has begun, and whether its subtree's widgets
// are gone already (a detach unmapped them).
struct Destroying {
    Ihandle* e;
    bool unmapped;
};

// The elements a running IupDestroy has begun and not yet freed. A callback
// the destruction raises (a focus change or an unmap) may name one of them
// again: destroying it there would free it under the running walk, and
// appending it elsewhere would leave a freed child in a live tree. Only the
// destruction that began an element frees it: another that meets it in
// its walk (a callback of the first one's detach destroyed what holds it)
// takes it out of the tree and leaves the rest to the first.
std::unordered_set<Ihandle*> gDestroying;

// The last steps, once every child is gone. Deleting a widget moves the
// focus, whose callbacks may map e again on a new widget (shows refuse an
// element being destroyed, a direct map does not): that one goes too, so no
// widget outlives its element in the lookup or the window manager. The bar
// a dialog names lets go of it.
void FinishDestroy(Ihandle* e)
{
    while (e->handle)
        qdDestroy(e);
    if (iupIsType(e, IUP_TYPE_DIALOG)) {
        iupSetEnv(e, "MENU", nullptr);
        qdForgetMenuBar(e);
        iupDlgListRemove(e);
    }
    if (iupIsType(e, IUP_TYPE_IMAGE))
        free(e->data);
    iupNamesUnregister(e);
    iupEnvForget(e);
    iupForgetLinkParent(e);
    iupTableDestroy(e->env);
    qdUnregisterHandle(e);
    gDestroying.erase(e);
    free(e);
}

}  // namespace

// Each element is detached (its subtree unmapped) and released by its class
// before its children, which go first to last, each detaching itself. The
// elements in progress are kept on a heap list, so a tree of any depth is
// destroyed without recursion, and a subtree that a detach has unmapped is
// not walked again for each of its elements.
void IupDestroy(Ihandle* e)
{
    // Named again by a callback of the destruction already running: that
    // destruction finishes it.
    if (!e || gDestroying.count(e))
        return;
    QDCallScope call;
    // The focus leaves the subtree while every element of it exists; its
    // callback may destroy e itself.
    ObjectWatch<Ihandle> watch(e);
    const bool leftFocus = qdLeaveFocusBefore(e);
    if (!watch.Alive() || gDestroying.count(e))
        return;
    gDestroying.insert(e);
    bool hadParent = e->parent != nullptr;
    IupDetach(e);
    iupCpiDestroy(e);
    std::vector<Destroying> pending{{e, hadParent}};
    while (!pending.empty()) {
        Destroying top = pending.back();
        if (Ihandle* child = top.e->firstchild) {
            if (gDestroying.count(child)) {
                iupDetach(child, top.unmapped ? 0 : 1);
                continue;
            }
            gDestroying.insert(child);
            iupDetach(child, top.unmapped ? 0 : 1);
            iupCpiDestroy(child);
            pending.push_back({child, true});
        } else {
            pending.pop_back();
            FinishDestroy(top.e);
        }
    }
    if (leftFocus)
        qdFocusActiveWindow();
}

bool iupIsBeingDestroyed(const Ihandle* e)
{
    return !gDestroying.empty() && gDestroying.count(const_cast<Ihandle*>(e)) != 0;
}
