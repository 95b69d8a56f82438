// The dialog element's widget: its decoration by style word, default
// buttons, K_ANY, hot keys, the close box, moving and resizing with the
// mouse, 3D panels and the flat pointer routing, focus memory, pan
// gestures and the end of a modal popup.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/icpi.h"
#include "iup/qd_dialog.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/utils/matrix4.h"

namespace {

// Every recorder appends one line here, in call order; tests clear it just before the action they
// check and then compare the whole vector, so an extra or missing callback fails the test.
std::vector<std::string> gCalls;
// Answers keyed by the full record text (or "k_any"); any key left absent makes the recorder
// answer IUP_DEFAULT.
std::map<std::string, int> gAnswers;

int Answer(const std::string& name)
{
    auto it = gAnswers.find(name);
    return it == gAnswers.end() ? IUP_DEFAULT : it->second;
}

// Unnamed elements record as "?", so only elements passed through Named can be matched by name in
// gCalls or gAnswers.
std::string Name(Ihandle* e)
{
    const char* name = IupGetName(e);
    return name ? name : "?";
}

// One recorder per callback kind; each answers gAnswers[record name].
int Plain(const char* what, Ihandle* e)
{
    // The parentheses build a std::string before the const char* is added; what + " " alone would
    // add two pointers. Plain("action", ok) records and looks up "action ok".
    std::string record = what + (" " + Name(e));
    gCalls.push_back(record);
    return Answer(record);
}
int Action(Ihandle* e) { return Plain("action", e); }
int Close(Ihandle* e) { return Plain("close", e); }
int Hide(Ihandle* e) { return Plain("hide", e); }
int GetFocus(Ihandle* e) { return Plain("getfocus", e); }
int Enter(Ihandle* e) { return Plain("enter", e); }
int Leave(Ihandle* e) { return Plain("leave", e); }
int KillFocus(Ihandle* e, Ihandle*) { return Plain("killfocus", e); }
// The key goes into the record, but the answer is looked up under the fixed "k_any", so one
// gAnswers entry serves every element and key.
int KAny(Ihandle* e, int key)
{
    gCalls.push_back("k_any " + Name(e) + " " + std::to_string(key));
    return Answer("k_any");
}
// %g prints 1.5 as "1.5" and -3.0 as "-3", which is the form the pan test expects; 96 bytes leave
// room for the name and four numbers.
int Pan(Ihandle* e, float a, float b, float c, float d)
{
    char text[96];
    snprintf(text, sizeof text, "pan %s %g %g %g %g", Name(e).c_str(), a, b, c, d);
    gCalls.push_back(text);
    return IUP_DEFAULT;
}

// The recorders have different signatures; casting through the generic void(*)() lets one template
// register each of them as an Icallback, and IUP calls each one back with the argument list of its
// callback kind.
template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

// The element's handle holds its NQWnd; dynamic_cast answers null when that widget is not a
// GiupDialog.
GiupDialog* DialogOf(Ihandle* e)
{
    return dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(e->handle));
}

NQWnd* WidgetOf(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

// A named element.
Ihandle* Named(Ihandle* e, const char* name)
{
    // Registering the name lets attributes such as DEFAULTENTER=ok find the element and lets
    // Name() report it; returning the element allows use inside IupHbox or IupDialog calls.
    IupSetHandle(name, e);
    return e;
}

class DialogTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        // Each test gets a fresh window manager, and TearDown shuts it down, so windows added by
        // Show never carry over into the next test.
        NQWndManager::Init();
        gCalls.clear();
        gAnswers.clear();
        Register("rec_action", Action);
        Register("rec_close", Close);
        Register("rec_hide", Hide);
        Register("rec_getfocus", GetFocus);
        Register("rec_killfocus", KillFocus);
        Register("rec_enter", Enter);
        Register("rec_leave", Leave);
        Register("rec_kany", KAny);
        Register("rec_pan", Pan);
    }
    void TearDown() override
    {
        // The modal loop hooks, capture and focus are static state; clearing them keeps a later
        // test from seeing hooks or widgets left from this one.
        qdSetModalLoop(nullptr, nullptr);
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }

