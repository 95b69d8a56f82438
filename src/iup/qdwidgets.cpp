// The element widgets, the map-time class setters and the owner commands
// of buttons and lists as element callbacks (see qdwidgets.h).
#include "iup/qdwidgets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

using ActionKeyFn = int (*)(Ihandle*, int, char*);
using ActionListFn = int (*)(Ihandle*, char*, int, int);
using ActionIntFn = int (*)(Ihandle*, int);

bool Is(const char* value, const char* word)
{
    return value && strcmp(value, word) == 0;
}

Icallback Callback(Ihandle* e, const char* name)
{
    return e ? IupGetFunction(IupGetAttribute(e, name)) : nullptr;
}

// The callback of an element's widget under its K_ANY rule: IUP_CONTINUE
// (or no K_ANY) lets the widget handle the key; IUP_IGNORE reports it as
// not handled; other answers are the result.
bool KeyAnswered(NQWnd* widget, int key, int down, int* result)
{
    Ihandle* e = qdWndLookupFindWnd(widget);
    auto any = qdCallbackAs<ActionIntFn>(e, "K_ANY");
    if (!down || !any)
        return false;
    int answer = any(e, key);
    if (answer == IUP_CONTINUE)
        return false;
    *result = answer == IUP_IGNORE ? 0 : answer;
    return true;
}

}  // namespace

// ---- Widgets ----------------------------------------------------------------------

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

NQiupEdit::NQiupEdit(CmdTarget* owner, NQWnd* parent) : NQEdit(nullptr, owner, parent) {}

int NQiupEdit::GetProperty(int code, void* out)
{
    if (code != PROP_VALUE || !m_protected)
        return NQEdit::GetProperty(code, out);
    if (out)
        *static_cast<const char**>(out) = m_length ? "..." : "";
    return PT_STRING;
}

namespace {

enum : int {
    KEY_BACKSPACE = 8, KEY_HOME = 3841, KEY_END = 3844, KEY_DELETE = 3846, KEY_PAGEUP = 3851,
    KEY_PAGEDOWN = 3852, KEY_LEFT = 3868, KEY_RIGHT = 3869, KEY_UP = 3870, KEY_DOWN = 3871,
    KEY_DPADUP = 7955, KEY_DPADDOWN = 7956, KEY_DPADLEFT = 7957, KEY_DPADRIGHT = 7958, KEY_CONFIRM = 7959,
    KEY_JOYA = 8032,
};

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
// old text back, IUP_CLOSE closes the dialog.
void AfterEdit(NQiupEdit* edit, Ihandle* e, int code, const std::string& before)
{
    auto action = qdCallbackAs<ActionKeyFn>(e, "ACTION");
    std::string now = edit->m_protected ? "..." : edit->GetText();
    int answer = action(e, code, now.data());
    if (answer == IUP_CLOSE)
        qdCloseDialogOf(edit);
    else if (answer == IUP_IGNORE)
        edit->SetText(before.c_str());
}

}  // namespace

int NQiupEdit::OnKey(int key, int down, uint32_t mods)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    if (!e || !Callback(e, "ACTION") || !down || !IsEditingKey(key, m_readonly != 0))
        return NQEdit::OnKey(key, down, mods);
    std::string before = GetText();
    int result = NQEdit::OnKey(key, down, mods);
    AfterEdit(this, e, key, before);
    return result;
}

int NQiupEdit::OnChar(int ch, int extra)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    if (!e || !Callback(e, "ACTION") || m_protected) {
        NQEdit::OnChar(ch, extra);
        return 1;
    }
    ch &= 0xff;
    if (ch == 27) {
        int answer = qdCallbackAs<ActionKeyFn>(e, "ACTION")(e, 27, const_cast<char*>(GetText()));
        if (answer == IUP_CLOSE)
            qdCloseDialogOf(this);
        else if (answer != IUP_IGNORE)
            NQEdit::OnChar(27, extra);
        return 1;
    }
    std::string before = GetText();
    NQEdit::OnChar(ch, extra);
    AfterEdit(this, e, ch, before);
    return 1;
}

QDComboWidget::QDComboWidget(CmdTarget* owner, NQWnd* parent) : NQChoice(owner, parent) {}

