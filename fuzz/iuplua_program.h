// The byte program of fuzz/iuplua_fuzz.cpp, shared with its seed maker
// (tools/fuzzseeds/iuplua_seeds.cpp).
//
// An input is a sequence of steps of kStepSize bytes, at most kMaxSteps of
// them (a shorter tail is dropped); kSetBytes takes the bytes of its value
// from after its own five:
//
//   +----+---+---+---+---+
//   | op | a | b | c | d |   op: Op, taken modulo kOpCount
//   +----+---+---+---+---+
//
// a, b (and for a few ops c) are slots: small handles into the list of
// elements the program made, a slot number modulo kSlots. A step whose slot
// holds no live element does nothing. Every element made is known by the
// name "(iupluaauto <slot + 1>)", the form a matrix cell embeds; a step that
// names an element picks it among the live ones. Table indexes (kinds,
// attributes, values, callbacks, bodies) are taken modulo their table's
// size; '#' in a name or value is replaced by a small number made from d.
//
// Programs run at the harness's length limit: give -max_len (4096 fills
// kMaxSteps) and -len_control=0 when running the target, or libFuzzer keeps
// near the largest seed's length for most of the run.
//
// A popup's loop runs frames until its end flag is raised, as the game's
// does: each frame is the program's next step; when the program has no
// steps left for it, the player hides the popped-up dialog each frame. A
// loop ends once its dialog is hidden or destroyed, whatever showed, moved
// or popped the dialog up since: a loop that gets a frame while its dialog
// is hidden or destroyed is a finding, and so is one that a few hides of
// its dialog do not end, and a popped-up dialog whose MAP_CB has not run
// when its loop's first frame starts. A refused matrix cell that took its
// element from its parent is a finding, and so is a click that no longer
// reaches the harness's probe (kProbe). Without a callback run meanwhile,
// so is a VALUE of a mapped zbox (not sliding) that leaves two layers
// showing where only the layer it showed was before, and an iup.Destroy
// (kDestroy) that frees a menu held by a submenu or a box that lives on
// outside what went.
//
// Tables grow at their ends. An index is taken modulo its table's size, so
// a byte at or past a table's old size changes meaning when the table
// grows: a regression input kept with such a byte is written with the index
// it had (fuzz/regressions/iuplua/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace iupluaprogram {

constexpr size_t kStepSize = 5;
constexpr int kMaxSteps = 820;  // about what -max_len=4096 holds
constexpr int kSlots = 48;

enum Op : uint8_t {
    kCreate,        // slot a = iup.<kKinds[b]>{...}; c: a single child's slot (tabs: c and c + 1)
    kAppend,        // iup.Append(slot a, slot b)
    kDetach,        // iup.Detach(slot a)
    kDestroy,       // iup.Destroy(slot a)
    kSetAttribute,  // slot a: attribute b of its kind = value c (d fills '#')
    kGetAttribute,  // slot a: attribute b of its kind is read
    kSetCallback,   // slot a: callback b (kCallbacks) runs kBodies[c] on slot d
    kSetOwner,      // iup.SetOwner(slot a, slot b)
    kMap,           // iup.Map(slot a's dialog)
    kShow,          // iup.ShowXY(slot a's dialog, b, c)
    kPopup,         // iup.Popup(slot a's dialog or menu, b, c): the next steps run as its loop
    kHide,          // iup.Hide(slot a)
    kRefresh,       // iup.Refresh(slot a)
    kFocus,         // iup.SetFocus(slot a)
    kCapture,       // b odd: iup.SetCapture(slot a), else iup.ReleaseCapture
    kMouseMove,     // the pointer moves to slot a's widget + (b, c) - 16, flags d
    kMouseButton,   // button change (buttons b) at slot a's widget + (c, d) - 16
    kKey,           // key a (down when b is odd, modifiers c) to the focus holder
    kClick,         // slot a's dialog hears a click of slot a's widget; tabs: the pointer clicks tab b
    kDraw,          // every window is drawn on the headless driver
    kMatrixCell,    // iup.MatrixSetCell(slot a, b % 8, c % 8, kValues[d] with '#' d - 16)
    kSetName,       // iup.SetHandle("(iupluaauto <b % 10>)", slot a): a matrix cell may embed it
    kSetBytes,      // slot a: attribute b (c fills '#') = the next d % 64 bytes of the input
    kSetNamed,      // slot a: kNamingAttributes[b] = the name of the live element c picks (d fills '#')
    kGesture,       // pointer gesture Gesture(b % 8) at slot a's widget (see Gesture below), from (c, d)
    kTick,          // animations advance (b % 64 + 1) hundredths of a second, c % 8 + 1 times; d odd: drawn
    kAnimate,       // iup.Animate(slot a) to (b - 64, c - 64), d: size, duration and easing
    kDragDrop,      // c odd: iup.CancelDragDrop(); else iup.DoDragDrop(value, slot a, b % 8)
    kResize,        // slot a's dialog: RASTERSIZE (b + 1) * 4 x (c + 1) * 4, then iup.Refresh
    kDeepen,        // slot a = c + 1 + (d odd ? 128 : 0) nested boxes (kBoxKinds by d / 2) around slot b's element
    kForceVisible,  // d odd: iup.EndForceControlVisible(slot a), else iup.ForceControlVisible(slot a, b, b + c)
    kClickItem,     // a click (d odd: a double click) on item b % 8 + 1 of list slot a, c: x inside the list
    kNest,          // slot a = tabs (d & 1: a zbox) of pages slot b, slot c (see Nest below)
    kLayer,         // slot a (tabs, zbox): VALUE names child b % count (see kLayerSlide* for d)
    kDialogCallback,  // slot a: kDialogCallbacks[b] runs kDialogActions[c] on its dialog (d odd: slot d / 2's)
    kDialogLink,    // PARENTDIALOG names among the dialogs of slots a, b, c (d % 4: kLink*), then d / 4 % 8: kLinkThen*
    kMenuPopup,     // slot a's dialog: MENU names slot b's menu (d & kMenuKept: kept), then slot c's menu pops up (d % 4)
    kCellElement,   // matrix slot a: cell (d / 4 % 8 + 1):(c % 8 + 1) names slot b's element (d % 4: its parent's, ...)
    kForeignStub,   // slot a: a callback attribute set to the stub of kind kKinds[b] and callback c (see below)
    kProbe,         // the harness's probe: a click on a button of a dialog it shows on top runs the button's ACTION
    kOpCount
};

