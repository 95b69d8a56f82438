// Showing, hiding and popping up dialogs and menus, the scripted nested
// loop of modal popups, focus and capture of elements, owners, forced
// visibility, the message box and the computed globals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"

// The pointer position the driver reads (the client's routing is not
// linked here): these replace the driver's weak stand-ins for every test
// of this program.
float gMouseX = 0;
float gMouseY = 0;
// The pointer is handed back as a float; ComputedGlobals sets 12.9,34.2 and reads CURSORPOS as
// 12x34, and SpecialPositions places a -5 window at 37,45 from 37.9,45.2, so the fraction is
// dropped by the reader, not here.
float GetMouseX() { return gMouseX; }
float GetMouseY() { return gMouseY; }

namespace {

// The scripted nested loop: the body runs inside the popup and must make
// the dialog hide, which calls the end function.
std::function<void()> gLoopBody;
// Counts entries into the scripted loop; a zero after a popup proves the popup never entered it,
// as for a refused show or an already shown dialog.
int gLoopRuns = 0;
// Set only by EndLoop and cleared on each entry to RunLoop, so a true after a popup means the
// body's hide reached the end function during that run.
bool gLoopEnded = false;

// Installed by qdSetModalLoop as the run function: instead of spinning it runs the body once and
// returns, so the body itself must hide the dialog (for example by clicking an Ok button) for the
// popup to finish the way a real loop would.
void RunLoop()
{
    ++gLoopRuns;
    gLoopEnded = false;
    // With no body the loop returns at once.
    if (gLoopBody)
        gLoopBody();
}

// The end function given to qdSetModalLoop; hiding a modal popup is expected to call it, while a
// plain show's hide must not (PopupRunsTheLoopUntilTheDialogHides checks both).
void EndLoop() { gLoopEnded = true; }

// What ShowCb answers; IUP_CLOSE makes the show refused, and IUP_DEFAULT lets it go on.
int gShowAnswer = IUP_DEFAULT;
int gShowCalls = 0;
// The dialog ShowInner shows; SetUp clears it, so a test sets it before any SHOW_CB named
// "show_inner" can fire.
Ihandle* gInnerDialog = nullptr;

// Counts every SHOW_CB call, including those of refused shows and popups, then answers
// gShowAnswer.
int ShowCb(Ihandle*, int)
{
    ++gShowCalls;
    return gShowAnswer;
}

// Shows another dialog from inside a show.
int ShowInner(Ihandle*, int)
{
    // A second show started while the outer dialog's own show is still in progress.
    IupShowXY(gInnerDialog, 0, 0);
    return IUP_DEFAULT;
}

// Answering IUP_CLOSE from a button's action hides its dialog, which in a popup calls the end
// function.
int CloseAction(Ihandle*) { return IUP_CLOSE; }

template <typename Fn>
void Register(const char* name, Fn fn)
{
    // Casting through the plain void function pointer lets callbacks of any signature be bound
    // under a name; attributes such as SHOW_CB="show_cb" or a button's action name look them up.
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

NQWnd* Widget(Ihandle* e)
{
    // The element's native handle read as its widget; it is null until the element is mapped,
    // which the tests use to see whether a call mapped something.
    return static_cast<NQWnd*>(e->handle);
}

GDialog* Window(Ihandle* dialog)
{
    // Only meaningful for dialog elements, whose widget is a GDialog; the cast checks nothing.
    return static_cast<GDialog*>(Widget(dialog));
}

void Position(NQWnd* w, float* x, float* y)
{
    w->GetPosition(x, y);
}

// A click on a button the way its dialog widget receives it.
void Click(Ihandle* button)
{
    NQWnd* w = Widget(button);
    // Sends CMD_CLICK with the button's id to the widget's parent, the route a dialog widget
    // receives clicks by, so the button's action runs as on a real click.
    w->m_parent->OnCommand(w->id, CMD_CLICK);
}

class ShowTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        // The window manager starts after the element core and is shut down after it in TearDown,
        // so elements destroyed during teardown still find the manager.
        NQWndManager::Init();
        // The globals are shared by every test of the program, so each test starts from the same
        // pointer, loop and callback state.
        gMouseX = gMouseY = 0;
        gLoopBody = nullptr;
        gLoopRuns = 0;
        gLoopEnded = false;
        gShowAnswer = IUP_DEFAULT;
        gShowCalls = 0;
        gInnerDialog = nullptr;
        // From here on popups call RunLoop and EndLoop instead of blocking.
        qdSetModalLoop(RunLoop, EndLoop);
        Register("show_cb", ShowCb);
        Register("show_inner", ShowInner);
        Register("close_action", CloseAction);
    }
    void TearDown() override
    {
        // The loop is uninstalled before teardown so destroying leftover dialogs cannot call into
        // this test's body.
        qdSetModalLoop(nullptr, nullptr);
        gLoopBody = nullptr;
        // Capture and focus are static pointers; clearing them keeps a widget of this test, such
        // as a stack GDialog, from being seen by the next.
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        IupTest::TearDown();
        NQWndManager::Shutdown();
    }

