// The progress bar and joystick calibrator elements: natural sizes, the
// attributes on their widgets, mapping and placing, the calibrator's
// drawing and the dragging of its points with the reports it sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iuptest.h"
#include "nq/nqiface/nqprogressbar.h"

namespace {

// What the calibrator draws, one line per call of the client's immediate
// drawing (these definitions replace the driver's stand-ins here).
std::vector<std::string> gDrawn;

// Formats one drawing call into gDrawn; four-number formats ignore the trailing zeros, and lines
// longer than 95 characters are cut short by snprintf.
void Record(const char* format, int a, int b, int c, int d, int e = 0, int f = 0)
{
    char line[96];
    snprintf(line, sizeof line, format, a, b, c, d, e, f);
    gDrawn.push_back(line);
}

}  // namespace

void SetImmediateColor(float r, float g, float b, float a)
{
    char line[64];
    // Three decimals make colours comparable as text, so the wanted lists can spell them as
    // strings such as "colour 1.000 0.000 0.000 1.000".
    snprintf(line, sizeof line, "colour %.3f %.3f %.3f %.3f", r, g, b, a);
    gDrawn.push_back(line);
}
// The widget pointer is ignored, which is why the tests can draw with a null one.
void DrawImmediateRect(NQGL*, int x1, int y1, int x2, int y2) { Record("rect %d %d %d %d", x1, y1, x2, y2); }
void DrawImmediateLine(NQGL*, int x1, int y1, int x2, int y2) { Record("line %d %d %d %d", x1, y1, x2, y2); }
void DrawImmediateTriangle(NQGL*, int x1, int y1, int x2, int y2, int x3, int y3)
{
    Record("triangle %d %d %d %d %d %d", x1, y1, x2, y2, x3, y3);
}