// kDialogLink: the names set (X -> Y: X's PARENTDIALOG names Y), each slot
// standing for its dialog (a dialog nested in another is its own).
enum DialogLink : uint8_t {
    kLinkChain,   // a -> b
    kLinkPair,    // a -> b, b -> a
    kLinkThree,   // a -> b, b -> c
    kLinkCycle,   // a -> b, b -> c, c -> a
};
// What is then done to slot a's dialog: nothing, iup.Show, iup.ShowXY,
// iup.Map, iup.Popup (its loop runs the next steps), VISIBLE YES, and
// iup.Message with the global PARENTDIALOG naming it (the message is
// popped up; its loop runs the next steps, then the player hides it).
enum DialogLinkThen : uint8_t {
    kLinkThenNothing, kLinkThenShow, kLinkThenShowXY, kLinkThenMap, kLinkThenPopup, kLinkThenVisible,
    kLinkThenMessage,
};

// kMenuPopup: d % 4 is when slot c's menu pops up (iup.Popup): after slot
// a's dialog is shown, from its MAP_CB or its SHOW_CB as the dialog is
// shown (slot a must be the dialog itself; else after the show), or with
// no show. MENU is left as it is when d has kMenuKept.
enum MenuPopupWhen : uint8_t { kMenuAfterShow, kMenuFromMapCb, kMenuFromShowCb, kMenuNoShow };
constexpr int kMenuKept = 4;

// kCellElement: d % 4 picks the element the cell names: slot b's own, its
// parent, its parent's parent, or its dialog's first child. The matrix
// first gets the lines and columns the cell needs.
enum CellTarget : uint8_t { kCellSelf, kCellParent, kCellGrandparent, kCellDialogChild };

// kForeignStub: the stub registered for kind kKinds[b % kKindCount] and the
// callback kCallbacks[c] (one of that kind's own when it has not that one)
// is named in slot a's attribute of that callback (the callback's name in
// upper case); before that, when slot a's kind has a callback of that name,
// its own stub runs kBodies[d] there. A kind's own stub is what a script
// sets; another kind's may take arguments of other types.

// The harness's probe (kProbe, and once after the last step of every
// input): with no popup loop running, no drag and no capture the script
// set, the harness shows a dialog of its own with one button; when that
// button is shown and the topmost widget at its middle, the pointer clicks
// it (up to three times: a press outside an open menu closes the menu). A
// button that gets none of the clicks is a finding: the UI takes no input.

