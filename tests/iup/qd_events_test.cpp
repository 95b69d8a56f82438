// Widget events reach element callbacks: the pointer status text, BUTTON_CB
// with capture, the canvas's keys, pointer, scroll bars, drawing and lines,
// list selections, radio toggles and focus reports of a canvas's children.
// Events are injected through the widgets' virtual operations; registered C
// callbacks record what they are called with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/icpi.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

// Each recorder callback appends one line of text here, in call order; the tests compare the whole
// vector against the calls they expect, and SetUp clears it before every test.
std::vector<std::string> gCalls;
std::map<std::string, int> gAnswers;   // a callback's answer by its record name; IUP_DEFAULT when absent

// Lets a case choose what a recorder returns: after gAnswers["button"] = IUP_CLOSE, ButtonCb
// answers IUP_CLOSE, while a name never set answers IUP_DEFAULT.
int Answer(const char* name)
{
    auto it = gAnswers.find(name);
    return it == gAnswers.end() ? IUP_DEFAULT : it->second;
}

// A null text becomes "(null)" because building a std::string from a null pointer is undefined,
// and the records must still compare as text.
std::string Str(const char* text) { return text ? text : "(null)"; }

// Records BUTTON_CB as "button <button> <pressed> <x> <y> [<status>]" with the numbers exactly as
// the widget passes them, and answers the "button" entry of gAnswers.
int ButtonCb(Ihandle*, int button, int pressed, int x, int y, char* status)
{
    gCalls.push_back("button " + std::to_string(button) + " " + std::to_string(pressed) + " " + std::to_string(x) +
                     " " + std::to_string(y) + " [" + Str(status) + "]");
    return Answer("button");
}
// MOTION_CB recorder; it answers IUP_DEFAULT whatever gAnswers holds.
int MotionCb(Ihandle*, int x, int y, char* status)
{
    gCalls.push_back("motion " + std::to_string(x) + " " + std::to_string(y) + " [" + Str(status) + "]");
    return IUP_DEFAULT;
}
// K_ANY recorder; with 'a' the record reads "k_any 97", and the answer comes from the "k_any"
// entry.
int KAny(Ihandle*, int key)
{
    gCalls.push_back("k_any " + std::to_string(key));
    return Answer("k_any");
}
// KEYPRESS_CB recorder; the tests pass down as 1 for a press and 0 for a release, and the answer
// comes from the "keypress" entry.
int KeyPress(Ihandle*, int key, int down)
{
    gCalls.push_back("keypress " + std::to_string(key) + " " + std::to_string(down));
    return Answer("keypress");
}
// SCROLL_CB recorder: the operation code the canvas chose, then the horizontal and vertical
// positions after the step.
int Scroll(Ihandle*, int op, int h, int v)
{
    gCalls.push_back("scroll " + std::to_string(op) + " " + std::to_string(h) + " " + std::to_string(v));
    return IUP_DEFAULT;
}
// Canvas ACTION recorder; in the scroll-bar test it receives the bar positions, so POSX=50 and
// POSY=60 give "action 50 60".
int CanvasAction(Ihandle*, int h, int v)
{
    gCalls.push_back("action " + std::to_string(h) + " " + std::to_string(v));
    return IUP_DEFAULT;
}
// Records the name given by IupSetHandle, or "(null)" for an element that has no name.
int Enter(Ihandle* e)
{
    gCalls.push_back("enter " + Str(IupGetName(e)));
    return IUP_DEFAULT;
}
int Leave(Ihandle* e)
{
    gCalls.push_back("leave " + Str(IupGetName(e)));
    return IUP_DEFAULT;
}
int GetFocus(Ihandle* e)
{
    gCalls.push_back("getfocus " + Str(IupGetName(e)));
    return IUP_DEFAULT;
}
// Adds " next" only when the widget reports an element that takes the focus next, so a plain focus
// loss records just the name.
int KillFocus(Ihandle* e, Ihandle* next)
{
    gCalls.push_back("killfocus " + Str(IupGetName(e)) + (next ? " next" : ""));
    return IUP_DEFAULT;
}
// List ACTION recorder: item text, 1-based item number and state; it answers the "list" entry, so
// IUP_CLOSE can stop a run of reports.
int ListAction(Ihandle*, char* text, int item, int state)
{
    gCalls.push_back("list " + Str(text) + " " + std::to_string(item) + " " + std::to_string(state));
    return Answer("list");
}
int ToggleAction(Ihandle* e, int state)
{
    gCalls.push_back("toggle " + Str(IupGetName(e)) + " " + std::to_string(state));
    return IUP_DEFAULT;
}
int Caret(Ihandle*, int a, int b)
{
    gCalls.push_back("caret " + std::to_string(a) + " " + std::to_string(b));
    return IUP_DEFAULT;
}

// Callbacks that destroy the dialog holding their element and answer
// IUP_CLOSE: nothing may touch the element or its widgets afterwards.
Ihandle* gVictim = nullptr;
// Shared body of the destroying callbacks: it records once, destroys whatever gVictim holds and
// clears it, so a test can check both that the callback ran and that it ran only once; IUP_CLOSE
// then tells the caller that it must stop.
int DestroyVictim()
{
    gCalls.push_back("destroyed");
    IupDestroy(gVictim);
    gVictim = nullptr;
    return IUP_CLOSE;
}
// One wrapper per callback signature; each ignores its arguments and forwards to DestroyVictim, so
// the name picked in an attribute must match the signature of that callback.
int DestroyPlain(Ihandle*) { return DestroyVictim(); }
int DestroyKey(Ihandle*, int) { return DestroyVictim(); }
int DestroyButton(Ihandle*, int, int, int, int, char*) { return DestroyVictim(); }
int DestroyEdit(Ihandle*, int, char*) { return DestroyVictim(); }
int DestroyList(Ihandle*, char*, int, int) { return DestroyVictim(); }
int DestroyHandle(Ihandle*, Ihandle*) { return DestroyVictim(); }
int DestroyIntInt(Ihandle*, int, int) { return DestroyVictim(); }
// Text ACTION that lets every character through, so a typed Enter can go on to the dialog's
// default button.
int EditNothing(Ihandle*, int, char*) { return IUP_DEFAULT; }

// IupSetFunction stores only Icallback; casting through a plain function pointer lets any recorder
// be stored, and IUP later calls it with the arguments of the callback that names it, so the
// signatures must match.
template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