public:
    // Mapping creates the widget, and AddWindow registers it with the manager, so that
    // MouseButton, WindowFromPoint and FindWindow can reach it; the returned dialog widget lets
    // tests call its handlers directly.
    static GiupDialog* Show(Ihandle* dialog)
    {
        IupMap(dialog);
        GiupDialog* window = DialogOf(dialog);
        window->ShowDialog(false);
        NQWndManager::AddWindow(window, true);
        return window;
    }

    // A left click at (x, y): the press through the window manager, the
    // release to the capture holder when there is one.
    static void ClickAt(float x, float y)
    {
        // The press goes to the window under the point; if it took the capture, the release goes
        // straight to the capture holder, so a drag or a button sees its release even when the
        // point is not over it.
        NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, x, y);
        if (CmdTarget* holder = CmdTarget::capture)
            holder->OnMouseButton(MB_LEFT, 0, x, y);
        else
            NQWndManager::MouseButton(MB_LEFT, 0, x, y);
    }
    // Clicks the centre of the widget's rectangle, taken from m_pos and m_size, in the same
    // coordinates the manager uses for hit testing.
    static void Click(NQWnd* w) { ClickAt(w->m_pos[0] + w->m_size[0] / 2, w->m_pos[1] + w->m_size[1] / 2); }
};

TEST_F(DialogTest, DecorationFollowsTheStyleWord)
{
    // t is passed to the constructor as the title bar height; a menu adds t + 4 below it.
    const float t = 16;
    struct Case {
        uint32_t style;
        bool menu;
        bool titlebar, closebox;
        int pieces;
        float border;
    } cases[] = {
        {0x400000, false, true, false, 6, 2},
        {0x400000 | 0x10000 | 0x80000, false, true, true, 6, 4},
        {0x400000 | 0x10000, true, true, true, 6, 2},
        {0x200000 | 0x20, false, true, false, 6, 2},
        {0x200000 | 0x10000, false, false, false, 0, 0},   // no title bar: no close box
        {0x100020, false, false, false, 5, 2},
        {0x100000 | 0x80000, false, false, false, 5, 4},
        {0x100000, false, false, false, 1, 0},
        {0, false, false, false, 0, 0},
    };
    // Each case builds a dialog straight from a style word, without IUP, with an optional menu
    // widget that the dialog must adopt as a child.
    for (const Case& c : cases) {
        NQWnd* menu = c.menu ? new NQWnd(nullptr, nullptr) : nullptr;
        auto* d = new GiupDialog("Title", c.style, menu, nullptr, nullptr, t);
        EXPECT_EQ(d->HasTitleBar(), c.titlebar) << std::hex << c.style;
        EXPECT_EQ(d->m_closebox != nullptr, c.closebox) << std::hex << c.style;
        EXPECT_EQ(d->PieceCount(), c.pieces) << std::hex << c.style;
        EXPECT_FLOAT_EQ(d->BorderWidth(), c.border) << std::hex << c.style;
        EXPECT_FLOAT_EQ(d->m_clientoffset[0], c.border) << std::hex << c.style;
        // With the menu case's border of 2, the client area starts 2 + 16 + 20 = 38 below the top;
        // with no title bar and no menu, it starts just the border below.
        EXPECT_FLOAT_EQ(d->m_clientoffset[1], c.border + (c.titlebar ? t : 0) + (c.menu ? t + 4 : 0))
            << std::hex << c.style;
        // Only the six-piece layouts with a title bar have a title piece.
        EXPECT_EQ(d->GetPiece(GiupDialog::PIECE_TITLE) != nullptr, c.titlebar && c.pieces == 6);
        if (c.pieces == 1) {
            EXPECT_TRUE(d->GetPiece(GiupDialog::PIECE_BACKGROUND)->m_flags & WF_DISABLED);
        }
        if (menu) {
            EXPECT_EQ(menu->m_parent, d);
        }
        // Placed at (10, 20) with size 200x100 and a border of 4 plus a title bar, the background
        // starts at (14, 40) with height 100 - 8 - 16 = 76, and the right piece starts at x = 206
        // with height 96.
        d->SetPosition(10, 20);
        d->SetSize(200, 100);
        if (c.pieces >= 5) {
            float b = c.border, tb = c.titlebar ? t : 0, m = c.menu ? t + 4 : 0;
            NQIcon* bg = d->GetPiece(GiupDialog::PIECE_BACKGROUND);
            EXPECT_FLOAT_EQ(bg->m_pos[0], 10 + b);
            EXPECT_FLOAT_EQ(bg->m_pos[1], 20 + b + tb + m);
            EXPECT_FLOAT_EQ(bg->m_size[1], 100 - 2 * b - tb - m);
            NQIcon* right = d->GetPiece(GiupDialog::PIECE_RIGHT);
            EXPECT_FLOAT_EQ(right->m_pos[0], 10 + 200 - b);
            EXPECT_FLOAT_EQ(right->m_size[1], 100 - b);
        }
        if (c.closebox) {
            // The close box sits at the right edge, inset by the border and one title height: 10 +
            // 200 - 4 - 16 = 190 when the border is 4.
            EXPECT_FLOAT_EQ(d->m_closebox->m_pos[0], 10 + 200 - c.border - t);
            EXPECT_FALSE(d->m_closebox->m_flags & WF_FOCUSABLE);
        }
        delete d;
        delete menu;
    }
}

