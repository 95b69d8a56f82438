// The element widgets the driver makes on top of the widget kit, the
// routines that turn their owner commands into element callbacks, and the
// map-time class setters.
//
//   element            widget
//   label              NQLabel; with IMAGE an NQIcon, with a valid
//                      SEGMENTED an NQSegmentedIcon
//   button             NQiupButton (NQButton with K_ANY)
//   toggle             NQButton
//   text, multiline    NQiupEdit (NQEdit with ACTION, K_ANY and protection)
//   control list       NQiupList (NQListBox with K_ANY; rows are the
//                      children's widgets)
//   drop-down list     QDComboWidget (an NQChoice with the popup's row
//                      count and its colours)
//   other list         NQTextListbox
//   the others         the stand-in QDWidget (qdseams.h)
//
// Clicks, selections and drags reach the elements as owner commands of the
// widget's parent dialog (qdButtonCommand, qdListCommand). Game thread only.
#pragma once

#include <cstdint>

#include "iup/iup.h"
#include "iup/qdseams.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqlistbox.h"

class NQiupButton : public NQButton {
public:
    NQiupButton(CmdTarget* owner, NQWnd* parent);
    int OnChar(int ch, int extra) override;
    // K_ANY first on presses; any answer but IUP_CONTINUE ends the key
    // (IUP_IGNORE as not handled).
    int OnKey(int key, int down, uint32_t mods) override;
};

class NQiupList : public NQListBox {
public:
    NQiupList(CmdTarget* owner, NQWnd* parent);
    int OnChar(int ch, int extra) override;
    int OnKey(int key, int down, uint32_t mods) override;
};

class NQiupEdit : public NQEdit {
public:
    NQiupEdit(CmdTarget* owner, NQWnd* parent);
    // A protected field answers PROP_VALUE with "..." ("" when empty).
    int GetProperty(int code, void* out) override;
    // ACTION(element, character, new text) after each typed character;
    // IUP_IGNORE puts the old text back, IUP_CLOSE closes the dialog.
    int OnChar(int ch, int extra) override;
    // ACTION(element, key, new text) after each editing key.
    int OnKey(int key, int down, uint32_t mods) override;

    bool m_protected = false;   // only switched on
};

// The drop-down list's widget: an NQChoice that keeps what the popup will
// use (its row count and colours). Colours are linear RGBA.
class QDComboWidget : public NQChoice {
public:
    QDComboWidget(CmdTarget* owner, NQWnd* parent);
    float m_visibleitems = 0;
    float m_margins[2] = {0, 0};   // MARGINX, MARGINY
    float m_selcolor[4] = {0, 0, 0, 0};
    float m_focusedbordercolor[4] = {0, 0, 0, 0};
    bool m_hasfocusedbordercolor = false;
};

// The element's callback named by its attribute, as the function type the
// callback is raised with (callbacks are stored as Icallback); null when
// there is none.
template <typename Fn>
Fn qdCallbackAs(Ihandle* e, const char* name)
{
    Icallback cb = e ? IupGetFunction(IupGetAttribute(e, name)) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(cb));
}

// A class setter of the map step: the real widget's setter, or the
// stand-in's record. Setters a widget does not have are skipped.
void qdApplySetter(NQWnd* widget, QDSetter setter, const float* values, int count);

// The owner commands of a button or toggle (128 click, 130 drag start,
// 176 long press) as element callbacks.
void qdButtonCommand(Ihandle* e, NQWnd* widget, int command);
// The owner commands of a list (117 selection, 121 activation, 145/146 a
// drop-down's step, 168 row drag) as element callbacks; the result of
// BEGINDRAG_CB for 168, else 0.
int qdListCommand(Ihandle* e, NQWnd* list, int command, int64_t argument);
// Hides the dialog that holds the widget (or the widget's own dialog) and
// takes it out of the window manager, when it and all above it are shown.
void qdCloseDialogOf(NQWnd* widget);
