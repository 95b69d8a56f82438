// The "progressbar" element: its attributes drive the widget kit's
// NQProgressbar (four textured parts split at a value and an alternative
// value). Also the steps that every widget-backed element class shares
// (progress bar, joystick calibrator, model view): mapping the class's own
// widget under the parent's, placing it, and giving it up.
//
// Each element's record lives from CREATE to DESTROY and is found through a
// registry keyed by the element. DATA names it too, but a script can
// overwrite attributes, so the registry is what counts; the record starts
// with an empty text so that reading DATA as text (an attribute listing)
// gives "". Game thread only.
#include <cstdlib>
#include <cstring>
#include <map>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqprogressbar.h"

// ---- Shared by the widget-backed classes ----------------------------------------------

void qdMapClassWidget(Ihandle* e, Ihandle* parent, NQWnd* widget)
{
    NQWnd* parentWnd = qdCurrentParentWnd;
    if (!parentWnd && parent)
        parentWnd = static_cast<NQWnd*>(parent->handle);
    if (parentWnd)
        parentWnd->AddChild(widget);
    widget->SetOwner(parentWnd);
    e->handle = widget;
    qdWndLookupInsert(e, widget);
}

void qdReleaseClassWidget(Ihandle* e, NQWnd* widget)
{
    if (widget && qdWndLookupFindWnd(widget) == e)
        qdWndLookupErase(widget);
    if (e->handle == widget)
        e->handle = nullptr;
}

void qdSetClassCurrentSize(Ihandle* e, int width, int height)
{
    iupSetCurrentWidth(e, width);
    iupSetCurrentHeight(e, height);
}

int qdSetClassNaturalSizeOr(Ihandle* e, int fallback)
{
    int w = 0, h = 0;
    qdGetUserSize(e, &w, &h);
    iupSetNaturalWidth(e, w > 0 ? w : fallback);
    iupSetNaturalHeight(e, h > 0 ? h : fallback);
    return 3;
}

void qdSetClassPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdPlaceClassWidget(e);
}

namespace {

enum Part { UPPER = 0, LOWER = 1, MIDDLE_ABOVE = 2, MIDDLE_BELOW = 3 };

struct qdProgressbarData {
    char empty[1] = {0};
    NQProgressbar* bar = nullptr;
};

std::map<Ihandle*, qdProgressbarData*> gRecords;

NQProgressbar* Bar(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end()) {
        LogOrPrintf("progressbar: element %p has no progress-bar record; ignored\n", static_cast<void*>(e));
        return nullptr;
    }
    return it->second->bar;
}

// ---- Class methods -----------------------------------------------------------------

Ihandle* Create(Iclass*, void**)
{
    Ihandle* e = IupUser();
    if (!e)
        return nullptr;
    auto* d = new qdProgressbarData;
    d->bar = new NQProgressbar(nullptr, nullptr);
    gRecords[e] = d;
    iupSetEnv(e, "DATA", d->empty);
    return e;
}

void Destroy(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end())
        return;
    qdProgressbarData* d = it->second;
    gRecords.erase(it);
    qdReleaseClassWidget(e, d->bar);
    delete d->bar;
    delete d;
    iupSetEnv(e, "DATA", nullptr);
}

int Map(Ihandle* e, Ihandle* parent)
{
    NQProgressbar* bar = Bar(e);
    if (!bar)
        return 0;
    qdMapClassWidget(e, parent, bar);
    if (qdCheck(e, "ACTIVE") == 0)
        bar->Disable(true);
    return 0;
}

// Bit 0: the width was defaulted to 1; bit 1: the height was.
int SetNaturalSize(Ihandle* e)
{
    int w = 0, h = 0, defaulted = 0;
    qdGetUserSize(e, &w, &h);
    if (w <= 0) {
        w = 1;
        defaulted |= 1;
    }
    if (h <= 0) {
        h = 1;
        defaulted |= 2;
    }
    iupSetNaturalWidth(e, w);
    iupSetNaturalHeight(e, h);
    return defaulted;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdSetClassCurrentSize(e, w, h);
    return 0;
}

// ---- Attributes --------------------------------------------------------------------

struct PartName {
    const char* name;
    int parts[2];   // -1: no second part
};