// An element's handle holds the NQWnd of its widget; the dynamic_cast yields null when that widget
// is not a T, which callers check before use.
template <typename T>
T* As(Ihandle* e)
{
    return dynamic_cast<T*>(static_cast<NQWnd*>(e->handle));
}

class EventsTest : public IupTest {
protected:
    // Every recorder is registered under the name the tests put in attributes such as
    // "BUTTON_CB=rec_button", after the window manager starts and the records and answers are
    // cleared.
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
        gCalls.clear();
        gAnswers.clear();
        Register("rec_button", ButtonCb);
        Register("rec_motion", MotionCb);
        Register("rec_kany", KAny);
        Register("rec_keypress", KeyPress);
        Register("rec_scroll", Scroll);
        Register("rec_action", CanvasAction);
        Register("rec_enter", Enter);
        Register("rec_leave", Leave);
        Register("rec_getfocus", GetFocus);
        Register("rec_killfocus", KillFocus);
        Register("rec_list", ListAction);
        Register("rec_toggle", ToggleAction);
        Register("rec_caret", Caret);
        Register("destroy_plain", DestroyPlain);
        Register("destroy_key", DestroyKey);
        Register("destroy_button", DestroyButton);
        Register("destroy_edit", DestroyEdit);
        Register("destroy_list", DestroyList);
        Register("destroy_handle", DestroyHandle);
        Register("destroy_intint", DestroyIntInt);
        Register("edit_nothing", EditNothing);
    }
    // Capture and focus are static pointers shared by all widgets; resetting them first keeps a
    // widget from this test out of the next one.
    void TearDown() override
    {
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }

    // Maps the dialog and shows it as the window manager's window.
    static GDialog* Show(Ihandle* dialog)
    {
        // Mapping creates the widgets, after which the dialog's handle is its GDialog.
        IupMap(dialog);
        auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog->handle));
        window->ShowDialog(false);
        // Only windows added to the manager are reached by its MouseMove, DrawAll and WindowCount,
        // which the destruction tests rely on.
        NQWndManager::AddWindow(window, true);
        return window;
    }

    // A 100x80 canvas alone in a shown dialog.
    NQCanvas* ShownCanvas(const char* attributes, Ihandle** dialogOut = nullptr)
    {
        // The canvas handle stays in canvas_ so tests can name it or append children to it; extra
        // attributes come after RASTERSIZE.
        canvas_ = IupCanvas(nullptr);
        IupSetAttribute(canvas_, "RASTERSIZE", "100x80");
        IupSetAttributes(canvas_, attributes);
        Ihandle* dialog = IupDialog(canvas_);
        Show(dialog);
        if (dialogOut)
            *dialogOut = dialog;
        return As<NQCanvas>(canvas_);
    }

    // Centre of a widget's rectangle: a widget at (20,30) sized 100x80 gives (70,70).
    static void Middle(NQWnd* w, float* x, float* y)
    {
        *x = w->m_pos[0] + w->m_size[0] / 2;
        *y = w->m_pos[1] + w->m_size[1] / 2;
    }

    // Set by ShownCanvas; null until a test calls it.
    Ihandle* canvas_ = nullptr;
};

TEST(MouseStatus, EachPositionShowsItsBit)
{
    // Column i of the 17-character status string should show letters[i] exactly when bits[i] is
    // the only bit set.
    const char* letters = "SC123456789ABUDLJ";
    const int bits[17] = {31, 30, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 7, 6, 24, 28};
    // Seventeen columns plus the terminating null.
    char status[18];
    for (int i = 0; i < 17; ++i) {
        qdMouseStatusString(status, 1u << bits[i]);
        // Every column blank except the one under test.
        std::string want(17, ' ');
        want[i] = letters[i];
        EXPECT_EQ(std::string(status), want) << "bit " << bits[i];
    }
    // Shift with button 1 down; the press bit and unused bits show nothing.
    qdMouseStatusString(status, 0x80000000u | MB_LEFT | MB_DOWN | 0x4 | 0x20000);
    // The set bits fill only the shift column and the button-1 column; the other bits given leave
    // their columns blank.
    EXPECT_EQ(std::string(status), "S 1              ");
    // With every bit set, each column shows its letter.
    qdMouseStatusString(status, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(status), letters);
}

TEST_F(EventsTest, ButtonCallbackWithCapture)
{
    // One row per case: whether BUTTON_CB is set, its answer, the buttons passed, whether the
    // canvas holds the capture before and after, the expected return (0 with no callback, 2 after
    // IUP_CLOSE, 1 otherwise) and whether the dialog ends hidden.
    struct Case {
        const char* name;
        bool withCallback;
        int answer;
        uint32_t buttons;
        bool heldBefore;
        int result;
        bool heldAfter;
        bool closed;
    } cases[] = {
        {"press takes the capture", true, IUP_DEFAULT, MB_DOWN | MB_LEFT, false, 1, true, false},
        {"press answered -5", true, -5, MB_DOWN | MB_LEFT, false, 1, false, false},
        {"press answered close", true, IUP_CLOSE, MB_DOWN | MB_LEFT, false, 2, false, true},
        {"release gives it back", true, IUP_DEFAULT, MB_LEFT, true, 1, false, false},
        {"release answered close", true, IUP_CLOSE, MB_LEFT, true, 2, false, true},
        {"no callback", false, IUP_DEFAULT, MB_DOWN | MB_LEFT, false, 0, false, false},
    };
    for (const Case& c : cases) {
        Ihandle* dialog = nullptr;
        NQCanvas* w = ShownCanvas(c.withCallback ? "BUTTON_CB=rec_button" : "", &dialog);
        gAnswers["button"] = c.answer;
        gCalls.clear();
        // Presetting the capture lets a release case run as the second half of a press made
        // earlier.
        CmdTarget::capture = c.heldBefore ? w : nullptr;
        float x, y;
        Middle(w, &x, &y);
        // The 0.7 fraction checks that coordinates reach the callback truncated: a centre x of 50
        // gives 50.7 and the record shows 50.
        EXPECT_EQ(w->OnMouseButton(c.buttons, 0x80000000u, x + 0.7f, y), c.result) << c.name;
        // Only a press answered IUP_DEFAULT keeps the capture afterwards; a press answered -5 or
        // IUP_CLOSE and every release leave it free.
        EXPECT_EQ(CmdTarget::capture == w, c.heldAfter) << c.name;
        // IUP_CLOSE hides the dialog without destroying it, so the dialog can still be asked
        // whether it is visible.
        EXPECT_EQ(!static_cast<NQWnd*>(dialog->handle)->IsVisible(), c.closed) << c.name;
        if (c.withCallback) {
            bool press = c.buttons & MB_DOWN;
            // The modifier bit 0x80000000 shows as "S" in column 0 and the held left button as "1"
            // in column 2, the same columns the MouseStatus test checks.
            std::string want = "button 8 " + std::string(press ? "1 " : "0 ") + std::to_string(int(x + 0.7f)) + " " +
                               std::to_string(int(y)) + " [S 1              ]";
            EXPECT_EQ(gCalls, std::vector<std::string>{want}) << c.name;
        }
        // The capture is dropped before the dialog is destroyed so it never points at a freed
        // widget.
        CmdTarget::capture = nullptr;
        IupDestroy(dialog);
    }
}

