// The tab container "tabs": a canvas holding an inner zbox whose children
// are the pages, and a strip of tab buttons (NQiupTabs around the widget
// kit's NQTabControl) that selects the page the zbox shows.
//
//   tab type    strip          natural size          inner zbox offset
//   TOP 1       top, 32 high   (zw + 4, s + zh + 4)  (2, s + 2)
//   LEFT 2      left, s wide   (s + zw + 4, zh + 4)  (s + 2, 2)
//   BOTTOM 3    bottom         (zw + 4, s + zh + 4)  (2, 2)
//   RIGHT 4     right          (s + zw + 4, zh + 4)  (2, 2)
//
// s, the strip thickness, is 32, or for the side strips the widest tab
// button (at least 32). Pages are selected by registered name: a page
// without one is given "##$$@TABSNAME%d" at creation. Clicking a tab makes
// its page current and raises TABCHANGE_CB(tabs, new page, old page).
//
// The inner zbox is laid out and mapped by the driver's walks (INNER), so
// tabs nested in tabs to any depth take no C frame per level.
//
// The record lives from CREATE to DESTROY and is found through a registry
// keyed by the tabs element (TABS_DATA names it too). Pages a script has
// detached or destroyed since are skipped. Game thread only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqtabcontrol.h"

namespace {

constexpr int kStrip = 32;
constexpr float kTabHeight = 32;

class NQiupTabs;

struct qdTabsData {
    char empty[1] = {0};   // read as text (an attribute listing): ""
    Ihandle* tabs = nullptr;
    Ihandle* zbox = nullptr;
    int count = 0;
    std::vector<Ihandle*> pages;
    int current = 0;
    int offsetx = 0, offsety = 0;
    int zboxwidth = 0, zboxheight = 0;
    int width = 0, height = 0;
    int strip = kStrip;
    int type = 1;
    NQiupTabs* widget = nullptr;
};

std::map<Ihandle*, qdTabsData*> gRecords;
int gNameCounter = 0;

qdTabsData* Data(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end()) {
        LogOrPrintf("tabs: element %p has no tabs record; ignored\n", static_cast<void*>(e));
        return nullptr;
    }
    return it->second;
}

// Page n when it is still a child of the inner zbox, else null.
Ihandle* Page(const qdTabsData* d, long long n)
{
    if (n < 0 || n >= static_cast<long long>(d->pages.size()))
        return nullptr;
    Ihandle* page = d->pages[static_cast<size_t>(n)];
    return qdIsValidHandle(page) && qdIsValidHandle(d->zbox) && page->parent == d->zbox ? page : nullptr;
}

bool ZboxIntact(const qdTabsData* d)
{
    return qdIsValidHandle(d->zbox) && d->zbox->parent == d->tabs;
}

// The widget of the strip: the tab control laid along one side.
class NQiupTabs : public NQWnd {
public:
    NQiupTabs(CmdTarget* owner, NQWnd* parent, qdTabsData* data)
        : NQWnd(owner, parent, WK_TABCONTROL), m_control(this, this), m_tabheight(kTabHeight), m_type(1),
          m_stripwidth(static_cast<float>(kStrip)), m_data(data)
    {
        Show(true);
        int32_t orientation = 0, additive = 3;
        m_control.SetProperty(PROP_ORIENTATION, &orientation);
        m_control.SetProperty(PROP_MATERIAL_FLAGS, &additive);
        SRGBToLinearColor(qdTextColor, m_tabcolor);
    }

    void SetPosition(float x, float y) override
    {
        NQWnd::SetPosition(x, y);
        LayoutControl();
    }
    void SetSize(float width, float height) override
    {
        NQWnd::SetSize(width, height);
        LayoutControl();
    }
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;

    void LayoutControl()
    {
        float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
        switch (m_type) {
        case 2: m_control.SetPosition(x, y); m_control.SetSize(m_stripwidth, h); break;
        case 3: m_control.SetPosition(x, y + h - m_tabheight); m_control.SetSize(w, m_tabheight); break;
        case 4: m_control.SetPosition(x + w - m_stripwidth, y); m_control.SetSize(m_stripwidth, h); break;
        default: m_control.SetPosition(x, y); m_control.SetSize(w, m_tabheight); break;
        }
    }

    NQTabControl m_control;
    float m_tabheight;
    float m_tabcolor[4];
    int m_type;
    float m_stripwidth;
    qdTabsData* m_data;
};

using TabChangeFn = int (*)(Ihandle*, Ihandle*, Ihandle*);

// Makes page n current: the zbox shows it by name. False (logged) when
// the page is gone or has no name.
bool ShowPage(qdTabsData* d, int n)
{
    Ihandle* page = Page(d, n);
    const char* name = page ? IupGetName(page) : nullptr;
    if (!name) {
        LogOrPrintf("tabs: page %d has no name or is no longer a page; not selected\n", n);
        return false;
    }
    d->current = n;
    if (ZboxIntact(d))
        IupStoreAttribute(d->zbox, "VALUE", name);
    return true;
}