    // A dialog without decoration of the given pixel size: its widget is
    // exactly that size.
    static Ihandle* PlainDialog(Ihandle* child, const char* size = "300x200")
    {
        Ihandle* dialog = IupDialog(child);
        // Without menu box, resize frame or border the widget is exactly RASTERSIZE;
        // SpecialPositionsOnTheScreen asserts 300x200 before it checks positions.
        IupSetAttributes(dialog, "MENUBOX=NO,RESIZE=NO,BORDER=NO");
        IupStoreAttribute(dialog, "RASTERSIZE", size);
        return dialog;
    }
};

// ---- Placement ---------------------------------------------------------------------

TEST_F(ShowTest, SpecialPositionsOnTheScreen)
{
    struct Case {
        int x, y;
        float wantX, wantY;
    };
    // A 300x200 window on the 1920x1080 screen, the pointer at 37,45.
    const Case cases[] = {
        {-1, -1, 810, 440},   {-4, -4, 810, 440}, {-2, -2, 0, 0}, {-3, -3, 1620, 880},
        {-5, -5, 37, 45},     {100, 50, 100, 50}, {-3, 7, 1620, 7}, {-6, -7, -6, -7},
    };
    // A fractional pointer shows the -5 case drops the fraction: 37.9,45.2 places the window at
    // 37,45.
    gMouseX = 37.9f;
    gMouseY = 45.2f;
    // For a 300x200 window: -1 and -4 centre at (1920-300)/2 = 810 and (1080-200)/2 = 440; -2
    // gives 0; -3 gives the far edge, 1920-300 = 1620 and 1080-200 = 880; each axis resolves on
    // its own (-3,7 gives 1620,7) and other negatives such as -6,-7 stay as given.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Ihandle* dialog = PlainDialog(IupLabel("x"));
        EXPECT_EQ(IupShowXY(dialog, c.x, c.y), 0);
        float w = 0, h = 0, x = 0, y = 0;
        Window(dialog)->GetSize(&w, &h);
        ASSERT_EQ(w, 300);
        ASSERT_EQ(h, 200);
        Position(Window(dialog), &x, &y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
        EXPECT_TRUE(Window(dialog)->IsVisible());
        IupDestroy(dialog);
    }
    int x = -1, y = -3;
    // For a 20x80 size, -1 centres x at (1920-20)/2 = 950 and -3 puts y at 1080-80 = 1000.
    qdResolvePosition(&x, &y, 20, 80);
    EXPECT_EQ(x, 950);
    EXPECT_EQ(y, 1000);
}

