// The widget made for each element class and the map-time class setters
// (see qdwidgets.h). The controls' own widgets live in qd_controls.cpp, the
// canvas and the owner-command routines in qd_events.cpp.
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

// Only forwards to NQChoice; the combo's own fields keep their in-class defaults (zeros, no
// focused border colour) until ComboSetter fills them at map time.
QDComboWidget::QDComboWidget(CmdTarget* owner, NQWnd* parent) : NQChoice(owner, parent) {}

// Controls are navigation stops with a border; the widget kit's own
// classes set that themselves.
NQWnd* qdCreateWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent)
{
    // Each class maps to one widget type, and QDW_FRAME falls out of the switch to the plain
    // GWindow below, as does any value outside the enum, so every call yields a new widget.
    switch (cls) {
    case QDW_LABEL: return new NQLabel("", owner, parent);
    case QDW_ICON: return new NQIcon(nullptr, owner, parent);
    case QDW_SEGMENTEDICON: return new NQSegmentedIcon(nullptr, owner, parent);
    case QDW_BUTTON: return new NQiupButton(owner, parent);
    // A toggle gets a plain NQButton, not the NQiupButton that buttons get, so it has none of
    // NQiupButton's key overrides.
    case QDW_TOGGLE: return new NQButton("", owner, parent);
    case QDW_CONTROLLIST: return new NQiupList(owner, parent);
    case QDW_COMBO: return new QDComboWidget(owner, parent);
    case QDW_EDIT: return new NQiupEdit(owner, parent);
    case QDW_TEXTLIST: return new NQTextListbox(0, owner, parent);
    case QDW_CANVAS: return new NQCanvas(0x8000001, owner, parent);
    case QDW_FRAME: break;
    }
    return new GWindow(owner, parent);
}

// Mirrors qdCreateWidget through dynamic_cast, so derived widgets also match: an NQiupButton
// passes for both QDW_BUTTON and QDW_TOGGLE, an NQiupList as an NQListBox and an NQiupEdit as an
// NQEdit.
bool qdIsWidgetOfClass(NQWnd* w, QDWidgetClass cls)
{
    switch (cls) {
    case QDW_LABEL: return dynamic_cast<NQLabel*>(w) != nullptr;
    case QDW_ICON: return dynamic_cast<NQIcon*>(w) != nullptr;
    case QDW_SEGMENTEDICON: return dynamic_cast<NQSegmentedIcon*>(w) != nullptr;
    case QDW_BUTTON: case QDW_TOGGLE: return dynamic_cast<NQButton*>(w) != nullptr;
    case QDW_CONTROLLIST: return dynamic_cast<NQListBox*>(w) != nullptr;
    case QDW_COMBO: return dynamic_cast<QDComboWidget*>(w) != nullptr;
    case QDW_EDIT: return dynamic_cast<NQEdit*>(w) != nullptr;
    case QDW_TEXTLIST: return dynamic_cast<NQTextListbox*>(w) != nullptr;
    case QDW_CANVAS: return dynamic_cast<NQCanvas*>(w) != nullptr;
    case QDW_FRAME: return dynamic_cast<GWindow*>(w) != nullptr;
    }
    // Reached only for a value outside the enum.
    return false;
}

// ---- Class setters -----------------------------------------------------------------

namespace {

// Always copies four floats; callers pass the zero-padded four-float buffer from qdApplySetter, so
// this stays inside it even when fewer values were given.
void Copy4(float* to, const float* from)
{
    memcpy(to, from, 4 * sizeof(float));
}

// The return value says whether the setter applied with enough values, but qdApplySetter discards
// it; with two values, SetUV still runs and gets zeros for v[2] and v[3] from the padding.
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
    // A setter the button lacks does nothing.
    default: return false;
    }
}

