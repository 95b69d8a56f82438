// What the UI driver uses of pieces that come later, and the stand-ins that
// serve until they arrive:
//
//   widget kit     the frame widget class. The stand-in widget QDWidget
//                  serves frame elements and records
//                  what the driver hands it through the property protocol
//                  and the class setters (QDSetter).
//   rich elements  the game's element classes but tabs, sbox, cbox and
//                  matrix (registered with the class defaults), tree node
//                  attributes in the element's own table, tree node ids in
//                  a map.
//   client layer   the display size class, the pointer position.
//
// When a piece arrives, its own header and definitions replace the matching
// lines here. The widget kit's classes that have arrived replace QDWidget
// for their elements (qdwidgets.h). Game thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "nq/nqiface/gdialog.h"

// ---- Bitmap font ------------------------------------------------------------------
//
// The widget kit's AFont serves the driver: fonts by face name, the default
// font, size blocks and glyphs.
#include "nq/nqiface/afont.h"

// ---- Widgets ----------------------------------------------------------------------

// The widget classes the driver creates.
enum QDWidgetClass {
    QDW_LABEL, QDW_ICON, QDW_SEGMENTEDICON, QDW_BUTTON, QDW_TOGGLE, QDW_CONTROLLIST, QDW_COMBO,
    QDW_TEXTLIST, QDW_EDIT, QDW_CANVAS, QDW_FRAME, QDW_MENU,
};

// The setters of the widget classes that the property protocol does not
// carry (SetUV, SetSegments, SetBorderColor, the canvas's scroll bars ...),
// as the driver calls them at map time. Colours are linear RGBA.
enum QDSetter {
    QDS_UV,                    // u0 v0 u1 v1: the texture rectangle
    QDS_SEGMENTS,              // x0 y0 x1 y1: the nine-slice centre
    QDS_MARGINS,               // x y: a list or edit lays itself out again
    QDS_WORDWRAP,              // 0 off, 1 on, 2 on with wrapped lines indented
    QDS_SPACING,               // list rows
    QDS_PROTECTED,             // 1: an edit answers "..." for its text
    QDS_SCROLLBARSTYLE,        // an edit's scroll bars
    QDS_GLOWBORDER,            // a button's glow border width
    QDS_FRAMEWIDTH,            // a button's frame width
    QDS_FRAMESTYLE,            // a frame's style and variant (100: nine-slice)
    QDS_DRAWCENTER,            // 1: a nine-slice frame draws its centre
    QDS_BORDERCOLOR,
    QDS_FOCUSEDBORDERCOLOR,
    QDS_BOXCOLOR,
    QDS_ACTIVEBOXCOLOR,        // an edit's box under the pointer
    QDS_SELCOLOR,
    QDS_UNFOCUSEDSELCOLOR,
    QDS_DISABLEDTEXTCOLOR,
    QDS_BACKCOLORS,            // a button's three background colours
};

// Records the properties set on it: the last value of each code as text
// (numbers "%g", colours and vectors as their floats joined by blanks) and
// the items added. Colours are answered by GetProperty as records. The
// class setters are recorded the same way, by QDSetter.
class QDWidget : public NQWnd {
public:
    QDWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent);
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    // The recorded value of a code, "" when never set.
    std::string Property(int code) const;
    bool HasProperty(int code) const { return m_props.count(code) != 0; }

    void Set(QDSetter setter, std::initializer_list<double> values);
    void Set(QDSetter setter, const float* values, int count);
    void SetText(QDSetter setter, const char* text);
    // The last call's numbers ("%g" joined by blanks) or text; "" when never
    // called.
    std::string Setter(QDSetter setter) const;
    bool HasSetter(QDSetter setter) const { return m_setters.count(setter) != 0; }
    // The last call's numbers; null when never called.
    const std::vector<double>* Values(QDSetter setter) const;

    QDWidgetClass m_class;
    std::vector<std::string> m_items;   // PROP_ADD_ITEM, emptied by PROP_CLEAR_ITEMS
    float m_insets[4];                  // frame insets: left, top, right, bottom
    std::vector<int> m_selected;        // every PROP_SELECTED value, in order

private:
    void Record(QDSetter setter, std::vector<double> values);

    std::map<int, std::string> m_props;
    std::map<int, std::vector<float>> m_records;
    std::map<int, std::string> m_setters;
    std::map<int, std::vector<double>> m_setvalues;
};

// A new widget of the class: the widget kit's class where it exists (see
// qdwidgets.h), else the stand-in QDWidget.
NQWnd* qdCreateWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent);

// ---- Later driver parts and the client ----------------------------------------------

// The platform's display size class (1 smallest); 3 here.
int GetDisplaySizeClass();
// The last pointer position in user-interface pixels (the client's window
// events); 0, 0 here.
float GetMouseX();
float GetMouseY();

// ---- Forgotten elements -----------------------------------------------------------

// An element leaving the set of live elements no longer holds tree node ids.
struct Ihandle;
void qdForgetElement(Ihandle* e);