// Controls are navigation stops with a border; the widget kit's own
// classes set that themselves.
NQWnd* qdCreateWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent)
{
    switch (cls) {
    case QDW_LABEL: return new NQLabel("", owner, parent);
    case QDW_ICON: return new NQIcon(nullptr, owner, parent);
    case QDW_SEGMENTEDICON: return new NQSegmentedIcon(nullptr, owner, parent);
    case QDW_BUTTON: return new NQiupButton(owner, parent);
    case QDW_TOGGLE: return new NQButton("", owner, parent);
    case QDW_CONTROLLIST: return new NQiupList(owner, parent);
    case QDW_COMBO: return new QDComboWidget(owner, parent);
    case QDW_EDIT: return new NQiupEdit(owner, parent);
    case QDW_TEXTLIST: return new NQTextListbox(0, owner, parent);
    default: break;
    }
    auto* w = new QDWidget(cls, owner, parent);
    if (cls == QDW_CANVAS)
        w->SetFlags(w->m_flags | WF_FOCUSABLE | WF_BORDER);
    return w;
}

// ---- Class setters -----------------------------------------------------------------

namespace {

void Copy4(float* to, const float* from)
{
    memcpy(to, from, 4 * sizeof(float));
}

bool ButtonSetter(NQButton* b, QDSetter setter, const float* v, int n)
{
    switch (setter) {
    case QDS_UV: b->SetUV(v[0], v[1], v[2], v[3]); return n >= 4;
    case QDS_SEGMENTS: b->SetSegments(v[0], v[1], v[2], v[3]); return n >= 4;
    case QDS_GLOWBORDER: b->SetGlowBorder(v[0]); return true;
    case QDS_FRAMEWIDTH: b->SetBorder(v[0]); return true;
    case QDS_DISABLEDTEXTCOLOR: Copy4(b->m_disabledtextcolor, v); return n >= 4;
    case QDS_BACKCOLORS: {
        WndFloats record{const_cast<float*>(v)};
        b->SetProperty(PROP_BACKCOLOR, &record);
        return true;
    }
    default: return false;
    }
}

bool EditSetter(NQEdit* edit, QDSetter setter, const float* v, int)
{
    switch (setter) {
    case QDS_UV: edit->SetUV(v[0], v[1], v[2], v[3]); return true;
    case QDS_SEGMENTS: edit->SetSegments(v[0], v[1], v[2], v[3]); return true;
    case QDS_MARGINS:
        edit->m_leftmargin = v[0];
        edit->m_topmargin = v[1];
        edit->Layout();
        return true;
    case QDS_WORDWRAP: edit->SetMultiLine(true, v[0] == 2); return true;
    case QDS_PROTECTED:
        if (auto* own = dynamic_cast<NQiupEdit*>(edit))
            own->m_protected = own->m_protected || v[0] != 0;
        return true;
    case QDS_BORDERCOLOR: edit->SetBorderColor(v); return true;
    case QDS_BOXCOLOR: edit->SetBoxColor(v); return true;
    case QDS_ACTIVEBOXCOLOR: edit->SetActiveBoxColor(v); return true;
    default: return false;   // QDS_SCROLLBARSTYLE: the edit has no scroll bar yet
    }
}

bool ListSetter(NQListBox* list, QDSetter setter, const float* v, int)
{
    switch (setter) {
    case QDS_SPACING: list->SetSpacing(v[0]); return true;
    case QDS_BORDERCOLOR: list->SetBorderColor(v); return true;
    case QDS_MARGINS:
        list->m_marginx = v[0];
        list->m_marginy = v[1];
        list->SetSize(list->m_size[0], list->m_size[1]);
        return true;
    default: return false;
    }
}

bool ComboSetter(QDComboWidget* combo, QDSetter setter, const float* v, int)
{
    switch (setter) {
    case QDS_BORDERCOLOR: combo->SetBorderColor(v); return true;
    case QDS_SELCOLOR: Copy4(combo->m_selcolor, v); return true;
    case QDS_MARGINS:
        combo->m_margins[0] = v[0];
        combo->m_margins[1] = v[1];
        return true;
    case QDS_FOCUSEDBORDERCOLOR:
        Copy4(combo->m_focusedbordercolor, v);
        combo->m_hasfocusedbordercolor = true;
        return true;
    default: return false;
    }
}

bool TextListSetter(NQTextListbox* rows, QDSetter setter, const float* v, int n)
{
    switch (setter) {
    case QDS_SELCOLOR: rows->SetSelectionColor(v); return true;
    case QDS_UNFOCUSEDSELCOLOR: rows->SetInactiveSelectionColor(v); return true;
    default: return ListSetter(&rows->m_list, setter, v, n);
    }
}

bool ImageSetter(NQWnd* w, QDSetter setter, const float* v, int)
{
    if (auto* icon = dynamic_cast<NQIcon*>(w); icon && setter == QDS_UV) {
        icon->SetUV(v[0], v[1], v[2], v[3]);
        return true;
    }
    auto* segmented = dynamic_cast<NQSegmentedIcon*>(w);
    if (segmented && setter == QDS_UV)
        segmented->SetUV(v[0], v[1], v[2], v[3]);
    else if (segmented && setter == QDS_SEGMENTS)
        segmented->SetSegments(v[0], v[2], v[1], v[3]);   // the icon takes x0 x1 y0 y1
    return segmented != nullptr;
}

bool LabelSetter(NQLabel* label, QDSetter setter, const float* v, int)
{
    if (setter != QDS_WORDWRAP || !label->m_text)
        return false;
    label->m_text->SetWordWrap(v[0] != 0);
    label->SetPosition(label->m_pos[0], label->m_pos[1]);
    return true;
}

}  // namespace