namespace {

// Each ACTION report from a calibrator, as "point value", in the order the reports arrive.
std::vector<std::string> gActions;

// Registered as the calibrator's ACTION; it returns IUP_DEFAULT so the drag goes on after each
// report.
int JoystickAction(Ihandle*, int point, int value)
{
    gActions.push_back(std::to_string(point) + " " + std::to_string(value));
    return IUP_DEFAULT;
}

class ElementClassTest : public IupTest {
protected:
    // Both element classes are opened for every test, and the two recorders are shared globals, so
    // they are emptied here to keep one test's lines out of the next test.
    void SetUp() override
    {
        IupTest::SetUp();
        IupProgressbarOpen();
        IupJoystickOpen();
        gDrawn.clear();
        gActions.clear();
    }
    void TearDown() override
    {
        // A test that fails while dragging can leave CmdTarget::capture set; releasing it here
        // keeps that static capture from reaching the next test.
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        IupTest::TearDown();
    }
};

// Mapping needs a parent, so the element goes into a vbox inside a new dialog; the caller destroys
// the returned dialog.
Ihandle* MapInDialog(Ihandle* e)
{
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    return dialog;
}

// For the progress bar the expected result falls from 3 to 2 to 0 as the width and then the height
// are given, and "x0" counts as no size at all. The calibrator falls back to 128 in each unset
// dimension and returns 3 however its size is set.
TEST_F(ElementClassTest, NaturalSizesDefaultPerClass)
{
    struct Case {
        Ihandle* (*make)();
        const char* size;
        int width, height, result;
    } cases[] = {
        {IupProgressbar, nullptr, 1, 1, 3},  {IupProgressbar, "40x10", 40, 10, 0},
        {IupProgressbar, "40x", 40, 1, 2},   {IupProgressbar, "x0", 1, 1, 3},
        {IupJoystick, nullptr, 128, 128, 3}, {IupJoystick, "200x50", 200, 50, 3},
        {IupJoystick, "200x", 200, 128, 3},
    };
    for (const Case& c : cases) {
        Ihandle* e = c.make();
        IupStoreAttribute(e, "RASTERSIZE", c.size);
        // A null size cannot be streamed, so the failure message prints "none" in its place.
        EXPECT_EQ(iupCpiSetNaturalSize(e), c.result) << (c.size ? c.size : "none");
        EXPECT_EQ(e->naturalwidth, c.width);
        EXPECT_EQ(e->naturalheight, c.height);
        IupDestroy(e);
    }
}

TEST_F(ElementClassTest, MappingHangsTheWidgetUnderTheParentAndPlacesIt)
{
    for (Ihandle* (*make)() : {IupProgressbar, IupJoystick}) {
        Ihandle* e = make();
        IupStoreAttribute(e, "RASTERSIZE", "60x20");
        IupStoreAttribute(e, "ACTIVE", "NO");
        Ihandle* dialog = MapInDialog(e);
        auto* widget = static_cast<NQWnd*>(e->handle);
        ASSERT_NE(widget, nullptr);
        auto* parent = static_cast<NQWnd*>(dialog->handle);
        EXPECT_EQ(widget->m_parent, parent);
        EXPECT_EQ(widget->owner, static_cast<CmdTarget*>(parent));
        // The lookup has to lead from the widget back to its element.
        EXPECT_EQ(qdWndLookupFindWnd(widget), e);
        // Only the progress bar follows ACTIVE.
        EXPECT_EQ((widget->m_flags & WF_DISABLED) != 0, make == IupProgressbar);

        // The widget is placed at the parent's client origin plus the element's offset (5, 7),
        // while posx keeps the offset relative to the parent.
        iupCpiSetCurrentSize(e, 70, 30);
        iupCpiSetPosition(e, 5, 7);
        int ox = 0, oy = 0;
        qdGetClientOrigin(parent, &ox, &oy);
        EXPECT_FLOAT_EQ(widget->m_pos[0], ox + 5.0f);
        EXPECT_FLOAT_EQ(widget->m_pos[1], oy + 7.0f);
        EXPECT_FLOAT_EQ(widget->m_size[0], 70);
        EXPECT_FLOAT_EQ(widget->m_size[1], 30);
        EXPECT_EQ(e->posx, 5);

        // Detached, the element keeps its widget for the next mapping.
        IupDetach(e);
        EXPECT_EQ(e->handle, nullptr);
        IupDestroy(e);
        IupDestroy(dialog);
    }
}

// Each store is checked on its own: m_dirty is cleared before it, and a store must set it exactly
// when the stored number differs from the current one.
TEST_F(ElementClassTest, ProgressbarNumbersMarkTheGeometryOnlyWhenTheyChange)
{
    Ihandle* e = IupProgressbar();
    NQProgressbar* bar = qdProgressbarWidget(e);
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* name;
        const char* value;
        bool dirty;
    } cases[] = {
        {"VALUE", "0.5", true}, {"VALUE", "0.5", false}, {"VALUE", ".50", false},  {"ALTVALUE", "0.25", true},
        {"ALTVALUE", "0.25", false}, {"MINVALUE", "10", true}, {"MAXVALUE", "30", true},
        {"TYPE", "VERTICAL", true}, {"MODE", "TRINARY", true},
    };
    for (const Case& c : cases) {
        bar->m_dirty = 0;
        IupStoreAttribute(e, c.name, c.value);
        EXPECT_EQ(bar->m_dirty, c.dirty ? 1 : 0) << c.name << "=" << c.value;
    }
    EXPECT_FLOAT_EQ(bar->m_value, 0.5f);
    EXPECT_FLOAT_EQ(bar->m_secondvalue, 0.25f);
    // MINVALUE 10 and MAXVALUE 30 give a scale of 1 / (30 - 10); VALUE and ALTVALUE keep the
    // numbers that were stored.
    EXPECT_FLOAT_EQ(bar->m_scale, 1 / 20.0f);
    EXPECT_EQ(bar->m_orientation, 1);
    EXPECT_EQ(bar->m_trinary, 1);
    IupDestroy(e);
}