void NQiupTabs::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    if (code != CMD_TAB_SELECTED) {
        NQWnd::OnCommand(id, code, a, b);
        return;
    }
    if (id != m_control.id || !m_data)
        return;
    qdTabsData* d = m_data;
    Ihandle* old = Page(d, d->current);
    int n = static_cast<int>(std::clamp<int64_t>(a.Int(), -1, INT32_MAX));
    if (!ShowPage(d, n))
        return;
    m_control.SelectTab(n);
    Ihandle* tabs = d->tabs;
    qdNotify<TabChangeFn>(tabs, "TABCHANGE_CB", Page(d, n), old);
}

void Layout(qdTabsData* d)
{
    switch (d->type) {
    case 2: d->offsetx = d->strip + 2; d->offsety = 2; break;
    case 3: case 4: d->offsetx = 2; d->offsety = 2; break;
    default: d->offsetx = 2; d->offsety = d->strip + 2; break;
    }
}

bool SideStrip(const qdTabsData* d)
{
    return d->type == 2 || d->type == 4;
}

int StripThickness(const qdTabsData* d)
{
    int s = kStrip;
    if (!SideStrip(d) || !d->widget)
        return s;
    for (int i = 0; NQButton* tab = d->widget->m_control.Tab(i); ++i)
        s = std::max(s, qdSat(tab->m_size[0]));
    return s;
}

// ---- Class methods ---------------------------------------------------------------

Ihandle* Create(Iclass*, void** params)
{
    auto* d = new qdTabsData;
    d->tabs = IupCanvas(nullptr);
    d->zbox = IupZbox(nullptr);
    if (!d->tabs || !d->zbox) {
        IupDestroy(d->tabs);
        IupDestroy(d->zbox);
        delete d;
        return nullptr;
    }
    IupAppend(d->tabs, d->zbox);
    for (size_t i = 0; params && params[i]; ++i) {
        auto* page = static_cast<Ihandle*>(params[i]);
        if (!IupGetName(page)) {
            char name[40];
            snprintf(name, sizeof name, "##$$@TABSNAME%d", gNameCounter++);
            IupSetHandle(name, page);
        }
        if (IupAppend(d->zbox, page))
            ++d->count;
    }
    for (Ihandle* c = d->zbox->firstchild; c; c = c->brother)
        d->pages.push_back(c);
    // An empty zbox maps showing nothing.
    if (!d->zbox->firstchild)
        iupStoreEnv(d->zbox, "VALUE", "");
    iupSetEnv(d->tabs, "TABS_DATA", d->empty);
    gRecords[d->tabs] = d;
    return d->tabs;
}

void DestroyTabs(Ihandle* e)
{
    qdTabsData* d = Data(e);
    if (!d)
        return;
    delete d->widget;
    gRecords.erase(e);
    iupSetEnv(e, "TABS_DATA", nullptr);
    delete d;
}

// The inner zbox is sized already (INNER).
int SetNaturalSize(Ihandle* e)
{
    qdTabsData* d = Data(e);
    if (!d || !ZboxIntact(d))
        return 3;
    e->expand = qdExpandFromAttribute(e);
    int zw = d->zbox->naturalwidth, zh = d->zbox->naturalheight;
    d->strip = StripThickness(d);
    if (d->widget)
        d->widget->m_stripwidth = static_cast<float>(d->strip);
    if (SideStrip(d)) {
        iupSetNaturalWidth(e, qdSat(0LL + d->strip + zw + 4));
        iupSetNaturalHeight(e, qdSatAdd(zh, 4));
    } else {
        iupSetNaturalWidth(e, qdSatAdd(zw, 4));
        iupSetNaturalHeight(e, qdSat(0LL + d->strip + zh + 4));
    }
    Layout(d);
    return 3;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdTabsData* d = Data(e);
    if (!d)
        return 0;
    d->width = w;
    d->height = h;
    iupSetCurrentWidth(e, w);
    iupSetCurrentHeight(e, h);
    if (SideStrip(d)) {
        d->zboxwidth = qdSat(0LL + w - d->strip - 4);
        d->zboxheight = qdSatAdd(h, -4);
    } else {
        d->zboxwidth = qdSatAdd(w, -4);
        d->zboxheight = qdSat(0LL + h - d->strip - 4);
    }
    Layout(d);
    if (ZboxIntact(d)) {
        iupSetCurrentWidth(d->zbox, d->zboxwidth);
        iupSetCurrentHeight(d->zbox, d->zboxheight);
    }
    return 0;
}