TEST_F(DialogTest, DefaultButtonsOnKeys)
{
    struct Case {
        int key;
        int answer;            // of the default button's ACTION
        int handled;
        bool kanyRuns, visible;
    } cases[] = {
        {13, IUP_DEFAULT, 1, false, true},
        {13, IUP_CLOSE, 1, false, false},
        {8032, IUP_CLOSE, 1, false, false},    // JoyButtonA
        {27, IUP_IGNORE, 0, false, true},      // not handled: the widget kit goes on
        {8033, IUP_CONTINUE, IUP_IGNORE, true, true},   // JoyButtonB; K_ANY's IUP_IGNORE is the answer
    };
    // Each case builds a new dialog and destroys it at the end, so the names ok, cancel and dlg
    // are bound to that case's elements.
    for (const Case& c : cases) {
        Ihandle* ok = Named(IupButton("ok", "rec_action"), "ok");
        Ihandle* cancel = Named(IupButton("cancel", "rec_action"), "cancel");
        Ihandle* dialog = Named(IupDialog(IupHbox(ok, cancel, nullptr)), "dlg");
        IupSetAttributes(dialog, "DEFAULTENTER=ok, DEFAULTESC=cancel, K_ANY=rec_kany");
        GiupDialog* w = Show(dialog);
        // Both buttons give the case's answer, so the key alone decides which record appears;
        // K_ANY always answers IUP_IGNORE here.
        gAnswers["action ok"] = gAnswers["action cancel"] = c.answer;
        gAnswers["k_any"] = IUP_IGNORE;
        gCalls.clear();
        // The return value of OnKey tells whether the dialog consumed the key; 0 lets the widget
        // kit go on handling it.
        EXPECT_EQ(w->OnKey(c.key, 1, 0), c.handled) << c.key << " " << c.answer;
        // Return (13) and 8032 go to DEFAULTENTER; every other case key goes to DEFAULTESC.
        std::string button = c.key == 13 || c.key == 8032 ? "action ok" : "action cancel";
        std::vector<std::string> want{button};
        // In these cases, K_ANY is called only after a default button has answered IUP_CONTINUE,
        // and then it runs with the same key.
        if (c.kanyRuns)
            want.push_back("k_any dlg " + std::to_string(c.key));
        EXPECT_EQ(gCalls, want) << c.key << " " << c.answer;
        EXPECT_EQ(w->IsVisible(), c.visible) << c.key << " " << c.answer;
        IupDestroy(dialog);
    }
}

TEST_F(DialogTest, ReturnInATextFieldRunsTheDefaultButton)
{
    Ihandle* ok = Named(IupButton("ok", "rec_action"), "ok");
    Ihandle* text = IupText(nullptr);
    Ihandle* dialog = IupDialog(IupVbox(text, ok, nullptr));
    IupSetAttribute(dialog, "DEFAULTENTER", "ok");
    GiupDialog* w = Show(dialog);
    gAnswers["action ok"] = IUP_CLOSE;
    // The text field receives the carriage return and passes it to the dialog's default button;
    // the IUP_CLOSE answer hides the dialog and takes it out of the window manager.
    WidgetOf(text)->OnChar('\r', 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"action ok"});
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(NQWndManager::FindWindow(w), nullptr);
    // A label named as the default does nothing.
    Ihandle* label = Named(IupLabel("l"), "lbl");
    Ihandle* other = IupDialog(label);
    IupSetAttribute(other, "DEFAULTENTER", "lbl");
    IupMap(other);
    // qdCallDefaultButton answers 0 when the named default is not something it can press.
    EXPECT_EQ(qdCallDefaultButton(WidgetOf(other), "DEFAULTENTER"), 0);
}