TEST_F(ElementClassTest, ProgressbarKeywordsAndRectangles)
{
    Ihandle* e = IupProgressbar();
    NQProgressbar* bar = qdProgressbarWidget(e);
    IupStoreAttribute(e, "TYPE", "VERTICAL");
    // An unknown keyword changes nothing, so the orientation stays vertical (1).
    IupStoreAttribute(e, "TYPE", "DIAGONAL");
    EXPECT_EQ(bar->m_orientation, 1);
    IupStoreAttribute(e, "TYPE", "HORIZONTAL");
    EXPECT_EQ(bar->m_orientation, 0);
    IupStoreAttribute(e, "MODE", "TRINARY");
    // After the uppercase keyword the flag is 1 either way; the check that follows is on BINARY.
    IupStoreAttribute(e, "MODE", "trinary");
    EXPECT_EQ(bar->m_trinary, 1);
    IupStoreAttribute(e, "MODE", "BINARY");
    EXPECT_EQ(bar->m_trinary, 0);

    IupStoreAttribute(e, "UV", "0 0.25 0.5 1");
    IupStoreAttribute(e, "UV", "1 2 3");   // too few numbers: kept
    EXPECT_FLOAT_EQ(bar->m_uv[1], 0.25f);
    EXPECT_FLOAT_EQ(bar->m_uv[2], 0.5f);
    EXPECT_EQ(bar->m_segmented, 0);
    // Two numbers are too few for SEGMENTED, so it stays off; four numbers turn it on and fill
    // m_centre.
    IupStoreAttribute(e, "SEGMENTED", "0.1 0.2");
    EXPECT_EQ(bar->m_segmented, 0);
    IupStoreAttribute(e, "SEGMENTED", "0.25 0 0.75 1");
    EXPECT_EQ(bar->m_segmented, 1);
    EXPECT_FLOAT_EQ(bar->m_centre[0], 0.25f);
    EXPECT_FLOAT_EQ(bar->m_centre[2], 0.75f);

    // A colour aims at one part for its time only.
    IupStoreAttribute(e, "LOWERCOLOR", "255 0 0");
    EXPECT_EQ(bar->m_colortarget, -1);
    IupDestroy(e);
}

// The DATA attribute of both classes lists as empty text, and overwriting it with a string must
// not stop later attributes from reaching the widget.
TEST_F(ElementClassTest, ScriptsOverwritingDataReachNoWidgetMemory)
{
    Ihandle* bar = IupProgressbar();
    Ihandle* joy = IupJoystick();
    // The record reads as empty text in an attribute listing.
    EXPECT_NE(std::string(IupGetAttributes(bar)).find("DATA=\"\""), std::string::npos);
    EXPECT_NE(std::string(IupGetAttributes(joy)).find("DATA=\"\""), std::string::npos);
    IupStoreAttribute(bar, "DATA", "junk");
    IupStoreAttribute(joy, "DATA", "junk");
    IupStoreAttribute(bar, "VALUE", "0.75");
    IupStoreAttribute(joy, "LEFTSAT", "-250");
    EXPECT_FLOAT_EQ(qdProgressbarWidget(bar)->m_value, 0.75f);
    EXPECT_STREQ(IupGetAttribute(joy, "LEFTSAT"), "-250");
    IupDestroy(bar);
    IupDestroy(joy);
}

// Values are truncated toward zero (-900.7 to -900, -0.5 to 0, 99.9 to 99), "nan" reads as 0 and
// 1e30 saturates at the largest int.
TEST_F(ElementClassTest, JoystickPointsReadBackTruncatedAndKeepTheirDeadZoneWhenRemoved)
{
    Ihandle* e = IupJoystick();
    struct Case {
        const char* name;
        const char* value;
        const char* read;
    } cases[] = {
        {"LEFTSAT", "-900.7", "-900"}, {"RIGHTSAT", "1500", "1500"},   // no clamping
        {"LEFTDEAD", "-0.5", "0"},     {"RIGHTDEAD", "99.9", "99"},
        {"RIGHTDEAD", "nan", "0"},     {"LEFTSAT", "1e30", "2147483647"},
    };
    for (const Case& c : cases) {
        IupStoreAttribute(e, c.name, c.value);
        EXPECT_STREQ(IupGetAttribute(e, c.name), c.read) << c.name << "=" << c.value;
    }
    IupStoreAttribute(e, "LEFTDEAD", "120");
    // Storing null leaves the point at its previous value of 120.
    IupStoreAttribute(e, "LEFTDEAD", nullptr);
    EXPECT_STREQ(IupGetAttribute(e, "LEFTDEAD"), "120");
    IupDestroy(e);
}