TEST_F(EventsTest, PointerOutsideOrDisabledCanvasPassesOn)
{
    NQCanvas* w = ShownCanvas("BUTTON_CB=rec_button, MOTION_CB=rec_motion");
    float x, y;
    Middle(w, &x, &y);
    // Without the capture, a point 500 pixels right of the centre lies outside the 100-wide
    // canvas, so both events return 0 and record nothing.
    EXPECT_EQ(w->OnMouseButton(MB_DOWN | MB_LEFT, 0, x + 500, y), 0);
    EXPECT_EQ(w->OnMouseMove(0, x + 500, y), 0);
    EXPECT_TRUE(gCalls.empty());
    // Holding the capture, the canvas hears the pointer anywhere.
    CmdTarget::capture = w;
    // With the capture, the canvas answers 1 and records the move even outside its rectangle; the
    // release then answers 1 and gives the capture back.
    EXPECT_EQ(w->OnMouseMove(MB_LEFT, x + 500, y), 1);
    EXPECT_EQ(w->OnMouseButton(MB_LEFT, 0, x + 500, y), 1);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    // A disabled canvas returns 0 even at its own centre and records nothing, so gCalls holds only
    // the two captured events.
    w->Disable(true);
    EXPECT_EQ(w->OnMouseButton(MB_DOWN | MB_LEFT, 0, x, y), 0);
    EXPECT_EQ(w->OnMouseMove(0, x, y), 0);
    // The modifiers here are 0, so column 0 is blank and only the held button shows.
    std::string motion = "motion " + std::to_string(int(x + 500)) + " " + std::to_string(int(y)) +
                         " [  1              ]";
    EXPECT_EQ(gCalls, (std::vector<std::string>{motion, "button 8 0 " + std::to_string(int(x + 500)) + " " +
                                                            std::to_string(int(y)) + " [  1              ]"}));
}

TEST_F(EventsTest, CanvasKeysGoToKAnyThenKeyPress)
{
    // kany and keypress are the answers of the two callbacks; down selects press or release;
    // consumed means OnKey must return 1, and closed means the dialog must end hidden.
    struct Case {
        int kany, keypress;
        int down;
        std::vector<std::string> calls;
        bool consumed;
        bool closed;
    } cases[] = {
        {IUP_DEFAULT, IUP_DEFAULT, 1, {"k_any 97", "keypress 97 1"}, false, false},
        {IUP_IGNORE, IUP_DEFAULT, 1, {"k_any 97"}, true, false},
        {IUP_CLOSE, IUP_DEFAULT, 1, {"k_any 97"}, true, true},
        {IUP_DEFAULT, IUP_CLOSE, 1, {"k_any 97", "keypress 97 1"}, true, true},
        {IUP_IGNORE, IUP_DEFAULT, 0, {"keypress 97 0"}, false, false},   // releases skip K_ANY
    };
    for (const Case& c : cases) {
        Ihandle* dialog = nullptr;
        NQCanvas* w = ShownCanvas("K_ANY=rec_kany, KEYPRESS_CB=rec_keypress", &dialog);
        gAnswers["k_any"] = c.kany;
        gAnswers["keypress"] = c.keypress;
        gCalls.clear();
        // 'a' arrives as key 97 in both records.
        int handled = w->OnKey('a', c.down, 0);
        EXPECT_EQ(gCalls, c.calls) << c.kany << " " << c.keypress;
        // When the key is not consumed the return value is left unchecked.
        if (c.consumed) {
            EXPECT_EQ(handled, 1) << c.kany << " " << c.keypress;
        }
        EXPECT_EQ(!static_cast<NQWnd*>(dialog->handle)->IsVisible(), c.closed) << c.kany << " " << c.keypress;
        IupDestroy(dialog);
    }
}