void qdApplySetter(NQWnd* w, QDSetter setter, const float* values, int count)
{
    if (!w || count < 1)
        return;
    // Four-float setters get four floats; shorter inputs are never passed.
    float v[4] = {0, 0, 0, 0};
    memcpy(v, values, sizeof(float) * (count < 4 ? count : 4));
    if (auto* k = dynamic_cast<QDWidget*>(w))
        k->Set(setter, values, count);
    else if (auto* b = dynamic_cast<NQButton*>(w))
        ButtonSetter(b, setter, v, count);
    else if (auto* edit = dynamic_cast<NQEdit*>(w))
        EditSetter(edit, setter, v, count);
    else if (auto* list = dynamic_cast<NQListBox*>(w))
        ListSetter(list, setter, v, count);
    else if (auto* rows = dynamic_cast<NQTextListbox*>(w))
        TextListSetter(rows, setter, v, count);
    else if (auto* combo = dynamic_cast<QDComboWidget*>(w))
        ComboSetter(combo, setter, v, count);
    else if (auto* label = dynamic_cast<NQLabel*>(w))
        LabelSetter(label, setter, v, count);
    else
        ImageSetter(w, setter, v, count);
}

// ---- Owner commands as element callbacks --------------------------------------------

void qdCloseDialogOf(NQWnd* widget)
{
    Ihandle* e = qdWndLookupFindWnd(widget);
    if (e && !iupIsType(e, IUP_TYPE_DIALOG))
        e = IupGetDialog(e);
    if (!e || !e->handle)
        return;
    auto* dialog = static_cast<NQWnd*>(e->handle);
    if (dialog->m_kind != WK_DIALOG || !dialog->IsVisible())
        return;
    static_cast<GDialog*>(dialog)->HideDialog();
    NQWndManager::RemoveWindow(dialog);
    // A modal dialog that hides ends the nested loop its popup runs.
    if (dialog->m_flags & WF_MODAL) {
        dialog->SetFlags(dialog->m_flags & ~WF_MODAL);
        qdEndModalLoop();
    }
}

namespace {

// Raises a callback found by name with the element alone; IUP_CLOSE
// closes the dialog of the widget. The element is looked up again after
// the call, which may have destroyed it.
void RaiseAndClose(Ihandle* e, const char* name, NQWnd* widget)
{
    Icallback cb = Callback(e, name);
    if (cb && cb(e) == IUP_CLOSE)
        qdCloseDialogOf(widget);
}

Ihandle* RadioOf(Ihandle* e)
{
    for (Ihandle* p = e->parent; p; p = p->parent)
        if (iupIsType(p, IUP_TYPE_RADIO))
            return p;
    return nullptr;
}

int ToggleAction(Ihandle* e, NQWnd* widget, int state)
{
    auto action = qdCallbackAs<ActionIntFn>(e, "ACTION");
    int answer = action ? action(e, state) : IUP_DEFAULT;
    if (answer == IUP_CLOSE)
        qdCloseDialogOf(widget);
    return answer;
}

void ToggleClicked(Ihandle* e, NQWnd* widget)
{
    int state = static_cast<NQButton*>(widget)->GetState();
    Ihandle* radio = RadioOf(e);
    if (!radio) {
        ToggleAction(e, widget, state);
        return;
    }
    if (!state)
        return;
    auto* last = reinterpret_cast<Ihandle*>(iupGetOwnEnv(radio, "WIN_LASTTOGGLE"));
    if (last && last != e && qdIsValidHandle(last) && last->handle) {
        auto* lastWidget = static_cast<NQButton*>(static_cast<NQWnd*>(last->handle));
        lastWidget->SetState(0);
        ToggleAction(last, lastWidget, 0);
    }
    iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
    ToggleAction(e, widget, state);
}

}  // namespace

