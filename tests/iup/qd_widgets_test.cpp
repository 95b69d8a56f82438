// A dialog of real widgets: the element attributes reach the widget kit's
// classes at map time, and pointer and key input through the window
// manager reaches the elements' callbacks as command streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

std::vector<std::string> gCalls;
int gEditAnswer = IUP_DEFAULT;

int ButtonAction(Ihandle*)
{
    gCalls.push_back("button");
    return IUP_DEFAULT;
}

int ListAction(Ihandle*, char* text, int item, int state)
{
    gCalls.push_back("list " + std::string(text ? text : "(null)") + " " + std::to_string(item) + " " +
                     std::to_string(state));
    return IUP_DEFAULT;
}

int EditAction(Ihandle*, int code, char* text)
{
    gCalls.push_back("edit " + std::to_string(code) + " " + (text ? text : "(null)"));
    return gEditAnswer;
}

int ClosingAction(Ihandle*)
{
    gCalls.push_back("close");
    return IUP_CLOSE;
}

int KeyAny(Ihandle*, int key)
{
    gCalls.push_back("k_any " + std::to_string(key));
    return IUP_IGNORE;
}

template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

template <typename T>
T* As(Ihandle* e)
{
    return dynamic_cast<T*>(static_cast<NQWnd*>(e->handle));
}

class WidgetsTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
        gCalls.clear();
        gEditAnswer = IUP_DEFAULT;
        Register("button_action", ButtonAction);
        Register("list_action", ListAction);
        Register("edit_action", EditAction);
        Register("closing_action", ClosingAction);
        Register("key_any", KeyAny);
    }
    void TearDown() override
    {
        CmdTarget::capture = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }

    // Maps the dialog at 0,0 and shows it as the window manager's window.
    static GDialog* Show(Ihandle* dialog)
    {
        IupSetAttribute(dialog, "RASTERSIZE", "400x300");
        IupMap(dialog);
        auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog->handle));
        window->ShowDialog(false);
        NQWndManager::AddWindow(window, true);
        return window;
    }

    // A left click at the middle of the widget: the press through the window
    // manager, the release to the capture holder (as the client routes it).
    static void Click(NQWnd* w)
    {
        float x = 0, y = 0, width = 0, height = 0;
        w->GetPosition(&x, &y);
        w->GetSize(&width, &height);
        x += width / 2;
        y += height / 2;
        NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, x, y);
        if (CmdTarget* holder = CmdTarget::capture)
            holder->OnMouseButton(MB_LEFT, 0, x, y);
        else
            NQWndManager::MouseButton(MB_LEFT, 0, x, y);
    }
};