TEST_F(EventsTest, CanvasHoverDrawAndScrollBars)
{
    // SCROLLBAR=YES creates both bars; the horizontal one starts at 50 of 0..100 with DX=10 and
    // the vertical one at 60 of 0..200 with DY=20.
    NQCanvas* w = ShownCanvas("SCROLLBAR=YES, XMAX=100, DX=10, POSX=50, YMAX=200, DY=20, POSY=60, "
                              "SCROLL_CB=rec_scroll, ACTION=rec_action, ENTERWINDOW_CB=rec_enter, "
                              "LEAVEWINDOW_CB=rec_leave");
    // The name "cv" is what the enter and leave records show.
    IupSetHandle("cv", canvas_);
    ASSERT_NE(w->m_bars[0], nullptr);
    ASSERT_NE(w->m_bars[1], nullptr);
    // The canvas raises its own hover callbacks; the dialog, told by the
    // canvas's hover commands, does not raise them a second time.
    w->OnMouseEnter();
    // Entering sets the canvas's hover flag as well as raising ENTERWINDOW_CB.
    EXPECT_TRUE(w->m_hover);
    w->OnMouseLeave();
    w->Show(false);   // nothing to draw: only ACTION runs
    w->Draw(nullptr);
    w->Show(true);
    // ACTION receives the current bar positions, 50 and 60.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"enter cv", "leave cv", "action 50 60"}));

    // The cases run in order on one canvas, so each position starts where the last one ended:
    // horizontal 50, 49, 50, 40, 50, 0, 100, 30, then vertical 60, 59, 60, 40, 60, 0, 200, 200
    // with the horizontal held at 30; an empty call means no SCROLL_CB.
    struct Case {
        int bar;
        int code;
        CmdArg argument;
        std::string call;   // "" none
    } cases[] = {
        {0, CMD_LINE_UP, {}, "scroll 8 49 60"},     {0, CMD_LINE_DOWN, {}, "scroll 9 50 60"},
        {0, CMD_PAGE_UP, {}, "scroll 6 40 60"},     {0, CMD_PAGE_DOWN, {}, "scroll 7 50 60"},
        {0, CMD_HOME, {}, "scroll 10 0 60"},        {0, CMD_END, {}, "scroll 10 100 60"},
        {0, CMD_SCROLL_POS, 30.0f, "scroll 11 30 60"},
        {1, CMD_LINE_UP, {}, "scroll 1 30 59"},     {1, CMD_LINE_DOWN, {}, "scroll 2 30 60"},
        {1, CMD_PAGE_UP, {}, "scroll 3 30 40"},     {1, CMD_PAGE_DOWN, {}, "scroll 4 30 60"},
        {1, CMD_HOME, {}, "scroll 5 30 0"},         {1, CMD_END, {}, "scroll 5 30 200"},
        {1, CMD_SCROLL_POS, 500.0f, "scroll 12 30 200"},   // clamped by the bar
        {1, CMD_THUMB_GRAB, {}, ""},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        // A command is sent to the canvas with the bar's id as its sender, the way the bar reports
        // a user action.
        w->OnCommand(w->m_bars[c.bar]->id, c.code, c.argument);
        EXPECT_EQ(gCalls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.bar << " " << c.code;
    }
    // Range and page changes keep the position inside the new range.
    w->SetBarPage(0, 5);
    EXPECT_FLOAT_EQ(w->GetBarPos(0), 30);
    w->SetBarMin(0, 10);
    EXPECT_FLOAT_EQ(w->GetBarPos(0), 30);
    w->SetBarMax(0, 20);
    // Lowering the maximum to 20 pulls the position of 30 down to 20.
    EXPECT_FLOAT_EQ(w->GetBarPos(0), 20);
    w->SetBarPos(0, -4);
    // Setting -4 below the minimum of 10 gives 10.
    EXPECT_FLOAT_EQ(w->GetBarPos(0), 10);
}

TEST_F(EventsTest, CanvasPartsFollowItsRectangle)
{
    // SCROLLBARSIZE=10 is the bar thickness used in the expected numbers below.
    NQCanvas* w = ShownCanvas("SCROLLBAR=YES, SCROLLBARSIZE=10");
    ASSERT_NE(w->m_borders[0], nullptr);
    // Moving and resizing the canvas has to move its bars and border lines with it.
    w->SetPosition(20, 30);
    w->SetSize(100, 80);
    // With a border the bars sit one pixel in and are two shorter.
    EXPECT_FLOAT_EQ(w->m_bars[0]->m_pos[0], 21);
    // The horizontal bar sits at 30 + 80 - 10 - 1 = 99: the bottom edge, less its thickness and
    // the one-pixel border.
    EXPECT_FLOAT_EQ(w->m_bars[0]->m_pos[1], 30 + 80 - 10 - 1);
    // The bar spans 100 - 2 = 98, one pixel in from each side.
    EXPECT_FLOAT_EQ(w->m_bars[0]->m_size[0], 98);
    EXPECT_FLOAT_EQ(w->m_bars[1]->m_pos[0], 20 + 100 - 10 - 1);
    EXPECT_FLOAT_EQ(w->m_bars[1]->m_size[1], 78);
    EXPECT_FLOAT_EQ(w->m_borders[2]->m_pos[1], 30 + 80 - 1);   // bottom line
    EXPECT_FLOAT_EQ(w->m_borders[1]->m_pos[0], 20 + 100 - 1);  // right line
    // The back colour colours the border lines.
    float red[4] = {1, 0, 0, 1};
    // The colour is passed to SetProperty wrapped in a WndFloats record.
    WndFloats record{red};
    w->SetProperty(PROP_BACKCOLOR, &record);
    // Each of the four border lines takes the red channel of the back colour.
    for (NQ2DLine* line : w->m_borders)
        EXPECT_FLOAT_EQ(line->m_material.diffuse[0], 1);
}

TEST_F(EventsTest, CanvasLines)
{
    // One expected segment: position relative to the canvas, size, line width, colour and the
    // material flags the case expects.
    struct Segment {
        float x, y, w, h, width;
        float rgba[4];
        uint32_t flags;
    };
    // In the cases, ';' separates point runs, '-' joins points, "w" sets the width (2 by default)
    // and "c" a colour given in 0..255 (white by default); a segment's size along its line is the
    // point distance plus the width, so 10,10-20,10 with "w 3" is 13 long, and a "w" after the
    // last run changes no segment.
    struct Case {
        const char* text;
        std::vector<Segment> segments;
    } cases[] = {
        {"w 3;c 255,0,0,255;10,10-20,10-20,20",
         {{10, 10, 13, 0, 3, {1, 0, 0, 1}, 33}, {20, 10, 0, 13, 3, {1, 0, 0, 1}, 33}}},
        {"10,10;20,10", {}},
        {"", {}},
        {"a 0,255,0,255-5,5-6,5", {{5, 5, 3, 0, 2, {0, 1, 0, 1}, 3}}},   // a command's '-' joins nothing
        {"c 1,2-3,3-4,3", {{3, 3, 3, 0, 2, {1, 1, 1, 1}, 33}}},          // too few numbers: colour kept
        {"10,10-x-20,10", {{10, 10, 12, 0, 2, {1, 1, 1, 1}, 33}}},       // a bad point keeps the previous one
        {"1,1-2,1;5,5-5,6;w 4", {{1, 1, 3, 0, 2, {1, 1, 1, 1}, 33}, {5, 5, 0, 3, 2, {1, 1, 1, 1}, 33}}},
    };
    NQCanvas* w = ShownCanvas("");
    w->SetLines("0,0-50,50");   // replaced by every later text
    w->SetPosition(100, 200);
    // All cases share one canvas placed at (100,200), so each expected position is offset by that
    // corner.
    for (const Case& c : cases) {
        w->SetLines(c.text);
        // ASSERT stops the case before the loop below reads past the end of a shorter segment
        // list.
        ASSERT_EQ(w->m_segments.size(), c.segments.size()) << c.text;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            const Segment& s = c.segments[i];
            NQ2DLine* line = w->m_segments[i];
            // Each segment is a disabled child of the canvas.
            EXPECT_EQ(line->m_parent, w);
            EXPECT_TRUE(line->m_flags & WF_DISABLED);
            EXPECT_FLOAT_EQ(line->m_pos[0], 100 + s.x) << c.text << " " << i;
            EXPECT_FLOAT_EQ(line->m_pos[1], 200 + s.y) << c.text << " " << i;
            EXPECT_FLOAT_EQ(line->m_size[0], s.w) << c.text << " " << i;
            EXPECT_FLOAT_EQ(line->m_size[1], s.h) << c.text << " " << i;
            // The line stores half its width, so twice that is the width from the text.
            EXPECT_FLOAT_EQ(line->m_halfwidth * 2, s.width) << c.text << " " << i;
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(line->m_material.diffuse[k], s.rgba[k]) << c.text << " " << i;
            // The expected material flags are the case's flags with 0xc always set as well.
            EXPECT_EQ(line->m_material.flags, s.flags | 0xcu) << c.text << " " << i;
        }
    }
    // Counting the canvas's children shows that each SetLines removes the earlier segments instead
    // of adding to them.
    int children = 0;
    for (NQWnd* child = w->m_firstchild; child; child = child->m_nextsibling)
        ++children;
    // The last case leaves two segments next to the four border lines.
    EXPECT_EQ(children, 4 + 2);   // the border lines and the last text's segments
}