// kNest: slot a = iup.tabs (d & kNestZbox: iup.zbox) whose first page is
// slot b's element and second slot c's, when they have no parent; an empty
// slot b gets a label, an empty slot c a dialog around a label: a dialog
// nested in a page the tabs or the zbox show only when it becomes current.
// A page is put in a frame first when d has its kNestFrame bit. A zbox
// shows its first layer (d & kNestSecond: its second), SLIDE YES when d &
// kNestSlide.
constexpr int kNestZbox = 1, kNestFrameFirst = 2, kNestFrameSecond = 4, kNestSecond = 8, kNestSlide = 16;

// kLayer: d % 4 is what SLIDE is set to before VALUE: kept, YES or NO.
enum LayerSlide : uint8_t { kLayerSlideKept, kLayerSlideYes, kLayerSlideNo };

// kDialogCallback: the callbacks a popup raises itself (b picks one; an
// element without it takes the next one it has) and what they do to the
// dialog (c picks one; its Lua body in the driver script is "dlg" + name).
constexpr std::string_view kDialogCallbacks[] = {"map_cb", "getfocus_cb", "killfocus_cb", "caret_cb", "show_cb"};
constexpr std::string_view kDialogActions[] = {
    "nothing",    // answers the default
    "show",       // iup.Show(dialog)
    "move",       // iup.ShowXY(dialog) to a place 24 pixels on
    "popup",      // iup.Popup(dialog)
    "hide",       // iup.Hide(dialog)
    "destroy",    // iup.Destroy(dialog)
    "visible",    // VISIBLE YES on the dialog
    "invisible",  // VISIBLE NO on the dialog
};

// The element kinds a program makes (iup.<kind>{...}).
constexpr std::string_view kKinds[] = {
    "button", "canvas", "dialog", "fill", "frame", "hbox", "item", "label", "list", "menu",
    "multiline", "radio", "separator", "submenu", "text", "toggle", "vbox", "zbox", "tree", "navmap",
    "progressbar", "modelview", "joystick", "matrix", "sbox", "cbox", "tabs", "image",
};
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

// kGesture: b % 8 picks the gesture, b & 8 anchors it at the widget's
// top-right corner instead of its top-left, b / 16 * 8 - 64 is a drag's
// distance on both axes; the pointer starts at the anchor moved (c, d) into
// the widget.
enum Gesture : uint8_t {
    kGestureMove,
    kGestureClick,        // left button down and up
    kGestureDoubleClick,  // a click, then a second press marked double
    kGestureWheelUp,
    kGestureWheelDown,
    kGestureRightClick,
    kGestureDrag,         // down, moved by the distance, up
    kGestureHold,         // down and moved by the distance; the button stays down
};
constexpr int kGestureRight = 8;

// The kinds kDeepen nests: d / 2 % 8 picks the first, and with d / 16 odd
// the levels take the kinds after it in turn.
constexpr std::string_view kBoxKinds[] = {"vbox", "hbox", "frame", "zbox", "radio", "sbox", "cbox", "tabs"};

// Attributes that name an element (kSetNamed); "#:#" is a matrix cell,
// line d % 8, column d / 8 % 8 + 1, which embeds the element.
constexpr std::string_view kNamingAttributes[] = {
    "MENU", "DEFAULTENTER", "DEFAULTESC", "STARTFOCUS", "PARENTDIALOG", "VALUE", "#:#", "TABTITLE", "IMAGE",
};