TEST_F(ShowTest, ShowCentresAnUnmappedDialogAndPlacesAMappedOneAtXY)
{
    Ihandle* dialog = PlainDialog(IupLabel("x"));
    // X and Y set before the first show are not used: the unmapped dialog is centred at 810,440.
    IupSetAttributes(dialog, "X=123,Y=45");
    IupShow(dialog);
    float x = 0, y = 0;
    Position(Window(dialog), &x, &y);
    EXPECT_EQ(x, 810);
    EXPECT_EQ(y, 440);
    // Hiding answers 0 and takes the dialog off the manager's list as well as making it invisible.
    EXPECT_EQ(IupHide(dialog), 0);
    EXPECT_FALSE(Window(dialog)->IsVisible());
    EXPECT_EQ(NQWndManager::FindWindow(Window(dialog)), nullptr);
    // A mapped dialog shows at its X and Y, which answer where it is.
    EXPECT_STREQ(IupGetAttribute(dialog, "X"), "810");
    // A plain show of the mapped dialog uses its X and Y, which now report its last position, so
    // it comes back at 810,440 rather than 123,45.
    IupShow(dialog);
    Position(Window(dialog), &x, &y);
    EXPECT_EQ(x, 810);
    EXPECT_EQ(y, 440);
    IupHide(dialog);
    IupShowXY(dialog, 123, 45);
    Position(Window(dialog), &x, &y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    EXPECT_EQ(NQWndManager::WindowCount(), 1);

    // CENTERED "YES" overrides the position; FULLSCREEN puts it at 0,0.
    IupSetAttribute(dialog, "CENTERED", "YES");
    // With CENTERED set the 5,5 passed here is ignored.
    IupShowXY(dialog, 5, 5);
    Position(Window(dialog), &x, &y);
    EXPECT_EQ(x, 810);
    EXPECT_EQ(y, 440);
    IupSetAttribute(dialog, "FULLSCREEN", "YES");
    IupShowXY(dialog, 5, 5);
    Position(Window(dialog), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Shown twice, listed once.
    EXPECT_EQ(NQWndManager::WindowCount(), 1);
}

TEST_F(ShowTest, SortOrderBottomIsExact)
{
    struct Case {
        const char* order;
        bool onTop;
    };
    // Only the exact "BOTTOM" keeps the later shown dialog under the first; lowercase, TOP and an
    // absent sortOrder all put it on top.
    const Case cases[] = {{"BOTTOM", false}, {"bottom", true}, {"TOP", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order ? c.order : "(none)");
        Ihandle* first = PlainDialog(IupLabel("first"));
        Ihandle* second = PlainDialog(IupLabel("second"));
        IupSetAttribute(second, "sortOrder", c.order);
        IupShow(first);
        IupShow(second);
        EXPECT_EQ(NQWndManager::WindowCount(), 2);
        // The active window is the one on top of the manager's list.
        EXPECT_EQ(NQWndManager::GetActiveWindow(), Window(c.onTop ? second : first));
        IupDestroy(first);
        IupDestroy(second);
    }
}

TEST_F(ShowTest, HideAndShowAnswers)
{
    Ihandle* label = IupLabel("x");
    Ihandle* dialog = PlainDialog(label);
    Ihandle* unmapped = IupButton("b", nullptr);
    // Null and unmapped elements answer 1 and change nothing.
    EXPECT_EQ(IupHide(nullptr), 1);
    EXPECT_EQ(IupHide(unmapped), 1);
    IupShow(dialog);
    // Hiding a mapped child answers 0 and only records VISIBLE=NO in its own attributes; its
    // dialog stays visible.
    EXPECT_EQ(IupHide(label), 0);
    EXPECT_STREQ(iupGetOwnEnv(label, "VISIBLE"), "NO");
    EXPECT_TRUE(Window(dialog)->IsVisible());
    // Showing an element that is no dialog maps it and nothing more.
    EXPECT_EQ(IupShow(unmapped), 0);
    // The button got a widget but no window of its own; the count stays at the one dialog.
    EXPECT_NE(unmapped->handle, nullptr);
    EXPECT_EQ(NQWndManager::WindowCount(), 1);
}

TEST_F(ShowTest, ShowCallbackAnsweringCloseRefusesTheShow)
{
    Ihandle* dialog = PlainDialog(IupLabel("x"));
    IupSetAttribute(dialog, "SHOW_CB", "show_cb");
    gShowAnswer = IUP_CLOSE;
    EXPECT_EQ(IupShowXY(dialog, 0, 0), 1);
    EXPECT_EQ(gShowCalls, 1);
    EXPECT_FALSE(Window(dialog)->IsVisible());
    EXPECT_EQ(NQWndManager::FindWindow(Window(dialog)), nullptr);
    // A popup refused the same way runs no loop but still answers 0.
    EXPECT_EQ(qdPopupDialog(dialog, 0, 0), 1);
    EXPECT_EQ(IupPopup(dialog, 0, 0), 0);
    EXPECT_EQ(gLoopRuns, 0);
    EXPECT_EQ(gShowCalls, 3);

    gShowAnswer = IUP_DEFAULT;
    EXPECT_EQ(IupShowXY(dialog, 0, 0), 0);
    EXPECT_TRUE(Window(dialog)->IsVisible());
}

TEST_F(ShowTest, AShowInsideAShowLeavesTheFocusWithTheTopWindow)
{
    Ihandle* outer = PlainDialog(IupLabel("outer"));
    // The outer dialog's SHOW_CB shows this one, so it is listed first and the outer one goes on
    // top once its own show finishes.
    gInnerDialog = PlainDialog(IupLabel("inner"));
    IupSetAttribute(outer, "SHOW_CB", "show_inner");
    IupShow(outer);
    // The inner dialog was listed first, the outer one went on top of it.
    EXPECT_EQ(NQWndManager::GetActiveWindow(), Window(outer));
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(Window(outer)));
    // IupGetFocus maps the focused widget back to its element.
    EXPECT_EQ(IupGetFocus(), outer);
}

// ---- Modal popups ------------------------------------------------------------------

TEST_F(ShowTest, PopupRunsTheLoopUntilTheDialogHides)
{
    // The Ok button's action answers IUP_CLOSE, the only way the body below ends the popup.
    Ihandle* ok = IupButton("Ok", "close_action");
    Ihandle* dialog = PlainDialog(IupVbox(ok, nullptr));
    bool modalInside = false, listedInside = false;
    // Runs inside the popup: records that the dialog is modal, visible and listed at that moment,
    // then clicks Ok, whose hide calls EndLoop.
    gLoopBody = [&] {
        modalInside = (Window(dialog)->m_flags & WF_MODAL) != 0 && Window(dialog)->IsVisible();
        listedInside = NQWndManager::FindWindow(Window(dialog)) != nullptr;
        Click(ok);
    };
    EXPECT_EQ(IupPopup(dialog, QD_CENTER, QD_CENTER), 0);
    EXPECT_EQ(gLoopRuns, 1);
    EXPECT_TRUE(gLoopEnded);
    EXPECT_TRUE(modalInside);
    EXPECT_TRUE(listedInside);
    EXPECT_FALSE(Window(dialog)->IsVisible());
    EXPECT_EQ(NQWndManager::FindWindow(Window(dialog)), nullptr);

    // The modal flag ends with the loop; a plain show leaves it clear, so
    // hiding then ends no loop.
    EXPECT_EQ(Window(dialog)->m_flags & WF_MODAL, 0u);
    IupShow(dialog);
    EXPECT_EQ(Window(dialog)->m_flags & WF_MODAL, 0u);
    gLoopEnded = false;
    IupHide(dialog);
    EXPECT_FALSE(Window(dialog)->IsVisible());
    EXPECT_FALSE(gLoopEnded);
}

TEST_F(ShowTest, PopupOfAShownDialogRunsNoLoop)
{
    Ihandle* dialog = PlainDialog(IupLabel("x"));
    IupShow(dialog);
    // A dialog already shown is not popped up again: IupPopup answers 0, qdPopupDialog 1, the loop
    // never runs and the modal flag stays clear.
    EXPECT_EQ(IupPopup(dialog, 0, 0), 0);
    EXPECT_EQ(qdPopupDialog(dialog, 0, 0), 1);
    EXPECT_EQ(gLoopRuns, 0);
    EXPECT_EQ(Window(dialog)->m_flags & WF_MODAL, 0u);
}

TEST_F(ShowTest, PopupOfMenusAndOtherElements)
{
    // Null or an element that is neither dialog nor menu answers 1, and the label is not even
    // mapped.
    EXPECT_EQ(IupPopup(nullptr, 0, 0), 1);
    Ihandle* label = IupLabel("x");
    EXPECT_EQ(IupPopup(label, 0, 0), 1);
    EXPECT_EQ(label->handle, nullptr);

    gMouseX = 250;
    gMouseY = 120;
    Ihandle* menu = IupMenu(IupItem("one", nullptr), IupItem("two", nullptr), nullptr);
    // A menu pops up at the pointer, 250,120, as an overlay that takes capture and focus; it runs
    // no modal loop.
    EXPECT_EQ(IupPopup(menu, 0, 0), 0);
    ASSERT_NE(menu->handle, nullptr);
    NQWnd* w = Widget(menu);
    float x = 0, y = 0;
    Position(w, &x, &y);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 120);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(CmdTarget::capture, static_cast<CmdTarget*>(w));
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(w));
    // The overlay is removed before teardown so no capture or focus points at it.
    NQWndManager::RemoveOverlay(w);
    EXPECT_EQ(gLoopRuns, 0);
}