const PartName kTextures[] = {
    {"LOWERTEXTURE", {LOWER, -1}},
    {"MIDDLETEXTURE", {MIDDLE_ABOVE, MIDDLE_BELOW}},
    {"MIDDLEABOVETEXTURE", {MIDDLE_ABOVE, -1}},
    {"MIDDLEBELOWTEXTURE", {MIDDLE_BELOW, -1}},
    {"UPPERTEXTURE", {UPPER, -1}},
};

const PartName kColors[] = {
    {"LOWERCOLOR", {LOWER, -1}},
    {"MIDDLEABOVECOLOR", {MIDDLE_ABOVE, -1}},
    {"MIDDLEBELOWCOLOR", {MIDDLE_BELOW, -1}},
    {"UPPERCOLOR", {UPPER, -1}},
};

const PartName* Find(const PartName* table, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
        if (strcmp(table[i].name, name) == 0)
            return &table[i];
    return nullptr;
}

// VALUE, ALTVALUE, MINVALUE and MAXVALUE with a value; false for other names.
bool SetNumber(NQProgressbar* bar, const char* name, const char* value)
{
    float v = static_cast<float>(atof(value));
    if (strcmp(name, "VALUE") == 0 || strcmp(name, "ALTVALUE") == 0) {
        float& stored = name[0] == 'V' ? bar->m_value : bar->m_secondvalue;
        if (v != stored) {
            stored = v;
            bar->m_dirty = 1;
        }
        return true;
    }
    if (strcmp(name, "MINVALUE") == 0 || strcmp(name, "MAXVALUE") == 0) {
        (name[1] == 'I' ? bar->m_minimum : bar->m_maximum) = v;
        bar->m_scale = 1.0f / (bar->m_maximum - bar->m_minimum);
        bar->m_dirty = 1;
        return true;
    }
    return false;
}

// A keyword of the table, or -1.
int Keyword(const char* value, const char* zero, const char* one)
{
    if (strcmp(value, zero) == 0)
        return 0;
    if (strcmp(value, one) == 0)
        return 1;
    return -1;
}

// The rows that need a value; false for other names.
bool SetWithValue(NQProgressbar* bar, const char* name, const char* value)
{
    if (const PartName* c = Find(kColors, std::size(kColors), name)) {
        bar->m_colortarget = c->parts[0];
        qdApplyColor(bar, value);
        bar->m_colortarget = -1;
        return true;
    }
    float rect[4];
    if (strcmp(name, "UV") == 0) {
        if (qdParseFloat4(value, rect)) {
            memcpy(bar->m_uv, rect, sizeof rect);
            bar->m_dirty = 1;
        }
        return true;
    }
    if (strcmp(name, "SEGMENTED") == 0) {
        if (qdParseFloat4(value, rect)) {
            memcpy(bar->m_centre, rect, sizeof rect);
            bar->m_segmented = 1;
            bar->m_dirty = 1;
        }
        return true;
    }
    const bool type = strcmp(name, "TYPE") == 0;
    if (type || strcmp(name, "MODE") == 0) {
        int k = type ? Keyword(value, "HORIZONTAL", "VERTICAL") : Keyword(value, "BINARY", "TRINARY");
        if (k >= 0)
            (type ? bar->m_orientation : bar->m_trinary) = k;
        else
            LogOrPrintf("progressbar: %s \"%s\" is not known; ignored\n", name, value);
        bar->m_dirty = 1;
        return true;
    }
    return false;
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    NQProgressbar* bar = e ? Bar(e) : nullptr;
    if (!bar) {
        qdSetAttribute(e, name, value);
        return;
    }
    if (value && SetNumber(bar, name, value))
        return;
    if (const PartName* t = Find(kTextures, std::size(kTextures), name)) {
        for (int part : t->parts)
            if (part >= 0)
                bar->SetImage(part, value);
        return;
    }
    if (!value || !SetWithValue(bar, name, value))
        qdSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    return qdGetAttribute(e, name);
}

}  // namespace

// ---- Registration -----------------------------------------------------------------------

void IupProgressbarOpen()
{
    iupCpiCreateClass("progressbar", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(qdSetClassPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(Destroy)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

Ihandle* IupProgressbar() { return IupCreate("progressbar"); }

NQProgressbar* qdProgressbarWidget(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it == gRecords.end() ? nullptr : it->second->bar;
}