// Attributes by kind: "*" rows apply to every kind. '#' in a name is a
// number from -1 to 8.
struct KindAttribute {
    std::string_view kind;
    std::string_view name;
};
constexpr KindAttribute kAttributes[] = {
    {"*", "VISIBLE"}, {"*", "ACTIVE"}, {"*", "TITLE"}, {"*", "VALUE"}, {"*", "SIZE"}, {"*", "RASTERSIZE"},
    {"*", "EXPAND"}, {"*", "FONT"}, {"*", "BGCOLOR"}, {"*", "FGCOLOR"}, {"*", "MARGIN"}, {"*", "GAP"},
    {"*", "ALIGNMENT"}, {"*", "IMAGE"}, {"*", "CURSOR"}, {"*", "READONLY"}, {"*", "SCROLLBAR"},
    {"*", "TABSTOP"}, {"*", "3DMODE"}, {"*", "POSX"}, {"*", "POSY"}, {"*", "NC"},
    {"dialog", "X"}, {"dialog", "Y"}, {"dialog", "FULLSCREEN"}, {"dialog", "CENTERED"}, {"dialog", "MENU"},
    {"dialog", "sortOrder"}, {"dialog", "MENUBOX"}, {"dialog", "RESIZE"},
    {"dialog", "SHRINK"}, {"dialog", "BORDER"}, {"dialog", "TOPMOST"},
    {"matrix", "NUMLIN"}, {"matrix", "NUMCOL"}, {"matrix", "ADDLIN"}, {"matrix", "ADDCOL"},
    {"matrix", "DELLIN"}, {"matrix", "DELCOL"}, {"matrix", "MARKED"}, {"matrix", "MARK_MODE"},
    {"matrix", "NUMLIN_VISIBLE"}, {"matrix", "NUMCOL_VISIBLE"}, {"matrix", "SHOW"},
    {"matrix", "VSCROLLVISIBILITY"}, {"matrix", "WIDTH#"}, {"matrix", "HEIGHT#"}, {"matrix", "ALIGNMENT#"},
    {"matrix", "#:#"}, {"matrix", "BGCOLOR#:#"}, {"matrix", "FGCOLOR#:#"},
    {"tree", "ADDBRANCH#"}, {"tree", "ADDLEAF#"}, {"tree", "ADDEXPANDED"}, {"tree", "DELNODE#"},
    {"tree", "NAME#"}, {"tree", "KIND#"}, {"tree", "STATE#"}, {"tree", "DEPTH#"}, {"tree", "PARENT#"},
    {"tree", "COLOR#"}, {"tree", "IMAGE#"}, {"tree", "SETTOP"},
    {"list", "#"}, {"list", "MULTIPLE"}, {"list", "REPOPULATELIST"}, {"list", "DROPDOWN"}, {"list", "CONTROL"},
    {"list", "APPEND"}, {"list", "INSERT"}, {"list", "APPENDITEM"}, {"list", "INSERTITEM#"},
    {"list", "REMOVEITEM"}, {"list", "VISIBLE_ITEMS"}, {"list", "SPACING"},
    {"text", "CARET"}, {"text", "SELECTION"}, {"text", "APPEND"}, {"text", "INSERT"},
    {"multiline", "CARET"}, {"multiline", "SELECTION"}, {"multiline", "APPEND"}, {"multiline", "INSERT"},
    {"text", "SELECTEDTEXT"}, {"multiline", "SELECTEDTEXT"}, {"list", "SELECTEDTEXT"},
    {"zbox", "SLIDE"}, {"radio", "VALUE"},
    {"tabs", "TABTYPE"}, {"tabs", "REPAINT"}, {"tabs", "VALUEPOS"}, {"tabs", "TABTITLE#"},
    {"matrix", "EDITMODE"}, {"matrix", "FOCUS_CELL"},
    {"sbox", "DIRECTION"}, {"sbox", "COLOR"},
    {"cbox", "REFRESH"},
    {"progressbar", "MINVALUE"}, {"progressbar", "MAXVALUE"}, {"progressbar", "ALTVALUE"},
    {"progressbar", "MODE"}, {"progressbar", "SEGMENTED"}, {"progressbar", "TYPE"}, {"progressbar", "UV"},
    {"navmap", "CLICKEDID"}, {"navmap", "COLOR"}, {"navmap", "CURRENTID"}, {"navmap", "LOCK"},
    {"navmap", "SECTORMAP"}, {"navmap", "UNIMAP"},
    {"modelview", "MODE"}, {"modelview", "REPLACEMENTMATERIALSUFFIX"},
    {"joystick", "LEFTDEAD"}, {"joystick", "RIGHTDEAD"},
};

// The rows of kAttributes that apply to kind: their count, and the name of
// row i among them (i taken modulo the count).
constexpr bool AppliesTo(const KindAttribute& row, std::string_view kind)
{
    return row.kind == "*" || row.kind == kind;
}
constexpr int AttributeCount(std::string_view kind)
{
    int count = 0;
    for (const KindAttribute& row : kAttributes)
        count += AppliesTo(row, kind);
    return count;
}
constexpr std::string_view AttributeOf(std::string_view kind, int i)
{
    i %= AttributeCount(kind);
    for (const KindAttribute& row : kAttributes)
        if (AppliesTo(row, kind) && i-- == 0)
            return row.name;
    return {};
}
// The index of name among kind's rows; -1 when it has none.
constexpr int AttributeIndex(std::string_view kind, std::string_view name)
{
    for (int i = 0; i < AttributeCount(kind); ++i)
        if (AttributeOf(kind, i) == name)
            return i;
    return -1;
}

// Attribute values; '#' is d - 16.
constexpr std::string_view kValues[] = {
    "#", "0", "1", "-1", "YES", "NO", "", "#:#", "#-#", "# # #", "# # # #", "(iupluaauto #)",
    "_iuplua_element_#", "L#", "C#", "LIN", "COL", "CELL", "ALEFT", "ACENTER", "ARIGHT", "HORIZONTAL",
    "VERTICAL", "2147483647", "-2147483648", "99999999999", "#x#", "TOP", "BOTTOM", "NONE",
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
};

