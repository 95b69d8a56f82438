// The widgets of the text, multiline, list and button elements: thin
// subclasses of the widget kit's edit field, list box and button that add
// ACTION and K_ANY, the script hooks iup.editclickhandler and
// iup.dblclickhandler, and the protected mode of text fields; and
// iup.RetrievePassword, which reads a field's real text.
//
// A protected field never shows its text: ACTION gets "..." for it, VALUE
// reads "..." (or "" when empty), and typed characters reach it without
// ACTION. Only iup.RetrievePassword reads the text.
#include <cstring>
#include <string>

#include <lua.hpp>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"

namespace {

using ActionKeyFn = int (*)(Ihandle*, int, char*);
using ElementIntFn = int (*)(Ihandle*, int);

// K_ANY on a press: IUP_CONTINUE (or no K_ANY) lets the widget handle the
// key; IUP_IGNORE reports it as not handled; other answers are the result.
bool KeyAnswered(NQWnd* widget, int key, int down, int* result)
{
    Ihandle* e = qdWndLookupFindWnd(widget);
    auto any = qdCallbackAs<ElementIntFn>(e, "K_ANY");
    if (!down || !any)
        return false;
    QDWatch watch(e, widget);
    int answer = any(e, key);
    if (answer == IUP_CONTINUE && watch.StillOn())
        return false;
    *result = answer == IUP_IGNORE || answer == IUP_CONTINUE ? 0 : answer;
    return true;
}

}  // namespace

// ---- Button and list ------------------------------------------------------------------

NQiupButton::NQiupButton(CmdTarget* owner, NQWnd* parent) : NQButton("", owner, parent) {}

int NQiupButton::OnChar(int, int) { return 0; }

int NQiupButton::OnKey(int key, int down, uint32_t mods)
{
    int result = 0;
    return KeyAnswered(this, key, down, &result) ? result : NQButton::OnKey(key, down, mods);
}

NQiupList::NQiupList(CmdTarget* owner, NQWnd* parent) : NQListBox(owner, parent) {}

int NQiupList::OnChar(int, int) { return 0; }

int NQiupList::OnKey(int key, int down, uint32_t mods)
{
    int result = 0;
    return KeyAnswered(this, key, down, &result) ? result : NQListBox::OnKey(key, down, mods);
}

// ---- Script hooks ---------------------------------------------------------------------

namespace {

// Pushes iup[name] when it is a function; false (stack unchanged) otherwise.
bool PushIupFunction(lua_State* L, const char* name)
{
    lua_getglobal(L, "iup");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Calls iup[name](element object [, code]) in protected mode, for the
// element of widget: the number it answered, IUP_DEFAULT for anything else
// (an error included). What waits runs first; *called is false when there
// is no Lua state or no such function, or when the element or its widget
// is gone by then.
int CallHook(NQWnd* widget, const char* name, const int* code, bool* called)
{
    *called = false;
    Ihandle* e = qdWndLookupFindWnd(widget);
    lua_State* L = e ? iuplua_getstate(e) : nullptr;
    if (!L || !lua_checkstack(L, 4))
        return IUP_DEFAULT;
    int top = lua_gettop(L);
    if (!PushIupFunction(L, name))
        return IUP_DEFAULT;
    lua_settop(L, top);
    QDWatch watch(e);
    CmdTargetWatch self(widget);
    qdRunPosted();
    if (!watch.Alive() || !self.Alive() || qdWndLookupFindWnd(widget) != e || !PushIupFunction(L, name)) {
        lua_settop(L, top);
        return IUP_DEFAULT;
    }
    *called = true;
    iuplua_pushobject(L, e);
    if (code)
        lua_pushinteger(L, *code);
    int status = iuplua_docall(L, code ? 2 : 1, 1);
    int result = status == 0 && lua_type(L, -1) == LUA_TNUMBER ? iuplua_toint(lua_tonumber(L, -1)) : IUP_DEFAULT;
    lua_settop(L, top);
    return result;
}

}  // namespace

int qdEditClickHandler(NQWnd* edit, int code)
{
    bool called = false;
    int answer = CallHook(edit, "editclickhandler", &code, &called);
    return called && answer == IUP_DEFAULT ? IUP_DEFAULT : IUP_CONTINUE;
}

// ---- Edit field ---------------------------------------------------------------------

namespace {

enum : int {
    KEY_BACKSPACE = 8, KEY_HOME = 3841, KEY_END = 3844, KEY_DELETE = 3846, KEY_PAGEUP = 3851,
    KEY_PAGEDOWN = 3852, KEY_LEFT = 3868, KEY_RIGHT = 3869, KEY_UP = 3870, KEY_DOWN = 3871,
    KEY_DPADUP = 7955, KEY_DPADDOWN = 7956, KEY_DPADLEFT = 7957, KEY_DPADRIGHT = 7958, KEY_CONFIRM = 7959,
    KEY_JOYA = 8032,
};

// Keys that can change the text or the caret: ACTION follows them.
bool IsEditingKey(int key, bool readonly)
{
    static const int kAlways[] = {KEY_HOME, KEY_END,  KEY_DELETE, KEY_PAGEUP, KEY_PAGEDOWN,
                                  KEY_LEFT, KEY_RIGHT, KEY_UP,    KEY_DOWN,   KEY_BACKSPACE};
    for (int k : kAlways)
        if (k == key)
            return true;
    if (key >= KEY_DPADUP && key <= KEY_DPADRIGHT)
        return true;
    return !readonly && (key == KEY_CONFIRM || key == KEY_JOYA);
}

// ACTION(element, code, text) after the edit changed; IUP_IGNORE puts the
// old text back, IUP_CLOSE closes the dialog. The watch, made before the
// edit (whose owner commands may run scripts), tells whether the field is
// still there.
void AfterEdit(NQiupEdit* edit, Ihandle* e, const QDWatch& watch, int code, const std::string& before)
{
    if (!watch.StillOn())
        return;
    // What waits runs before the text is taken: it may set the value.
    auto action = qdAnswerCallback<ActionKeyFn>(e, "ACTION");
    if (!action || !watch.StillOn())
        return;
    std::string now = edit->m_protected ? "..." : edit->GetText();
    int answer = action(e, code, now.data());
    if (!watch.StillOn())
        return;
    if (answer == IUP_CLOSE)
        qdCloseDialogOf(edit);
    else if (answer == IUP_IGNORE)
        edit->SetText(before.c_str());
}

}  // namespace

NQiupEdit::NQiupEdit(CmdTarget* owner, NQWnd* parent) : NQEdit(nullptr, owner, parent) {}

int NQiupEdit::GetProperty(int code, void* out)
{
    if (code != PROP_VALUE || !m_protected)
        return NQEdit::GetProperty(code, out);
    if (out)
        *static_cast<const char**>(out) = m_length ? "..." : "";
    return PT_STRING;
}

int NQiupEdit::OnKey(int key, int down, uint32_t mods)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    if (!e)
        return NQEdit::OnKey(key, down, mods);
    auto action = qdCallbackAs<ActionKeyFn>(e, "ACTION");
    QDWatch watch(e, this);
    if (down && action && IsEditingKey(key, m_readonly != 0)) {
        std::string before = GetText();
        int result = NQEdit::OnKey(key, down, mods);
        AfterEdit(this, e, watch, key, before);
        return result;
    }
    if (!down && action && (m_flags & WF_LONGPRESS)) {
        action(e, key, nullptr);
        return 1;
    }
    bool writable = !(m_flags & WF_DISABLED) && !m_readonly;
    if (down && writable && (key == KEY_JOYA || key == KEY_CONFIRM)) {
        if (qdEditClickHandler(this, key) == IUP_DEFAULT)
            return IUP_DEFAULT;
        if (!watch.StillOn())
            return 1;
    }
    return NQEdit::OnKey(key, down, mods);
}