// The count is not used here, so four-value setters read the zero padding when fewer values came.
bool EditSetter(NQEdit* edit, QDSetter setter, const float* v, int)
{
    switch (setter) {
    case QDS_UV: edit->SetUV(v[0], v[1], v[2], v[3]); return true;
    case QDS_SEGMENTS: edit->SetSegments(v[0], v[1], v[2], v[3]); return true;
    // Only the left and top margins are stored (x into left, y into top), then the edit lays
    // itself out again with them.
    case QDS_MARGINS:
        edit->m_leftmargin = v[0];
        edit->m_topmargin = v[1];
        edit->Layout();
        return true;
    // The first argument is always true; only the value 2 makes the second one true.
    case QDS_WORDWRAP: edit->SetMultiLine(true, v[0] == 2); return true;
    case QDS_PROTECTED:
        // The flag only latches on: a later 0 leaves a protected field protected, and an edit that
        // is not an NQiupEdit ignores the setter but still reports it handled.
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
    // After the margins change, the list is sized again to its own current size so it lays itself
    // out with the new margins.
    case QDS_MARGINS:
        list->m_marginx = v[0];
        list->m_marginy = v[1];
        list->SetSize(list->m_size[0], list->m_size[1]);
        return true;
    default: return false;
    }
}

// Stores the values only, for the popup to use later; the flag marks a focused border colour as
// given, so an all-zero colour can be told from none set.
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

// Selection colours go to the text listbox itself; every other setter goes to its embedded m_list,
// so spacing, border colour and margins land there.
bool TextListSetter(NQTextListbox* rows, QDSetter setter, const float* v, int n)
{
    switch (setter) {
    case QDS_SELCOLOR: rows->SetSelectionColor(v); return true;
    case QDS_UNFOCUSEDSELCOLOR: rows->SetInactiveSelectionColor(v); return true;
    default: return ListSetter(&rows->m_list, setter, v, n);
    }
}

// The fallback for widgets that no other setter matched: a plain icon takes only UV, a segmented
// icon takes UV and SEGMENTS, and the result is true for any setter on a segmented icon.
bool ImageSetter(NQWnd* w, QDSetter setter, const float* v, int)
{
    if (auto* icon = dynamic_cast<NQIcon*>(w); icon && setter == QDS_UV) {
        icon->SetUV(v[0], v[1], v[2], v[3]);
        return true;
    }
    auto* segmented = dynamic_cast<NQSegmentedIcon*>(w);
    // The values come as x0 y0 x1 y1 and are reordered for the icon: values 1, 2, 3, 4 reach
    // SetSegments as 1, 3, 2, 4.
    if (segmented && setter == QDS_UV)
        segmented->SetUV(v[0], v[1], v[2], v[3]);
    else if (segmented && setter == QDS_SEGMENTS)
        segmented->SetSegments(v[0], v[2], v[1], v[3]);   // the icon takes x0 x1 y0 y1
    return segmented != nullptr;
}

// Acts only on WORDWRAP and only when the label has a text object, where any nonzero value (2 as
// well as 1) turns wrapping on; setting the position again at the current spot makes the label
// place its text anew.
bool LabelSetter(NQLabel* label, QDSetter setter, const float* v, int)
{
    if (setter != QDS_WORDWRAP || !label->m_text)
        return false;
    label->m_text->SetWordWrap(v[0] != 0);
    label->SetPosition(label->m_pos[0], label->m_pos[1]);
    return true;
}

}  // namespace

// The first dynamic_cast that matches picks the setter family and the rest are not tried; the
// setters' results are discarded.
void qdApplySetter(NQWnd* w, QDSetter setter, const float* values, int count)
{
    // A null widget or no values at all leaves the widget untouched.
    if (!w || count < 1)
        return;
    // Four-float setters get four floats; shorter inputs are never passed.
    float v[4] = {0, 0, 0, 0};
    // Copies at most four values: with count 2, v becomes {a, b, 0, 0}, and with count 6 only the
    // first four are kept.
    memcpy(v, values, sizeof(float) * (count < 4 ? count : 4));
    if (auto* b = dynamic_cast<NQButton*>(w))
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