// Callback names (the Lua names of the binding's stubs). Step b names one;
// for a kind without that callback, b picks among the kind's own stubs.
constexpr std::string_view kCallbacks[] = {
    "action", "action_cb", "anim_cb", "begindrag_cb", "beginpan_cb", "bgcolor_cb", "branchclose_cb",
    "branchopen_cb", "button_cb", "caret_cb", "click_cb", "close_cb", "dragenter_cb", "dragleave_cb",
    "dragover_cb", "dragresult_cb", "draw_cb", "drop_cb", "dropcheck_cb", "dropfiles_cb", "dropselect_cb",
    "edit_cb", "edition_cb", "endpan_cb", "enteritem_cb", "enterwindow_cb", "executeleaf_cb", "fgcolor_cb",
    "getfocus_cb", "givefeedback_cb", "help_cb", "hide_cb", "highlight_cb", "k_any", "keypress_cb",
    "killfocus_cb", "leaveitem_cb", "leavewindow_cb", "map_cb", "menuclose_cb", "motion_cb", "mousemove_cb",
    "mouseover_cb", "open_cb", "querycontinuedrag_cb", "rename_cb", "renamenode_cb", "resize_cb",
    "rightclick_cb", "scroll_cb", "selection_cb", "show_cb", "showrename_cb", "tabchange_cb", "trackpan_cb",
    "trayclick_cb", "value_cb", "value_edit_cb", "wheel_cb", "wom_cb",
};

// What a callback does before it answers (the Lua bodies of the target's
// driver script, by name). "target" is the slot d given with the callback.
constexpr std::string_view kBodies[] = {
    "nothing",         // answers the default
    "destroyself",     // iup.Destroy(self)
    "destroyparent",   // iup.Destroy(its parent)
    "destroydialog",   // iup.Destroy(its dialog)
    "destroytarget",   // iup.Destroy(target)
    "destroybrother",  // iup.Destroy(its next sibling)
    "detachself",      // iup.Detach(self)
    "detachtarget",    // iup.Detach(target)
    "reappendself",    // self detached, then appended to target
    "ownself",         // iup.SetOwner(self, target)
    "owntarget",       // iup.SetOwner(target, self)
    "hidedialog",      // iup.Hide(its dialog)
    "showtarget",      // iup.Show(target)
    "popuptarget",     // iup.Popup(target)
    "close",           // answers iup.CLOSE
    "ignore",          // answers iup.IGNORE
    "colour",          // answers four colour components and the default
    "destroyselfcolour",  // iup.Destroy(self), then answers a colour
    "settarget",       // target's VALUE and NUMLIN set
    "error",           // raises a Lua error out of the callback
    "detachselfdestroyparent",  // self detached, then its old parent destroyed
    "destroygrandparent",  // iup.Destroy(its parent's parent)
    "appendtarget",    // target detached and appended to self (or self's parent), then refreshed
    "refreshdialog",   // iup.Refresh(its dialog)
    "hideself",        // iup.Hide(self)
    "showdialog",      // iup.Show(its dialog)
    "popupdialog",     // iup.Popup(its dialog)
    "animateself",     // iup.Animate(self) to a place 8 pixels on, at once
    "animatedialog",   // iup.Animate(its dialog) over 50 ms
    "resizedialog",    // its dialog's RASTERSIZE set, then iup.Refresh
    "appendtext",      // APPEND and VALUE of target (a text raises CARET_CB)
    "dragself",        // iup.DoDragDrop with self as the source
    "canceldrag",      // iup.CancelDragDrop()
    "slidetarget",     // target zbox: SLIDE=YES and VALUE its last child
    "detachparent",    // iup.Detach(its parent)
    "setitems",        // target's items set again (items 1 and 2 new, the rest gone)
    "showself",        // iup.ShowXY(its dialog), also one popped up
    "hidetarget",      // iup.Hide(target)
    "dropdowntarget",  // target's DROPDOWN toggled
    "focustarget",     // iup.SetFocus(target)
    "nextfield",       // iup.NextField(self): the focus moves on from self
};
constexpr int kBodyCount = int(sizeof kBodies / sizeof kBodies[0]);

// The index of an entry of a table of names; -1 when it has none.
template <size_t N>
constexpr int IndexOf(const std::string_view (&table)[N], std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == name)
            return int(i);
    return -1;
}

}  // namespace iupluaprogram
