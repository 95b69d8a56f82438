// The element tree: appending, detaching, walking, and the element record's
// plain fields.
#include <unordered_set>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/objectwatch.h"

const char* const iupTypeNames[IUP_TYPE_COUNT] = {
    "unknown", "color", "image",   "button",   "canvas", "dialog", "fill", "frame",     "hbox", "item",    "separator",
    "submenu", "keyaction", "label", "list",   "menu",   "radio",  "text", "toggle",    "vbox", "zbox",    "multiline",
    "user",    "control",
};

bool iupIsType(const Ihandle* e, IupTypeIndex type)
{
    return e && e->type == iupTypeNames[type];
}

const char* IupVersion() { return "2.4.0"; }
const char* IupVersionDate() { return "2005/09/26"; }
int IupVersionNumber() { return 204000; }

void iupNopInit() {}
void iupNopFinish() {}

// Appends and detaches so far: a walk over the tree that runs scripts sees
// from it that one of them moved, detached or destroyed elements.
static size_t s_linkChanges = 0;


// Elements some element was linked to by its parent field alone (a
// dialog's menu bar, a class element mapped without a parent): such an
// element is an ancestor of the linked one without having it as a child.
// An entry goes when its element is freed.
static std::unordered_set<const Ihandle*> s_linkParents;

void iupForgetLinkParent(const Ihandle* e)
{
    s_linkParents.erase(e);
}

// True when e is a or one of a's ancestors. An e without children, to
// which nothing was ever linked, can only be a itself, which keeps
// appending leaves under a deep chain free of a walk up the chain.
static bool IsSelfOrAncestor(const Ihandle* e, const Ihandle* a)
{
    if (!e->firstchild && !s_linkParents.count(e))
        return a == e;
    for (; a; a = a->parent)
        if (a == e)
            return true;
    return false;
}

// The children list keeps a link to its last member, so appending costs
// the same however many children there are. Every change of the list
// (append, single child at construction, detach) keeps that link right.
// An element appended under itself or one of its descendants would close a
// loop that every walk up the tree follows forever: it is refused.
Ihandle* IupAppend(Ihandle* parent, Ihandle* child)
{
    QDCallScope call;
    if (!parent || !child || child->parent)
        return nullptr;
    if (IsSelfOrAncestor(child, parent)) {
        LogOrPrintf("UI: a %s cannot be appended under itself or its own descendant; refused\n", child->type);
        return nullptr;
    }
    if (iupIsBeingDestroyed(parent) || iupIsBeingDestroyed(child)) {
        LogOrPrintf("UI: a %s cannot be appended while it or its new parent is being destroyed; refused\n",
                    child->type);
        return nullptr;
    }
    Ihandle* last = parent->lastchild;
    if (!last && parent->firstchild)
        for (last = parent->firstchild; last->brother; last = last->brother) {
        }
    if (last)
        last->brother = child;
    else
        parent->firstchild = child;
    parent->lastchild = child;
    ++s_linkChanges;
    iupEnvForget(child);
    child->parent = parent;
    return parent;
}

bool iupIsWithin(const Ihandle* e, const Ihandle* root)
{
    for (; e; e = e->parent)
        if (e == root)
            return true;
    return false;
}

void iupUnlinkParent(Ihandle* e, Ihandle* parent)
{
    if (!e || !parent || e->parent != parent)
        return;
    for (Ihandle* c = parent->firstchild; c; c = c->brother)
        if (c == e)
            return;
    iupEnvForget(e);
    e->parent = nullptr;
}

int iupLinkParent(Ihandle* e, Ihandle* parent)
{
    if (!e)
        return 0;
    if (iupIsWithin(parent, e)) {
        LogOrPrintf("UI: a %s cannot be linked under itself or its own descendant; refused\n", e->type);
        return 0;
    }
    iupEnvForget(e);
    e->parent = parent;
    if (parent)
        s_linkParents.insert(parent);
    return 1;
}

namespace {

Ihandle* DeepestFirstChild(Ihandle* e)
{
    while (e->firstchild)
        e = e->firstchild;
    return e;
}

// The driver's unmapping of a subtree: every element's widget destroyed,
// children first and first to last, then the element itself. The walk
// follows the tree's own links instead of recursing, so any depth is fine.
// Deleting a widget runs callbacks, which may move, detach or destroy
// elements of the subtree: after one has, the walk goes on from the element
// it was at while that is still in the subtree, else from the start again,
// where the elements already unmapped cost nothing.
void UnmapSubtree(Ihandle* root)
{
    ObjectWatch<Ihandle> rootWatch(root);
    Ihandle* e = DeepestFirstChild(root);
    for (;;) {
        const size_t links = s_linkChanges;
        ObjectWatch<Ihandle> current(e);
        qdDestroy(e);
        if (e == root || !rootWatch.Alive())
            return;
        if (s_linkChanges != links && (!current.Alive() || !iupIsWithin(e, root))) {
            e = DeepestFirstChild(root);
            continue;
        }
        e = e->brother ? DeepestFirstChild(e->brother) : e->parent;
    }
}

}  // namespace