// ---- Focus, capture and owners -------------------------------------------------------

TEST_F(ShowTest, CaptureHoldersMapToTheirElements)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupButton("b", nullptr);
    Ihandle* unmapped = IupButton("u", nullptr);
    Ihandle* dialog = PlainDialog(IupVbox(a, b, nullptr));
    IupMap(dialog);

    // Nothing holds the capture: releasing it is idle.
    IupReleaseCapture(nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(IupGetCapture(), nullptr);
    EXPECT_EQ(IupSetCapture(nullptr), nullptr);

    // Setting the capture answers the previous holder's element, null when nothing held it.
    EXPECT_EQ(IupSetCapture(a), nullptr);
    EXPECT_EQ(CmdTarget::capture, static_cast<CmdTarget*>(Widget(a)));
    EXPECT_EQ(IupGetCapture(), a);
    EXPECT_EQ(IupSetCapture(b), a);
    EXPECT_EQ(IupGetCapture(), b);
    // Null or an unmapped element releases it and names the holder.
    EXPECT_EQ(IupSetCapture(unmapped), b);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    IupSetCapture(a);
    // Releasing with an element that is not the holder, even an unmapped one, still clears the
    // capture.
    IupReleaseCapture(unmapped);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    IupSetCapture(a);
    IupReleaseCapture(a);
    EXPECT_EQ(IupGetCapture(), nullptr);

    // A holder that is no element's widget answers null.
    GDialog stranger(nullptr, nullptr);
    // A widget that belongs to no element holds the capture: getting it answers null, and setting
    // null releases it while naming no holder.
    stranger.SetCapture();
    EXPECT_EQ(IupGetCapture(), nullptr);
    EXPECT_EQ(IupSetCapture(nullptr), nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(ShowTest, FocusGoesToTheWidgetAndBackToTheElement)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupText(nullptr);
    Ihandle* dialog = PlainDialog(IupVbox(a, b, nullptr));
    IupShow(dialog);
    Ihandle* before = IupGetFocus();
    EXPECT_EQ(IupSetFocus(a), before);
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(Widget(a)));
    EXPECT_EQ(IupSetFocus(b), a);
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(Widget(b)));
    EXPECT_EQ(IupGetFocus(), b);

    GDialog stranger(nullptr, nullptr);
    // The stranger holds the focus, so the next IupSetFocus has no element to answer, and a null
    // target leaves the focus where it is.
    stranger.SetFocus();
    EXPECT_EQ(IupGetFocus(), nullptr);
    EXPECT_EQ(IupSetFocus(a), nullptr);   // the stranger held it
    EXPECT_EQ(IupGetFocus(), a);
    EXPECT_EQ(IupSetFocus(nullptr), nullptr);
    EXPECT_EQ(IupGetFocus(), a);
}

