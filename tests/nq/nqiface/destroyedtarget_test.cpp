// A destroyed widget leaves no pointer to it behind: every place outside the
// widget tree that keeps one (an owner, a dialog's hovered child and hot
// keys, the window manager's lists, the focus and capture holders) reads as
// gone afterwards, and the event that would use it runs without it. Each row
// points something at a victim, deletes the victim, then drives the event.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "nq/nqiface/nqbutton.h"
#include "widgettest.h"

namespace {

using DestroyedTargetTest = WidgetTest;

// A dialog with a 20x20 child at (10, 10), neither listed anywhere.
struct LooseDialog {
    LooseDialog() : dialog(std::make_unique<GDialog>(nullptr, nullptr))
    {
        dialog->SetSize(100, 100);
        dialog->Show(true);
        child = new NQWnd(nullptr, dialog.get());
        child->SetPosition(10, 10);
        child->SetSize(20, 20);
    }
    ~LooseDialog()
    {
        if (dialog)
            delete dialog->m_firstchild;
    }
    std::unique_ptr<GDialog> dialog;
    NQWnd* child;
};

TEST_F(DestroyedTargetTest, NothingKeepsAPointerToADeletedTarget)
{
    struct Row {
        const char* name;
        // Points something at a new victim and answers it.
        std::function<CmdTarget*()> aim;
        // The event that would use the pointer, and what holds afterwards.
        std::function<void()> act;
    };
    // A button at (10, 10) in the test's dialog, reporting to the recorder.
    auto button = [&] {
        auto* b = new NQButton("b", &owner, dialog.get());
        b->SetPosition(10, 10);
        b->SetSize(80, 20);
        return b;
    };
    // A new button owned by a new victim.
    auto owned = [&](std::function<CmdTarget*()> make) {
        return [&, make] {
            CmdTarget* victim = make();
            button()->owner = victim;
            return victim;
        };
    };
    // The button after its owner went: the pointer enters it and clicks.
    auto ownerGone = [&] {
        auto* b = static_cast<NQButton*>(dialog->m_lastchild);
        EXPECT_EQ(b->owner.Get(), nullptr);
        Move(20, 15);
        Click(20, 15);
        delete b;
    };
    // A new button that takes the focus or the capture.
    auto holding = [&](CmdTarget* (CmdTarget::*take)()) {
        return [&, take] {
            NQButton* b = button();
            (b->*take)();
            return b;
        };
    };
    LooseDialog loose;
    const Row rows[] = {
        {"owner widget", owned([] { return new NQWnd(nullptr, nullptr); }), ownerGone},
        {"plain owner", owned([] { return new RecordingOwner; }), ownerGone},
        {"hovered child of a dialog no list holds",
         [&] {
             loose.dialog->OnMouseMove(0, 15, 15);
             EXPECT_EQ(loose.dialog->m_hoveredchild.Get(), loose.child);
             return loose.child;
         },
         [&] {
             EXPECT_EQ(loose.dialog->m_hoveredchild.Get(), nullptr);
             loose.dialog->OnMouseMove(0, 80, 80);
             loose.dialog->ClearHoveredChild();
         }},
        {"hot key of the dialog",
         [&] {
             NQButton* b = button();
             dialog->AddHotKey('k', b);
             return b;
         },
         [&] {
             Key('k');
             Key('k', 0);
             dialog->m_hotkeys.clear();
         }},
        {"listed window",
         [&] {
             auto* window = new GDialog(nullptr, nullptr);
             window->SetSize(640, 480);
             window->Show(true);
             NQWndManager::AddWindow(window, true);
             Move(5, 5);
             EXPECT_EQ(NQWndManager::GetHoveredWindow(), window);
             return window;
         },
         [&] {
             EXPECT_EQ(NQWndManager::WindowCount(), 1);
             EXPECT_EQ(NQWndManager::GetHoveredWindow(), nullptr);
             Move(20, 20);
             Click(20, 20);
             EXPECT_EQ(NQWndManager::GetActiveWindow(), dialog.get());
         }},
        {"overlay",
         [&] {
             auto* overlay = new NQWnd(nullptr, nullptr);
             NQWndManager::AddOverlay(overlay);
             return overlay;
         },
         [&] { NQWndManager::DrawAll(nullptr); }},
        {"focus holder", holding(&CmdTarget::SetFocus),
         [&] {
             EXPECT_EQ(CmdTarget::focus, nullptr);
             Key('x');
         }},
        {"capture holder", holding(&CmdTarget::SetCapture),
         [&] {
             EXPECT_EQ(CmdTarget::capture, nullptr);
             Click(20, 15);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CmdTarget* victim = row.aim();
        delete victim;
        row.act();
    }
}

// A reference follows reassignment and copying, and every copy clears when
// the target goes, whatever the order in which they were made or dropped.
TEST(CmdTargetRefTest, EveryCopyClearsWhenTheTargetIsDeleted)
{
    auto* a = new RecordingOwner;
    auto* b = new RecordingOwner;
    CmdTargetRef<CmdTarget> first(a), second(a);
    {
        CmdTargetRef<CmdTarget> dropped(a);
        CmdTargetRef<CmdTarget> copy(dropped);
        EXPECT_EQ(copy.Get(), a);
    }
    CmdTargetRef<CmdTarget> moved(b);
    moved = a;
    second = b;
    CmdTargetRef<CmdTarget> copied(nullptr);
    copied = first;
    delete a;
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_EQ(copied.Get(), nullptr);
    EXPECT_EQ(second.Get(), b);
    second = nullptr;
    delete b;
    EXPECT_EQ(second.Get(), nullptr);
}

}  // namespace
