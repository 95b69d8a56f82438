// The split box "sbox": a canvas holding an inner zbox (around the one
// child) and a 5-pixel drag bar on one side. Dragging the bar changes the
// size the sbox asks for, and the dialog is laid out again.
//
//   direction   bar          drag axis    inner zbox offset
//   NORTH 1     top edge     height       (0, 5)
//   SOUTH 2     bottom edge  height       (0, 0)
//   WEST 4      left edge    width        (5, 0)
//   EAST 8      right edge   width        (0, 0)
//
// Drag state machine (one program-wide record): idle --press on a bar-->
// dragging (grab point from CURSORPOS, size at the grab) --release or the
// bar losing the focus--> idle. While dragging, each pointer move sets the
// dragged dimension to the size at the grab plus the pointer's travel, never
// below the minimum (the child's natural size plus the bar).
//
// The inner zbox is laid out and mapped by the driver's walks (INNER), so
// split boxes nested to any depth take no C frame per level.
//
// The record lives from CREATE to DESTROY; it is found through a registry
// keyed by the sbox and its bar (the attribute sbox_internal_data names it
// too, but a script can overwrite attributes). A bad DIRECTION or a missing
// record is logged and ignored. Game thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "iup/qdclient.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/kernel/gamelog.h"

namespace {

constexpr int kBar = 5;

enum Direction { NORTH = 1, SOUTH = 2, WEST = 4, EAST = 8 };

struct qdSboxData {
    char empty[1] = {0};       // read as text (an attribute listing): ""
    Ihandle* bar = nullptr;
    Ihandle* zbox = nullptr;
    Ihandle* sbox = nullptr;
    int width = -1, height = -1;
    int zboxwidth = 0, zboxheight = 0;
    int offsetx = 0, offsety = 0;
    int minwidth = 0, minheight = 0;
    int direction = EAST;
    bool cursorsaved = false;
    std::string savedcursor;
    bool hadcursor = false;
};

struct DragState {
    Ihandle* bar = nullptr;
    int grabx = 0, graby = 0;
    int width = 0, height = 0;
};

std::map<Ihandle*, qdSboxData*> gRecords;   // sbox and bar -> record
DragState gDrag;
int gNameCounter = 0;

bool Horizontal(const qdSboxData* d)
{
    return d->direction == WEST || d->direction == EAST;
}

// The record of an sbox or of its bar; null (logged) when there is none.
qdSboxData* Data(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end()) {
        LogOrPrintf("sbox: element %p has no split-box record; ignored\n", static_cast<void*>(e));
        return nullptr;
    }
    return it->second;
}

// The bar and the inner zbox are still the sbox's children (a script may
// have detached or destroyed them).
bool Intact(const qdSboxData* d)
{
    return qdIsValidHandle(d->bar) && qdIsValidHandle(d->zbox) && d->bar->parent == d->sbox &&
           d->zbox->parent == d->sbox;
}

void SetOffset(qdSboxData* d)
{
    d->offsetx = d->direction == WEST ? kBar : 0;
    d->offsety = d->direction == NORTH ? kBar : 0;
}

// The inner zbox's size fields only: the current-size walk goes on with
// the zbox from them, and a drag lays the dialog out right after.
void SetZboxSize(qdSboxData* d, int w, int h)
{
    d->zboxwidth = w;
    d->zboxheight = h;
    iupSetCurrentWidth(d->zbox, w);
    iupSetCurrentHeight(d->zbox, h);
}

// ---- Class methods ---------------------------------------------------------------

Ihandle* Create(Iclass*, void** params)
{
    Ihandle* child = params ? static_cast<Ihandle*>(params[0]) : nullptr;
    auto* d = new qdSboxData;
    d->zbox = IupZbox(child, nullptr);
    d->sbox = IupCanvas(nullptr);
    d->bar = IupCanvas(nullptr);
    if (!d->zbox || !d->sbox || !d->bar) {
        IupDestroy(d->zbox);
        IupDestroy(d->sbox);
        IupDestroy(d->bar);
        delete d;
        return nullptr;
    }
    char name[32];
    snprintf(name, sizeof name, "__sbox__%d", gNameCounter++);
    if (child)
        IupSetHandle(name, child);
    iupStoreEnv(d->zbox, "VALUE", name);
    IupAppend(d->sbox, d->zbox);
    IupAppend(d->sbox, d->bar);
    IupSetAttributes(d->bar, "BORDER=YES, EXPAND=NO, BGCOLOR=\"200 200 200\"");
    IupSetAttribute(d->bar, "BUTTON_CB", "iupsbox_button_cb");
    IupSetAttribute(d->bar, "KILLFOCUS_CB", "iupsbox_killfocus_cb");
    IupSetAttribute(d->bar, "MOTION_CB", "iupsbox_motion_cb");
    iupSetEnv(d->sbox, "sbox_internal_data", d->empty);
    iupSetEnv(d->bar, "sbox_internal_data", d->empty);
    gRecords[d->sbox] = d;
    gRecords[d->bar] = d;
    return d->sbox;
}

