/*
 * Tests the driver layer under the Iup calls. They check that handles are only valid while their
 * element lives, and that the window lookup registry finds elements by widget pointer or numeric
 * id. They check that destroying or detaching an element clears its lookup entry, animation,
 * hotkey, focus and owned menu. They also check that internal misuse trips assertions, that some
 * calls return fixed answers, and that IupClose followed by IupOpen resets functions and globals.
 * Each test runs in the IupTest fixture, named DriverTest here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "iuptest.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

using DriverTest = IupTest;

// Counts live instances so a test can see exactly when the animation registry deletes what it
// owns; alive is shared by every test, so each test must leave it back at zero.
struct CountedAnimation : qdAnimation {
    static int alive;
    CountedAnimation() { ++alive; }
    ~CountedAnimation() override { --alive; }
};
int CountedAnimation::alive = 0;

TEST_F(DriverTest, LiveHandles)
{
    Ihandle* label = IupLabel("x");
    EXPECT_TRUE(qdIsValidHandle(label));
    IupDestroy(label);
    EXPECT_FALSE(qdIsValidHandle(label));
    int notAnElement = 0;
    // The address of a plain int is non-null but was never made by an element constructor, so
    // validity must come from a registry check, not from the pointer alone.
    EXPECT_FALSE(qdIsValidHandle(reinterpret_cast<Ihandle*>(&notAnElement)));
    EXPECT_FALSE(qdIsValidHandle(nullptr));
}

TEST_F(DriverTest, DestroyingAMappedLabelErasesItsEntryAndAnimation)
{
    Ihandle* label = IupLabel("x");
    Ihandle* dialog = IupDialog(IupVbox(label, nullptr));
    IupMap(dialog);
    auto* widget = static_cast<NQWnd*>(label->handle);
    uint64_t id = widget->id;  // the widget's address: the widget itself goes
    EXPECT_EQ(qdWndLookupFindWnd(widget), label);
    // The same element is reachable both from the widget pointer and from the numeric id taken
    // before destruction.
    EXPECT_EQ(qdWndLookupFind(id), label);
    // The registry owns the animation stored under the label's handle; destroying the label must
    // delete it (alive back to 0) and remove the key.
    qdAnimations()[label] = new CountedAnimation;
    EXPECT_EQ(CountedAnimation::alive, 1);
    IupDestroy(label);
    EXPECT_EQ(CountedAnimation::alive, 0);
    EXPECT_TRUE(qdAnimations().empty());
    EXPECT_EQ(qdWndLookupFind(id), nullptr);  // the old address finds nothing
    EXPECT_EQ(qdWndLookupFindWnd(nullptr), nullptr);
    qdWndLookupErase(nullptr);  // ignored
    EXPECT_EQ(qdWndLookupSize(), 1u);  // the dialog's

    // Animations left at shutdown are freed with the registries.
    IupDestroy(dialog);
    int key = 0;
    // Any address works as a key here; qdFreeRegistries deletes the animations it still holds
    // whether or not the key is a live element.
    qdAnimations()[reinterpret_cast<Ihandle*>(&key)] = new CountedAnimation;
    qdFreeRegistries();
    EXPECT_EQ(CountedAnimation::alive, 0);
    // Registries are rebuilt so the fixture's teardown and later tests find them in place.
    qdCreateRegistries();
}

TEST_F(DriverTest, InternalErrors)
{
    NQWnd stranger(nullptr, nullptr);
    // dup2(2, 1) runs only in the death-test child, so anything the assertion prints to stdout
    // lands on the stderr that EXPECT_DEATH matches against.
    EXPECT_DEATH((dup2(2, 1), qdWndLookupErase(&stranger)), "Expression: _i != s_wndlookup->end\\(\\)");
    EXPECT_DEATH((dup2(2, 1), qdDestroy(nullptr)), "Expression: n\n");
    Ihandle* menu = IupMenu(nullptr);
    // A widget never entered in the lookup resolves to number -1, which qdDestroy asserts against.
    EXPECT_DEATH((dup2(2, 1), menu->handle = &stranger, qdDestroy(menu)), "Expression: number\\(n\\)!=-1");
    EXPECT_DEATH((dup2(2, 1), IupMap(nullptr)), "Expression: n != NULL");
}

TEST_F(DriverTest, DestroyingADialogTakesItsWindowAndMenu)
{
    Ihandle* item = IupItem("Quit", nullptr);
    Ihandle* menu = IupMenu(item, nullptr);
    IupSetHandle("mainmenu", menu);
    Ihandle* dialog = IupDialog(IupVbox(IupButton("b", nullptr), nullptr));
    IupSetAttribute(dialog, "MENU", "mainmenu");
    IupMap(dialog);
    ASSERT_NE(menu->handle, nullptr);
    auto* window = static_cast<GDialog*>(dialog->handle);
    // Registering the dialog's window lets the test check that destruction removes it from the
    // manager.
    NQWndManager::AddWindow(window, true);
    // Focus goes to the button inside the vbox, so destroying the dialog must clear
    // CmdTarget::focus rather than leave it pointing at a freed widget.
    static_cast<NQWnd*>(iupFirstChild(iupFirstChild(dialog))->handle)->SetFocus();
    IupDestroy(dialog);
    EXPECT_EQ(NQWndManager::WindowCount(), 0);
    EXPECT_EQ(CmdTarget::focus, nullptr);
    // The menu reached through the MENU handle name, and its item, are destroyed along with the
    // dialog.
    EXPECT_FALSE(qdIsValidHandle(menu));
    EXPECT_FALSE(qdIsValidHandle(item));
    EXPECT_EQ(qdWndLookupSize(), 0u);
}

TEST_F(DriverTest, DetachingAButtonDropsItsHotKey)
{
    Ihandle* button = IupButton("b", nullptr);
    // On map, the dialog's m_hotkeys gains one entry whose value is the button's widget.
    IupSetAttribute(button, "HOTKEY", "97");
    Ihandle* dialog = IupDialog(IupVbox(button, nullptr));
    IupMap(dialog);
    auto* window = static_cast<GDialog*>(dialog->handle);
    ASSERT_EQ(window->m_hotkeys.size(), 1u);
    EXPECT_EQ(window->m_hotkeys.begin()->second, button->handle);
    // Detaching unmaps the button: its hotkey entry leaves the dialog and its handle becomes null.
    IupDetach(button);
    EXPECT_TRUE(window->m_hotkeys.empty());
    EXPECT_EQ(button->handle, nullptr);
}

TEST_F(DriverTest, ActionLockOnlyForMappedButtons)
{
    Ihandle* b = IupButton("b", "first");
    IupSetAttribute(b, "ACTIONLOCKED", "YES");
    IupSetAttribute(b, "ACTION", "second");  // unmapped: the hook is not asked
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "second");
    IupMap(b);
    // Once mapped, ACTIONLOCKED makes the change hook refuse ACTION, so the value stays "second".
    IupSetAttribute(b, "ACTION", "third");
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "second");
    EXPECT_EQ(qdAttributeChangeAllowed(b, "TITLE"), 1);
    // The name check ignores case, and ACTIONLOCKED itself is locked.
    EXPECT_EQ(qdAttributeChangeAllowed(b, "actionlocked"), 0);
    // A label is not a button, so the lock does not apply.
    EXPECT_EQ(qdAttributeChangeAllowed(IupLabel(""), "ACTIONLOCKED"), 1);
}

TEST_F(DriverTest, FixedAnswers)
{
    Ihandle* image = IupLoadImage("anything.png");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(IupGetType(image), "image");
    EXPECT_STREQ(IupGetAttribute(image, "DEPTH"), "4");
    // Packs width and height into one check: width 1 and height 1 give 1*10+1 = 11.
    EXPECT_EQ(iupTableGetWidth(image->env) * 10 + iupTableGetHeight(image->env), 11);
    EXPECT_EQ(IupSaveImage(image, "x.png", "PNG"), 0);
    EXPECT_EQ(IupHelp("url"), -1);
    EXPECT_EQ(IupMapFont("x"), nullptr);
    EXPECT_EQ(IupUnMapFont("x"), nullptr);
    IupFlush();
    qdLoadTheme("defaulttheme.lua");
    Ihandle* files = IupFileDlg();
    Ihandle* timer = IupTimer();
    EXPECT_STREQ(IupGetType(files), "filedlg");
    EXPECT_STREQ(IupGetType(timer), "timer");
    // Mapping a timer reports success but creates no widget.
    EXPECT_EQ(IupMap(timer), 0);
    EXPECT_EQ(timer->handle, nullptr);
    EXPECT_EQ(qdGetImageTexture(timer, 0), nullptr);
    EXPECT_EQ(qdGetImageTexture(image, 0), nullptr);  // no engine to make textures
}

TEST_F(DriverTest, CloseAndOpenAgain)
{
    IupSetFunction("f", [](Ihandle*) { return 1; });
    IupSetGlobal("MINE", "x");
    // Closing and reopening drops registered functions and user globals and restores the built-in
    // globals and metrics checked below.
    IupClose();
    IupOpen();
    EXPECT_EQ(IupGetFunction("f"), nullptr);
    EXPECT_EQ(IupGetGlobal("MINE"), nullptr);
    EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
    EXPECT_STREQ(IupGetLanguage(), "ENGLISH");
    EXPECT_FLOAT_EQ(qdMetrics.charwidth, 8);
    EXPECT_FLOAT_EQ(qdMetrics.charheight, 16);
    EXPECT_FLOAT_EQ(qdScrollbarSize, 16);
}

}  // namespace