TEST_F(EventsTest, ListSelections)
{
    // QD_LISTSEL holds the marks the list last reported; presetting it stands for an earlier
    // selection, and stored is what it must hold afterwards, or null for none.
    struct Case {
        const char* attributes;
        std::vector<std::pair<int, int64_t>> commands;   // command, argument
        std::vector<std::string> calls;
        const char* stored;
    } cases[] = {
        // A multiple list's marks flip from item 1 to item 2.
        {"MULTIPLE=YES, VALUE=+--", {{CMD_ROW_CLICK, 0}}, {"list one 1 1"}, "+--"},
        {"MULTIPLE=YES, VALUE=-+-, QD_LISTSEL=+--", {{CMD_ROW_CLICK, 1}}, {"list one 1 0", "list two 2 1"}, "-+-"},
        // Rows beyond the end of the previous marks raise nothing; the marks
        // stored are the widget's, one per row.
        {"MULTIPLE=YES, 4=four, VALUE=-+-+, QD_LISTSEL=+-", {{CMD_ROW_CLICK, 1}}, {"list one 1 0", "list two 2 1"},
         "-+-+"},
        {"MULTIPLE=YES, VALUE=-+-+, QD_LISTSEL=+-", {{CMD_ROW_CLICK, 1}}, {"list one 1 0", "list two 2 1"}, "-+-"},
        // A single list: leave the old item, then select the new one;
        // activating reports state 2 alone.
        {"QD_LISTSEL=2, VALUE=3", {{CMD_ROW_CLICK, 2}}, {"list two 2 0", "list three 3 1"}, "3"},
        {"QD_LISTSEL=3, VALUE=3", {{CMD_ROW_DCLICK, 2}}, {"list three 3 2"}, "3"},
        {"VALUE=0", {{CMD_ROW_CLICK, -1}}, {}, "0"},
        // The drop-down's steps and a row drag.
        {"DROPDOWN=YES", {{CMD_SEL_LEAVE, 0}, {CMD_SEL_CHANGE, 1}}, {"list one 1 0", "list two 2 1"}, nullptr},
    };
    for (const Case& c : cases) {
        Ihandle* list = IupList(nullptr);
        IupSetAttributes(list, "1=one, 2=two, 3=three, ACTION=rec_list");
        IupSetAttributes(list, c.attributes);
        Ihandle* dialog = IupDialog(list);
        GDialog* window = Show(dialog);
        gCalls.clear();
        NQWnd* w = static_cast<NQWnd*>(list->handle);
        // Each command reaches the dialog with the list widget's id as sender, as the widget
        // itself would send it.
        for (auto [command, argument] : c.commands)
            window->OnCommand(w->id, command, argument);
        EXPECT_EQ(gCalls, c.calls) << c.attributes;
        // iupGetOwnEnv reads only the list's own attribute, so nothing inherited from the dialog
        // can satisfy the check.
        const char* stored = iupGetOwnEnv(list, "QD_LISTSEL");
        EXPECT_EQ(std::string(stored ? stored : "(none)"), std::string(c.stored ? c.stored : "(none)"))
            << c.attributes;
        IupDestroy(dialog);
    }
}

// All three rows are marked, so a click would report three rows; the first report answers
// IUP_CLOSE.
TEST_F(EventsTest, ListActionClosingStopsTheLoop)
{
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "1=one, 2=two, 3=three, ACTION=rec_list, MULTIPLE=YES, VALUE=+++");
    Ihandle* dialog = IupDialog(list);
    GDialog* window = Show(dialog);
    gAnswers["list"] = IUP_CLOSE;
    window->OnCommand(static_cast<NQWnd*>(list->handle)->id, CMD_ROW_CLICK, 0);
    // Only the first row is reported before the run stops.
    EXPECT_EQ(gCalls, std::vector<std::string>{"list one 1 1"});
    EXPECT_FALSE(window->IsVisible());
    // The stored marks are the widget's full marks even though the remaining rows went unreported.
    EXPECT_STREQ(iupGetOwnEnv(list, "QD_LISTSEL"), "+++");
}

// a and b share a radio; free stands outside it as a plain toggle.
TEST_F(EventsTest, RadioTogglesSwitchTheLastOneOff)
{
    Ihandle* a = IupToggle("a", nullptr);
    Ihandle* b = IupToggle("b", nullptr);
    Ihandle* free = IupToggle("free", nullptr);
    for (Ihandle* t : {a, b, free})
        IupSetAttribute(t, "ACTION", "rec_toggle");
    IupSetHandle("a", a);
    IupSetHandle("b", b);
    IupSetHandle("free", free);
    // The named handles make the records show "a", "b" and "free".
    Ihandle* dialog = IupDialog(IupVbox(IupRadio(IupVbox(a, b, nullptr)), free, nullptr));
    GDialog* window = Show(dialog);
    // Sets the widget state a user click would leave, then sends the click command through the
    // dialog.
    auto click = [&](Ihandle* t, int state) {
        auto* w = static_cast<NQButton*>(static_cast<NQWnd*>(t->handle));
        w->SetState(state);
        window->OnCommand(w->id, CMD_CLICK, 0);
    };
    click(a, 1);
    click(b, 1);
    click(b, 0);   // switching off inside a radio says nothing
    click(free, 1);
    click(free, 0);
    // Turning b on first reports a going off and then b on; turning b off inside the radio reports
    // nothing, while free reports both changes.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"toggle a 1", "toggle a 0", "toggle b 1", "toggle free 1",
                                                "toggle free 0"}));
    // a ends switched off by the radio.
    EXPECT_EQ(static_cast<NQButton*>(static_cast<NQWnd*>(a->handle))->GetState(), 0);
}

