// The text, list and button widgets: ACTION on editing keys and typed
// characters, protected fields and iup.RetrievePassword, the script hooks
// iup.editclickhandler and iup.dblclickhandler, and K_ANY on lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iup/iuplua5/iuplua.h"
#include "iup/qdwidgets.h"
#include "iupluatest.h"
#include "iuptest.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Tests how text, list and button widgets pass keys, typed characters and mouse clicks to C
// callbacks and to Lua hooks. Three recorder callbacks append a line to the shared gCalls and
// return gAnswer. Each case sets the answer the widget will see and then compares what was
// recorded. SetUp registers the recorders by name so attributes such as ACTION=rec_edit find them,
// opens a scratch Lua state with the iup binding plus iup.RetrievePassword, and Field wraps a text
// element in a shown, focused dialog.
std::vector<std::string> gCalls;
// The value every recorder returns to the widget; SetUp resets it to IUP_DEFAULT so one test's
// answer does not carry into the next.
int gAnswer = IUP_DEFAULT;

// A null text is recorded as "(null)", which the long-press test expects for a key release.
int EditAction(Ihandle*, int code, char* text)
{
    gCalls.push_back("edit " + std::to_string(code) + " " + (text ? text : "(null)"));
    return gAnswer;
}
int Click(Ihandle*)
{
    gCalls.push_back("click");
    return IUP_DEFAULT;
}
int KAny(Ihandle*, int key)
{
    gCalls.push_back("k_any " + std::to_string(key));
    return gAnswer;
}

// IupSetFunction stores only Icallback, so any callback signature is cast through a plain function
// pointer; the widget later calls it with the arguments its event supplies.
template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

// dynamic_cast yields null when the element's widget is of another class, which the list test
// asserts against before using it.
template <typename T>
T* As(Ihandle* e)
{
    return dynamic_cast<T*>(static_cast<NQWnd*>(e->handle));
}

// The scripts' side of the binding: an error handler, the callback road,
// and hooks that record their calls in the global `hooks`.
constexpr const char* kIupLua = R"(
function _ERRORMESSAGE(message) lasterror = message return message end
function callbackhandler(name, object, ...) end
)";

// KEY_JOYA's value, 8032, is also the code iup.editclickhandler receives in the EditClickHandler
// test.
enum : int { KEY_BACKSPACE = 8, KEY_HOME = 3841, KEY_LEFT = 3868, KEY_DPADLEFT = 7957, KEY_JOYA = 8032 };

class ControlsTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
        gCalls.clear();
        gAnswer = IUP_DEFAULT;
        Register("rec_edit", EditAction);
        Register("rec_kany", KAny);
        Register("rec_click", Click);
        // ASSERT here stops the test before L is taken from a state that failed to open; the
        // second chunk defines DEFAULT for the scripts.
        ASSERT_TRUE(scratch_.Open(kIupLua, "DEFAULT = -2\n"));
        L = scratch_.L;
        iuplua_open(L);
        lua_getglobal(L, "iup");
        // lua_getglobal leaves the iup table on the stack, so the function goes into it at index
        // -2 and the pop restores the stack.
        lua_pushcfunction(L, qdLuaRetrievePassword);
        lua_setfield(L, -2, "RetrievePassword");
        lua_pop(L, 1);
    }
    void TearDown() override
    {
        // The static focus and capture holders are cleared before Shutdown so no later test starts
        // with them pointing at this test's widgets.
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
        scratch_.Close();
    }

    // Runs code; its one result through tostring, or "error: ...".
    std::string Run(const std::string& code) { return IupLuaRun(L, code); }

    // Makes e a global of the script, served by this state.
    void Global(const char* name, Ihandle* e)
    {
        // The state is set on the element before its handle is pushed, so hooks fired by that
        // element's events run in this state.
        iuplua_setstate(L, e);
        iuplua_pushhandle(L, e);
        lua_setglobal(L, name);
    }

    // The edit of a text element in a shown dialog, caret at its end.
    NQiupEdit* Field(Ihandle* text)
    {
        // Mapping creates the widgets; ShowDialog and AddWindow let the window manager deliver
        // events to them.
        Ihandle* dialog = IupDialog(text);
        IupMap(dialog);
        auto* window = static_cast<GDialog*>(static_cast<NQWnd*>(dialog->handle));
        window->ShowDialog(false);
        NQWndManager::AddWindow(window, true);
        NQiupEdit* edit = As<NQiupEdit>(text);
        edit->SetFocus();
        // The caret goes to the end, so a typed 'x' gives "abcx" and Backspace removes the final
        // 'c'.
        edit->SetCaretPos(-1);
        return edit;
    }

    lua_State* L = nullptr;
    IupLuaScratch scratch_;
};

