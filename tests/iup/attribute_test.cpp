/*
 * Exercises the element attribute tables through the public setters and getters. It covers lookup
 * order (class getter, own table, nearest ancestor for inheritable names, the driver's default),
 * which setters keep the caller's pointer and which copy, and when the class's SETATTR hook is
 * told. It also covers the pair scanner, typed and colour reads, the listing, the name helpers and
 * globals. Tests share gNotified through Recorder, which empties it on each call, so each expected
 * list counts only from the latest Recorder call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "iup/icpi.h"
#include "iuptest.h"

namespace {

using AttributeTest = IupTest;

// A class that records every notification of its elements and answers
// LIVE from its getter, as the driver's tables do for built-in elements.
std::vector<std::string> gNotified;

// Appends "name=value", or "(null)" for a removal, so a test can compare the whole ordered run of
// notifications.
void RecordSet(Ihandle*, const char* name, const char* value)
{
    gNotified.push_back(std::string(name) + "=" + (value ? value : "(null)"));
}

// Answers only FONT, from a static buffer so the pointer stays valid after return, and gives null
// for every other name.
char* LiveFont(Ihandle*, const char* name)
{
    static char live[] = "live font";
    return std::string(name) == "FONT" ? live : nullptr;
}

// The class is registered once per process; a second creation under a taken name returns null.
// Every element it makes shares that class, so methods set on live->iclass reach them all.
Ihandle* Recorder()
{
    if (!iupCpiGetClass("recorder")) {
        Iclass* ic = iupCpiCreateNewClass("recorder", nullptr);
        iupCpiSetClassMethod(ic, "SETATTR", reinterpret_cast<Imethod>(RecordSet));
    }
    gNotified.clear();
    return IupCreate("recorder");
}

// Turns a null answer into "(none)" so results compare as std::string and a missing value prints
// readably.
std::string Attr(Ihandle* e, const char* name)
{
    const char* v = IupGetAttribute(e, name);
    return v ? v : "(none)";
}

TEST_F(AttributeTest, LookupOrderAndInheritance)
{
    Ihandle* label = IupLabel("l");
    Ihandle* box = IupVbox(label, nullptr);
    Ihandle* dialog = IupDialog(box);
    IupSetAttribute(dialog, "FONT", "Courier");
    IupSetAttribute(dialog, "visible", "NO");
    IupSetAttribute(dialog, "TITLE", "Main");

    // "visible" is matched case-free as inheritable, while TITLE comes from IupLabel's text.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"FONT", "Courier"},         // inherited from the dialog through the box
        {"visible", "NO"},           // inheritable in any case
        {"TITLE", "l"},              // own table
        {"BORDER", "YES"},           // the driver's default
        {"MISSING", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Attr(label, c.name), c.expected) << c.name;
    // TITLE is not inheritable, so clearing it does not let the lookup reach the dialog's "Main".
    IupSetAttribute(label, "TITLE", nullptr);
    EXPECT_EQ(Attr(label, "TITLE"), "(none)");  // not inherited
    IupSetAttribute(label, "EXPAND", "NO");
    // Values pass only downward: the box keeps the driver's YES although its child says NO.
    EXPECT_EQ(Attr(box, "EXPAND"), "YES");      // the driver's default by type
    EXPECT_EQ(Attr(label, "EXPAND"), "NO");

    IupSetAttribute(box, "FONT", "Helvetica");
    EXPECT_EQ(Attr(label, "FONT"), "Helvetica");       // the nearest ancestor
    // iupGetEnv climbs like IupGetAttribute, but iupGetOwnEnv reads only the label's own table.
    EXPECT_STREQ(iupGetEnv(label, "FONT"), "Helvetica");
    EXPECT_EQ(iupGetOwnEnv(label, "FONT"), nullptr);
    Ihandle* live = Recorder();
    iupCpiSetClassMethod(live->iclass, "GETATTR", reinterpret_cast<Imethod>(LiveFont));
    IupAppend(box, live);
    EXPECT_EQ(Attr(live, "FONT"), "live font");        // the getter answers first
    // Clearing the class getter puts back the inherited lookup; later recorders then have no
    // GETATTR.
    iupCpiSetClassMethod(live->iclass, "GETATTR", nullptr);
    EXPECT_EQ(Attr(live, "FONT"), "Helvetica");
    EXPECT_EQ(IupGetAttribute(nullptr, "FONT"), nullptr);
    EXPECT_EQ(IupGetAttribute(label, nullptr), nullptr);
}

// IupSetAttribute keeps the caller's pointer (pointer equality), IupStoreAttribute keeps its own
// copy, and both notify SETATTR, including a null removal.
TEST_F(AttributeTest, SetKeepsStoreCopiesAndBothNotify)
{
    Ihandle* e = Recorder();
    char kept[] = "kept";
    IupSetAttribute(e, "A", kept);
    EXPECT_EQ(IupGetAttribute(e, "A"), kept);
    IupStoreAttribute(e, "B", kept);
    EXPECT_NE(IupGetAttribute(e, "B"), kept);
    EXPECT_EQ(Attr(e, "B"), "kept");
    IupStoreAttribute(e, "B", nullptr);
    EXPECT_EQ(IupGetAttribute(e, "B"), nullptr);
    EXPECT_EQ(gNotified, (std::vector<std::string>{"A=kept", "B=kept", "B=(null)"}));

    // The iupStoreEnv and iupSetEnv calls write the table without telling the class, so the count
    // stays at three.
    iupStoreEnv(e, "C", "silent");
    iupSetEnv(e, "D", "silent");
    EXPECT_EQ(Attr(e, "C"), "silent");
    EXPECT_EQ(gNotified.size(), 3u);
    // A null element or null name is ignored rather than failing.
    iupSetEnv(nullptr, "C", "x");
    IupSetAttribute(nullptr, "C", "x");
    IupSetAttribute(e, nullptr, "x");
}

// Setting an attribute to a part of its own stored copy keeps that text, and
// the class is told the text the element now holds.
TEST_F(AttributeTest, ValueFromTheOwnCopyIsCopiedBeforeTheOldGoes)
{
    Ihandle* e = Recorder();
    IupStoreAttribute(e, "TITLE", "Quit game");
    // The pointer is 5 characters into "Quit game", that is "game", and lies inside the very copy
    // being replaced.
    IupSetAttribute(e, "TITLE", IupGetAttribute(e, "TITLE") + 5);
    EXPECT_EQ(Attr(e, "TITLE"), "game");
    IupStoreAttribute(e, "TITLE", IupGetAttribute(e, "TITLE") + 1);
    EXPECT_EQ(Attr(e, "TITLE"), "ame");
    // Setting the pointer the element already holds keeps "ame" and still notifies, giving the
    // fourth entry.
    IupSetAttribute(e, "TITLE", IupGetAttribute(e, "TITLE"));
    EXPECT_EQ(Attr(e, "TITLE"), "ame");
    EXPECT_EQ(gNotified, (std::vector<std::string>{"TITLE=Quit game", "TITLE=game", "TITLE=ame", "TITLE=ame"}));
}

TEST_F(AttributeTest, FormattedValuesHaveNoLengthLimit)
{
    Ihandle* e = IupUser();
    IupSetfAttribute(e, "RASTERSIZE", "%dx%d", 640, 480);
    EXPECT_EQ(Attr(e, "RASTERSIZE"), "640x480");
    std::string longText(40000, 'z');
    // 40,000 characters plus the brackets come back whole.
    IupSetfAttribute(e, "LONG", "<%s>", longText.c_str());
    EXPECT_EQ(Attr(e, "LONG"), "<" + longText + ">");
}

// Once mapped, a button refuses changes to ACTIONLOCKED, and while it is locked it refuses a new
// ACTION.
TEST_F(AttributeTest, MappedButtonVetoesActionLocked)
{
    Ihandle* b = IupButton("b", "first");
    IupSetAttribute(b, "ACTIONLOCKED", "YES");  // unmapped: no veto
    IupMap(b);
    ASSERT_NE(b->handle, nullptr);
    // Refused: the value stays YES and ACTION keeps the "first" given at creation.
    IupSetAttribute(b, "ACTIONLOCKED", "NO");
    IupStoreAttribute(b, "ACTION", "second");
    EXPECT_EQ(Attr(b, "ACTIONLOCKED"), "YES");
    EXPECT_EQ(Attr(b, "ACTION"), "first");
    Ihandle* label = IupLabel("l");
    IupMap(label);
    IupSetAttribute(label, "ACTIONLOCKED", "YES");  // only buttons veto
    EXPECT_EQ(Attr(label, "ACTIONLOCKED"), "YES");
    IupSetAttribute(b, "ACTIONLOCKED", nullptr);  // removal is never vetoed
    EXPECT_EQ(IupGetAttribute(b, "ACTIONLOCKED"), nullptr);
    // With the lock removed, the same ACTION store now takes effect.
    IupStoreAttribute(b, "ACTION", "second");
    EXPECT_EQ(Attr(b, "ACTION"), "second");
}

TEST_F(AttributeTest, PairScanner)
{
    Ihandle* e = Recorder();
    IupSetAttribute(e, "C", "before");
    gNotified.clear();
    // The call returns the element, and a quoted value keeps its comma. The bare name C notifies
    // C=(null), yet C still reads "before".
    EXPECT_EQ(IupSetAttributes(e, "A=1, B=\"x, y\", C"), e);
    EXPECT_EQ(Attr(e, "A"), "1");
    EXPECT_EQ(Attr(e, "B"), "x, y");
    EXPECT_EQ(Attr(e, "C"), "before");
    EXPECT_EQ(gNotified, (std::vector<std::string>{"A=1", "B=x, y", "C=(null)"}));

    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"TITLE=\"a,b\", SIZE=10x20, EXPAND=YES", "SIZE", "10x20"},
        {"\tXX = first second ,", "XX", "second"},   // the last value token counts
        {"YY Z=3", "Z", "3"},                       // the last name token counts
        {"Q=\"unterminated", "Q", "unterminated"},
        {"=5, WW=6", "WW", "6"},                    // a pair without a name stores nothing
        {"\xc3\xa9V=7", "V", "7"},                  // high bytes between tokens are skipped
    };
    for (const Case& c : cases) {
        IupSetAttributes(e, c.text);
        EXPECT_EQ(Attr(e, c.name), c.expected) << c.text;
    }
    EXPECT_EQ(Attr(e, "YY"), "(none)");
    // A 300-character value token is cut to 255 characters.
    std::string longToken = "N=" + std::string(300, 'v');
    IupSetAttributes(e, longToken.c_str());
    EXPECT_EQ(Attr(e, "N"), std::string(255, 'v'));
    // A null element returns null, while null text returns the element untouched.
    EXPECT_EQ(IupSetAttributes(nullptr, "A=1"), nullptr);
    EXPECT_EQ(IupSetAttributes(e, nullptr), e);
}

TEST_F(AttributeTest, TypedReads)
{
    Ihandle* e = IupUser();
    struct Case {
        const char* value;
        int asInt;
        int check;
        int second;
        float asFloat;
    } cases[] = {
        {"YES", 1, 1, 0, 0},    {"yes", 0, 1, 0, 0},   {"ON", 1, 1, 0, 0},    {"off", 0, 0, 0, 0},
        {"NO", 0, 0, 0, 0},     {"1", 1, -1, 0, 1},    {"TRUE", 0, -1, 0, 0}, {"12x5", 12, -1, 5, 12},
        {"-3.75", -3, -1, 0, -3.75f}, {"abc", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        IupSetAttribute(e, "V", c.value);
        EXPECT_EQ(IupGetInt(e, "V"), c.asInt) << c.value;
        EXPECT_EQ(iupCheck(e, "V"), c.check) << c.value;
        EXPECT_EQ(IupGetSecondInt(e, "V"), c.second) << c.value;
        EXPECT_FLOAT_EQ(IupGetFloat(e, "V"), c.asFloat) << c.value;
    }
    EXPECT_EQ(IupGetInt(e, "ABSENT"), 0);
    EXPECT_EQ(iupCheck(e, "ABSENT"), -1);
    EXPECT_EQ(iupCheck(nullptr, "V"), -1);
    // iupGetEnvInt reads only the leading digits: "42abc" gives 42.
    IupSetAttribute(e, "V", "42abc");
    EXPECT_EQ(iupGetEnvInt(e, "V"), 42);
}

TEST_F(AttributeTest, Colours)
{
    unsigned r = 0, g = 0, b = 0;
    EXPECT_EQ(iupGetColor("10 20 30", &r, &g, &b), 1);
    // Packs the three parts into one decimal for a single compare: 10, 20, 30 gives 102030.
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030u);
    EXPECT_EQ(iupGetColor("10 20", &r, &g, &b), 0);
    EXPECT_EQ(iupGetColor(nullptr, &r, &g, &b), 0);
    // A handle name of a colour element resolves to its components: 255, 1, 2 gives 2550102. A
    // name of any other element fails.
    IupSetHandle("red", IupColor(255, 1, 2));
    EXPECT_EQ(iupGetColor("red", &r, &g, &b), 1);
    EXPECT_EQ(r * 10000 + g * 100 + b, 2550102u);
    IupSetHandle("notcolor", IupLabel("x"));
    EXPECT_EQ(iupGetColor("notcolor", &r, &g, &b), 0);
    Ihandle* e = IupUser();
    // IupGetRGB resolves a stored handle name, and a missing attribute gives 0.
    IupSetAttribute(e, "BGCOLOR", "red");
    EXPECT_EQ(IupGetRGB(e, "BGCOLOR", &r, &g, &b), 1);
    EXPECT_EQ(IupGetRGB(e, "HLCOLOR", &r, &g, &b), 0);
}

TEST_F(AttributeTest, ListingQuotesValuesAndPrintsPointers)
{
    Ihandle* e = IupUser();
    IupSetAttribute(e, "TITLE", "Hello");
    static int widget;
    // WID is a pointer attribute, so the listing prints its address with %p instead of the bytes.
    // The two pairs may come in either order.
    IupSetAttribute(e, "WID", reinterpret_cast<const char*>(&widget));
    char pointer[32];
    snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&widget));
    std::string listing = IupGetAttributes(e);
    std::string title = "TITLE=\"Hello\"", wid = std::string("WID=\"") + pointer + "\"";
    EXPECT_TRUE(listing == title + "," + wid || listing == wid + "," + title) << listing;
    EXPECT_EQ(IupGetAttributes(nullptr), nullptr);

    // Two hundred values of 100 characters each exceed the listing's room.
    for (int i = 0; i < 200; ++i)
        IupSetfAttribute(e, ("NAME" + std::to_string(i)).c_str(), "%s", std::string(100, 'x').c_str());
    EXPECT_EQ(strlen(IupGetAttributes(e)), 10239u);  // cut at the buffer's end
}

TEST(AttributeNames, PointerInheritableAndCaseFreeCompare)
{
    EXPECT_EQ(iupIsPointerAttribute("wid"), 1);
    EXPECT_EQ(iupIsPointerAttribute("LUA5_STATE_CONTEXT"), 1);
    EXPECT_EQ(iupIsPointerAttribute("TITLE"), 0);
    EXPECT_EQ(iupIsPointerAttribute(nullptr), 0);
    EXPECT_EQ(iupIsInheritable("Font"), 1);
    EXPECT_EQ(iupIsInheritable("TITLE"), 0);
    EXPECT_EQ(iupIsInheritable(nullptr), 0);
    EXPECT_EQ(iupStrCmpNoCase("abc", "ABC"), 0);
    // The shorter prefix sorts first, and results are exactly -1, 0 or 1.
    EXPECT_EQ(iupStrCmpNoCase("ab", "abc"), -1);
    EXPECT_EQ(iupStrCmpNoCase("abd", "ABC"), 1);
}

using GlobalTest = IupTest;

TEST_F(GlobalTest, OpenSetsTheDriverGlobalsAndLanguageIsKept)
{
    EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
    EXPECT_STREQ(IupGetGlobal("DRIVER"), "Quorvath");
    EXPECT_NE(IupGetGlobal("COPYRIGHT"), nullptr);
    std::string value = "copied";
    // A stored global is a copy, so changing the source string afterwards leaves it alone.
    IupStoreGlobal("MINE", value.c_str());
    value = "changed";
    EXPECT_STREQ(IupGetGlobal("MINE"), "copied");
    IupSetGlobal("MINE", nullptr);
    EXPECT_EQ(IupGetGlobal("MINE"), nullptr);
    EXPECT_STREQ(IupGetLanguage(), "ENGLISH");
    // dup2 sends stdout to stderr inside the death child, so the assertion text it prints reaches
    // the matcher.
    EXPECT_DEATH((dup2(2, 1), IupGetGlobal(nullptr)), "../iup/ienv:92\nExpression: key != NULL");
}

}  // namespace
