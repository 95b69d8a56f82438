#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iuptest.h"

namespace {

using MapTest = IupTest;

QDWidget* W(Ihandle* e)
{
    return dynamic_cast<QDWidget*>(static_cast<NQWnd*>(e->handle));
}

// The command target of an element's widget (as owners are kept).
CmdTarget* Target(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

// Maps e as the only child of a new dialog; returns the dialog.
Ihandle* MapInDialog(Ihandle* e)
{
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    return dialog;
}

TEST_F(MapTest, ZboxHidesAllButTheChildNamedByValue)
{
    for (const char* all : {"NO", "YES"}) {
        Ihandle* a = IupLabel("a");
        Ihandle* b = IupLabel("b");
        Ihandle* c = IupLabel("c");
        IupSetHandle("second", b);
        Ihandle* zbox = IupZbox(a, b, c, nullptr);
        IupSetAttribute(zbox, "VALUE", "second");
        IupSetAttribute(zbox, "ALL", all);
        Ihandle* dialog = MapInDialog(zbox);
        bool hides = std::string(all) == "NO";
        for (Ihandle* e : {a, b, c}) {
            ASSERT_NE(e->handle, nullptr);
            bool hidden = hides && e != b;
            EXPECT_EQ(iupGetOwnEnv(e, "VISIBLE") != nullptr, hidden) << all;
            EXPECT_EQ((static_cast<NQWnd*>(e->handle)->m_flags & WF_SHOWN) != 0, !hidden) << all;
        }
        EXPECT_STREQ(iupGetOwnEnv(zbox, "DRV_ZBOX_OLDVALUE"), "second");
        IupDestroy(dialog);
    }
}

TEST_F(MapTest, ToggleStyleInsideAndOutsideARadio)
{
    Ihandle* inside = IupToggle("in", nullptr);
    Ihandle* second = IupToggle("in2", nullptr);
    Ihandle* outside = IupToggle("out", nullptr);
    MapInDialog(IupHbox(IupRadio(IupVbox(inside, second, nullptr)), outside, nullptr));
    EXPECT_EQ(W(inside)->Property(PROP_ORIENTATION), "512");
    EXPECT_EQ(W(second)->Property(PROP_ORIENTATION), "512");
    EXPECT_EQ(W(outside)->Property(PROP_ORIENTATION), "256");
    EXPECT_EQ(qdMetrics.togglestyle, 256);
}

TEST_F(MapTest, ListKinds)
{
    Ihandle* withChildren = IupList(nullptr);
    IupAppend(withChildren, IupLabel("row"));
    Ihandle* control = IupList(nullptr);
    IupSetAttribute(control, "CONTROL", "YES");
    Ihandle* dropdown = IupList(nullptr);
    IupSetAttributes(dropdown, "DROPDOWN=YES, VISIBLE_ITEMS=0, 1=one, 2=two, 3=three, VALUE=2");
    Ihandle* multiple = IupList(nullptr);
    IupSetAttributes(multiple, "MULTIPLE=YES, WORDWRAP=YES, 1=a, 2=b, 4=d, VALUE=+-+");
    MapInDialog(IupHbox(withChildren, control, dropdown, multiple, nullptr));
    EXPECT_EQ(W(withChildren)->m_class, QDW_CONTROLLIST);
    EXPECT_EQ(W(withChildren)->m_items, std::vector<std::string>{"row"});
    EXPECT_EQ(W(control)->m_class, QDW_CONTROLLIST);
    EXPECT_EQ(W(dropdown)->m_class, QDW_COMBO);
    EXPECT_EQ(W(dropdown)->m_visibleitems, 30);
    EXPECT_EQ(W(dropdown)->m_items, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(W(dropdown)->m_selected, std::vector<int>{1});
    EXPECT_EQ(W(multiple)->m_class, QDW_TEXTLIST);
    EXPECT_EQ(W(multiple)->m_listkind, 3);
    EXPECT_EQ(W(multiple)->m_items, (std::vector<std::string>{"a", "b"}));  // up to the first gap
    EXPECT_EQ(W(multiple)->m_selected, (std::vector<int>{0, 2}));
    // The row's widget lies inside the list's.
    EXPECT_EQ(static_cast<NQWnd*>(iupFirstChild(withChildren)->handle)->m_parent, W(withChildren));
}

TEST_F(MapTest, TextLengthLimits)
{
    Ihandle* multiline = IupMultiLine(nullptr);
    Ihandle* text = IupText(nullptr);
    Ihandle* limited = IupText(nullptr);
    IupSetAttributes(limited, "NC=12, VALUE=hello, PASSWORD=YES, BORDER=NO");
    MapInDialog(IupHbox(multiline, text, limited, nullptr));
    EXPECT_EQ(W(multiline)->Property(PROP_MAXLENGTH), "32767");
    EXPECT_FALSE(W(text)->HasProperty(PROP_MAXLENGTH));
    EXPECT_EQ(W(limited)->Property(PROP_MAXLENGTH), "12");
    EXPECT_EQ(W(limited)->Property(PROP_TEXT), "hello");
    EXPECT_EQ(W(limited)->Property(PROP_PASSWORD), "1");
    EXPECT_FALSE(W(limited)->m_flags & WF_BORDER);
}

TEST_F(MapTest, DialogStyleWords)
{
    Ihandle* owner = IupDialog(nullptr);
    IupSetHandle("owner", owner);
    struct Case {
        const char* attributes;
        uint32_t style;
    } cases[] = {
        {"TITLE=t, PARENTDIALOG=owner", 0x300020 | 0x10000 | 0x80000},
        {"TITLE=t", 0x400000 | 0x10000 | 0x80000},
        {"MENUBOX=NO, RESIZE=NO", 0x100020},
        {"MENUBOX=NO, RESIZE=NO, BORDER=NO", 0x100000},
        {"MAXBOX=YES, MINBOX=YES, MENUBOX=NO, RESIZE=NO", 0x400000 | 0x20000 | 0x40000},
        {"TITLE=t, PARENTDIALOG=owner, FULLSCREEN=YES", 0x100000},
        {"TITLE=t, FULLSCREEN=YES, TOPMOST=YES", 0x10100000},
    };
    for (const Case& c : cases) {
        Ihandle* d = IupDialog(nullptr);
        IupSetAttributes(d, c.attributes);
        IupMap(d);
        auto* w = dynamic_cast<QDDialogWidget*>(static_cast<NQWnd*>(d->handle));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_style, c.style) << c.attributes;
        EXPECT_EQ(w->owner, std::string(c.attributes).find("PARENTDIALOG") != std::string::npos ? Target(owner) : nullptr)
            << c.attributes;
        IupDestroy(d);
    }
}

TEST_F(MapTest, CommonSetUp)
{
    Ihandle* plain = IupButton("b", nullptr);
    Ihandle* set = IupButton("c", nullptr);
    IupSetAttributes(set, "VISIBLE=NO, ACTIVE=NO, TABSTOP=NO, GROUPSTOP=YES, TOUCHHOVER=YES, BORDER=NO, "
                          "FGCOLOR=\"0 255 0\", BGCOLOR=\"0 0 255 255 *\", BEGINDRAG_CB=drag");
    Ihandle* longpress = IupCanvas(nullptr);
    IupSetAttribute(longpress, "WANTSLONGPRESS", "YES");
    MapInDialog(IupHbox(plain, set, longpress, nullptr));
    NQWnd* p = W(plain);
    EXPECT_TRUE(p->m_flags & WF_SHOWN);
    EXPECT_FALSE(p->m_flags & (WF_DISABLED | WF_GROUP | WF_NOCAPTURE | WF_LONGPRESS));
    QDWidget* s = W(set);
    EXPECT_FALSE(s->m_flags & WF_SHOWN);
    EXPECT_TRUE(s->m_flags & WF_DISABLED);
    EXPECT_FALSE(s->m_flags & WF_FOCUSABLE);
    EXPECT_FALSE(s->m_flags & WF_BORDER);
    EXPECT_TRUE(s->m_flags & WF_GROUP);
    EXPECT_TRUE(s->m_flags & WF_NOCAPTURE);
    EXPECT_EQ(s->m_flags & 0x60000000u, 0x60000000u);
    EXPECT_EQ(s->Property(PROP_FORECOLOR), "0 1 0 1");
    EXPECT_EQ(s->Property(PROP_BACKCOLOR), "0 0 1 1");
    EXPECT_EQ(s->Property(PROP_MATERIAL_FLAGS), "33");
    EXPECT_EQ(W(longpress)->m_flags & 0x60000000u, 0x20000000u);
    EXPECT_EQ(s->Property(PROP_ORIENTATION), "128");
}

TEST_F(MapTest, CanvasFlags)
{
    struct Case {
        const char* attributes;
        uint32_t flags;
    } cases[] = {
        {"", 0x8000001 | 0x20 | 0x4000000},
        {"SCROLLBAR=YES, BORDER=NO, CLIPCHILDREN=NO", 0x8000001 | 0x3000000},
        {"SCROLLBAR=VERTICAL, CLIPCHILDREN=NO", 0x8000001 | 0x1000000 | 0x20},
    };
    for (const Case& c : cases) {
        Ihandle* canvas = IupCanvas(nullptr);
        IupSetAttributes(canvas, c.attributes);
        Ihandle* dialog = MapInDialog(canvas);
        EXPECT_EQ(W(canvas)->m_flags & ~uint32_t(WF_SHOWN), c.flags) << c.attributes;
        IupDestroy(dialog);
    }
}

TEST_F(MapTest, MenusAreNumberedInOrder)
{
    Ihandle* open = IupItem("Open", nullptr);
    Ihandle* recent = IupItem("Recent", nullptr);
    Ihandle* quit = IupItem("Quit", nullptr);
    IupSetAttribute(quit, "ACTIVE", "NO");
    Ihandle* sub = IupSubmenu("More", IupMenu(recent, nullptr));
    Ihandle* menu = IupMenu(open, sub, IupSeparator(), quit, nullptr);
    IupSetHandle("menu", menu);
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttribute(dialog, "MENU", "menu");
    IupMap(dialog);
    int n = menu->serial;  // the counter runs on over the whole program
    EXPECT_GE(n, 1);
    EXPECT_EQ(open->serial, n + 1);
    EXPECT_EQ(sub->serial, n + 2);
    EXPECT_EQ(iupFirstChild(sub)->serial, n + 3);
    EXPECT_EQ(recent->serial, n + 4);
    EXPECT_EQ(quit->serial, n + 6);
    EXPECT_EQ(open->handle, menu->handle);
    EXPECT_EQ(sub->handle, iupFirstChild(sub)->handle);
    auto row = [](const char* kind, int number, const char* rest) {
        return std::string(kind) + " " + std::to_string(number) + rest;
    };
    EXPECT_EQ(W(menu)->m_items, (std::vector<std::string>{row("item", n + 1, " Open"), "submenu More",
                                                          row("separator", n + 5, ""),
                                                          row("item", n + 6, " Quit disabled")}));
    auto* dw = dynamic_cast<QDDialogWidget*>(static_cast<NQWnd*>(dialog->handle));
    EXPECT_EQ(dw->m_menu, menu->handle);
}

TEST_F(MapTest, MappingAMappedDialogMapsOnlyWhatIsNew)
{
    Ihandle* first = IupLabel("first");
    Ihandle* box = IupVbox(first, nullptr);
    Ihandle* dialog = IupDialog(box);
    IupMap(dialog);
    void* firstWidget = first->handle;
    int width = first->currentwidth;
    IupStoreAttribute(first, "RASTERSIZE", "300x10");
    Ihandle* second = IupLabel("second");
    IupAppend(box, second);
    EXPECT_EQ(IupMap(dialog), 0);
    EXPECT_EQ(first->handle, firstWidget);
    EXPECT_NE(second->handle, nullptr);
    EXPECT_EQ(first->currentwidth, width);  // the dialog was not laid out again
    EXPECT_EQ(static_cast<NQWnd*>(second->handle)->m_parent, dialog->handle);
}

TEST_F(MapTest, RemapMovesTheWidgetUnderTheNewParent)
{
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "1=a, 2=b");
    Ihandle* d1 = MapInDialog(list);
    QDWidget* w = W(list);
    Ihandle* d2 = IupDialog(IupVbox(nullptr));
    IupMap(d2);
    IupSetAttribute(list, "3", "c");
    qdMapWithParent(list, d2);
    EXPECT_EQ(W(list), w);
    EXPECT_EQ(w->m_parent, d2->handle);
    EXPECT_EQ(w->owner, Target(d2));
    EXPECT_EQ(w->m_items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(qdCurrentParentWnd, nullptr);
    EXPECT_EQ(qdCurrentParent, nullptr);
    (void)d1;
}

}  // namespace