TEST_F(ControlsTest, ActionFollowsEditingKeysAndCharacters)
{
    // An empty call string means ACTION must not be called at all; closed means the event must
    // hide the dialog.
    struct Case {
        const char* attributes;
        bool isChar;
        int code;
        int answer;
        const char* text;        // after the event
        const char* call;        // "" none
        bool closed;
    } cases[] = {
        {"", false, KEY_BACKSPACE, IUP_DEFAULT, "ab", "edit 8 ab", false},
        {"", false, KEY_BACKSPACE, IUP_IGNORE, "abc", "edit 8 ab", false},
        {"", false, KEY_HOME, IUP_CLOSE, "abc", "edit 3841 abc", true},
        {"", true, 'x', IUP_DEFAULT, "abcx", "edit 120 abcx", false},
        {"", true, 'x', IUP_IGNORE, "abc", "edit 120 abcx", false},
        {"", true, 27, IUP_IGNORE, "abc", "edit 27 abc", false},
        {"", true, 27, IUP_CLOSE, "abc", "edit 27 abc", true},
        {"READONLY=YES", false, KEY_JOYA, IUP_DEFAULT, "abc", "", false},      // not an editing key read-only
        {"READONLY=YES", false, KEY_DPADLEFT, IUP_DEFAULT, "abc", "edit 7957 abc", false},
        // Protected: "..." for editing keys; characters go in without ACTION.
        {"PROTECTED=YES", false, KEY_LEFT, IUP_DEFAULT, "abc", "edit 3868 ...", false},
        {"PROTECTED=YES", true, 'x', IUP_IGNORE, "abcx", "", false},
    };
    for (const Case& c : cases) {
        Ihandle* text = IupText(nullptr);
        IupSetAttributes(text, "VALUE=abc, ACTION=rec_edit");
        // Applied after the defaults; an empty string sets nothing.
        IupSetAttributes(text, c.attributes);
        NQiupEdit* edit = Field(text);
        gCalls.clear();
        gAnswer = c.answer;
        // Characters go to OnChar, keys to OnKey with 1 for a press. For Backspace answered with
        // IUP_IGNORE, ACTION sees "ab", the text as it would become, yet the field keeps "abc".
        int handled = c.isChar ? edit->OnChar(c.code, 0) : edit->OnKey(c.code, 1, 0);
        if (c.isChar) {
            // OnChar reports the character handled in every case, ignored ones included; the
            // return of OnKey is not checked.
            EXPECT_EQ(handled, 1) << c.attributes << " " << c.code;
        }
        EXPECT_STREQ(edit->GetText(), c.text) << c.attributes << " " << c.code << " " << c.answer;
        std::vector<std::string> want;
        if (*c.call)
            want.push_back(c.call);
        EXPECT_EQ(gCalls, want) << c.attributes << " " << c.code << " " << c.answer;
        Ihandle* dialog = IupGetDialog(text);
        // Closing is detected only through the dialog no longer being visible.
        EXPECT_EQ(!static_cast<NQWnd*>(dialog->handle)->IsVisible(), c.closed) << c.attributes << " " << c.code;
        IupDestroy(dialog);
    }
}