int NQiupEdit::OnChar(int ch, int extra)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    if (!e)
        return NQEdit::OnChar(ch, extra);
    auto action = qdCallbackAs<ActionKeyFn>(e, "ACTION");
    if (!action || m_protected) {
        NQEdit::OnChar(ch, extra);
        return 1;
    }
    ch &= 0xff;
    QDWatch watch(e, this);
    if (ch == 27) {
        // The text is the field's own buffer: taken once what waits (which
        // may set the value) has run.
        action = qdAnswerCallback<ActionKeyFn>(e, "ACTION");
        if (!watch.StillOn())
            return 1;
        int answer = action ? action(e, 27, const_cast<char*>(GetText())) : IUP_DEFAULT;
        if (!watch.StillOn())
            return 1;
        if (answer == IUP_CLOSE)
            qdCloseDialogOf(this);
        else if (answer != IUP_IGNORE)
            NQEdit::OnChar(27, extra);
        return 1;
    }
    std::string before = GetText();
    NQEdit::OnChar(ch, extra);
    AfterEdit(this, e, watch, ch, before);
    return 1;
}

int NQiupEdit::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    if ((buttons & MB_DOUBLE) && e) {
        bool called = false;
        int answer = CallHook(this, "dblclickhandler", nullptr, &called);
        return called ? answer : 1;
    }
    bool release = (buttons & MB_LEFT) && !(buttons & MB_DOWN);
    if (release && !(m_flags & WF_DISABLED) && HitTest(x, y)) {
        QDWatch watch(e, this);
        CmdTargetWatch self(this);
        if (qdEditClickHandler(this, 8 | static_cast<int>(flags & MF_SYNTHETIC)) == IUP_DEFAULT)
            return IUP_DEFAULT;
        if (!self.Alive() || (e && !watch.StillOn()))
            return 1;
    }
    return NQEdit::OnMouseButton(buttons, flags, x, y);
}

// ---- iup.RetrievePassword ----------------------------------------------------------------

int qdLuaRetrievePassword(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    if (!iupIsType(e, IUP_TYPE_TEXT) || !e->handle)
        return 0;
    auto* edit = dynamic_cast<NQEdit*>(static_cast<NQWnd*>(e->handle));
    const char* text = edit ? edit->GetText() : nullptr;
    lua_pushstring(L, text ? text : "");
    return 1;
}