void iupDetach(Ihandle* e, int unmap)
{
    if (!e || !e->parent)
        return;
    Ihandle* parent = e->parent;
    Ihandle* previous = nullptr;
    Ihandle** link = &parent->firstchild;
    while (*link && *link != e) {
        previous = *link;
        link = &(*link)->brother;
    }
    if (!*link) {
        // Linked by its parent field alone (a dialog's menu bar): its widget
        // leaves that parent too, so the element maps afresh wherever it
        // goes next instead of sharing one widget with its old place.
        iupUnlinkParent(e, parent);
        if (unmap && !e->parent)
            UnmapSubtree(e);
        return;
    }
    qdDetachButton(e);
    qdDetachListRow(e);
    *link = e->brother;
    if (parent->lastchild == e)
        parent->lastchild = previous;
    e->brother = nullptr;
    iupEnvForget(e);
    e->parent = nullptr;
    ++s_linkChanges;
    if (unmap)
        UnmapSubtree(e);
}

void IupDetach(Ihandle* e)
{
    QDCallScope call;
    ObjectWatch<Ihandle> watch(e);
    const bool leftFocus = qdLeaveFocusBefore(e);
    if (!watch.Alive())
        return;
    iupDetach(e, 1);
    if (leftFocus)
        qdFocusActiveWindow();
}

Ihandle* IupGetParent(Ihandle* e) { return e ? e->parent : nullptr; }
Ihandle* IupGetBrother(Ihandle* e) { return e ? e->brother : nullptr; }
Ihandle* iupFirstChild(Ihandle* e) { return e ? e->firstchild : nullptr; }

Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* child)
{
    if (!child)
        return iupFirstChild(parent);
    if (parent != IupGetParent(child))
        NQAssertFail("parent == IupGetParent(next)", "../iup/itraverse", 97);
    return child->brother;
}

Ihandle* IupGetDialog(Ihandle* e)
{
    if (!e)
        return nullptr;
    Ihandle* top = e;
    for (Ihandle* n = e; n; n = n->parent) {
        if (iupIsType(n, IUP_TYPE_DIALOG))
            return n;
        top = n;
    }
    if (!iupIsType(top, IUP_TYPE_MENU))
        return nullptr;
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext())
        if (IupGetHandle(IupGetAttribute(d, "MENU")) == top)
            return d;
    return nullptr;
}

// Pre-order over e's descendants through the tree's links: a child first,
// else the next brother of the nearest element below e that has one.
Ihandle* iupTreeFind(Ihandle* e, int (*predicate)(Ihandle*, Ihandle*))
{
    Ihandle* d = iupFirstChild(e);
    while (d) {
        if (predicate(e, d))
            return d;
        if (d->firstchild) {
            d = d->firstchild;
            continue;
        }
        while (d != e && !d->brother)
            d = d->parent;
        d = d == e ? nullptr : d->brother;
    }
    return nullptr;
}

const char* IupGetType(Ihandle* e)
{
    if (!e)
        NQAssertFail("n", "../iup/iup", 81);
    return e->iclass ? iupCpiGetClassName(e->iclass) : e->type;
}

Ihandle* iupGetRadio(Ihandle* toggle)
{
    if (!iupIsType(toggle, IUP_TYPE_TOGGLE))
        NQAssertFail("IupGetType(n) == TOGGLE_", "../iup/icreate", 470);
    for (Ihandle* n = toggle->parent; n; n = n->parent)
        if (iupIsType(n, IUP_TYPE_RADIO))
            return n;
    return nullptr;
}

void iupSetPosX(Ihandle* e, int x) { e->posx = x; }
void iupSetPosY(Ihandle* e, int y) { e->posy = y; }
int iupGetPosX(Ihandle* e) { return e->posx; }
int iupGetPosY(Ihandle* e) { return e->posy; }
void iupSetNaturalWidth(Ihandle* e, int w) { e->naturalwidth = w; }
void iupSetNaturalHeight(Ihandle* e, int h) { e->naturalheight = h; }
int iupGetNaturalWidth(Ihandle* e) { return e->naturalwidth; }
int iupGetNaturalHeight(Ihandle* e) { return e->naturalheight; }
void iupSetCurrentWidth(Ihandle* e, int w) { e->currentwidth = w; }
void iupSetCurrentHeight(Ihandle* e, int h) { e->currentheight = h; }
int iupGetCurrentWidth(Ihandle* e) { return e->currentwidth; }
int iupGetCurrentHeight(Ihandle* e) { return e->currentheight; }
void* iupGetNativeHandle(Ihandle* e) { return e->handle; }
void iupSetNativeHandle(Ihandle* e, void* handle) { e->handle = handle; }
void* iupGetImageData(Ihandle* e) { return e->data; }