TEST_F(DialogTest, KAnyAnswers)
{
    struct Case {
        int answer;
        int key;
        std::vector<std::string> calls;
        int handled;           // -100: not checked
        bool focusMoves;
    } cases[] = {
        {-6, 'h', {"k_any dlg 104", "action hot"}, -100, false},       // to the hot keys
        {IUP_DEFAULT, 'h', {"k_any dlg 104"}, IUP_DEFAULT, false},     // the answer is the result
        {IUP_CONTINUE, 9, {"k_any dlg 9"}, -100, true},                // Tab moves the focus
        {-6, 9, {"k_any dlg 9"}, -100, false},                         // the widget base has no Tab
    };
    for (const Case& c : cases) {
        Ihandle* hot = Named(IupButton("hot", "rec_action"), "hot");
        // HOTKEY 104 is the character code of 'h', the key the cases send.
        IupSetAttribute(hot, "HOTKEY", "104");
        Ihandle* second = IupButton("second", nullptr);
        Ihandle* dialog = Named(IupDialog(IupHbox(hot, second, nullptr)), "dlg");
        IupSetAttribute(dialog, "K_ANY", "rec_kany");
        GiupDialog* w = Show(dialog);
        // The focus starts on hot, so that a Tab can be seen moving it to second.
        WidgetOf(hot)->SetFocus();
        gAnswers["k_any"] = c.answer;
        gCalls.clear();
        int handled = w->OnKey(c.key, 1, 0);
        EXPECT_EQ(gCalls, c.calls) << c.answer << " " << c.key;
        // Cases whose handled field is -100 skip the check on the return value.
        if (c.handled != -100) {
            EXPECT_EQ(handled, c.handled) << c.answer << " " << c.key;
        }
        EXPECT_EQ(CmdTarget::focus == WidgetOf(second), c.focusMoves) << c.answer << " " << c.key;
        IupDestroy(dialog);
    }
}

TEST_F(DialogTest, CloseBox)
{
    struct Case {
        const char* closeCb;
        int answer;
        bool visible;
    } cases[] = {
        {nullptr, 0, false},
        {"rec_close", IUP_IGNORE, true},
        {"rec_close", IUP_DEFAULT, false},
        {"rec_close", IUP_CLOSE, false},
    };
    for (const Case& c : cases) {
        Ihandle* dialog = Named(IupDialog(IupLabel("body")), "dlg");
        // TITLE gives the dialog a title bar, which the close box needs (see the decoration
        // cases), and RASTERSIZE gives it a size that can be clicked.
        IupSetAttributes(dialog, "TITLE=Box, RASTERSIZE=200x100, HIDE_CB=rec_hide");
        if (c.closeCb)
            IupSetAttribute(dialog, "CLOSE_CB", c.closeCb);
        GiupDialog* w = Show(dialog);
        // The dialog is placed at a known position, so the centre of the close box is a point the
        // manager can hit.
        w->SetPosition(50, 50);
        ASSERT_NE(w->m_closebox, nullptr);
        gAnswers["close dlg"] = c.answer;
        gCalls.clear();
        Click(w->m_closebox);
        std::vector<std::string> want;
        // CLOSE_CB is recorded before any hide; with no CLOSE_CB the box hides the dialog
        // directly.
        if (c.closeCb)
            want.push_back("close dlg");
        if (!c.visible)
            want.push_back("hide dlg");
        EXPECT_EQ(gCalls, want) << c.answer;
        EXPECT_EQ(w->IsVisible(), c.visible) << c.answer;
        // A hidden dialog is also removed from the window manager, so FindWindow loses it.
        EXPECT_EQ(NQWndManager::FindWindow(w) != nullptr, c.visible) << c.answer;
        IupDestroy(dialog);
    }
}