TEST_F(EventsTest, ChildCommandsOfACanvas)
{
    // The canvas must be in a shown dialog so the focus report can reach LASTFOCUS_IUPWIN on that
    // dialog.
    Ihandle* dialog = nullptr;
    NQCanvas* w = ShownCanvas("", &dialog);
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "GETFOCUS_CB=rec_getfocus, KILLFOCUS_CB=rec_killfocus");
    Ihandle* multiline = IupMultiLine(nullptr);
    IupSetAttribute(multiline, "CARET_CB", "rec_caret");
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "1=one, ACTION=rec_list, DROPDOWN=YES");
    IupSetHandle("field", text);
    for (Ihandle* child : {text, multiline, list}) {
        IupAppend(canvas_, child);
        // qdMapWithParent maps each child under the canvas, so its widget's parent is the canvas
        // widget, which the assertion checks.
        qdMapWithParent(child, canvas_);
        ASSERT_EQ(static_cast<NQWnd*>(child->handle)->m_parent, w);
    }
    gCalls.clear();   // the multiline reported its caret while it mapped
    // A focus report of the field: GETFOCUS_CB, LASTFOCUS_IUPWIN, and the
    // scroll-into-view report to the canvas's parent (the dialog).
    auto* field = static_cast<NQWnd*>(text->handle);
    field->SetFocus();
    EXPECT_EQ(gCalls, std::vector<std::string>{"getfocus field"});
    // LASTFOCUS_IUPWIN holds the element pointer itself, so it is compared as a pointer value.
    EXPECT_EQ(iupGetOwnEnv(dialog, "LASTFOCUS_IUPWIN"), reinterpret_cast<char*>(text));
    CmdTarget::focus = nullptr;
    gCalls.clear();
    // Commands sent to the canvas with a child's id as sender reach that child's callbacks: the
    // focus loss records no next element, CMD_END and CMD_HOME give the multiline's carets 1 1 and
    // 0 0, and a drop-down change of row 0 reports item 1.
    w->OnCommand(field->id, CMD_FOCUS, CMD_FOCUS_LOST);
    w->OnCommand(static_cast<NQWnd*>(multiline->handle)->id, CMD_END);
    w->OnCommand(static_cast<NQWnd*>(multiline->handle)->id, CMD_HOME);
    w->OnCommand(static_cast<NQWnd*>(list->handle)->id, CMD_SEL_CHANGE, 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"killfocus field", "caret 1 1", "caret 0 0", "list one 1 1"}));
}

TEST_F(EventsTest, CallbacksMayDestroyTheirDialog)
{
    // Each kind builds one element whose callback destroys its own dialog while the event is still
    // being handled.
    enum Kind { BUTTON_ACTION, TOGGLE_ACTION, CANVAS_BUTTON, CANVAS_KEY, CANVAS_KEYPRESS, EDIT_CHAR, EDIT_KEY, LIST_CLICK };
    for (Kind kind : {BUTTON_ACTION, TOGGLE_ACTION, CANVAS_BUTTON, CANVAS_KEY, CANVAS_KEYPRESS, EDIT_CHAR, EDIT_KEY,
                      LIST_CLICK}) {
        Ihandle* e = nullptr;
        switch (kind) {
        case BUTTON_ACTION: e = IupButton("b", "destroy_plain"); break;
        // Toggle ACTION takes (Ihandle*, int), which is why it uses the destroy_key wrapper.
        case TOGGLE_ACTION: e = IupToggle("t", nullptr); IupSetAttribute(e, "ACTION", "destroy_key"); break;
        case CANVAS_BUTTON: e = IupCanvas(nullptr); IupSetAttribute(e, "BUTTON_CB", "destroy_button"); break;
        case CANVAS_KEY: e = IupCanvas(nullptr); IupSetAttribute(e, "K_ANY", "destroy_key"); break;
        case CANVAS_KEYPRESS: e = IupCanvas(nullptr); IupSetAttribute(e, "KEYPRESS_CB", "destroy_plain"); break;
        case EDIT_CHAR: case EDIT_KEY: e = IupText(nullptr); IupSetAttribute(e, "ACTION", "destroy_edit"); break;
        case LIST_CLICK:
            e = IupList(nullptr);
            IupSetAttributes(e, "1=one, VALUE=1, ACTION=destroy_list");
            break;
        }
        IupSetAttribute(e, "RASTERSIZE", "60x40");
        gVictim = IupDialog(e);
        GDialog* window = Show(gVictim);
        NQWnd* w = static_cast<NQWnd*>(e->handle);
        gCalls.clear();
        float x, y;
        Middle(w, &x, &y);
        switch (kind) {
        case BUTTON_ACTION: case TOGGLE_ACTION: window->OnCommand(w->id, CMD_CLICK, 0); break;
        // A canvas button whose callback closes answers 2, the same as the IUP_CLOSE case of the
        // capture test.
        case CANVAS_BUTTON: EXPECT_EQ(w->OnMouseButton(MB_DOWN | MB_LEFT, 0, x, y), 2); break;
        case CANVAS_KEY: EXPECT_EQ(w->OnKey('a', 1, 0), 1); break;
        case CANVAS_KEYPRESS: EXPECT_EQ(w->OnKey('a', 0, 0), 1); break;
        case EDIT_CHAR: EXPECT_EQ(w->OnChar('a', 0), 1); break;
        // The field gets the focus first so the key below goes to it; the key code is the one this
        // case sends.
        case EDIT_KEY: w->SetFocus(); w->OnKey(3868, 1, 0); break;
        case LIST_CLICK: window->OnCommand(w->id, CMD_ROW_CLICK, 0); break;
        }
        // Exactly one "destroyed" shows the callback ran once and nothing touched the element
        // afterwards.
        EXPECT_EQ(gCalls, std::vector<std::string>{"destroyed"}) << kind;
        EXPECT_EQ(gVictim, nullptr) << kind;
        // No window is left in the manager once the dialog is destroyed inside its own event.
        EXPECT_EQ(NQWndManager::WindowCount(), 0) << kind;
        // The statics are cleared because they may still name widgets that are now freed.
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
    }
}

