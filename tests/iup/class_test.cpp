/*
 * Checks classes made with iupCpiCreateNewClass. With no methods of their own they take the
 * driver's canvas behaviour for defaults, mapping and layout. Methods can be set, read back or
 * cleared to null, and a cleared slot makes its call return 0 and do nothing. The tests also cover
 * registration by name, removal and the map callback. gClassCalls collects SETATTR notifications
 * as one string.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "iup/icpi.h"
#include "iuptest.h"

namespace {

using ClassTest = IupTest;

std::string gClassCalls;

void RecordSetAttr(Ihandle*, const char* name, const char* value)
{
    gClassCalls += std::string(name) + "=" + (value ? value : "(null)") + ";";
}

// Answers only LIVE, from a static buffer, and null for anything else.
char* ClassGetAttr(Ihandle*, const char* name)
{
    static char live[] = "class live";
    return std::string(name) == "LIVE" ? live : nullptr;
}

TEST_F(ClassTest, OnlyCreateSetMeansTheDriverDoesTheRest)
{
    Iclass* ic = iupCpiCreateNewClass("plain", nullptr);
    Ihandle* e = IupCreate("plain");
    IupSetAttribute(e, "X", "1");
    EXPECT_STREQ(IupGetAttribute(e, "BORDER"), "YES");  // the driver's default
    EXPECT_STREQ(IupGetAttribute(e, "EXPAND"), "YES");  // of the canvas it is made as
    // Even with no parent, mapping returns 0 and makes a canvas widget, which the window lookup
    // maps back to the element.
    EXPECT_EQ(iupCpiMap(e, nullptr), 0);
    ASSERT_NE(e->handle, nullptr);                       // the driver's canvas widget
    EXPECT_EQ(qdWndLookupFindWnd(static_cast<NQWnd*>(e->handle)), e);
    EXPECT_EQ(iupCpiGetClassFormat(ic), nullptr);
    EXPECT_EQ(iupCpiPopup(e, 0, 0), 0);
}

TEST_F(ClassTest, OverriddenAndEmptySlots)
{
    Iclass* ic = iupCpiCreateNewClass("custom", "C");
    EXPECT_EQ(iupCpiSetClassMethod(ic, "SETATTR", reinterpret_cast<Imethod>(RecordSetAttr)), 0);
    EXPECT_EQ(iupCpiSetClassMethod(ic, "GETATTR", reinterpret_cast<Imethod>(ClassGetAttr)), 0);
    // An unknown method name returns 1, a known one 0.
    EXPECT_EQ(iupCpiSetClassMethod(ic, "NOSUCHMETHOD", nullptr), 1);
    EXPECT_EQ(iupCpiGetClassMethod(ic, "SETATTR"), reinterpret_cast<Imethod>(RecordSetAttr));
    EXPECT_EQ(iupCpiGetClassMethod(ic, "NOSUCHMETHOD"), nullptr);
    Ihandle* e = IupCreate("custom");
    gClassCalls.clear();
    IupSetAttribute(e, "A", "1");
    EXPECT_EQ(gClassCalls, "A=1;");
    EXPECT_STREQ(IupGetAttribute(e, "LIVE"), "class live");

    // Without SETATTR the value is still stored but nobody is told, and without GETDEFAULTATTR the
    // driver's defaults vanish.
    iupCpiSetClassMethod(ic, "SETATTR", nullptr);
    iupCpiSetClassMethod(ic, "GETDEFAULTATTR", nullptr);
    IupSetAttribute(e, "B", "2");
    EXPECT_EQ(gClassCalls, "A=1;");
    EXPECT_STREQ(IupGetAttribute(e, "B"), "2");
    EXPECT_EQ(IupGetAttribute(e, "BORDER"), nullptr);  // no default without GETDEFAULTATTR

    // With these slots null, each call returns 0 and mapping makes no widget.
    for (const char* method : {"SETNATURALSIZE", "SETCURRENTSIZE", "GETSIZE", "MAP"})
        iupCpiSetClassMethod(ic, method, nullptr);
    int w = -1, h = -1;
    EXPECT_EQ(iupCpiGetSize(e, &w, &h), 0);
    EXPECT_EQ(iupCpiSetNaturalSize(e), 0);
    EXPECT_EQ(iupCpiSetCurrentSize(e, 5, 5), 0);
    EXPECT_EQ(iupCpiMap(e, nullptr), 0);
    EXPECT_EQ(e->handle, nullptr);
}

TEST_F(ClassTest, RegistrationAndRemoval)
{
    Iclass* ic = iupCpiCreateNewClass("Navmap", nullptr);
    EXPECT_EQ(iupCpiCreateNewClass("Navmap", nullptr), nullptr);
    EXPECT_EQ(iupCpiGetClass("Navmap"), ic);
    EXPECT_STREQ(iupCpiGetClassName(ic), "Navmap");
    EXPECT_EQ(IupCreate("Navmap"), nullptr);  // looked up lower-cased
    // The lexer finds the class by a case-free name even where IupCreate does not.
    EXPECT_EQ(iupLexGetControl("NAVMAP"), ic);

    Iclass* tabs = iupCpiCreateNewClass("tabs", nullptr);
    // Destroying removes the class from the registry but not from the lexer.
    iupCpiDestroyClass(tabs);
    EXPECT_NE(iupLexGetControl("tabs"), nullptr);
    EXPECT_EQ(iupCpiGetClass("tabs"), nullptr);
    EXPECT_EQ(IupCreate("tabs"), nullptr);
    EXPECT_DEATH((dup2(2, 1), iupCpiCreateNewClass(nullptr, nullptr)), "../iup/icpi:284");
    EXPECT_DEATH((dup2(2, 1), iupCpiSetClassMethod(nullptr, "MAP", nullptr)), "iupCpiclass != NULL");
}

TEST_F(ClassTest, DefaultLayoutMethods)
{
    iupCpiCreateNewClass("sized", nullptr);
    Ihandle* e = IupCreate("sized");
    EXPECT_EQ(iupCpiSetNaturalSize(e), 0);  // the driver's GETSIZE: a bordered canvas
    EXPECT_EQ(e->naturalwidth, 4);
    EXPECT_EQ(e->naturalheight, 4);
    struct {
        int expand;
        int width, height;
    } cases[] = {{0, 4, 4}, {0xF0, 100, 200}, {0xC0, 100, 4}, {0x30, 4, 200}};
    for (const auto& c : cases) {
        e->expand = c.expand;
        EXPECT_EQ(iupCpiSetCurrentSize(e, 100, 200), c.expand);
        EXPECT_EQ(e->currentwidth, c.width) << c.expand;
        EXPECT_EQ(e->currentheight, c.height) << c.expand;
    }
    iupCpiSetPosition(e, 7, 8);
    // Packs x and y into one number: 7 and 8 give 78.
    EXPECT_EQ(iupGetPosX(e) * 10 + iupGetPosY(e), 78);

    Ihandle* box = IupHbox(nullptr);
    Ihandle* child = IupCreate("sized");
    // Mapping with a parent sets the child's parent link without adding it to the box's children;
    // the link is cleared by hand afterwards.
    iupCpiMap(child, box);
    EXPECT_EQ(IupGetParent(child), box);        // one-way link
    EXPECT_EQ(iupFirstChild(box), nullptr);
    child->parent = nullptr;
}

// Returns 7 so the callback's answer is told apart from IUP_DEFAULT.
int MapCb(Ihandle*) { return 7; }

TEST_F(ClassTest, MapCallback)
{
    Ihandle* d = IupDialog(nullptr);
    EXPECT_EQ(iupCpiCallMapCb(d), IUP_DEFAULT);
    // MAP_CB holds the name under which the function was registered, and the call returns that
    // function's result.
    IupSetFunction("dialog_map_cb", MapCb);
    IupSetAttribute(d, "MAP_CB", "dialog_map_cb");
    EXPECT_EQ(iupCpiCallMapCb(d), 7);
}

}  // namespace
