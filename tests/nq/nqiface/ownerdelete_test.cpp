// A widget's owner may delete the widget while it handles one of the
// widget's commands (the game's owners run scripts, and a script may destroy
// any element): the widget touches nothing of itself afterwards. Each row
// arms an owner that deletes the widget on one command code, then sends the
// event that raises it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "nq/input/inputcode.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqcombo.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqtree.h"
#include "widgettest.h"

namespace {

// Records every command; once armed, deletes the victim on the first
// command of the armed code.
class DeletingOwner : public RecordingOwner {
public:
    // Records before the check so every command, including the one that triggers deletion, is
    // logged. It then deletes only when a victim is set and the code equals the armed one.
    void OnCommand(uint64_t sender, int code, CmdArg a, CmdArg b) override
    {
        RecordingOwner::OnCommand(sender, code, a, b);
        if (!victim || code != armed)
            return;
        // Clearing victim before the delete means a command raised from inside the widget's
        // destructor cannot delete it a second time. It also lets the test see afterwards that the
        // deletion ran.
        NQWnd* doomed = victim;
        victim = nullptr;
        delete doomed;
    }
    // nullptr means nothing is armed. The test sets this, and it is back to nullptr once the
    // deletion has happened.
    NQWnd* victim = nullptr;
    // Set by the test for each row, and only after that row's set-up has run.
    int armed = -1;
};

using OwnerDeleteTest = WidgetTest;

// A list cell that reports every button event to its owner (a row's button
// whose owner runs a script in the game).
class ReportingCell : public NQWnd {
public:
    using NQWnd::NQWnd;
    // Reports the press to its owner and then returns without touching any member, because the
    // owner may have deleted something during Notify.
    int OnMouseButton(uint32_t, uint32_t, float, float) override
    {
        Notify(CMD_CLICK);
        return 0;
    }
};

// Two floats in one argument word, as touch drags carry a point.
CmdArg Pack(float x, float y)
{
    // Puts x's bit pattern in the low 32 bits and y's in the high 32 bits. For example, Pack(0,
    // 40) has a low word of 0 and a high word holding the bits of 40.0f.
    return CmdArg(static_cast<int64_t>(std::bit_cast<uint32_t>(x) | uint64_t(std::bit_cast<uint32_t>(y)) << 32));
}

TEST_F(OwnerDeleteTest, AWidgetDeletedByItsOwnerTouchesNothingAfterwards)
{
    // One owner serves every row. It is re-armed and given a new victim at the start of each pass
    // of the loop.
    DeletingOwner deleter;
    // One case per row: make builds the widget, before runs while nothing is armed, code is the
    // command that deletes, and act sends the event.
    struct Row {
        const char* name;
        std::function<NQWnd*()> make;        // the widget, child of the dialog
        std::function<void(NQWnd*)> before;  // set-up, the owner not armed yet
        int code;                            // the command the owner deletes on
        std::function<void(NQWnd*)> act;
    };
    // The fixture's dialog. Every widget the rows make is a child of it, and it is the only place
    // the focus may end up.
    NQWnd* parent = dialog.get();
    // Each factory places its widget so that the points the rows press fall inside it. For
    // example, this button covers (10,10) to (90,30), which contains (20,20).
    auto button = [&] {
        auto* b = new NQButton("b", &deleter, parent);
        b->SetPosition(10, 10);
        b->SetSize(80, 20);
        return b;
    };
    // A 200x24 field at (10,10): (20,20) is inside it and (300,300) is outside, which the "press
    // outside" row relies on.
    auto edit = [&] {
        auto* e = new NQEdit(nullptr, &deleter, parent);
        e->SetPosition(10, 10);
        e->SetSize(200, 24);
        return e;
    };
    // A 16-pixel-wide vertical bar at the origin; the "arrow" row presses near its top at (8,4).
    auto bar = [&] {
        auto* s = new NQScrollBar(&deleter, parent);
        s->SetPosition(0, 0);
        s->SetSize(16, 200);
        s->SetRange(0, 100, 10);
        return s;
    };
    // Two leaves, the second made with 0 as its parent argument. The tree rows press at (15,12)
    // and drag down to (15,80).
    auto tree = [&] {
        auto* t = new NQTree(&deleter, parent);
        t->SetPosition(10, 10);
        t->SetSize(100, 100);
        t->AddLeaf(-1, "a");
        t->AddLeaf(0, "b");
        return t;
    };
    // A second widget the owner does not delete. The test deletes it after each row, and deleting
    // nullptr is harmless for rows that leave it unset.
    NQWnd* cell = nullptr;   // a list row's widget or another field, kept by the test
    auto nothing = [](NQWnd*) {};
    const Row rows[] = {
        {"button press with long press", button,
         [](NQWnd* w) { w->SetFlags(w->m_flags | WF_LONGPRESS); }, CMD_PRESS,
         [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 20, 20); }},
        {"button release takes the focus", button, [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 20, 20); },
         CMD_FOCUS, [](NQWnd* w) { w->OnMouseButton(MB_LEFT, 0, 20, 20); }},
        {"button key takes the focus", button, [](NQWnd* w) { CmdTarget::focus = w; }, CMD_FOCUS,
         [](NQWnd* w) { w->OnKey(' ', 1, 0); }},
        {"choice step tells the old item", [&] {
             auto* c = new NQChoice(&deleter, parent);
             c->AddItem("one");
             c->AddItem("two");
             return c;
         },
         nothing, CMD_SEL_LEAVE,
         [](NQWnd* w) {
             auto* c = static_cast<NQChoice*>(w);
             // Sends a click as though it came from the choice's right child, which steps the
             // choice to another item.
             c->OnCommand(c->m_right.id, CMD_CLICK);
         }},
        {"edit enter", edit, nothing, CMD_ENTER, [](NQWnd* w) { w->OnChar(13, 0); }},
        {"edit escape", edit, [](NQWnd* w) { w->SetFocus(); }, CMD_ESCAPE, [](NQWnd* w) { w->OnKey(27, 1, 0); }},
        {"edit takes the focus", edit, nothing, CMD_FOCUS, [](NQWnd* w) { w->SetFocus(); }},
        {"edit press takes the focus", edit, nothing, CMD_FOCUS,
         [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 20, 20); }},
        {"edit hot key takes the focus", edit, [](NQWnd* w) { w->m_hotkey = 'k'; }, CMD_FOCUS,
         [](NQWnd* w) { w->OnKey('K', 1, 0); }},
        {"edit press outside gives the dialog the focus", edit, [](NQWnd* w) { w->SetFocus(); }, CMD_EDIT_LEAVE,
         [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 300, 300); }},
        {"edit loses the focus", edit, [](NQWnd* w) { w->SetFocus(); }, CMD_EDIT_LEAVE,
         [](NQWnd* w) { w->KillFocus(); }},
        {"edit hovered", edit, nothing, CMD_MOUSE_ENTER, [](NQWnd* w) { w->OnMouseEnter(); }},
        {"scroll bar arrow", bar, nothing, CMD_LINE_UP, [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 8, 4); }},
        {"scroll bar flung", bar, [](NQWnd* w) { w->OnCommand(w->id, CMD_THUMB_GRAB, 0); }, CMD_SCROLL_POS,
         [](NQWnd* w) { w->OnCommand(w->id, CMD_THUMB_RELEASE, Pack(0, 40), Pack(0, 10)); }},
        {"toggle clicked by an arrow key", [&] {
             // The event goes to the dialog, not the button, so the dialog's own key handling has
             // to reach the button before the click is raised.
             NQWnd* b = button();
             int32_t style = 0x200;
             b->SetProperty(PROP_ORIENTATION, &style);
             return b;
         },
         nothing, CMD_CLICK, [&](NQWnd*) { dialog->OnKey(InputCode::RightArrow, 1, 0); }},
        {"scroll bar left", bar, [](NQWnd* w) { w->OnMouseEnter(); }, CMD_MOUSE_LEAVE,
         [](NQWnd* w) { w->OnMouseLeave(); }},
        {"tree selection moves", [&] {
             // No position or size: selection changes only through SelectItem, never through the
             // pointer.
             auto* t = new NQTree(&deleter, parent);
             t->AddLeaf(-1, "a");
             t->AddLeaf(0, "b");
             return t;
         },
         [](NQWnd* w) { static_cast<NQTree*>(w)->SelectItem(0, false); }, CMD_ITEM_UNSELECTED,
         [](NQWnd* w) { static_cast<NQTree*>(w)->SelectItem(1, true); }},
        {"text list key", [&] {
             // Selection starts at row 0, so the Down arrow key in the act step moves it.
             auto* l = new NQTextListbox(0, &deleter, parent);
             l->SetPosition(10, 10);
             l->SetSize(100, 100);
             for (const char* item : {"a", "b", "c"})
                 l->AddItem(item);
             l->SetSelection(0);
             return l;
         },
         nothing, CMD_ROW_CLICK, [](NQWnd* w) { w->OnKey(InputCode::DownArrow, 1, 0); }},
        {"drop-down pick", [&] {
             auto* c = new NQCombo(&deleter, parent);
             c->AddItem("one");
             c->AddItem("two");
             return c;
         },
         nothing, CMD_SEL_LEAVE,
         [](NQWnd* w) {
             auto* c = static_cast<NQCombo*>(w);
             // Sends a row click as though from the combo's list child, with 1 as the first
             // argument.
             c->OnCommand(c->m_list.id, CMD_ROW_CLICK, 1);
         }},
        // A field loses the focus to the opening drop-down, and its owner
        // deletes the box.
        {"drop-down opens", [&] {
             auto* c = new NQCombo(&deleter, parent);
             c->SetPosition(10, 10);
             c->SetSize(100, 20);
             c->AddItem("one");
             // The edit is also owned by the deleter. When the combo opens and takes the focus,
             // the edit raises CMD_EDIT_LEAVE, and the owner deletes the combo while it is in the
             // middle of opening.
             cell = new NQEdit(nullptr, &deleter, parent);
             cell->SetFocus();
             return c;
         },
         nothing, CMD_EDIT_LEAVE, [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 20, 20); }},
        {"button hovered", button, nothing, CMD_MOUSE_ENTER, [](NQWnd* w) { w->OnMouseEnter(); }},
        // A hovered button that moves lets the hover go.
        {"hovered button moved", button, [&](NQWnd*) { NQWndManager::MouseMove(0, 20, 20); }, CMD_MOUSE_LEAVE,
         [](NQWnd* w) { w->SetPosition(200, 200); }},
        {"choice hovered", [&] { return new NQChoice(&deleter, parent); }, nothing, CMD_MOUSE_ENTER,
         [](NQWnd* w) { w->OnMouseEnter(); }},
        {"edit left", edit, [](NQWnd* w) { w->OnMouseEnter(); }, CMD_MOUSE_LEAVE,
         [](NQWnd* w) { w->OnMouseLeave(); }},
        {"tree press takes the focus", tree, nothing, CMD_FOCUS,
         [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 15, 12); }},
        {"tree drag moves the selection", tree,
         [](NQWnd* w) {
             w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 15, 12);
             // The press must have captured the tree for the later move to count as a drag. A
             // failed ASSERT here returns only from this lambda.
             ASSERT_EQ(CmdTarget::capture, w);
         },
         CMD_ITEM_UNSELECTED, [](NQWnd* w) { w->OnMouseMove(0, 15, 80); }},
        {"list cell reports a press", [&] {
             auto* l = new NQListBox(&deleter, parent);
             l->SetPosition(10, 10);
             l->SetSize(100, 60);
             // A cell with no parent, owned by the deleter. Its CMD_CLICK deletes the list box,
             // which is the victim, while the list box is passing the press on to it.
             cell = new ReportingCell(&deleter, nullptr);
             cell->SetSize(80, 20);
             l->AddRow(cell);
             // Lays the row out so that the check in before finds (20,25) in row 0.
             l->ArrangeRows();
             return l;
         },
         [](NQWnd* w) { ASSERT_EQ(static_cast<NQListBox*>(w)->RowFromPoint(20, 25), 0); }, CMD_CLICK,
         [](NQWnd* w) { w->OnMouseButton(MB_DOWN | MB_LEFT, 0, 20, 25); }},
    };
    // Each row runs in the same dialog. The static focus and capture are reset at the end of each
    // pass so no row sees another's state.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NQWnd* w = row.make();
        row.before(w);
        // Runs after before(), so commands raised during set-up are never acted on by the
        // still-unarmed owner.
        deleter.Take();
        deleter.victim = w;
        deleter.armed = row.code;
        row.act(w);
        EXPECT_EQ(deleter.victim, nullptr) << "the owner was not asked to delete";
        // If the armed command never came, the widget is deleted here instead, so it does not
        // carry over into the next row.
        delete deleter.victim;
        deleter.victim = nullptr;
        // The focus may have moved on to the dialog, never to the widget.
        EXPECT_TRUE(CmdTarget::focus == nullptr || CmdTarget::focus == static_cast<CmdTarget*>(parent));
        // Capture must not be left pointing at the deleted widget.
        EXPECT_EQ(CmdTarget::capture, nullptr);
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        // Deleted last, after the checks, because the "drop-down opens" row's edit may have been
        // the focus until the owner acted.
        delete cell;
        cell = nullptr;
    }
}

}  // namespace