TEST_F(DialogTest, MovingByTheTitleBarAndResizingByACorner)
{
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttributes(dialog, "TITLE=Drag, RASTERSIZE=200x100");
    GiupDialog* w = Show(dialog);
    w->SetPosition(300, 200);
    const float b = w->BorderWidth(), t = w->TitleBarHeight();
    ASSERT_FLOAT_EQ(b, 4);   // resizable by default
    // The title bar moves the dialog by the pointer's travel.
    float gx = 300 + 60, gy = 200 + b + t / 2;
    NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, gx, gy);
    // A press on the title bar makes the dialog itself the capture holder, so the move and the
    // release are sent to it directly.
    ASSERT_EQ(CmdTarget::capture, w);
    // A travel of (15, 7) moves the dialog from (300, 200) to (315, 207), and its size stays the
    // same.
    w->OnMouseMove(MB_LEFT, gx + 15, gy + 7);
    EXPECT_FLOAT_EQ(w->m_pos[0], 315);
    EXPECT_FLOAT_EQ(w->m_pos[1], 207);
    EXPECT_EQ(w->OnMouseButton(MB_LEFT, 0, gx + 15, gy + 7), 1);
    EXPECT_EQ(CmdTarget::capture, nullptr);

    // The bottom-left corner: the right edge and the top stay; the width
    // never goes below 2b + 40; RASTERSIZE follows every move.
    float x0 = w->m_pos[0], y0 = w->m_pos[1], w0 = w->m_size[0], h0 = w->m_size[1];
    // The press point is 1 inside the left edge and 2 above the bottom edge, which is the
    // bottom-left corner.
    float px = x0 + 1, py = y0 + h0 - 2;
    NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, px, py);
    ASSERT_EQ(CmdTarget::capture, w);
    // Each move is an offset from the press point, paired with the size it should give. A move of
    // -20 in x widens by 20; +500 would make the width negative, so it stops at 2b + 40; w0 - 60
    // leaves a width of 60, and -h0 shrinks the height to its floor of 2b + t.
    struct Move {
        float dx, dy;
        float width, height;
    } moves[] = {
        {-20, 10, w0 + 20, h0 + 10},
        {500, 30, 2 * b + 40, h0 + 30},
        {w0 - 60, -h0, 60, 2 * b + t},
    };
    for (const Move& m : moves) {
        w->OnMouseMove(MB_LEFT, px + m.dx, py + m.dy);
        EXPECT_FLOAT_EQ(w->m_size[0], m.width) << m.dx;
        EXPECT_FLOAT_EQ(w->m_size[1], m.height) << m.dx;
        EXPECT_FLOAT_EQ(w->m_pos[0] + w->m_size[0], x0 + w0) << m.dx;
        EXPECT_FLOAT_EQ(w->m_pos[1], y0) << m.dx;
        char want[40];
        // RASTERSIZE is the client size: the width less both borders, and the height less both
        // borders and the title bar. The clamped width 2b + 40 reads as 40.
        snprintf(want, sizeof want, "%dx%d", int(m.width - 2 * b), int(m.height - 2 * b - t));
        EXPECT_STREQ(IupGetAttribute(dialog, "RASTERSIZE"), want) << m.dx;
    }
    w->OnMouseButton(MB_LEFT, 0, px, py);
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(DialogTest, EdgesAndCornersPickTheirDragMode)
{
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttributes(dialog, "TITLE=Edges, RASTERSIZE=200x100");
    GiupDialog* w = Show(dialog);
    w->SetPosition(0, 0);
    // W and H come from the shown dialog, so each case can restore the same rectangle.
    const float W = w->m_size[0], H = w->m_size[1];
    struct Case {
        float x, y;
        float dw, dh, dx, dy;   // change of size and position after a move by (+5, +5)
    } cases[] = {
        {W / 2, 1, 0, -5, 0, 5},          // top
        {W - 1, H / 2, 5, 0, 0, 0},       // right
        {W / 2, H - 1, 0, 5, 0, 0},       // bottom
        {1, H / 2, -5, 0, 5, 0},          // left
        {5, 1, -5, -5, 5, 5},             // top-left
        {W - 5, 1, 5, -5, 0, 5},          // top-right
        {W - 1, H - 5, 5, 5, 0, 0},       // right-bottom
    };
    for (const Case& c : cases) {
        // Each case resets the dialog to (0, 0) and W x H, so the expected deltas are always
        // measured from the same start.
        w->SetPosition(0, 0);
        w->SetSize(W, H);
        NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, c.x, c.y);
        ASSERT_EQ(CmdTarget::capture, w) << c.x << "," << c.y;
        // A move of (+5, +5) shows the mode: a top grab moves y down by 5 and loses 5 of height,
        // and a right grab gains 5 of width at the same position.
        w->OnMouseMove(MB_LEFT, c.x + 5, c.y + 5);
        EXPECT_FLOAT_EQ(w->m_size[0] - W, c.dw) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(w->m_size[1] - H, c.dh) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(w->m_pos[0], c.dx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(w->m_pos[1], c.dy) << c.x << "," << c.y;
        w->OnMouseButton(MB_LEFT, 0, c.x + 5, c.y + 5);
    }
    // A dialog that is not resizable only passes edge presses on.
    IupDestroy(dialog);
    dialog = IupDialog(nullptr);
    IupSetAttributes(dialog, "TITLE=Fixed, RESIZE=NO, RASTERSIZE=200x100");
    w = Show(dialog);
    w->SetPosition(0, 0);
    // The press lands 1 inside the right edge, halfway down.
    NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, w->m_size[0] - 1, w->m_size[1] / 2);
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(DialogTest, PanelsIn3DStayOutOfFlatPointerRouting)
{
    for (const char* mode : {"", "2"}) {
        Ihandle* button = Named(IupButton("b", "rec_action"), "b");
        Ihandle* dialog = IupDialog(button);
        if (*mode)
            IupSetAttribute(dialog, "3DMODE", mode);
        GiupDialog* w = Show(dialog);
        int32_t nomouse = -1;
        // PROP_NOMOUSE is answered as an int: 1 for a dialog in 3D mode, 0 for a flat one.
        EXPECT_EQ(w->GetProperty(PROP_NOMOUSE, &nomouse), PT_INT);
        EXPECT_EQ(nomouse, *mode ? 1 : 0);
        gCalls.clear();
        // In 3D mode the flat click through the manager never reaches the button, so no action is
        // recorded.
        Click(WidgetOf(button));
        EXPECT_EQ(gCalls, *mode ? std::vector<std::string>{} : std::vector<std::string>{"action b"}) << mode;
        IupDestroy(dialog);
    }
}

