// Focus order: the depth-first order of the element tree restricted to
// focusable leaves, wrapping around within one dialog. Nothing is stored;
// every step walks the tree again.
#include <vector>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"

namespace {

bool MayTakeFocus(Ihandle* e)
{
    return e->handle && iupCheck(e, "ACTIVE") != 0 && iupCheck(e, "VISIBLE") != 0;
}

bool IsMatrix(Ihandle* e)
{
    Iclass* matrix = iupCpiGetClass("matrix");
    return matrix && iupIsType(e, IUP_TYPE_USER) && e->iclass == matrix;
}

// The element after e in focus order, without giving it the focus.
Ihandle* NextInOrder(Ihandle* e)
{
    Ihandle* inside = iupFindFocusable(e);
    if (inside && inside != e)
        return inside;
    Ihandle* c = e;
    for (Ihandle* a = e->parent; a; c = a, a = a->parent)
        for (Ihandle* sibling = c->brother; sibling; sibling = sibling->brother)
            if (Ihandle* found = iupFindFocusable(sibling))
                return found;
    Ihandle* dialog = IupGetDialog(c);
    return dialog ? iupFindFocusable(dialog) : nullptr;
}

Ihandle* Root(Ihandle* e)
{
    while (e->parent)
        e = e->parent;
    return e;
}

}  // namespace

int iupIsFocusable(Ihandle* e)
{
    if (!e)
        return 0;
    static const IupTypeIndex kFields[] = {IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_LIST,
                                           IUP_TYPE_TEXT,   IUP_TYPE_MULTILINE, IUP_TYPE_TOGGLE};
    bool field = IsMatrix(e);
    for (IupTypeIndex type : kFields)
        field = field || iupIsType(e, type);
    return field && MayTakeFocus(e) ? 1 : 0;
}

namespace {

// What the search makes of one element: it is the field, it holds none, or
// the field is looked for in its first child only or in all its children.
enum class Look { Field, Nothing, FirstChild, Children };

Look LookAt(Ihandle* e)
{
    if (iupIsType(e, IUP_TYPE_DIALOG) || iupIsType(e, IUP_TYPE_FRAME) || iupIsType(e, IUP_TYPE_RADIO))
        return Look::FirstChild;
    if (iupIsType(e, IUP_TYPE_HBOX) || iupIsType(e, IUP_TYPE_VBOX) || iupIsType(e, IUP_TYPE_ZBOX))
        return Look::Children;
    static const IupTypeIndex kLeaves[] = {IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_LIST,
                                           IUP_TYPE_TEXT,   IUP_TYPE_MULTILINE, IUP_TYPE_TOGGLE};
    for (IupTypeIndex type : kLeaves) {
        if (!iupIsType(e, type))
            continue;
        if (!MayTakeFocus(e))
            return Look::Nothing;
        // Of a radio's toggles only the selected one is a field.
        if (type == IUP_TYPE_TOGGLE && iupGetRadio(e) && iupCheck(e, "VALUE") != 1)
            return Look::Nothing;
        return Look::Field;
    }
    static const IupTypeIndex kNever[] = {IUP_TYPE_FILL,    IUP_TYPE_LABEL,     IUP_TYPE_UNKNOWN,
                                          IUP_TYPE_ITEM,    IUP_TYPE_SEPARATOR, IUP_TYPE_SUBMENU,
                                          IUP_TYPE_KEYACTION, IUP_TYPE_MENU,    IUP_TYPE_USER};
    for (IupTypeIndex type : kNever)
        if (iupIsType(e, type))
            return Look::Nothing;
    // Anything else (image, color, control): itself when mapped, else the
    // first field among its children.
    return e->handle ? Look::Field : Look::Children;
}

}  // namespace

// Depth first, children in order. The elements still to look at are kept
// on a heap list, each with whether its later brothers follow it, so a tree
// of any depth is fine.
Ihandle* iupFindFocusable(Ihandle* e)
{
    struct ToLook {
        Ihandle* e;
        bool brothers;   // its later brothers are looked at after its subtree
    };
    std::vector<ToLook> pending{{e, false}};
    while (!pending.empty()) {
        ToLook next = pending.back();
        pending.pop_back();
        if (!next.e)
            continue;
        if (next.brothers && next.e->brother)
            pending.push_back({next.e->brother, true});
        switch (LookAt(next.e)) {
        case Look::Field: return next.e;
        case Look::Nothing: break;
        case Look::FirstChild: pending.push_back({next.e->firstchild, false}); break;
        case Look::Children: pending.push_back({next.e->firstchild, true}); break;
        }
    }
    return nullptr;
}

Ihandle* IupNextField(Ihandle* e)
{
    if (!e)
        return nullptr;
    Ihandle* next = NextInOrder(e);
    if (next)
        IupSetFocus(next);
    return next;
}

Ihandle* IupPreviousField(Ihandle* e)
{
    if (!e)
        return nullptr;
    Ihandle* first = NextInOrder(Root(e));
    if (!first)
        return nullptr;
    Ihandle* before = first;
    for (Ihandle* current = NextInOrder(first);; before = current, current = NextInOrder(current)) {
        if (current == e) {
            IupSetFocus(before);
            return before;
        }
        if (!current || current == first)
            return nullptr;  // e is not in the cycle
    }
}