void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdTabsData* d = Data(e);
    if (!d)
        return;
    if (auto* canvas = static_cast<NQWnd*>(e->handle)) {
        int ox = 0, oy = 0;
        qdGetClientOrigin(canvas->m_parent, &ox, &oy);
        float px = static_cast<float>(0LL + x + ox), py = static_cast<float>(0LL + y + oy);
        float w = static_cast<float>(d->width), h = static_cast<float>(d->height);
        qdPlaceClassWidget(e, true);
        if (d->widget) {
            d->widget->SetPosition(px, py);
            d->widget->SetSize(w, h);
        }
    }
    if (ZboxIntact(d)) {
        iupSetPosX(d->zbox, d->offsetx);
        iupSetPosY(d->zbox, d->offsety);
    }
}

int Map(Ihandle* e, Ihandle*)
{
    qdTabsData* d = Data(e);
    qdMapAsPlainCanvas(e);
    auto* canvas = static_cast<NQWnd*>(e->handle);
    if (!d || !canvas)
        return 0;
    if (!d->widget) {
        d->widget = new NQiupTabs(canvas, canvas, d);
        int cw = 0, ch = 0;
        qdGetCharSize(e, &cw, &ch);
        d->widget->m_control.SetFontSize(static_cast<float>(ch));
        d->widget->m_type = d->type;
        d->widget->m_control.SetTabSide(d->type);
        // The strip is laid out once for all the tabs, not once per tab.
        std::vector<std::string> titles;
        for (size_t i = 0; i < d->pages.size(); ++i) {
            Ihandle* page = Page(d, static_cast<long long>(i));
            if (const char* title = page ? IupGetAttribute(page, "TABTITLE") : nullptr)
                titles.push_back(title);
        }
        int first = d->widget->m_control.AddTabs(titles);
        for (size_t i = 0; i < titles.size(); ++i)
            d->widget->m_control.SetTabColor(first + static_cast<int>(i), d->widget->m_tabcolor);
        d->widget->m_control.SelectTab(d->current);
    } else if (d->widget->m_parent != canvas) {
        // Mapped again after an unmap: the strip moves to the new canvas.
        d->widget->SetOwner(canvas);
        canvas->AddChild(d->widget);
    }
    if (ZboxIntact(d))
        qdMapLater(d->zbox, canvas, e, qdMetrics.togglestyle);
    return 0;
}

Ihandle* Inner(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it != gRecords.end() && ZboxIntact(it->second) ? it->second->zbox : nullptr;
}

int TabType(const char* value)
{
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {{"TOP", 1}, {"RIGHT", 4}, {"BOTTOM", 3}, {"LEFT", 2}};
    for (const auto& k : kTypes)
        if (value && strcmp(value, k.name) == 0)
            return k.type;
    return 1;
}

// A page named by value becomes current; other names are ignored.
void SelectByName(qdTabsData* d, const char* value)
{
    Ihandle* named = IupGetHandle(value);
    for (size_t i = 0; i < d->pages.size(); ++i) {
        if (!named || Page(d, static_cast<long long>(i)) != named)
            continue;
        if (ShowPage(d, static_cast<int>(i)) && d->widget)
            d->widget->m_control.SelectTab(static_cast<int>(i));
        return;
    }
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    qdTabsData* d = Data(e);
    if (!d) {
        qdSetAttribute(e, name, value);
        return;
    }
    if (strcmp(name, "ALIGNMENT") == 0) {
        if (ZboxIntact(d))
            IupStoreAttribute(d->zbox, "ALIGNMENT", value);
    } else if (strcmp(name, "VALUE") == 0) {
        if (value)
            SelectByName(d, value);
    } else if (strcmp(name, "ACTION") == 0) {
        if (value)
            iupSetEnv(e, "ACTION", "iuptabs_repaint_cb");
    } else if (strcmp(name, "REPAINT") == 0) {
        if (value && strcmp(value, "YES") == 0)
            if (Ihandle* page = Page(d, d->current))
                SelectByName(d, IupGetName(page));
    } else if (strcmp(name, "TABTYPE") == 0) {
        d->type = TabType(value);
        if (d->widget) {
            d->widget->m_type = d->type;
            d->widget->m_control.SetTabSide(d->type);
            d->widget->LayoutControl();
        }
    } else if (strcmp(name, "FGCOLOR") == 0) {
        if (d->widget) {
            qdParseColor(value, d->widget->m_tabcolor);
            d->widget->m_control.SetTabColor(-1, d->widget->m_tabcolor);
        }
    } else {
        qdSetAttribute(e, name, value);
    }
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (name && strcmp(name, "VALUE") == 0) {
        auto it = gRecords.find(e);
        if (it != gRecords.end() && ZboxIntact(it->second))
            return IupGetAttribute(it->second->zbox, "VALUE");
    }
    return qdGetAttribute(e, name);
}

}  // namespace

void IupTabsOpen()
{
    Iclass* ic = iupCpiCreateClass("tabs", "C", {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(DestroyTabs)},
        {"MAP", iupCpiMethod(Map)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"GETATTR", iupCpiMethod(GetAttr)},
    });
    if (ic)
        ic->INNER = Inner;
}

Ihandle* IupTabs(Ihandle** children)
{
    return IupCreatev("tabs", reinterpret_cast<void**>(children));
}