void Destroy(Ihandle* e)
{
    qdSboxData* d = Data(e);
    if (!d)
        return;
    if (gDrag.bar == d->bar)
        gDrag = DragState();
    gRecords.erase(d->sbox);
    gRecords.erase(d->bar);
    iupSetEnv(d->sbox, "sbox_internal_data", nullptr);
    if (qdIsValidHandle(d->bar))
        iupSetEnv(d->bar, "sbox_internal_data", nullptr);
    delete d;
}

int SetNaturalSize(Ihandle* e)
{
    qdSboxData* d = Data(e);
    if (!d || !Intact(d))
        return 0;
    e->expand = qdExpandFromAttribute(e);
    bool horizontal = Horizontal(d);
    d->minwidth = qdSatAdd(d->zbox->naturalwidth, horizontal ? kBar : 0);
    d->minheight = qdSatAdd(d->zbox->naturalheight, horizontal ? 0 : kBar);
    d->width = horizontal ? std::max(d->width, d->minwidth) : d->minwidth;
    d->height = horizontal ? d->minheight : std::max(d->height, d->minheight);
    if (horizontal) {
        iupSetNaturalWidth(d->bar, kBar);
        iupSetNaturalHeight(d->bar, d->height);
        iupSetNaturalWidth(d->zbox, qdSatAdd(d->width, -kBar));
        iupSetNaturalHeight(d->zbox, d->height);
    } else {
        iupSetNaturalWidth(d->bar, d->width);
        iupSetNaturalHeight(d->bar, kBar);
        iupSetNaturalWidth(d->zbox, d->width);
        iupSetNaturalHeight(d->zbox, qdSatAdd(d->height, -kBar));
    }
    iupSetNaturalWidth(e, d->width);
    iupSetNaturalHeight(e, d->height);
    return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdSboxData* d = Data(e);
    if (!d || !Intact(d))
        return 0;
    bool horizontal = Horizontal(d);
    if (horizontal)
        w = d->width;
    else
        h = d->height;
    d->width = w;
    d->height = h;
    iupSetCurrentWidth(e, w);
    iupSetCurrentHeight(e, h);
    if (horizontal)
        SetZboxSize(d, qdSatAdd(w, -kBar), h);
    else
        SetZboxSize(d, w, qdSatAdd(h, -kBar));
    SetOffset(d);
    iupSetCurrentWidth(d->bar, horizontal ? kBar : w);
    iupSetCurrentHeight(d->bar, horizontal ? h : kBar);
    return 0;
}

void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdSboxData* d = Data(e);
    if (!d || !Intact(d))
        return;
    qdPlaceClassWidget(e, true);
    int barx = d->direction == EAST ? qdSatAdd(d->width, -kBar) : 0;
    int bary = d->direction == SOUTH ? qdSatAdd(d->height, -kBar) : 0;
    iupCpiSetPosition(d->bar, barx, bary);
    qdUpdateWidgets(d->bar);
    iupSetPosX(d->zbox, d->offsetx);
    iupSetPosY(d->zbox, d->offsety);
}

int Map(Ihandle* e, Ihandle*)
{
    qdSboxData* d = Data(e);
    qdMapAsPlainCanvas(e);
    auto* canvas = static_cast<NQWnd*>(e->handle);
    if (!d || !Intact(d))
        return 0;
    qdMapLater(d->zbox, canvas, e, qdMetrics.togglestyle);
    qdMapLater(d->bar, canvas, e, qdMetrics.togglestyle);
    return 0;
}

Ihandle* Inner(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it != gRecords.end() && it->second->sbox == e && Intact(it->second) ? it->second->zbox : nullptr;
}

// "%dx%d", each part optional; a missing or malformed part keeps its value.
void ReadRasterSize(const char* value, int* width, int* height)
{
    if (!value)
        return;
    qdReadInt(value, width);
    if (const char* x = strchr(value, 'x'))
        qdReadInt(x + 1, height);
}

void SetDirection(qdSboxData* d, const char* value)
{
    static const struct {
        const char* name;
        int direction;
    } kDirections[] = {{"NORTH", NORTH}, {"SOUTH", SOUTH}, {"WEST", WEST}, {"EAST", EAST}};
    if (!value)
        return;
    for (const auto& k : kDirections)
        if (strcmp(value, k.name) == 0) {
            d->direction = k.direction;
            return;
        }
    LogOrPrintf("sbox: DIRECTION \"%s\" is not NORTH, SOUTH, WEST or EAST; ignored\n", value);
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    qdSboxData* d = name ? Data(e) : nullptr;
    if (!d) {
        qdSetAttribute(e, name, value);
        return;
    }
    if (strcmp(name, "COLOR") == 0) {
        if (qdIsValidHandle(d->bar))
            IupStoreAttribute(d->bar, "BGCOLOR", value);
    } else if (strcmp(name, "RASTERSIZE") == 0) {
        if (value && e->handle) {
            ReadRasterSize(value, &d->width, &d->height);
            IupRefresh(e);
        } else {
            d->width = d->height = -1;
        }
    } else if (strcmp(name, "SIZE") == 0) {
        if (e->handle) {
            qdGetUserSize(e, &d->width, &d->height);
            IupRefresh(e);
        }
    } else if (strcmp(name, "DIRECTION") == 0) {
        SetDirection(d, value);
    } else {
        qdSetAttribute(e, name, value);
    }
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, "EXPAND") == 0) {
        qdSboxData* d = Data(e);
        if (d)
            return const_cast<char*>(Horizontal(d) ? "VERTICAL" : "HORIZONTAL");
    }
    if (strcmp(name, "SCROLLBAR") == 0)
        return const_cast<char*>("NO");
    if (strcmp(name, "GAP") == 0)
        return const_cast<char*>("0");
    if (strcmp(name, "MARGIN") == 0)
        return const_cast<char*>("0x0");
    return qdGetAttribute(e, name);
}