// Each kind of callback destroys its dialog, or the element the event is
// about, while the driver or the widget kit is still inside the event:
// nothing may be touched afterwards, and the focus, the window list and
// the hover state hold nothing freed.
TEST_F(EventsTest, CallbacksMayDestroyWhatTheyAreCalledFor)
{
    enum Kind {
        KILLFOCUS_DIALOG,    // the old field's KILLFOCUS_CB destroys the dialog
        KILLFOCUS_TARGET,    // ... destroys only the field taking the focus
        MAP_DIALOG,          // MAP_CB while IupMap maps the dialog
        MAP_ON_SHOW,         // MAP_CB while IupShow maps it
        GETFOCUS_ON_SHOW,    // the dialog's GETFOCUS_CB while it is shown
        HIDE_DIALOG,         // HIDE_CB while IupHide hides it
        CANVAS_DRAW,         // a canvas's ACTION while the frame draws the windows
        ENTER_BUTTON,        // a button's ENTERWINDOW_CB as the pointer comes over it
        LEAVE_BUTTON,        // a button's LEAVEWINDOW_CB as the pointer leaves it
        KILLFOCUS_SELF,      // the old field's KILLFOCUS_CB destroys that field
        TEXT_ENTER,          // Enter in a text field runs the default button, which destroys the dialog
        LIST_CLICK_FOCUS,    // a click on a list row takes the focus from a field whose KILLFOCUS_CB destroys all
        MAP_PARENT,          // MAP_CB of the PARENTDIALOG mapped on the way destroys the dialog being mapped
        MAP_IN_WALK,         // MAP_CB of a dialog met while IupMap walks a mapped tree destroys that tree
    };
    const struct {
        Kind kind;
        const char* name;
    } cases[] = {
        {KILLFOCUS_DIALOG, "killfocus destroys the dialog"}, {KILLFOCUS_TARGET, "killfocus destroys the new holder"},
        {MAP_DIALOG, "map_cb in IupMap"},                     {MAP_ON_SHOW, "map_cb in IupShow"},
        {GETFOCUS_ON_SHOW, "getfocus_cb in IupShow"},         {HIDE_DIALOG, "hide_cb"},
        {CANVAS_DRAW, "canvas action in the frame"},          {ENTER_BUTTON, "enterwindow_cb"},
        {LEAVE_BUTTON, "leavewindow_cb"},                     {KILLFOCUS_SELF, "killfocus destroys the old holder"},
        {TEXT_ENTER, "default button from a text field"},     {LIST_CLICK_FOCUS, "killfocus from a list click"},
        {MAP_PARENT, "map_cb of the parent dialog"},          {MAP_IN_WALK, "map_cb inside a mapped tree"},
    };
    // Gives NQWndManager::DrawAll a headless GL context for the CANVAS_DRAW case.
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ihandle* first = IupText(nullptr);
        Ihandle* second = IupText(nullptr);
        Ihandle* button = IupButton("b", nullptr);
        Ihandle* canvas = IupCanvas(nullptr);
        Ihandle* list = IupList(nullptr);
        IupSetAttributes(list, "1=one, 2=two");
        for (Ihandle* e : {first, second, button, canvas, list})
            IupSetAttribute(e, "RASTERSIZE", "60x30");
        Ihandle* dialog = IupDialog(IupVbox(first, second, button, canvas, list, nullptr));
        // The field cases destroy one field, the second for KILLFOCUS_TARGET and the first for
        // KILLFOCUS_SELF; every other case destroys the whole dialog.
        gVictim = c.kind == KILLFOCUS_TARGET ? second : c.kind == KILLFOCUS_SELF ? first : dialog;
        gCalls.clear();
        switch (c.kind) {
        case KILLFOCUS_DIALOG:
        case KILLFOCUS_TARGET:
        case KILLFOCUS_SELF:
            IupSetAttribute(first, "KILLFOCUS_CB", "destroy_handle");
            Show(dialog);
            IupSetFocus(first);
            // The holder before is answered only while it lives.
            EXPECT_EQ(IupSetFocus(second), c.kind == KILLFOCUS_TARGET ? first : nullptr);
            break;
        case TEXT_ENTER:
            IupSetAttribute(first, "ACTION", "edit_nothing");
            IupSetAttribute(button, "ACTION", "destroy_plain");
            IupSetHandle("enter_button", button);
            IupSetAttribute(dialog, "DEFAULTENTER", "enter_button");
            Show(dialog);
            IupSetFocus(first);
            // The field's ACTION answers IUP_DEFAULT, so character 13 goes on to the DEFAULTENTER
            // button, whose ACTION destroys the dialog.
            static_cast<NQWnd*>(first->handle)->OnChar(13, 0);
            break;
        case MAP_PARENT: {
            // The parent dialog is mapped on the way to mapping the dialog, and its MAP_CB
            // destroys the dialog being mapped; the parent itself is destroyed here so the final
            // live-handle check has nothing left.
            Ihandle* parentDialog = IupDialog(nullptr);
            IupSetHandle("parent_of_victim", parentDialog);
            IupSetAttribute(parentDialog, "MAP_CB", "destroy_plain");
            IupSetAttribute(dialog, "PARENTDIALOG", "parent_of_victim");
            IupMap(dialog);
            IupDestroy(parentDialog);
            break;
        }
        case MAP_IN_WALK: {
            Show(dialog);
            Ihandle* inner = IupDialog(nullptr);
            IupSetAttribute(inner, "MAP_CB", "destroy_plain");
            // The inner dialog with its MAP_CB and a label after it are appended to an already
            // mapped box, so the second IupMap meets them while walking a tree that the callback
            // destroys.
            IupAppend(first->parent, inner);
            IupAppend(first->parent, IupLabel("after"));
            IupMap(dialog);
            break;
        }
        case LIST_CLICK_FOCUS: {
            IupSetAttribute(first, "KILLFOCUS_CB", "destroy_handle");
            Show(dialog);
            IupSetFocus(first);
            // The click goes to the list widget with its inner row list's id, and taking the focus
            // makes the first field's KILLFOCUS_CB destroy the dialog.
            auto* rows = As<NQTextListbox>(list);
            ASSERT_NE(rows, nullptr);
            rows->OnCommand(rows->m_list.id, CMD_ROW_CLICK, 0);
            break;
        }
        case MAP_DIALOG:
            IupSetAttribute(dialog, "MAP_CB", "destroy_plain");
            IupMap(dialog);
            break;
        case MAP_ON_SHOW:
            IupSetAttribute(dialog, "MAP_CB", "destroy_plain");
            // IupShow still answers 1 after its MAP_CB destroyed the dialog.
            EXPECT_EQ(IupShow(dialog), 1);
            break;
        case GETFOCUS_ON_SHOW:
            IupSetAttribute(dialog, "GETFOCUS_CB", "destroy_plain");
            EXPECT_EQ(IupShow(dialog), 1);
            break;
        case HIDE_DIALOG:
            IupSetAttribute(dialog, "HIDE_CB", "destroy_plain");
            Show(dialog);
            IupSetFocus(first);
            // IupHide answers 0 after its HIDE_CB destroyed the dialog.
            EXPECT_EQ(IupHide(dialog), 0);
            break;
        case CANVAS_DRAW:
            IupSetAttribute(canvas, "ACTION", "destroy_intint");
            Show(dialog);
            NQWndManager::DrawAll(&gl);
            break;
        case ENTER_BUTTON:
        case LEAVE_BUTTON: {
            IupSetAttribute(button, c.kind == ENTER_BUTTON ? "ENTERWINDOW_CB" : "LEAVEWINDOW_CB", "destroy_plain");
            Show(dialog);
            float x, y;
            Middle(static_cast<NQWnd*>(button->handle), &x, &y);
            // Moving to the button's centre raises ENTERWINDOW_CB; the leave case then moves to
            // the first field's centre.
            NQWndManager::MouseMove(0, x, y);
            if (c.kind == LEAVE_BUTTON) {
                Middle(static_cast<NQWnd*>(first->handle), &x, &y);
                NQWndManager::MouseMove(0, x, y);
            }
            break;
        }
        }
        EXPECT_EQ(gCalls, std::vector<std::string>{"destroyed"});
        EXPECT_EQ(gVictim, nullptr);
        // When only a field was destroyed the dialog survives: the focus stays with the second
        // field after KILLFOCUS_SELF and is empty after KILLFOCUS_TARGET, and the test destroys
        // the dialog so the common checks below apply.
        if (c.kind == KILLFOCUS_TARGET || c.kind == KILLFOCUS_SELF) {
            EXPECT_EQ(IupGetFocus(), c.kind == KILLFOCUS_SELF ? second : nullptr);
            EXPECT_EQ(NQWndManager::WindowCount(), 1);
            IupDestroy(dialog);
        }
        EXPECT_EQ(IupGetFocus(), nullptr);
        EXPECT_EQ(NQWndManager::WindowCount(), 0);
        EXPECT_EQ(NQWndManager::GetHoveredWindow(), nullptr);
        // No element may remain alive after the case.
        EXPECT_EQ(qdAnyLiveHandle(), nullptr);
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
    }
}

