// The position box "cbox": a canvas holding an inner hbox (kept in the
// attribute __cbox_box) with all the children, each placed at the absolute
// offset given by its CX and CY attributes. The box asks for its user size
// (RASTERSIZE or SIZE; a missing dimension is 32) and never expands.
//
// Children of the inner hbox share the cbox's widget, so their (CX, CY) is
// relative to the cbox; any other child of the cbox itself is placed at the
// cbox's position plus (CX, CY). The inner hbox is mapped and sized by the
// driver's walks (INNER), which then size and place the children from what
// the methods below leave in their fields (PLACED), so position boxes nested
// to any depth take no C frame per level. Game thread only.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "iup/icpi.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdclient.h"

namespace {

constexpr int kDefaultSize = 32;

// The inner hbox when the attribute still names a live hbox child of e.
Ihandle* Box(Ihandle* e)
{
    auto* box = reinterpret_cast<Ihandle*>(iupGetOwnEnv(e, "__cbox_box"));
    if (!box || !qdIsValidHandle(box) || box->parent != e || !iupIsType(box, IUP_TYPE_HBOX))
        return nullptr;
    return box;
}

// The placed child after `previous` (null: the first): the inner hbox's
// children, then the cbox's other children.
Ihandle* NextPlaced(Ihandle* e, Ihandle* previous)
{
    Ihandle* box = Box(e);
    Ihandle* c = nullptr;
    if (!previous)
        c = box && box->firstchild ? box->firstchild : e->firstchild;
    else if (box && previous->parent == box)
        c = previous->brother ? previous->brother : e->firstchild;
    else
        c = previous->brother;
    return c && c == box ? c->brother : c;
}

template <typename Fn>
void ForEachPlaced(Ihandle* e, Fn fn)
{
    Ihandle* box = Box(e);
    for (Ihandle* c = NextPlaced(e, nullptr); c; c = NextPlaced(e, c))
        fn(c, box && c->parent == box);
}

// Each placed child's position, which the driver's position walk goes on
// from: a child of the inner hbox shares the cbox's widget, so its (CX, CY)
// is its place; any other is placed from the cbox's own position.
void SetChildPositions(Ihandle* e)
{
    ForEachPlaced(e, [e](Ihandle* c, bool inner) {
        int cx = IupGetInt(c, "CX"), cy = IupGetInt(c, "CY");
        iupSetPosX(c, inner ? cx : qdSatAdd(e->posx, cx));
        iupSetPosY(c, inner ? cy : qdSatAdd(e->posy, cy));
    });
}

// ---- Class methods ---------------------------------------------------------------

Ihandle* Create(Iclass*, void** params)
{
    Ihandle* cbox = IupCanvas(nullptr);
    Ihandle* box = IupHboxv(reinterpret_cast<Ihandle**>(params));
    if (!cbox || !box) {
        IupDestroy(cbox);
        IupDestroy(box);
        return nullptr;
    }
    IupAppend(cbox, box);
    iupSetEnv(cbox, "__cbox_box", reinterpret_cast<const char*>(box));
    return cbox;
}

int SetNaturalSize(Ihandle* e)
{
    e->expand = qdExpandFromAttribute(e);
    int w = 0, h = 0;
    int given = qdGetUserSize(e, &w, &h);
    if (!(given & 1))
        w = kDefaultSize;
    if (!(given & 2))
        h = kDefaultSize;
    iupSetNaturalWidth(e, w);
    iupSetNaturalHeight(e, h);
    return 3;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    iupSetCurrentWidth(e, w);
    iupSetCurrentHeight(e, h);
    if (Ihandle* box = Box(e)) {
        iupSetCurrentWidth(box, w);
        iupSetCurrentHeight(box, h);
    }
    ForEachPlaced(e, [w, h](Ihandle* c, bool) {
        iupSetCurrentWidth(c, qdSat(0LL + w - IupGetInt(c, "CX")));
        iupSetCurrentHeight(c, qdSat(0LL + h - IupGetInt(c, "CY")));
    });
    return 0;
}

// The driver's walk places the children's widgets next, so the canvas moves
// without them.
void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdPlaceClassWidget(e, true);
    SetChildPositions(e);
}

int Map(Ihandle* e, Ihandle*)
{
    qdMapAsPlainCanvas(e);
    if (Ihandle* box = Box(e))
        qdMapLater(box, static_cast<NQWnd*>(e->handle), e, qdMetrics.togglestyle);
    return 0;
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (name && (strcmp(name, "EXPAND") == 0 || strcmp(name, "SCROLLBAR") == 0))
        return const_cast<char*>("NO");
    return qdGetAttribute(e, name);
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (name && strcmp(name, "REFRESH") == 0)
        qdSetPosition(e, e->posx, e->posy);
    else
        qdSetAttribute(e, name, value);
}

}  // namespace

void IupCboxOpen()
{
    Iclass* ic = iupCpiCreateClass("cbox", "C", {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"MAP", iupCpiMethod(Map)},
        {"CREATE", iupCpiMethod(Create)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
    });
    if (ic) {
        ic->INNER = Box;
        ic->PLACED = NextPlaced;
    }
}

Ihandle* IupCbox(Ihandle** children)
{
    return IupCreatev("cbox", reinterpret_cast<void**>(children));
}

Ihandle* IupCboxArgs(Ihandle* first, ...)
{
    std::vector<Ihandle*> children;
    children.reserve(10);
    va_list args;
    va_start(args, first);
    for (Ihandle* c = first; c; c = va_arg(args, Ihandle*))
        children.push_back(c);
    va_end(args);
    children.push_back(nullptr);
    return IupCbox(children.data());
}