TEST_F(DialogTest, RayToPointByMode)
{
    for (int mode : {0, 1, 2, 3}) {
        // This is the same style word as the one-piece, borderless case in the decoration test.
        auto* d = new GiupDialog("", 0x100000, nullptr, nullptr, nullptr, 16);
        d->m_3dmode = mode;
        d->m_3dposition[2] = 5;
        float v[6] = {0, 0, 1, 0, 0, 0};   // direction, origin
        // The record points at v, so the dialog writes its answer back into the same six floats.
        WndFloats record{v};
        int answer = d->GetProperty(PROP_RAY_TO_POINT, &record);
        int32_t flat = -1;
        // In modes 0 and 3 the answer to an int query is PT_INT with the value 0; the record
        // answer is not checked for these modes.
        if (mode == 0 || mode == 3) {
            EXPECT_EQ(d->GetProperty(PROP_RAY_TO_POINT, &flat), PT_INT);
            EXPECT_EQ(flat, 0);
        } else if (mode == 1) {
            EXPECT_EQ(answer, PT_NONE);
        } else {
            // The hit lies on the ray at the answered depth.
            ASSERT_EQ(answer, PT_RECORD);
            // The check scales the unit z direction by v[2] as it reads after the call, so the
            // written x and y must be 0 and z must equal v[2].
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(v[3 + i], (i == 2 ? 1.0f : 0.0f) * v[2], 1e-3) << i;
        }
        delete d;
    }
}

TEST_F(DialogTest, FocusComesBackToTheLastField)
{
    Ihandle* first = IupText(nullptr);
    Ihandle* field = Named(IupText(nullptr), "field");
    Ihandle* dialog = Named(IupDialog(IupVbox(first, field, nullptr)), "dlg");
    IupSetAttributes(dialog, "GETFOCUS_CB=rec_getfocus, KILLFOCUS_CB=rec_killfocus");
    GiupDialog* w = Show(dialog);
    WidgetOf(field)->SetFocus();
    // The dialog keeps the Ihandle of the last focused field in its own environment, stored as a
    // pointer under LASTFOCUS_IUPWIN.
    EXPECT_EQ(iupGetOwnEnv(dialog, "LASTFOCUS_IUPWIN"), reinterpret_cast<char*>(field));
    gCalls.clear();
    // The dialog loses the focus first, so the SetFocus that follows counts as getting it back.
    w->OnFocusLost();
    w->SetFocus();
    // The dialog takes the focus, then hands it on to the field, and so
    // loses it again.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"killfocus dlg", "getfocus dlg", "killfocus dlg"}));
    EXPECT_EQ(IupGetFocus(), field);
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(WidgetOf(field)));
    // A field destroyed since is not looked at.
    IupDestroy(field);
    // With the remembered field destroyed, SetFocus must not hand the focus to it.
    w->SetFocus();
    EXPECT_NE(IupGetFocus(), field);
}