TEST_F(ShowTest, OwnerOfMappedWidgets)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupButton("b", nullptr);
    Ihandle* unmapped = IupButton("u", nullptr);
    Ihandle* dialog = PlainDialog(IupVbox(a, b, nullptr));
    IupMap(dialog);
    CmdTarget* before = Widget(a)->owner;
    // An unmapped or null owner leaves the widget's owner untouched; only a mapped element's
    // widget becomes the owner.
    IupSetOwner(a, unmapped);
    IupSetOwner(a, nullptr);
    EXPECT_EQ(Widget(a)->owner, before);
    IupSetOwner(a, b);
    EXPECT_EQ(Widget(a)->owner, static_cast<CmdTarget*>(Widget(b)));
}

// ---- Forced visibility ---------------------------------------------------------------

TEST_F(ShowTest, ForceControlVisibleMovesTheWindowIntoTheBand)
{
    struct Case {
        float y, h;
        int top, bottom;
        float shift;
    };
    const Case cases[] = {
        {900, 40, 300, 700, -720},   // below: centred, min(300, 200 - 920)
        {400, 40, 300, 700, 0},      // inside
        {300, 40, 300, 700, -120},   // on the top edge counts as outside
        {100, 500, 300, 400, 200},   // taller than the band: top to the band's top
        {0, 10, 50, 1000, 50},       // the shift never passes the band's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.top) + "-" + std::to_string(c.bottom));
        Ihandle* label = IupLabel("x");
        Ihandle* dialog = PlainDialog(label);
        IupShowXY(dialog, 10, 20);
        NQWnd* control = Widget(label);
        float cx = 0, cy = 0;
        control->GetPosition(&cx, &cy);
        // The control keeps its x and gets the case's y and height before the band is applied.
        control->SetPosition(cx, c.y);
        control->SetSize(50, c.h);
        // Only the dialog moves, vertically, by the case's shift; x stays 10, and ending the
        // forced visibility puts it back at 10,20.
        EXPECT_EQ(qdForceControlVisible(label, c.top, c.bottom), 0);
        float x = 0, y = 0;
        Position(Window(dialog), &x, &y);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20 + c.shift);
        EXPECT_EQ(qdEndForceControlVisible(label), 0);
        Position(Window(dialog), &x, &y);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
        IupDestroy(dialog);
    }
    Ihandle* unmapped = IupLabel("u");
    // Null and unmapped elements answer 1 from both calls.
    EXPECT_EQ(qdForceControlVisible(nullptr, 0, 10), 1);
    EXPECT_EQ(qdForceControlVisible(unmapped, 0, 10), 1);
    EXPECT_EQ(qdEndForceControlVisible(nullptr), 1);
    EXPECT_EQ(qdEndForceControlVisible(unmapped), 1);
}