// A calibrator at (100, 50), 200 x 40: one axis unit is 0.1 pixel and the
// handles are 12 pixels wide.
class CalibratorTest : public ElementClassTest {
protected:
    void SetUp() override
    {
        ElementClassTest::SetUp();
        e = IupJoystick();
        w = qdJoystickWidget(e);
        w->SetPosition(100, 50);
        w->SetSize(200, 40);
        // Casting through void (*)() converts the three-argument function to the Icallback type
        // that IupSetFunction takes; ACTION then names the registered function.
        IupSetFunction("joystick_test_action", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(JoystickAction)));
        IupSetAttribute(e, "ACTION", "joystick_test_action");
    }
    void Points(const char* leftsat, const char* leftdead, const char* rightdead, const char* rightsat,
                const char* center = "0")
    {
        IupStoreAttribute(e, "LEFTSAT", leftsat);
        IupStoreAttribute(e, "LEFTDEAD", leftdead);
        IupStoreAttribute(e, "RIGHTDEAD", rightdead);
        IupStoreAttribute(e, "RIGHTSAT", rightsat);
        IupStoreAttribute(e, "CENTER", center);
    }
    // Press, move and release all happen at y 60, inside the widget's rows 50 to 90; each event
    // must be handled (1), and the release must end the capture.
    void Drag(float from, float to)
    {
        EXPECT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, from, 60), 1);
        EXPECT_EQ(w->OnMouseMove(0, to, 60), 1);
        EXPECT_EQ(w->OnMouseButton(MB_LEFT, 0, to, 60), 1);
        EXPECT_EQ(CmdTarget::capture, nullptr);
    }

    Ihandle* e = nullptr;
    NQWnd* w = nullptr;
};

// With 0.1 pixel per unit around the middle x 200, the points -500, -100, 100 and 500 fall at x
// 150, 190, 210 and 250, and RAWVALUE 250 falls at 225. The bands fill rows 62 to 74, the
// saturation handles hang below them to 86 and the dead-zone handles rise above them to 50.
TEST_F(CalibratorTest, DrawsBandsHandlesCentreAndRawValue)
{
    Points("-500", "-100", "100", "500");
    IupStoreAttribute(e, "RAWVALUE", "250");
    w->Draw(nullptr);
    const std::vector<std::string> want = {
        "colour 0.214 0.214 0.214 1.000", "rect 100 62 150 74",
        "colour 1.000 1.000 1.000 1.000", "rect 150 62 190 74",
        "colour 0.214 0.214 0.214 1.000", "rect 190 62 210 74",
        "colour 1.000 1.000 1.000 1.000", "rect 210 62 250 74",
        "colour 0.214 0.214 0.214 1.000", "rect 250 62 300 74",
        "colour 1.000 1.000 1.000 1.000",
        "triangle 150 74 162 86 150 86",  "triangle 190 62 178 50 190 50",
        "triangle 210 62 210 50 222 50",  "triangle 250 74 250 86 238 86",
        "line 200 60 200 80",             "colour 1.000 0.000 0.000 1.000",
        "line 225 60 225 80",
    };
    EXPECT_EQ(gDrawn, want);
}

TEST_F(CalibratorTest, DraggedPointsStayInOrderAndReportTheirValues)
{
    // Reports number the points 1 to 4 in the attribute order above and use 5 for the centre.
    struct Case {
        const char* points[5];   // LEFTSAT, LEFTDEAD, RIGHTDEAD, RIGHTSAT, CENTER
        float from, to;
        std::vector<std::string> actions;
        const char* point;
        const char* value;
    } cases[] = {
        // LEFTDEAD (x 190) dragged past RIGHTDEAD stops there, pushing the
        // centre along.
        {{"-1000", "-100", "100", "1000", "0"}, 185, 235, {"2 100", "5 100"}, "LEFTDEAD", "100"},
        // LEFTSAT (x 100) dragged below -1000 stops at -1000.
        {{"-900", "-100", "100", "1000", "0"}, 115, 50, {"1 -1000"}, "LEFTSAT", "-1000"},
        // RIGHTDEAD (x 240) moved below a centre of 300 pulls the centre along.
        {{"-1000", "-100", "400", "1000", "300"}, 245, 225, {"3 200", "5 200"}, "RIGHTDEAD", "200"},
        // RIGHTSAT (x 300) dragged below RIGHTDEAD stops at RIGHTDEAD.
        {{"-1000", "-100", "100", "1000", "0"}, 295, 100, {"4 100"}, "RIGHTSAT", "100"},
        // RIGHTSAT dragged past 1000 stops at 1000.
        {{"-1000", "-100", "100", "500", "0"}, 245, 400, {"4 1000"}, "RIGHTSAT", "1000"},
        // LEFTDEAD raised above a centre below the dead zone pulls the centre up.
        {{"-1000", "-500", "100", "1000", "-800"}, 145, 155, {"2 -400", "5 -400"}, "LEFTDEAD", "-400"},
    };
    for (const Case& c : cases) {
        Points(c.points[0], c.points[1], c.points[2], c.points[3], c.points[4]);
        // Only the reports from this case's drag are compared.
        gActions.clear();
        Drag(c.from, c.to);
        EXPECT_EQ(gActions, c.actions) << c.point << " from " << c.from;
        EXPECT_STREQ(IupGetAttribute(e, c.point), c.value);
    }
}