TEST_F(DialogTest, HoverHotKeyActionsVirtualDefaultAndPans)
{
    Ihandle* button = Named(IupButton("b", "rec_action"), "b");
    IupSetAttributes(button, "ENTERWINDOW_CB=rec_enter, LEAVEWINDOW_CB=rec_leave");
    Ihandle* ok = Named(IupButton("ok", "rec_action"), "ok");
    Ihandle* dialog = Named(IupDialog(IupHbox(button, ok, nullptr)), "dlg");
    IupSetAttributes(dialog, "ENTERWINDOW_CB=rec_enter, LEAVEWINDOW_CB=rec_leave, DEFAULTENTER=ok, "
                             "BEGINPAN_CB=rec_pan, TRACKPAN_CB=rec_pan, ENDPAN_CB=rec_pan");
    GiupDialog* w = Show(dialog);
    // Enter and leave run the callback of the element whose widget gets the event, in the order of
    // the events.
    w->OnMouseEnter();
    WidgetOf(button)->OnMouseEnter();
    WidgetOf(button)->OnMouseLeave();
    w->OnMouseLeave();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"enter dlg", "enter b", "leave b", "leave dlg"}));

    // A hot key's action arrives as 1337 with the element; IUP_CLOSE there
    // closes the dialog.
    gCalls.clear();
    // -100 marks the result as untouched; without HANDLE_VIRTUAL_DEFAULT the command leaves it
    // alone.
    int result = -100;
    w->OnCommand(w->id, CMD_VIRTUAL_DEFAULT, &result);
    EXPECT_EQ(result, -100);   // HANDLE_VIRTUAL_DEFAULT not set
    IupSetAttribute(dialog, "HANDLE_VIRTUAL_DEFAULT", "YES");
    // With the attribute set, the command runs DEFAULTENTER (the recorded "action ok") and writes
    // 1.
    w->OnCommand(w->id, CMD_VIRTUAL_DEFAULT, &result);
    EXPECT_EQ(result, 1);
    // PROP_PAN answers 1 here because the dialog has pan callbacks set.
    int32_t wants = 0;
    EXPECT_EQ(w->GetProperty(PROP_PAN, &wants), PT_INT);
    EXPECT_EQ(wants, 1);
    // The lambda packs two floats into one 64-bit argument: lo in the low 32 bits, hi in the high
    // 32 bits.
    auto pack = [](float lo, float hi) {
        return CmdArg(static_cast<int64_t>(CmdArg(lo).bits) | (static_cast<int64_t>(CmdArg(hi).bits) << 32));
    };
    // The two packed pairs reach TRACKPAN_CB as four floats in order: 1.5, 2.5, -3 and 4.
    w->OnCommand(w->id, CMD_PAN_TRACK, pack(1.5f, 2.5f), pack(-3, 4));
    gAnswers["action b"] = IUP_CLOSE;
    // The menu action carries the element itself; its IUP_CLOSE answer hides the dialog.
    w->OnCommand(w->id, CMD_MENU_ACTION, button);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"action ok", "pan dlg 1.5 2.5 -3 4", "action b"}));
    EXPECT_FALSE(w->IsVisible());
}

TEST_F(DialogTest, TitleAndBackgroundProperties)
{
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttribute(dialog, "TITLE", "First");
    GiupDialog* w = Show(dialog);
    ASSERT_NE(w->m_titletext, nullptr);
    EXPECT_STREQ(w->m_titletext->GetText(), "First");
    const char* title = "Second";
    // PROP_VALUE takes the address of a C string and sets both the drawn title text and m_title.
    w->SetProperty(PROP_VALUE, &title);
    EXPECT_STREQ(w->m_titletext->GetText(), "Second");
    EXPECT_EQ(w->m_title, "Second");
    float green[4] = {0, 1, 0, 1}, got[4] = {};
    // The same WndFloats record type carries the colour in and back out.
    WndFloats in{green}, out{got};
    w->SetProperty(PROP_BACKCOLOR, &in);
    EXPECT_EQ(w->GetProperty(PROP_BACKCOLOR, &out), PT_RECORD);
    EXPECT_FLOAT_EQ(got[1], 1);
    // The colour also reaches the material of the background piece, so the green channel reads 1
    // there too.
    EXPECT_FLOAT_EQ(w->GetPiece(GiupDialog::PIECE_BACKGROUND)->m_material.diffuse[1], 1);
}

// The modal loop of a popup: the script clicks the closing button; the
// dialog's hide raises the loop's end exactly once.
int gEnds = 0;
// The closer is kept in a global because the loop hook takes no arguments.
Ihandle* gCloser = nullptr;
// Counts each time the dialog ends its modal loop, so a second end would show as 2.
void EndLoop() { ++gEnds; }
// This stands in for the modal loop that IupPopup runs. One click on the closer returns IUP_CLOSE,
// which hides the dialog, and that hide calls EndLoop.
void RunLoop()
{
    DialogTest::Click(WidgetOf(gCloser));
}