// ---- The message box -----------------------------------------------------------------

int CountLabels(Ihandle* e, std::vector<std::string>* titles)
{
    // Walks the tree depth first through firstchild and brother, collecting each label's title in
    // order ("(null)" for none) and returning the label count.
    int n = 0;
    if (iupIsType(e, IUP_TYPE_LABEL)) {
        const char* title = IupGetAttribute(e, "TITLE");
        titles->push_back(title ? title : "(null)");
        ++n;
    }
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        n += CountLabels(c, titles);
    return n;
}

TEST_F(ShowTest, MessageBoxShowsOneLabelPerLineAndOkClosesIt)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A trailing newline adds no line, an empty line in the middle gives an empty-titled label,
    // and empty or null text gives no label at all.
    const Case cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {"", {}},
        {nullptr, {}},
    };
    // The global PARENTDIALOG is expected on the box's dialog as its PARENTDIALOG attribute.
    IupSetGlobal("PARENTDIALOG", "main");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        std::vector<std::string> titles;
        std::string status, title, enter, parent;
        bool centred = false;
        gLoopRuns = 0;
        // Runs inside the box's popup: finds it through the handle name of its Ok button, records
        // its labels and attributes, then clicks Ok, after which STATUS reads "1".
        gLoopBody = [&] {
            Ihandle* ok = IupGetHandle("IupMessageOkButton");
            ASSERT_NE(ok, nullptr);
            Ihandle* dialog = IupGetDialog(ok);
            ASSERT_NE(dialog, nullptr);
            CountLabels(dialog, &titles);
            title = IupGetAttribute(dialog, "TITLE");
            enter = IupGetAttribute(dialog, "DEFAULTENTER");
            parent = IupGetAttribute(dialog, "PARENTDIALOG");
            float x = 0, y = 0, w = 0, h = 0;
            Window(dialog)->GetPosition(&x, &y);
            Window(dialog)->GetSize(&w, &h);
            // Centring truncates like the screen positions: a 300x200 box would sit at 810,440.
            centred = x == static_cast<int>(1920 - w) / 2 && y == static_cast<int>(1080 - h) / 2;
            Click(ok);
            status = IupGetAttribute(dialog, "STATUS") ? IupGetAttribute(dialog, "STATUS") : "";
        };
        IupMessage("Note", c.text);
        EXPECT_EQ(gLoopRuns, 1);
        EXPECT_TRUE(gLoopEnded);
        EXPECT_EQ(titles, c.lines);
        EXPECT_EQ(status, "1");
        EXPECT_EQ(title, "Note");
        EXPECT_EQ(enter, "IupMessageOkButton");
        EXPECT_EQ(parent, "main");
        EXPECT_TRUE(centred);
        // The box is gone afterwards.
        EXPECT_EQ(qdAnyLiveHandle(), nullptr);
        // The Ok button's handle name is released with the box, so the next case finds only its
        // own box.
        EXPECT_EQ(IupGetHandle("IupMessageOkButton"), nullptr);
        EXPECT_EQ(NQWndManager::WindowCount(), 0);
    }
}

