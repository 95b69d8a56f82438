// A script may destroy any element: what the driver and the widget kit keep
// of the destroyed widget outside the element tree (an owner set by
// iup.SetOwner, the focus and capture holders, a default button) is gone
// afterwards, and the event that would have used it runs without it. Two
// shown dialogs: `here` holds button b, `there` holds button c and text t;
// each row points something of `here` at `there`, the script destroys
// `there`, then the event is driven.
#include <gtest/gtest.h>

#include <string>

#include "iupbindings_test.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

NQWnd* Widget(Ihandle* e) { return static_cast<NQWnd*>(e->handle); }

class DestroyTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        NQWndManager::Init();
        ASSERT_EQ(Run("b = iup.button{title = 'b', rastersize = '60x20'}\n"
                      "here = iup.dialog{iup.vbox{b}}\n"
                      "here:showxy(0, 0)\n"
                      "c = iup.button{title = 'c', rastersize = '60x20'}\n"
                      "t = iup.text{rastersize = '60x20'}\n"
                      "there = iup.dialog{iup.vbox{c, t}}\n"
                      "there:showxy(300, 300)\n"),
                  "");
    }
    void TearDown() override
    {
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        BindingsTest::TearDown();
    }
    // Moves the pointer onto the middle of the element's widget, then away.
    void Hover(Ihandle* e)
    {
        NQWnd* w = Widget(e);
        float x = w->m_pos[0] + w->m_size[0] / 2, y = w->m_pos[1] + w->m_size[1] / 2;
        NQWndManager::MouseMove(0, x, y);
        NQWndManager::MouseButton(MB_LEFT | MB_DOWN, 0, x, y);
        NQWndManager::MouseButton(MB_LEFT, 0, x, y);
        NQWndManager::MouseMove(0, -100, -100);
    }
};

TEST_F(DestroyTest, NothingOfADestroyedDialogIsUsedAfterwards)
{
    struct Row {
        const char* name;
        const char* aim;      // script run before `there` is destroyed
        const char* destroy;  // script that destroys it (or its parts)
    };
    const Row rows[] = {
        {"iup.SetOwner", "iup.SetOwner(b.handle, c.handle)", "there:destroy()"},
        {"iup.SetOwner, the owner alone destroyed", "iup.SetOwner(b.handle, c.handle)",
         "iup.Detach(c.handle); iup.Destroy(c.handle)"},
        {"owner a dialog", "iup.SetOwner(b.handle, there.handle)", "there:destroy()"},
        {"focus", "iup.SetFocus(t.handle)", "there:destroy()"},
        {"capture", "iup.SetCapture(c.handle)", "there:destroy()"},
        {"default buttons", "iup.SetHandle('far', c.handle); here.defaultenter = 'far'; here.defaultesc = 'far'",
         "there:destroy()"},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!first) {   // each row on dialogs of its own
            TearDown();
            SetUp();
        }
        first = false;
        ASSERT_EQ(Run(row.aim), "");
        ASSERT_EQ(Run(row.destroy), "");
        Ihandle* b = Global("b");
        ASSERT_NE(b, nullptr);
        Hover(b);
        CmdTarget* owner = Widget(b)->owner;
        EXPECT_TRUE(!owner || owner == Widget(Global("here")));
        Ihandle* focus = IupGetFocus();
        EXPECT_TRUE(!focus || IupGetDialog(focus) == Global("here"));
        EXPECT_EQ(Run("return iup.GetCapture()"), "nil");
        auto* window = static_cast<GDialog*>(Widget(Global("here")));
        window->OnKey(13, 1, 0);
        window->OnKey(27, 1, 0);
    }
}

// The C interface keeps the same promise for an owner set through it.
TEST_F(DestroyTest, AnOwnerSetThroughTheCInterfaceClearsWithItsDialog)
{
    Ihandle* b = Global("b");
    IupSetOwner(b, Global("c"));
    IupDestroy(Global("there"));
    Hover(b);
    EXPECT_EQ(Widget(b)->owner.Get(), nullptr);
}

}  // namespace

// A dialog's menu bar belongs to its menu element: a script that destroys
// the menu first leaves the dialog without a bar, which clicks and layout
// then pass over.
TEST_F(DestroyTest, ADestroyedMenuLeavesItsDialogWithoutABar)
{
    ASSERT_EQ(Run("bar = iup.menu{iup.item{title = 'File'}}\n"
                  "iup.SetHandle('bar', bar.handle)\n"
                  "withbar = iup.dialog{iup.vbox{iup.button{title = 'x'}}, menu = 'bar'}\n"
                  "withbar:showxy(100, 100)\n"),
              "");
    Ihandle* dialog = Global("withbar");
    NQWnd* window = Widget(dialog);
    float x = window->m_pos[0] + 20, y = window->m_pos[1] + 8;
    ASSERT_EQ(Run("bar:destroy()"), "");
    NQWndManager::MouseMove(0, x, y);
    NQWndManager::MouseButton(MB_LEFT | MB_DOWN, 0, x, y);
    NQWndManager::MouseButton(MB_LEFT, 0, x, y);
    IupRefresh(dialog);
    EXPECT_EQ(Run("withbar:destroy()"), "");
}