// ACTION may destroy the element: the centre it pushed along is not
// reported from the freed widget.
Ihandle* gDoomedJoystick = nullptr;
int DestroyingJoystickAction(Ihandle* e, int point, int value)
{
    JoystickAction(e, point, value);
    // Destroying the element from inside its own ACTION is the point of this handler; the global
    // is cleared so the test can see that the handler ran.
    IupDestroy(gDoomedJoystick);
    gDoomedJoystick = nullptr;
    return IUP_DEFAULT;
}

TEST_F(CalibratorTest, AnActionThatDestroysTheElementEndsTheReports)
{
    Points("-1000", "-100", "100", "1000", "0");
    IupSetFunction("joystick_destroying_action",
                   reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(DestroyingJoystickAction)));
    IupSetAttribute(e, "ACTION", "joystick_destroying_action");
    gDoomedJoystick = e;
    gActions.clear();
    EXPECT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, 185, 60), 1);
    EXPECT_EQ(w->OnMouseMove(0, 235, 60), 1);
    // The first report, for LEFTDEAD, destroys the element, so the centre report "5 100" that the
    // normal drag would send never comes.
    EXPECT_EQ(gActions, std::vector<std::string>{"2 100"});
    EXPECT_EQ(gDoomedJoystick, nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    // The widget and element are freed, so the fixture's pointers are cleared to keep later code
    // from using them.
    e = nullptr;
    w = nullptr;
}

TEST_F(CalibratorTest, OnlyFirstButtonPressesOnAHandleCapture)
{
    Points("-1000", "-100", "100", "1000");
    // LEFTSAT's handle spans x 100 to 112 and LEFTDEAD's spans 178 to 190, so x 150 misses both; y
    // 95 lies below the widget's rows 50 to 90.
    EXPECT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, 150, 60), 0);    // between the handles
    EXPECT_EQ(w->OnMouseButton(MB_RIGHT | MB_DOWN, 0, 185, 60), 0);   // second button on a handle
    EXPECT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, 185, 95), 0);    // below the widget
    // With no capture, a move is not handled.
    EXPECT_EQ(w->OnMouseMove(0, 200, 60), 0);
    EXPECT_EQ(CmdTarget::capture, nullptr);

    EXPECT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, 185, 60), 1);
    EXPECT_EQ(CmdTarget::capture, static_cast<CmdTarget*>(w));
    // Losing focus ends the capture even though no button was released, and since nothing moved,
    // nothing is reported.
    w->OnFocusLost();
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(gActions.empty());
}

TEST_F(CalibratorTest, AWidthlessCalibratorMovesNothing)
{
    Points("-1000", "-100", "100", "1000");
    // With zero width, no distance can change a value.
    w->SetSize(0, 40);
    // Every point sits at x 100; the LEFTSAT handle spans 100 .. 112.
    ASSERT_EQ(w->OnMouseButton(MB_LEFT | MB_DOWN, 0, 105, 60), 1);
    // The move is still handled while captured, but it produces no report.
    EXPECT_EQ(w->OnMouseMove(0, 110, 60), 1);
    // No button release is sent here, so the capture is dropped directly.
    w->ReleaseCapture();
    EXPECT_TRUE(gActions.empty());
    EXPECT_STREQ(IupGetAttribute(e, "LEFTSAT"), "-1000");
}

}  // namespace