// The child with a command id, found through the parent's table, is the
// one a walk of the children finds first, through every change a child list
// goes through: links, unlinks, deletions, moves to another parent, new ids
// (shared ids among them) and reordering. Each step is checked against the
// walk for every id in use and for ids nobody has.
TEST_F(EventsTest, ChildWithIdFollowsEveryChangeOfTheChildren)
{
    // The reference answer: the first child in sibling order with the id, or null.
    auto walk = [](NQWnd* parent, uint64_t id) -> NQWnd* {
        for (NQWnd* c = parent->m_firstchild; c; c = c->m_nextsibling)
            if (c->id == id)
                return c;
        return nullptr;
    };
    // Two parentless parents; the children move among them at random.
    NQWnd* parents[2] = {new NQWnd(nullptr, nullptr), new NQWnd(nullptr, nullptr)};
    std::vector<NQWnd*> children;
    // A fixed seed makes every run take the same 3000 steps, so a failing step number can be
    // replayed.
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    for (int step = 0; step < 3000; ++step) {
        const int op = int(pick(7));
        NQWnd* parent = parents[pick(2)];
        NQWnd* child = children.empty() ? nullptr : children[pick(children.size())];
        // op 0, or any op while there are no children, makes a new child, attached to the chosen
        // parent three times in four and otherwise parentless.
        if (op == 0 || !child) {
            children.push_back(new NQWnd(nullptr, pick(4) ? parent : nullptr));
        } else if (op == 1) {
            parent->AddChild(child);
        } else if (op == 2 && child->m_parent) {
            child->m_parent->RemoveChild(child);
        } else if (op == 3) {
            children.erase(std::find(children.begin(), children.end(), child));
            delete child;
        } else if (op == 4) {
            // Only five ids, 0 to 4, so many children share one and the lookup must return the
            // first in sibling order.
            child->SetId(uint64_t(pick(5)));   // few ids: many shared
        } else if (op == 5) {
            // An id taken from the child's own address, distinct from every other live child's.
            child->SetId(reinterpret_cast<uintptr_t>(static_cast<CmdTarget*>(child)));
        } else if (op == 6) {
            // The child list is split by odd ids with an empty action in between, and must look
            // the same to the lookup afterwards.
            parent->WithChildrenApart([](NQWnd* c) { return c->id % 2 == 1; }, [] {});
        }
        // After every step, each parent is checked for each live child's id and for ids 0 to 5,
        // where 5 is one op 4 never assigns.
        for (NQWnd* p : parents) {
            for (NQWnd* c : children)
                ASSERT_EQ(p->ChildWithId(c->id), walk(p, c->id)) << "step " << step;
            for (uint64_t id = 0; id < 6; ++id)
                ASSERT_EQ(qdChildWithId(p, id), walk(p, id)) << "step " << step << ", id " << id;
        }
    }
    // A parent deleted first orphans its children, which keep their ids
    // and join another parent's table.
    delete parents[0];
    for (NQWnd* c : children)
        if (!c->m_parent)
            parents[1]->AddChild(c);
    for (NQWnd* c : children)
        EXPECT_EQ(parents[1]->ChildWithId(c->id), walk(parents[1], c->id));
    for (NQWnd* c : children)
        delete c;
    // Deleting the children removes them from the parent's table, so id 0 finds nothing.
    EXPECT_EQ(parents[1]->ChildWithId(0), nullptr);
    delete parents[1];
    // A null parent yields null.
    EXPECT_EQ(qdChildWithId(nullptr, 0), nullptr);
}

}  // namespace