// ---- Dragging the bar -------------------------------------------------------------

// The record when e is the bar of its record, else null.
qdSboxData* BarData(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end() || it->second->bar != e)
        return nullptr;
    return it->second;
}

bool ReadPointer(int* x, int* y)
{
    const char* pos = IupGetGlobal("CURSORPOS");
    const char* sep = pos ? strchr(pos, 'x') : nullptr;
    return sep && qdReadInt(pos, x) && qdReadInt(sep + 1, y);
}

int ButtonCb(Ihandle* bar, int, int pressed, int, int, char*)
{
    qdSboxData* d = BarData(bar);
    if (!d)
        return IUP_IGNORE;
    if (pressed && !gDrag.bar) {
        int x = 0, y = 0;
        if (ReadPointer(&x, &y))
            gDrag = {bar, x, y, d->width, d->height};
    } else if (!pressed && gDrag.bar) {
        gDrag = DragState();
    }
    return IUP_DEFAULT;
}

int KillFocusCb(Ihandle* bar, Ihandle*)
{
    if (!BarData(bar))
        return IUP_IGNORE;
    gDrag = DragState();
    return IUP_DEFAULT;
}

void ShowResizeCursor(qdSboxData* d, Ihandle* bar)
{
    if (!d->cursorsaved) {
        const char* cursor = iupGetOwnEnv(bar, "CURSOR");
        d->hadcursor = cursor != nullptr;
        d->savedcursor = cursor ? cursor : "";
        d->cursorsaved = true;
    }
    IupStoreAttribute(bar, "CURSOR", Horizontal(d) ? "RESIZE_W" : "RESIZE_N");
}

void Drag(qdSboxData* d)
{
    int x = 0, y = 0;
    if (!ReadPointer(&x, &y) || !Intact(d))
        return;
    if (Horizontal(d)) {
        long long delta = d->direction == WEST ? 0LL + gDrag.grabx - x : 0LL + x - gDrag.grabx;
        int width = qdSat(gDrag.width + delta);
        if (width == d->width)
            return;
        d->width = std::max(d->minwidth, width);
        SetZboxSize(d, qdSatAdd(d->width, -kBar), d->height);
    } else {
        long long delta = d->direction == NORTH ? 0LL + gDrag.graby - y : 0LL + y - gDrag.graby;
        int height = qdSat(gDrag.height + delta);
        if (height == d->height)
            return;
        d->height = std::max(d->minheight, height);
        SetZboxSize(d, d->width, qdSatAdd(d->height, -kBar));
    }
    SetOffset(d);
    IupRefresh(d->sbox);
}

int MotionCb(Ihandle* bar, int, int, char*)
{
    qdSboxData* d = BarData(bar);
    if (!d)
        return IUP_IGNORE;
    if (gDrag.bar && gDrag.bar != bar)
        return IUP_DEFAULT;
    if (!gDrag.bar)
        ShowResizeCursor(d, bar);
    else
        Drag(d);
    return IUP_DEFAULT;
}

}  // namespace

// ---- Shared by the container classes ---------------------------------------------------

void qdMapAsPlainCanvas(Ihandle* e)
{
    const char* own = iupGetOwnEnv(e, "BORDER");
    bool had = own != nullptr;
    std::string saved = own ? own : "";
    iupSetEnv(e, "BORDER", "NO");
    qdMapElement(e);
    iupStoreEnv(e, "BORDER", had ? saved.c_str() : nullptr);
}

// ---- Registration -----------------------------------------------------------------------

void IupSboxOpen()
{
    Iclass* ic = iupCpiCreateClass("sbox", "C", {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(Destroy)},
        {"MAP", iupCpiMethod(Map)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"GETATTR", iupCpiMethod(GetAttr)},
    });
    if (!ic)
        return;
    ic->INNER = Inner;
    qdSetFunction("iupsbox_killfocus_cb", KillFocusCb);
    qdSetFunction("iupsbox_button_cb", ButtonCb);
    qdSetFunction("iupsbox_motion_cb", MotionCb);
}

Ihandle* IupSbox(Ihandle* child)
{
    void* params[] = {child, nullptr};
    return IupCreatev("sbox", params);
}