void qdButtonCommand(Ihandle* e, NQWnd* widget, int command)
{
    if (!e || !widget)
        return;
    if (command == CMD_CLICK) {
        if (iupIsType(e, IUP_TYPE_TOGGLE))
            ToggleClicked(e, widget);
        else if (iupIsType(e, IUP_TYPE_BUTTON))
            RaiseAndClose(e, "ACTION", widget);
    } else if (command == CMD_DRAG_START || command == CMD_LONG_PRESS) {
        if (Icallback drag = Callback(e, "BEGINDRAG_CB"))
            drag(e);
    }
}

namespace {

// The text of item n: the element's attribute named by the number.
char* ItemText(Ihandle* e, int n)
{
    return IupGetAttribute(e, std::to_string(n).c_str());
}

// ACTION(element, item text, item, state); true when it answered IUP_CLOSE.
bool ListAction(Ihandle* e, char* text, int item, int state)
{
    auto action = qdCallbackAs<ActionListFn>(e, "ACTION");
    return action && action(e, text, item, state) == IUP_CLOSE;
}

bool ListAction(Ihandle* e, int item, int state)
{
    return ListAction(e, ItemText(e, item), item, state);
}

// A drop-down's own text of item n (1-based); null beyond its items.
char* ChoiceText(NQWnd* list, int n)
{
    auto* choice = dynamic_cast<NQChoice*>(list);
    if (!choice || n < 1 || static_cast<size_t>(n) > choice->m_items.size())
        return nullptr;
    return choice->m_items[n - 1].data();
}

// Every mark that flips between the previous and the new selection text.
bool MultipleSelection(Ihandle* e, const std::string& before, const std::string& now, bool hadBefore)
{
    for (size_t i = 0; i < now.size(); ++i) {
        char mark = now[i];
        if (mark != '+' && mark != '-')
            continue;
        bool flipped = hadBefore ? i < before.size() && before[i] != mark && (before[i] == '+' || before[i] == '-')
                                 : mark == '+';
        if (flipped && ListAction(e, static_cast<int>(i) + 1, mark == '+' ? 1 : 0))
            return true;
    }
    return false;
}

bool SingleSelection(Ihandle* e, const std::string& before, const std::string& now, bool hadBefore, int command)
{
    int previous = 0, current = 0;
    if (command != CMD_ROW_DCLICK && hadBefore && qdReadInt(before.c_str(), &previous) && previous >= 1 &&
        ListAction(e, previous, 0))
        return true;
    return qdReadInt(now.c_str(), &current) && current >= 1 &&
           ListAction(e, current, command == CMD_ROW_DCLICK ? 2 : 1);
}

void SelectionChanged(Ihandle* e, NQWnd* list, int command, int64_t argument)
{
    const char* stored = iupGetOwnEnv(e, "QD_LISTSEL");
    bool hadBefore = stored != nullptr;
    std::string before = stored ? stored : "";
    std::string now;
    if (dynamic_cast<NQListBox*>(list)) {
        now = std::to_string(argument + 1);
    } else {
        // The text list's selection as its widget holds it now.
        const char* value = qdGetAttribute(e, "VALUE");
        now = value ? value : "";
    }
    bool close = false;
    if (Callback(e, "ACTION"))
        close = Is(IupGetAttribute(e, "MULTIPLE"), "YES") ? MultipleSelection(e, before, now, hadBefore)
                                                          : SingleSelection(e, before, now, hadBefore, command);
    if (!qdIsValidHandle(e))
        return;
    iupStoreEnv(e, "QD_LISTSEL", now.c_str());
    if (close)
        qdCloseDialogOf(list);
}

}  // namespace

int qdListCommand(Ihandle* e, NQWnd* list, int command, int64_t argument)
{
    if (!e || !iupIsType(e, IUP_TYPE_LIST))
        return 0;
    int item = qdSat(static_cast<long long>(argument) + 1);
    switch (command) {
    case CMD_ROW_CLICK:
    case CMD_ROW_DCLICK:
        SelectionChanged(e, list, command, argument);
        return 0;
    case CMD_SEL_LEAVE:
    case CMD_SEL_CHANGE:
        if (ListAction(e, ChoiceText(list, item), item, command == CMD_SEL_CHANGE ? 1 : 0))
            qdCloseDialogOf(list);
        return 0;
    case CMD_ROW_DRAG: {
        auto drag = qdCallbackAs<ActionIntFn>(e, "BEGINDRAG_CB");
        return drag ? drag(e, static_cast<int>(argument & 0xffff) + 1) : 0;
    }
    default:
        return 0;
    }
}