TEST_F(WidgetsTest, ADialogOfRealWidgetsCarriesCommandsToTheElements)
{
    Ihandle* button = IupButton("Go", nullptr);
    IupSetAttribute(button, "ACTION", "button_action");
    Ihandle* label = IupLabel("Name");
    IupSetAttribute(label, "ALIGNMENT", "ARIGHT");
    Ihandle* edit = IupText(nullptr);
    IupSetAttributes(edit, "ACTION=edit_action, VALUE=ab, NC=5");
    Ihandle* list = IupList(nullptr);
    IupSetAttribute(list, "ACTION", "list_action");
    IupAppend(list, IupLabel("first"));
    IupAppend(list, IupLabel("second"));
    Ihandle* choice = IupList(nullptr);
    IupSetAttributes(choice, "DROPDOWN=YES, 1=one, 2=two, 3=three, ACTION=list_action");
    Ihandle* dialog = IupDialog(IupVbox(button, label, edit, list, choice, nullptr));
    Show(dialog);

    // The widgets are the widget kit's classes holding the attributes.
    NQiupButton* b = As<NQiupButton>(button);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->m_caption, nullptr);
    EXPECT_STREQ(b->m_caption->GetText(), "Go");
    NQLabel* l = As<NQLabel>(label);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->m_text->GetText(), "Name");
    EXPECT_EQ(l->m_alignment, 2);
    NQiupEdit* e = As<NQiupEdit>(edit);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetText(), "ab");
    EXPECT_EQ(e->m_maxlength, 5u);
    NQiupList* rows = As<NQiupList>(list);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetRowCount(), 2);
    QDComboWidget* c = As<QDComboWidget>(choice);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_index, 0);
    for (NQWnd* w : std::initializer_list<NQWnd*>{b, l, e, rows, c})
        EXPECT_EQ(w->m_parent, dialog->handle);

    // A button press and release: press (129) then click (128) reach the
    // dialog, and the click raises ACTION once.
    Click(b);
    EXPECT_EQ(gCalls, std::vector<std::string>{"button"});

    // The drop-down's right arrow steps from "one" to "two": leave, then
    // change (145, 146).
    gCalls.clear();
    Click(&c->m_right);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"list one 1 0", "list two 2 1"}));
    EXPECT_EQ(c->m_index, 1);

    // The control list's row commands: selecting row 2 after row 1 leaves
    // the first (state 0) and selects the second; activating it gives 2.
    gCalls.clear();
    NQWnd* window = static_cast<NQWnd*>(dialog->handle);
    IupSetAttributes(list, "1=first, 2=second");
    window->OnCommand(rows->id, CMD_ROW_CLICK, 0);
    window->OnCommand(rows->id, CMD_ROW_CLICK, 1);
    window->OnCommand(rows->id, CMD_ROW_DCLICK, 1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"list first 1 1", "list first 1 0", "list second 2 1",
                                                "list second 2 2"}));
    EXPECT_STREQ(iupGetOwnEnv(list, "QD_LISTSEL"), "2");

    // Typing into the edit (its caret at the start after mapping): ACTION
    // sees each new text; IUP_IGNORE puts the old text back.
    gCalls.clear();
    e->SetFocus();
    e->OnChar('c', 0);
    gEditAnswer = IUP_IGNORE;
    e->OnChar('d', 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"edit 99 cab", "edit 100 cdab"}));
    EXPECT_STREQ(e->GetText(), "cab");
}

TEST_F(WidgetsTest, KeysOfButtonsAndListsGoToKAnyFirst)
{
    Ihandle* button = IupButton("Go", nullptr);
    IupSetAttributes(button, "ACTION=button_action, K_ANY=key_any");
    Ihandle* plain = IupButton("Plain", nullptr);
    IupSetAttribute(plain, "ACTION", "button_action");
    Ihandle* dialog = IupDialog(IupVbox(button, plain, nullptr));
    Show(dialog);
    // K_ANY answering IUP_IGNORE: the key is not handled and the button
    // does not click; without K_ANY Return clicks.
    EXPECT_EQ(As<NQButton>(button)->OnKey('\r', 1, 0), 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"k_any 13"});
    gCalls.clear();
    As<NQButton>(plain)->SetFocus();
    As<NQButton>(plain)->OnKey('\r', 1, 0);
    As<NQButton>(plain)->OnKey('\r', 0, 0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"button"});
}

TEST_F(WidgetsTest, ProtectedFieldsAnswerTheMask)
{
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "PROTECTED=YES, VALUE=secret");
    Ihandle* empty = IupText(nullptr);
    IupSetAttribute(empty, "PROTECTED", "YES");
    Ihandle* open = IupText(nullptr);
    IupSetAttribute(open, "VALUE", "plain");
    IupMap(IupDialog(IupVbox(text, empty, open, nullptr)));
    struct Case {
        Ihandle* e;
        const char* value;
    } cases[] = {{text, "..."}, {empty, ""}, {open, "plain"}};
    for (const Case& c : cases) {
        const char* value = nullptr;
        EXPECT_EQ(As<NQEdit>(c.e)->GetProperty(PROP_VALUE, &value), PT_STRING);
        EXPECT_STREQ(value, c.value);
    }
    EXPECT_STREQ(As<NQEdit>(text)->GetText(), "secret");  // the field keeps its text
}

TEST_F(WidgetsTest, ActionAnsweringCloseHidesTheDialog)
{
    Ihandle* button = IupButton("Close", nullptr);
    IupSetAttribute(button, "ACTION", "closing_action");
    Ihandle* dialog = IupDialog(IupVbox(button, nullptr));
    GDialog* window = Show(dialog);
    ASSERT_TRUE(window->IsVisible());
    Click(As<NQWnd>(button));
    EXPECT_EQ(gCalls, std::vector<std::string>{"close"});
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(NQWndManager::FindWindow(window), nullptr);
}

}  // namespace