TEST_F(DialogTest, AModalDialogThatHidesEndsItsLoopOnce)
{
    gEnds = 0;
    gCloser = Named(IupButton("close", "rec_action"), "closer");
    Ihandle* dialog = Named(IupDialog(gCloser), "dlg");
    IupSetAttribute(dialog, "HIDE_CB", "rec_hide");
    gAnswers["action closer"] = IUP_CLOSE;
    // The hooks stay installed until TearDown clears them.
    qdSetModalLoop(RunLoop, EndLoop);
    EXPECT_EQ(IupPopup(dialog, 0, 0), 0);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"action closer", "hide dlg"}));
    EXPECT_FALSE(WidgetOf(dialog)->IsVisible());
    // Hidden already: closing again neither hides nor ends anything.
    qdCloseDialogOf(WidgetOf(dialog));
    EXPECT_EQ(gEnds, 1);
}

// A child that records the renderer's camera-relative state and world
// matrix it is drawn under.
class DrawProbe : public NQWnd {
public:
    explicit DrawProbe(NQWnd* parent) : NQWnd(nullptr, parent) {}
    // Records the camera-relative state and matrix current when the dialog draws this child, so
    // each case can check how the dialog set them up.
    void Draw(NQGL* gl) override
    {
        ++draws;
        state = gl->GetState(NQGL_STATE_CAMERA_RELATIVE);
        gl->GetMatrix(&matrix);
    }
    int draws = 0;
    // -1 means the probe was never drawn.
    int state = -1;
    Matrix4 matrix{};
};

// Its world transform is always a translation of 100 along x, and the return value tells whether
// it is placed; the mode-2 cases rely on that flag.
class Reference : public QDReference3D {
public:
    bool WorldTransform(Matrix4* out) override
    {
        Matrix4Identity(out);
        Matrix4Translate(out, 100, 0, 0);
        return placed;
    }
    bool placed = false;
};

TEST_F(DialogTest, DrawingIn3DRestoresTheRenderer)
{
    // An off-screen renderer, 640x480, so Draw can run and its state and matrix can be read back.
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    Matrix4 identity;
    Matrix4Identity(&identity);
    Reference reference;
    struct Case {
        int mode;
        bool withReference, placed;
        int stateBefore;
        float popup;
        bool drawn;
        int stateInside;
        bool moved;   // the probe's matrix is not the identity
    } cases[] = {
        {0, false, false, 0, 0, true, 0, false},
        {0, false, false, 1, 2, true, 1, true},    // POPUP3D in a camera-relative pass
        {1, false, false, 0, 0, true, 1, true},
        {2, true, false, 0, 0, false, -1, false},  // the reference is not placed: not drawn
        {2, true, true, 0, 0, true, 1, true},
        {3, false, false, 1, 0, true, 1, true},
    };
    for (const Case& c : cases) {
        auto* d = new GiupDialog("", 0x400000, nullptr, nullptr, nullptr, 16);
        auto* probe = new DrawProbe(d);
        d->SetSize(100, 50);
        d->Show(true);
        d->m_3dmode = c.mode;
        // A non-zero 3D x position makes any transform the dialog applies show up in the probe's
        // matrix.
        d->m_3dposition[0] = 7;
        d->m_popup3d = c.popup;
        reference.placed = c.placed;
        d->m_3dreference = c.withReference ? &reference : nullptr;
        // The camera-relative state and an identity matrix are set before each draw, so the check
        // after it can tell whether the dialog put both back.
        gl.SetState(NQGL_STATE_CAMERA_RELATIVE, c.stateBefore);
        gl.LoadMatrix(&identity);
        d->Draw(&gl);
        EXPECT_EQ(probe->draws, c.drawn ? 1 : 0) << c.mode;
        if (c.drawn) {
            EXPECT_EQ(probe->state, c.stateInside) << c.mode;
            EXPECT_EQ(!Matrix4Equal(probe->matrix, identity), c.moved) << c.mode;
        }
        Matrix4 after;
        gl.GetMatrix(&after);
        // Whatever the mode, and even when the probe is not drawn, the matrix and the
        // camera-relative state return to their values from before Draw.
        EXPECT_TRUE(Matrix4Equal(after, identity)) << c.mode;
        EXPECT_EQ(gl.GetState(NQGL_STATE_CAMERA_RELATIVE), c.stateBefore) << c.mode;
        // The probe was created with the dialog as its parent, and the test deletes it before the
        // dialog.
        delete probe;
        delete d;
    }
}

}  // namespace