TEST_F(ControlsTest, ALongPressFieldReportsReleases)
{
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "VALUE=abc, ACTION=rec_edit, WANTSLONGPRESS=YES");
    NQiupEdit* edit = Field(text);
    // With WANTSLONGPRESS, the release of 'q' (second argument 0) still reaches ACTION, as code
    // 113 with a null text.
    EXPECT_EQ(edit->OnKey('q', 0, 0), 1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"edit 113 (null)"});
}

TEST_F(ControlsTest, RetrievePasswordReadsTheRealText)
{
    Ihandle* secret = IupText(nullptr);
    IupSetAttributes(secret, "PROTECTED=YES, VALUE=hunter2");
    Ihandle* empty = IupText(nullptr);
    Ihandle* multi = IupMultiLine(nullptr);
    IupSetAttribute(multi, "VALUE", "lines");
    Ihandle* unmapped = IupText(nullptr);
    // unmapped is left out of the dialog, so it has no widget when the script asks for its
    // password.
    IupMap(IupDialog(IupVbox(secret, empty, multi, nullptr)));
    Global("secret", secret);
    Global("empty", empty);
    Global("multi", multi);
    Global("unmapped", unmapped);
    const char* value = nullptr;
    // The widget reports "..." as the value of a protected field, while RetrievePassword below
    // returns the real text.
    As<NQEdit>(secret)->GetProperty(PROP_VALUE, &value);
    EXPECT_STREQ(value, "...");
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return iup.RetrievePassword(secret)", "hunter2"},
        {"return select('#', iup.RetrievePassword(empty)), iup.RetrievePassword(empty)", "1, "},
        {"return select('#', iup.RetrievePassword(multi))", "0"},
        {"return select('#', iup.RetrievePassword(unmapped))", "0"},
    };
    // An empty field returns one empty string; the multiline element and the unmapped one return
    // no values at all.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code), c.result) << c.code;
    // Only the first five characters of the pcall result are compared; the printed argument error
    // is swallowed.
    testing::internal::CaptureStdout();   // the binding prints the argument error
    EXPECT_EQ(Run("return pcall(iup.RetrievePassword, 5)").substr(0, 5), "false");
    testing::internal::GetCapturedStdout();
}

TEST_F(ControlsTest, EditClickHandler)
{
    struct Case {
        const char* hook;        // the body of iup.editclickhandler, or null for none
        int answer;              // of OnKey(JoyButtonA)
        bool reachesEdit;
    } cases[] = {
        {"return nil", IUP_DEFAULT, false},
        {"return -2", IUP_DEFAULT, false},
        {"return 'text'", IUP_DEFAULT, false},
        {"error('broken')", IUP_DEFAULT, false},
        {"return 0", 1, true},
        {nullptr, 1, true},
    };
    for (const Case& c : cases) {
        // Each case redefines the hook, or removes it, before a fresh field is built, and the hook
        // appends its code and ';' to hooks.
        Run(c.hook ? std::string("function iup.editclickhandler(object, code) hooks = (hooks or '') .. code .. ';' ") +
                         c.hook + " end"
                   : "iup.editclickhandler = nil");
        Run("hooks = nil");
        Ihandle* text = IupText(nullptr);
        IupSetAttribute(text, "VALUE", "abc");
        NQiupEdit* edit = Field(text);
        Global("field", text);
        edit->SetFocus();
        int answer = edit->OnKey(KEY_JOYA, 1, 0);
        // Only when the hook handles the key, by returning nil, -2, a string or raising an error,
        // is the answer checked: IUP_DEFAULT. A hook returning 0, or none, lets the key through to
        // the edit.
        if (!c.reachesEdit) {
            EXPECT_EQ(answer, c.answer) << (c.hook ? c.hook : "none");
        }
        EXPECT_EQ(Run("return hooks"), c.hook ? "8032;" : "nil") << (c.hook ? c.hook : "none");
        // A button-1 release inside the field asks the hook with code 8.
        Run("hooks = nil");
        // Two pixels inside the field's top-left corner, so the release lands within the field.
        float x = edit->m_pos[0] + 2, y = edit->m_pos[1] + 2;
        edit->OnMouseButton(MB_LEFT, MF_SYNTHETIC, x, y);
        // The hook receives 8 combined with the event flags, here 8 | MF_SYNTHETIC.
        EXPECT_EQ(Run("return hooks"), c.hook ? std::to_string(8 | MF_SYNTHETIC) + ";" : "nil");
        IupDestroy(IupGetDialog(text));
    }
}

