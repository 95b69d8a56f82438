// The position box "cbox": a canvas holding an inner hbox (kept in the
// attribute __cbox_box) with all the children, each placed at the absolute
// offset given by its CX and CY attributes. The box asks for its user size
// (RASTERSIZE or SIZE; a missing dimension is 32) and never expands.
//
// Children of the inner hbox share the cbox's widget, so their (CX, CY) is
// relative to the cbox; any other child of the cbox itself is placed at the
// cbox's position plus (CX, CY). Game thread only.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "iup/icpi.h"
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

// Every child that is placed: the inner hbox's children, then the cbox's
// other children.
template <typename Fn>
void ForEachPlaced(Ihandle* e, Fn fn)
{
    Ihandle* box = Box(e);
    if (box)
        for (Ihandle* c = box->firstchild; c; c = c->brother)
            fn(c, true);
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        if (c != box)
            fn(c, false);
}

void PlaceChildren(Ihandle* e)
{
    ForEachPlaced(e, [e](Ihandle* c, bool inner) {
        int cx = IupGetInt(c, "CX"), cy = IupGetInt(c, "CY");
        if (inner)
            iupCpiSetPosition(c, cx, cy);
        else
            iupCpiSetPosition(c, qdSatAdd(e->posx, cx), qdSatAdd(e->posy, cy));
        qdUpdateWidgets(c);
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
    if (Ihandle* box = Box(e))
        iupCpiSetNaturalSize(box);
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
        iupCpiSetCurrentSize(c, qdSat(0LL + w - IupGetInt(c, "CX")), qdSat(0LL + h - IupGetInt(c, "CY")));
    });
    return 0;
}

void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdPlaceClassWidget(e);
    PlaceChildren(e);
}

int Map(Ihandle* e, Ihandle*)
{
    qdMapAsPlainCanvas(e);
    if (Ihandle* box = Box(e))
        qdMapWithParent(box, e);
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
        PlaceChildren(e);
    else
        qdSetAttribute(e, name, value);
}

}  // namespace

void IupCboxOpen()
{
    iupCpiCreateClass("cbox", "C", {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"MAP", iupCpiMethod(Map)},
        {"CREATE", iupCpiMethod(Create)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
    });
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