// ---- Computed globals ------------------------------------------------------------------

TEST_F(ShowTest, ComputedGlobals)
{
    // The fractional pointer shows CURSORPOS drops the fraction: 12.9,34.2 gives 12x34.
    gMouseX = 12.9f;
    gMouseY = 34.2f;
    struct Case {
        const char* name;
        const char* want;   // null: not computed
    };
    const Case cases[] = {
        {"CURSORPOS", "12x34"}, {"SCREENSIZE", "1920x1080"}, {"SCREENDEPTH", "0"},
        {"cursorpos", nullptr}, {"ScreenSize", nullptr},     {"VERSION", nullptr},
        {nullptr, nullptr},
    };
    // Names match exactly and case-sensitively; a lowercase or unknown name and null all answer
    // null, leaving the value to the element core.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const char* got = qdGetGlobal(c.name);
        if (c.want)
            EXPECT_STREQ(got, c.want);
        else
            EXPECT_EQ(got, nullptr);
    }
    // The element core asks the driver first.
    IupSetGlobal("CURSORPOS", "stored");
    // The driver's computed value wins over the one stored just before.
    EXPECT_STREQ(IupGetGlobal("CURSORPOS"), "12x34");
    // VERSION is not computed by the driver, so IupGetGlobal falls back to the element core's own
    // value.
    EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
}

}  // namespace