TEST_F(ControlsTest, DoubleClickGoesToTheHookAlone)
{
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "VALUE=abc, ACTION=rec_edit");
    NQiupEdit* edit = Field(text);
    Global("field", text);
    float x = edit->m_pos[0] + 2, y = edit->m_pos[1] + 2;
    struct Case {
        const char* hook;
        int answer;
    } cases[] = {{"return 7", 7}, {"return nil", IUP_DEFAULT}, {nullptr, 1}};
    for (const Case& c : cases) {
        Run(c.hook ? std::string("function iup.dblclickhandler(object) hooks = (hooks or 0) + 1 ") + c.hook + " end"
                   : "iup.dblclickhandler = nil");
        Run("hooks = nil");
        // The hook's number is returned as is, nil becomes IUP_DEFAULT, and with no hook the edit
        // returns 1.
        EXPECT_EQ(edit->OnMouseButton(MB_DOWN | MB_LEFT | MB_DOUBLE, 0, x, y), c.answer);
        EXPECT_EQ(Run("return hooks"), c.hook ? "1" : "nil");
    }
    // ACTION never runs for a double click and the text stays untouched.
    EXPECT_TRUE(gCalls.empty());
    EXPECT_STREQ(edit->GetText(), "abc");
}

TEST_F(ControlsTest, KAnyOnListsAndButtons)
{
    struct Case {
        int answer;
        // -1 marks a case whose OnKey result is not checked.
        int handled;
        bool widgetSees;
    } cases[] = {
        {IUP_IGNORE, 0, false},
        {IUP_DEFAULT, IUP_DEFAULT, false},
        {IUP_CONTINUE, -1, true},
    };
    for (const Case& c : cases) {
        Ihandle* list = IupList(nullptr);
        IupSetAttribute(list, "K_ANY", "rec_kany");
        IupAppend(list, IupLabel("one"));
        IupAppend(list, IupLabel("two"));
        Ihandle* button = IupButton("b", nullptr);
        IupSetAttributes(button, "K_ANY=rec_kany, ACTION=rec_click");
        Ihandle* dialog = IupDialog(IupVbox(list, button, nullptr));
        IupShow(dialog);
        gAnswer = c.answer;
        gCalls.clear();
        auto* rows = As<NQiupList>(list);
        // ASSERT stops this case if the list element's widget is not an NQiupList.
        ASSERT_NE(rows, nullptr);
        int handled = rows->OnKey(KEY_HOME, 1, 0);
        if (c.handled != -1) {
            EXPECT_EQ(handled, c.handled) << c.answer;
        }
        // A focused button that sees Space clicks; K_ANY taking the key
        // keeps it from the button.
        auto* b = As<NQiupButton>(button);
        b->SetFocus();
        b->OnKey(' ', 1, 0);
        std::vector<std::string> want{"k_any 3841", "k_any 32"};
        // Only IUP_CONTINUE lets the button see Space and click; IUP_IGNORE and IUP_DEFAULT keep
        // the key from it.
        if (c.widgetSees)
            want.push_back("click");
        EXPECT_EQ(gCalls, want) << c.answer;
        // Releases never go to K_ANY.
        gCalls.clear();
        // A second argument of 0 is a release.
        rows->OnKey(KEY_HOME, 0, 0);
        EXPECT_TRUE(gCalls.empty());
        IupDestroy(dialog);
    }
}

}  // namespace
