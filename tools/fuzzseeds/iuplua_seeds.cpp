// Seeds of fuzz/iuplua_fuzz.cpp: byte programs as drawn in
// fuzz/iuplua_program.h, written with that header's tables so that the
// names below are the ones the target resolves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../fuzz/iuplua_program.h"
#include "fuzzseeds/fuzzseeds.h"

namespace {

using namespace iupluaprogram;

// The driver's button bits: MB_LEFT, with MB_DOWN when pressed.
constexpr int kLeftDown = 0x9, kLeftUp = 0x8;

class Program {
public:
    Program& Do(Op op, int a = 0, int b = 0, int c = 0, int d = 0)
    {
        for (int v : {int(op), a, b, c, d}) {
            if (v < 0 || v > 255) {
                // A name missing from the target's tables: the seeds and
                // the tables went apart.
                fprintf(stderr, "iuplua seeds: step %d has a value %d outside a byte\n", int(op), v);
                abort();
            }
            bytes_.push_back(static_cast<uint8_t>(v));
        }
        return *this;
    }
    // Slot `slot` made of kind; a dialog, frame, radio, sbox or submenu
    // takes slot child as its child.
    Program& Create(int slot, std::string_view kind, int child = kSlots - 1)
    {
        kinds_[slot] = kind;
        return Do(kCreate, slot, IndexOf(kKinds, kind), child);
    }
    // Slot slot: count boxes of kind around slot inner's element.
    Program& Deepen(int slot, int inner, std::string_view kind, int count)
    {
        kinds_[slot] = kind;
        const int first = IndexOf(kBoxKinds, kind) * 2;
        return count > 256 ? Do(kDeepen, slot, inner, count - 129, first + 1) : Do(kDeepen, slot, inner, count - 1, first);
    }
    // Slot slot and what it holds are gone (the seeds destroy leaves and
    // whole dialogs only).
    Program& Destroy(int slot)
    {
        kinds_[slot] = {};
        return Do(kDestroy, slot);
    }
    // number fills the '#' of the name (number % 10 - 1) and of the value
    // (number - 16).
    Program& Set(int slot, std::string_view name, std::string_view value, int number = 17)
    {
        return Do(kSetAttribute, slot, AttributeIndex(kinds_[slot], name), IndexOf(kValues, value), number);
    }
    Program& Callback(int slot, std::string_view callback, std::string_view body, int target = 0)
    {
        return Do(kSetCallback, slot, IndexOf(kCallbacks, callback), IndexOf(kBodies, body), target);
    }
    // Attribute name of slot set to text, taken from the input's bytes.
    Program& Text(int slot, std::string_view name, std::string_view text, int number = 0)
    {
        Do(kSetBytes, slot, AttributeIndex(kinds_[slot], name), number, int(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // Attribute name of slot set to the name of slot target's element;
    // number makes a cell's line and column.
    Program& Named(int slot, std::string_view name, int target, int number = 0)
    {
        int pick = 0;
        for (int s = 0; s < target; ++s)
            pick += !kinds_[s].empty();
        return Do(kSetNamed, slot, IndexOf(kNamingAttributes, name), pick, number);
    }
    // A gesture from the widget's top-left (or top-right) corner moved
    // (x, y) inward; a drag goes distance pixels on each axis.
    Program& Point(int slot, Gesture gesture, int x, int y, bool right = false, int distance = 0)
    {
        return Do(kGesture, slot, gesture | (right ? kGestureRight : 0) | (distance + 64) / 8 << 4, x, y);
    }
    // Slot slot = tabs (zbox) of pages slot first and slot second (see
    // kNest for flags); an empty first slot gets a label, an empty second
    // one a dialog.
    Program& Nest(int slot, int first, int second, int flags = 0)
    {
        kinds_[slot] = flags & kNestZbox ? "zbox" : "tabs";
        if (kinds_[first].empty())
            kinds_[first] = "label";
        if (kinds_[second].empty())
            kinds_[second] = "dialog";
        return Do(kNest, slot, first, second, flags);
    }
    // Slot slot (tabs, zbox) shows its child number child.
    Program& Layer(int slot, int child, LayerSlide slide = kLayerSlideKept) { return Do(kLayer, slot, child, 0, slide); }
    // Slot slot: callback does action to its own dialog.
    Program& DialogCallback(int slot, std::string_view callback, std::string_view action)
    {
        return Do(kDialogCallback, slot, IndexOf(kDialogCallbacks, callback), IndexOf(kDialogActions, action), 0);
    }
    // PARENTDIALOG names among the dialogs of slots a, b, c, then what is
    // done to a's dialog.
    Program& Link(int a, int b, int c, DialogLink links, DialogLinkThen then = kLinkThenNothing)
    {
        return Do(kDialogLink, a, b, c, links | then << 2);
    }
    // Slot dialog's MENU names slot bar's menu, then slot menu's menu pops up.
    Program& MenuPopup(int dialog, int bar, int menu, MenuPopupWhen when) { return Do(kMenuPopup, dialog, bar, menu, when); }
    // Cell line:column (from 1) of matrix slot matrix names slot slot's
    // element, or the one which picks from it.
    Program& CellElement(int matrix, int slot, int line, int column, CellTarget which = kCellSelf)
    {
        return Do(kCellElement, matrix, slot, column - 1, (line - 1) << 2 | which);
    }
    // Slot slot's attribute of callback names the stub of kind and callback;
    // slot's own stub of it, when it has one, runs body.
    Program& Foreign(int slot, std::string_view kind, std::string_view callback, std::string_view body = "nothing")
    {
        return Do(kForeignStub, slot, IndexOf(kKinds, kind), IndexOf(kCallbacks, callback), IndexOf(kBodies, body));
    }
    // Animations advance step hundredths of a second, times times, then
    // every window is drawn.
    Program& Tick(int step = 10, int times = 8) { return Do(kTick, 0, step - 1, times - 1, 1); }
    FuzzSeed Seed(const char* name) const { return {name, bytes_}; }

private:
    std::vector<uint8_t> bytes_;
    std::string_view kinds_[kSlots];
};

// A dialog around a vbox of slots 2 .., shown at (x, y).
Program& Dialog(Program& p, int dialog, int box, std::initializer_list<int> children, int x)
{
    p.Create(box, "vbox");
    for (int child : children)
        p.Do(kAppend, box, child);
    return p.Create(dialog, "dialog", box).Do(kShow, dialog, x, 20);
}

// Every kind in one shown dialog, drawn, with pointer moves over each.
FuzzSeed EveryKind()
{
    Program p;
    std::initializer_list<int> children = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const std::string_view kinds[] = {"button", "canvas", "label", "list", "multiline", "text", "toggle",
                                      "tree", "navmap", "progressbar", "modelview", "joystick", "matrix",
                                      "cbox", "tabs", "fill", "hbox", "zbox"};
    int slot = 2;
    for (std::string_view kind : kinds)
        p.Create(slot++, kind);
    Dialog(p, 0, 1, children, 10).Do(kDraw);
    for (int s : children)
        p.Do(kMouseMove, s, 16, 16, 0).Do(kMouseButton, s, kLeftDown, 16, 16).Do(kMouseButton, s, kLeftUp, 16, 16);
    return p.Seed("iuplua-everykind");
}

// Two dialogs; a button's owner is a canvas of the other one, the pointer
// goes over the button, then the button's own dialog goes.
FuzzSeed OwnerInOtherDialog()
{
    Program p;
    p.Create(2, "button").Create(3, "canvas");
    Dialog(p, 0, 1, {2}, 10);
    Dialog(p, 4, 5, {3}, 120);
    p.Do(kSetOwner, 2, 3).Do(kMouseMove, 2, 16, 16, 0).Do(kDestroy, 0).Do(kMouseMove, 3, 16, 16, 0);
    return p.Seed("iuplua-owner");
}

// A matrix whose colour callbacks answer colours while cells are set and
// drawn; another element of the dialog destroys itself on a click.
FuzzSeed MatrixColours()
{
    Program p;
    p.Create(2, "matrix").Create(3, "button");
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Set(2, "NUMCOL", "#", 19).Set(2, "NUMLIN", "#", 19);
    p.Callback(2, "bgcolor_cb", "colour").Callback(2, "fgcolor_cb", "colour");
    p.Callback(3, "action", "destroyself");
    p.Set(2, "#:#", "C#", 2).Do(kMatrixCell, 2, 1, 2, IndexOf(kValues, "YES")).Do(kDraw).Do(kClick, 3);
    return p.Seed("iuplua-matrixcolours");
}

// Columns and lines of a matrix removed and added.
FuzzSeed MatrixLinesAndColumns()
{
    Program p;
    p.Create(2, "matrix");
    Dialog(p, 0, 1, {2}, 10);
    p.Set(2, "NUMCOL", "#", 19).Set(2, "NUMLIN", "#", 20).Set(2, "#:#", "L#", 3);
    p.Set(2, "DELCOL", "1").Set(2, "ADDLIN", "1").Set(2, "DELLIN", "#-#", 18).Set(2, "ADDCOL", "#", 18);
    return p.Seed("iuplua-matrixlines");
}

// Callbacks that destroy, detach and re-append their callers, parents and
// dialogs, run by clicks, keys, focus changes and a popup.
FuzzSeed DestroyingCallbacks()
{
    Program p;
    p.Create(2, "button").Create(3, "toggle").Create(4, "text").Create(5, "list").Create(6, "hbox");
    p.Do(kAppend, 6, 4).Do(kAppend, 6, 5);
    Dialog(p, 0, 1, {2, 3, 6}, 10);
    p.Create(7, "label").Create(8, "dialog", 7);
    p.Callback(2, "action", "reappendself", 6).Callback(3, "action", "destroyparent");
    p.Callback(4, "killfocus_cb", "destroybrother").Callback(4, "k_any", "detachself");
    p.Callback(5, "getfocus_cb", "destroydialog").Callback(0, "show_cb", "ownself", 7);
    p.Do(kClick, 2).Do(kFocus, 4).Do(kKey, 'a', 1, 0).Do(kFocus, 5).Do(kPopup, 8, 30, 30);
    p.Do(kMouseMove, 7, 16, 16, 0).Do(kHide, 8).Do(kClick, 3).Do(kDraw);
    return p.Seed("iuplua-callbacks");
}

// Tabs, split box and menus built, mapped, changed and torn down.
FuzzSeed Containers()
{
    Program p;
    p.Create(2, "label").Create(3, "canvas").Create(4, "tabs").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Create(5, "tree").Create(6, "sbox", 5).Create(7, "item").Create(8, "menu").Do(kAppend, 8, 7);
    Dialog(p, 0, 1, {4, 6}, 10);
    p.Set(0, "MENU", "_iuplua_element_#", 17).Set(4, "VALUE", "1").Callback(4, "tabchange_cb", "destroytarget", 3);
    p.Set(5, "ADDLEAF#", "L#", 1).Set(5, "ADDBRANCH#", "C#", 1).Callback(5, "selection_cb", "detachtarget", 6);
    p.Do(kPopup, 8, 5, 5).Do(kMouseMove, 4, 16, 16, 0).Do(kMouseButton, 4, kLeftDown, 16, 16);
    p.Do(kDetach, 6).Do(kAppend, 1, 6).Do(kRefresh, 0).Do(kDraw).Do(kDestroy, 4).Do(kDraw);
    return p.Seed("iuplua-containers");
}

// The seeds below build one shown dialog of a family and leave the rest of
// the harness's length to the steps the fuzzer adds after it.

// A list with rows, shown, its VALUE and rows changed; a drop-down one
// hovered, then destroyed under the pointer; a text edited and double
// clicked.
FuzzSeed ListValues()
{
    Program p;
    p.Create(2, "list").Create(3, "list").Create(4, "text");
    p.Text(2, "#", "alpha", 2).Text(2, "#", "beta", 3).Text(3, "DROPDOWN", "YES").Text(3, "#", "one", 2);
    Dialog(p, 0, 1, {2, 3, 4}, 10);
    p.Text(4, "VALUE", "abc").Text(4, "INSERT", "x").Text(4, "APPEND", "y").Point(4, kGestureDoubleClick, 2, 2);
    p.Text(2, "VALUE", "2").Text(2, "APPENDITEM", "gamma").Text(2, "INSERTITEM#", "delta", 2);
    p.Text(3, "VALUE", "1").Point(3, kGestureClick, 4, 4).Point(2, kGestureMove, 4, 12);
    p.Destroy(2).Do(kDraw);
    return p.Seed("iuplua-list");
}

// A list whose rows are elements: a multiline row's CARET_CB destroys the
// dialog while the rows are placed.
FuzzSeed ControlList()
{
    Program p;
    p.Create(2, "multiline").Create(3, "button").Create(4, "list").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Text(2, "VALUE", "text").Callback(2, "caret_cb", "destroydialog");
    Dialog(p, 0, 1, {4}, 10);
    p.Text(2, "APPEND", "more").Do(kRefresh, 0);
    return p.Seed("iuplua-controllist");
}

// A zbox of three layers, shown, sliding from one to another while the
// animation ticks.
FuzzSeed ZboxSlide()
{
    Program p;
    p.Create(2, "label").Create(3, "multiline").Create(4, "button").Create(5, "zbox");
    for (int layer : {2, 3, 4})
        p.Do(kAppend, 5, layer);
    Dialog(p, 0, 1, {5}, 10);
    p.Named(5, "VALUE", 2).Text(5, "SLIDE", "YES").Named(5, "VALUE", 4).Tick(5, 4).Named(5, "VALUE", 3);
    p.Text(3, "VALUE", "first line\nsecond line").Callback(3, "caret_cb", "destroyparent").Tick();
    p.Text(3, "APPEND", "x").Tick();
    return p.Seed("iuplua-zbox");
}

// A radio of two toggles, shown, its VALUE naming each in turn.
FuzzSeed RadioValue()
{
    Program p;
    p.Create(2, "toggle").Create(3, "toggle").Create(4, "vbox").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Create(5, "radio", 4);
    Dialog(p, 0, 1, {5}, 10);
    p.Named(5, "VALUE", 3).Callback(2, "action", "destroyparent").Named(5, "VALUE", 2).Point(3, kGestureClick, 2, 2);
    return p.Seed("iuplua-radio");
}

// Tabs with scroll bars, shown; the tab changes by VALUE and by a click on
// the tab strip, and TABCHANGE_CB destroys the old page.
FuzzSeed TabsScrolled()
{
    Program p;
    // A page gets its tab when it has a TABTITLE: here the name of an element.
    p.Create(2, "canvas").Create(3, "multiline").Named(2, "TABTITLE", 2).Named(3, "TABTITLE", 3);
    p.Create(4, "tabs", 2).Text(4, "SCROLLBAR", "YES").Text(4, "TABTITLE#", "first", 1).Text(4, "TABTITLE#", "second", 2);
    p.Text(4, "RASTERSIZE", "200x120");
    Dialog(p, 0, 1, {4}, 10);
    p.Callback(4, "tabchange_cb", "destroytarget", 2).Named(4, "VALUE", 3).Text(4, "VALUEPOS", "0");
    p.Do(kClick, 4, 0).Point(4, kGestureWheelDown, 20, 40).Do(kResize, 0, 60, 40).Do(kClick, 4, 1);
    return p.Seed("iuplua-tabs");
}

// A matrix, shown, with an element embedded in a cell, a cell edited by
// a double click and keys, and colour and value callbacks.
FuzzSeed MatrixEditing()
{
    Program p;
    p.Create(2, "matrix").Create(3, "button").Create(4, "multiline");
    p.Text(2, "NUMLIN", "4").Text(2, "NUMCOL", "3").Text(2, "#:#", "cell", 12);
    Dialog(p, 0, 1, {2}, 10);
    p.Callback(2, "fgcolor_cb", "colour").Callback(2, "bgcolor_cb", "colour").Callback(2, "value_cb", "nothing");
    p.Callback(2, "edition_cb", "nothing").Callback(2, "value_edit_cb", "destroyself");
    p.Named(2, "#:#", 3, 1 + 8 * 1).Named(2, "#:#", 4, 2 + 8 * 0).Do(kDraw);
    p.Point(2, kGestureDoubleClick, 60, 30).Do(kKey, 'z', 1, 0).Do(kKey, '\r', 1, 0).Point(2, kGestureWheelDown, 60, 30);
    return p.Seed("iuplua-matrix");
}

// A menu bar with an item and a submenu, picked from the bar; the item
// destroys its dialog.
FuzzSeed MenuBar()
{
    Program p;
    p.Create(2, "item").Create(3, "item").Create(4, "menu").Do(kAppend, 4, 3).Create(5, "submenu", 4);
    p.Create(6, "menu").Do(kAppend, 6, 2).Do(kAppend, 6, 5).Create(7, "label");
    p.Text(2, "TITLE", "File").Text(5, "TITLE", "More").Text(3, "TITLE", "Quit");
    p.Create(1, "vbox").Do(kAppend, 1, 7).Create(0, "dialog", 1).Named(0, "MENU", 6).Do(kShow, 0, 10, 20);
    p.Do(kResize, 0, 60, 40).Point(5, kGestureClick, 4, 4).Point(3, kGestureClick, 4, 4);
    p.Callback(2, "action", "destroydialog").Point(2, kGestureClick, 4, 4);
    // The inner menu popped up: the steps after the popup run while it is up.
    p.Callback(3, "action", "destroytarget", 6).Do(kPopup, 4, 40, 40).Point(3, kGestureClick, 4, 4);
    p.Do(kGetAttribute, 5, AttributeIndex("submenu", "POSX"));
    return p.Seed("iuplua-menubar");
}

// A split box dragged by its bar.
FuzzSeed SplitDrag()
{
    Program p;
    p.Create(2, "multiline").Create(3, "sbox", 2).Create(4, "canvas");
    p.Text(2, "RASTERSIZE", "120x80").Text(4, "SIZE", "60x30");
    Dialog(p, 0, 1, {3, 4}, 10);
    p.Callback(2, "resize_cb", "refreshdialog").Point(3, kGestureDrag, 2, 10, true, 24);
    p.Point(3, kGestureHold, 2, 10, true, -16).Destroy(3).Point(4, kGestureMove, 4, 4);
    return p.Seed("iuplua-sbox");
}

// An animated dialog and button; the button's ANIM_CB destroys it, the
// multiline's CARET_CB the dialog.
FuzzSeed Animation()
{
    Program p;
    p.Create(2, "button").Create(3, "multiline");
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Text(3, "VALUE", "first line\nsecond line").Callback(2, "anim_cb", "destroyself");
    p.Do(kAnimate, 2, 100, 90, 0x88).Do(kAnimate, 0, 80, 80, 0x84).Tick(3, 4);
    p.Callback(3, "caret_cb", "destroydialog").Do(kAnimate, 3, 90, 70, 0x84).Tick(3, 4).Text(3, "APPEND", "x");
    return p.Seed("iuplua-animation");
}

// A drag from one canvas dropped on another.
FuzzSeed DragAndDrop()
{
    Program p;
    p.Create(2, "canvas").Create(3, "canvas").Text(2, "RASTERSIZE", "60x40").Text(3, "RASTERSIZE", "60x40");
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Callback(3, "drop_cb", "destroyself").Callback(2, "dragresult_cb", "destroydialog");
    p.Point(2, kGestureMove, 4, 4).Do(kDragDrop, 2, 1, 0).Point(3, kGestureClick, 4, 4);
    p.Do(kDragDrop, 2, 1, 0).Do(kDragDrop, 0, 0, 1);
    return p.Seed("iuplua-dragdrop");
}

// The close box's CLOSE_CB, a Lua error raised in a callback, and a
// resized dialog whose RESIZE_CB shows and hides.
FuzzSeed CloseAndErrors()
{
    Program p;
    // The title comes first: a dialog shown with one has a close box.
    p.Create(2, "button").Create(3, "canvas").Create(1, "vbox").Do(kAppend, 1, 2).Do(kAppend, 1, 3);
    p.Create(0, "dialog", 1).Text(0, "TITLE", "closing").Do(kShow, 0, 10, 20);
    p.Callback(2, "action", "error").Callback(3, "resize_cb", "hideself");
    p.Do(kClick, 2).Do(kResize, 0, 70, 50).Callback(0, "close_cb", "destroydialog").Point(0, kGestureClick, 6, 6, true);
    return p.Seed("iuplua-close");
}

// A multiline two hundred boxes deep whose CARET_CB destroys the box two
// levels up.
FuzzSeed DeepTree()
{
    Program p;
    p.Create(2, "multiline").Deepen(3, 2, "vbox", 200);
    Dialog(p, 0, 1, {3}, 10);
    p.Callback(2, "caret_cb", "destroygrandparent").Text(2, "APPEND", "deep").Do(kDraw);
    return p.Seed("iuplua-deeptree");
}

// A multiline in each container kind, in a shown dialog: its CARET_CB
// detaches it and destroys the box above it while the dialog is resized and
// laid out, and when text is appended.
std::vector<FuzzSeed> MultilineInContainers()
{
    std::vector<FuzzSeed> seeds;
    for (std::string_view container :
         {"vbox", "hbox", "zbox", "frame", "radio", "sbox", "cbox", "tabs", "list", "matrix", "dialog"}) {
        Program p;
        p.Create(2, "multiline");
        if (container == "matrix") {
            p.Create(3, "matrix").Text(3, "NUMLIN", "2").Text(3, "NUMCOL", "2");
            Dialog(p, 0, 1, {3}, 10).Named(3, "#:#", 2, 1 + 8 * 0);
        } else if (container == "dialog") {
            p.Create(0, "dialog", 2).Do(kShow, 0, 10, 20);
        } else {
            const bool single =
                container == "frame" || container == "radio" || container == "sbox" || container == "tabs";
            p.Create(3, container, 2);
            if (!single)
                p.Do(kAppend, 3, 2);
            if (container == "zbox")
                p.Named(3, "VALUE", 2);
            Dialog(p, 0, 1, {3}, 10);
        }
        // The text is there first: the callback then runs when the layout
        // places the multiline again, and when text is appended.
        p.Text(2, "VALUE", "first line\nsecond line").Callback(2, "caret_cb", "detachselfdestroyparent");
        p.Do(kResize, 0, 30, 20).Do(kRefresh, 0).Text(2, "APPEND", "line");
        seeds.push_back(p.Seed(("iuplua-multiline-" + std::string(container)).c_str()));
    }
    return seeds;
}

// The seeds below each build one situation the toolkit must keep sound and
// stop short of changing it: the steps the fuzzer adds or changes do that.

// A shown dialog appended under a cbox of another shown dialog, which is
// hidden and shown again; the inner dialog has a SHOW_CB.
FuzzSeed DialogInBox()
{
    Program p;
    p.Create(2, "button").Create(3, "cbox").Do(kAppend, 3, 2);
    Dialog(p, 0, 1, {3}, 10);
    p.Create(4, "label").Create(5, "dialog", 4).Text(5, "TITLE", "inner").Do(kShow, 5, 120, 20);
    p.Callback(5, "show_cb", "nothing").Callback(4, "getfocus_cb", "nothing").Do(kAppend, 3, 5);
    p.Do(kHide, 0).Do(kShow, 0, 10, 20).Set(0, "VISIBLE", "YES").Do(kDraw);
    return p.Seed("iuplua-dialoginbox");
}

// A shown list with rows, its DROPDOWN set as it is, a control list with a
// button row; the dialog hidden, appended under a box of a dialog never
// shown, and that one shown.
FuzzSeed ListKindChanges()
{
    Program p;
    p.Create(2, "list").Create(3, "list").Create(4, "button").Do(kAppend, 3, 4);
    p.Text(2, "#", "alpha", 2).Text(2, "#", "beta", 3);
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Set(2, "DROPDOWN", "NO").Set(3, "CONTROL", "YES").Do(kHide, 0);
    p.Create(5, "vbox").Create(6, "dialog", 5).Do(kAppend, 5, 0).Do(kShow, 6, 10, 20).Do(kDraw);
    return p.Seed("iuplua-listkinds");
}

// Three control lists nested, the innermost holding a ten-line multiline
// owned by that innermost list, laid out again.
FuzzSeed NestedListsOwner()
{
    Program p;
    p.Create(5, "multiline").Create(4, "list").Do(kAppend, 4, 5).Create(3, "list").Do(kAppend, 3, 4);
    p.Create(2, "list").Do(kAppend, 2, 3).Text(5, "VALUE", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    p.Text(2, "RASTERSIZE", "120x60");
    Dialog(p, 0, 1, {2}, 10);
    p.Do(kSetOwner, 5, 4).Do(kRefresh, 0).Do(kDraw);
    return p.Seed("iuplua-nestedlists");
}

// A dialog popped up; inside its loop it is hidden, and its HIDE_CB runs.
FuzzSeed PopupAgain()
{
    Program p;
    p.Create(2, "button");
    Dialog(p, 0, 1, {2}, 10);
    p.Create(3, "label").Create(4, "dialog", 3).Text(4, "TITLE", "popup").Callback(4, "hide_cb", "nothing");
    p.Do(kShow, 4, 40, 40).Do(kHide, 4).Do(kPopup, 4, 40, 40).Do(kDraw).Do(kHide, 4).Do(kDraw);
    return p.Seed("iuplua-popupagain");
}

// A dialog never mapped, with a GETFOCUS_CB, popped up and closed in its
// loop.
FuzzSeed PopupFresh()
{
    Program p;
    p.Create(2, "text").Create(3, "vbox").Do(kAppend, 3, 2).Create(4, "dialog", 3);
    p.Callback(4, "getfocus_cb", "nothing").Callback(2, "getfocus_cb", "nothing");
    p.Do(kPopup, 4, 30, 30).Do(kFocus, 2).Do(kDraw).Do(kHide, 4);
    return p.Seed("iuplua-popupfresh");
}

// A matrix that is a row of a control list moves to an hbox of another
// shown dialog, which is mapped and drawn; the list is laid out again.
FuzzSeed MatrixLeavesList()
{
    Program p;
    p.Create(2, "matrix").Create(3, "list").Do(kAppend, 3, 2).Text(2, "NUMLIN", "2").Text(2, "NUMCOL", "2");
    Dialog(p, 0, 1, {3}, 10);
    p.Create(4, "label").Create(5, "hbox").Do(kAppend, 5, 4).Create(6, "dialog", 5).Do(kShow, 6, 150, 20);
    p.Do(kDetach, 2).Do(kAppend, 5, 2).Do(kMap, 6).Do(kDraw).Do(kHide, 2).Do(kRefresh, 0).Do(kDraw);
    return p.Seed("iuplua-matrixleaves");
}

// A text holds the focus; a click on the first item of a text list moves
// it there and selects the item (ACTION); then a double click and a read of
// the selected text.
FuzzSeed FocusToTextList()
{
    Program p;
    p.Create(2, "text").Create(3, "list").Text(3, "#", "alpha", 2).Text(3, "#", "beta", 3);
    p.Text(3, "#", "gamma", 4).Text(2, "VALUE", "typed");
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Callback(2, "killfocus_cb", "nothing", 3).Callback(3, "getfocus_cb", "nothing", 3);
    p.Callback(3, "action", "nothing", 3).Do(kFocus, 2).Do(kClickItem, 3, 0, 8, 0).Do(kClickItem, 3, 1, 8, 1);
    p.Do(kGetAttribute, 3, AttributeIndex("list", "SELECTEDTEXT")).Text(2, "SELECTION", "1:3");
    p.Do(kGetAttribute, 2, AttributeIndex("text", "SELECTEDTEXT"));
    return p.Seed("iuplua-focuslist");
}

// A matrix marking cells, with colour and LEAVEITEM_CB callbacks, clicked;
// its dialog has a HIDE_CB.
FuzzSeed MatrixMarking()
{
    Program p;
    p.Create(2, "matrix").Text(2, "NUMLIN", "3").Text(2, "NUMCOL", "3").Text(2, "MARK_MODE", "CELL");
    Dialog(p, 0, 1, {2}, 10);
    p.Callback(2, "bgcolor_cb", "colour").Callback(2, "leaveitem_cb", "nothing").Callback(0, "hide_cb", "nothing");
    p.Do(kDraw).Point(2, kGestureClick, 60, 30).Point(2, kGestureClick, 90, 45).Do(kDraw);
    return p.Seed("iuplua-matrixmark");
}

// A button of a dialog kept inside a band of the screen, then let go.
FuzzSeed ForceVisible()
{
    Program p;
    p.Create(2, "button").Create(3, "multiline");
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Do(kForceVisible, 2, 100, 40, 0).Do(kDraw).Do(kForceVisible, 2, 0, 0, 1).Do(kForceVisible, 3, 200, 20, 0);
    return p.Seed("iuplua-forcevisible");
}

// A dialog nested in the second page of tabs of a shown dialog, in a
// frame, with a SHOW_CB; the tab strip is clicked to that page, back and
// to it again, then VALUE does the same.
FuzzSeed NestedDialogTabs()
{
    Program p;
    p.Nest(4, 2, 3, kNestFrameSecond);
    Dialog(p, 0, 1, {4}, 10).Callback(3, "show_cb", "nothing", 2).Do(kDraw);
    p.Do(kClick, 4, 1).Do(kDraw).Do(kClick, 4, 0).Do(kDraw).Do(kClick, 4, 1).Layer(4, 0).Layer(4, 1).Do(kDraw);
    return p.Seed("iuplua-nestedtabs");
}

// A dialog nested in the second layer of a zbox of a shown dialog, with a
// SHOW_CB; VALUE slides to that layer and back without sliding.
FuzzSeed NestedDialogZbox()
{
    Program p;
    p.Nest(4, 2, 3, kNestZbox | kNestSlide);
    Dialog(p, 0, 1, {4}, 10).Callback(3, "show_cb", "nothing", 4).Do(kDraw);
    p.Layer(4, 1).Tick(5, 4).Layer(4, 0, kLayerSlideNo).Layer(4, 1).Do(kDraw);
    return p.Seed("iuplua-nestedzbox");
}

// A dialog with a text popped up; the callbacks the popup raises itself
// (MAP_CB, the focus ones, CARET_CB, SHOW_CB) are given, doing nothing to
// the dialog; in the loop the focus moves and the dialog is hidden.
FuzzSeed PopupOwnCallbacks()
{
    Program p;
    p.Create(2, "text").Create(3, "button").Create(4, "vbox").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Create(5, "dialog", 4).Text(2, "VALUE", "typed").Create(6, "label");
    Dialog(p, 0, 1, {6}, 10).Do(kFocus, 6);
    p.DialogCallback(5, "map_cb", "nothing").DialogCallback(5, "show_cb", "nothing");
    p.DialogCallback(2, "getfocus_cb", "nothing").DialogCallback(2, "caret_cb", "nothing");
    p.DialogCallback(6, "killfocus_cb", "nothing");
    p.Do(kPopup, 5, 30, 30).Do(kFocus, 3).Do(kFocus, 2).Do(kDraw).Do(kHide, 5);
    return p.Seed("iuplua-popupown");
}

// Two dialogs popped up, the second in the first's loop; each loop hides
// its own dialog, and another shown dialog is shown again and made visible
// in them.
FuzzSeed PopupsNested()
{
    Program p;
    p.Create(2, "button");
    Dialog(p, 0, 1, {2}, 10);
    p.Create(3, "label").Create(4, "dialog", 3).Create(5, "label").Create(6, "dialog", 5);
    p.Do(kPopup, 4, 30, 30).Do(kShow, 0, 10, 20).Do(kPopup, 6, 60, 60).Set(0, "VISIBLE", "YES");
    p.Do(kHide, 6).Do(kShow, 0, 10, 20).Do(kHide, 4);
    return p.Seed("iuplua-popupsnested");
}

// The seeds below set references a script may make (PARENTDIALOG, MENU, a
// cell's element, a callback's stub) the sound way; one changed byte makes
// each the kind the toolkit must refuse or end: a cycle, a bar popped up, a
// box in a cell, another kind's stub.

// Two dialogs never mapped, the first's PARENTDIALOG naming the second; the
// first is shown, which maps the second first. The other routes (iup.Show,
// iup.Map, iup.Popup, VISIBLE) are the link step's d / 4.
FuzzSeed ParentDialogChain()
{
    Program p;
    p.Create(2, "button").Create(1, "vbox").Do(kAppend, 1, 2).Create(0, "dialog", 1);
    p.Create(3, "label").Create(4, "dialog", 3);
    p.Link(0, 4, 4, kLinkChain, kLinkThenShowXY).Do(kDraw).Do(kClick, 2);
    return p.Seed("iuplua-parentchain");
}

// Three dialogs never mapped, each naming the next; the first is mapped,
// then shown.
FuzzSeed ParentDialogChainOfThree()
{
    Program p;
    p.Create(2, "button").Create(1, "vbox").Do(kAppend, 1, 2).Create(0, "dialog", 1);
    p.Create(3, "label").Create(4, "dialog", 3).Create(5, "label").Create(6, "dialog", 5);
    p.Link(0, 4, 6, kLinkThree, kLinkThenMap).Do(kShow, 0, 10, 20).Do(kDraw);
    return p.Seed("iuplua-parentchain3");
}

// A dialog never mapped naming another; the global PARENTDIALOG names the
// first while iup.Message pops up; in the message's loop a frame is drawn.
FuzzSeed ParentDialogMessage()
{
    Program p;
    p.Create(2, "button").Create(1, "vbox").Do(kAppend, 1, 2).Create(0, "dialog", 1);
    p.Create(3, "label").Create(4, "dialog", 3);
    p.Link(0, 4, 4, kLinkChain, kLinkThenMessage).Do(kDraw);
    return p.Seed("iuplua-parentmessage");
}

// A dialog nested in a frame of its host (hidden when hidden is set),
// naming its host; the host is shown, which maps the nested dialog.
FuzzSeed ParentDialogNested(bool hidden)
{
    Program p;
    p.Create(2, "label").Create(3, "dialog", 2).Create(4, "frame", 3).Create(5, "button");
    if (hidden)
        p.Set(4, "VISIBLE", "NO");
    p.Create(1, "vbox").Do(kAppend, 1, 5).Do(kAppend, 1, 4).Create(0, "dialog", 1);
    p.Link(3, 0, 0, kLinkChain).Do(kShow, 0, 10, 20).Do(kDraw).Do(kClick, 5);
    return p.Seed(hidden ? "iuplua-parentnestedhidden" : "iuplua-parentnested");
}

// A dialog with a menu bar and a popup menu of its own: the bar is set, the
// dialog shown (or the popup raised from its MAP_CB or SHOW_CB as it is
// shown) and the popup menu popped up; the probe clicks after it.
FuzzSeed MenuPopup(MenuPopupWhen when)
{
    Program p;
    p.Create(2, "item").Create(3, "item").Create(4, "menu").Do(kAppend, 4, 3).Create(5, "submenu", 4);
    p.Create(6, "menu").Do(kAppend, 6, 2).Do(kAppend, 6, 5);
    p.Text(2, "TITLE", "File").Text(5, "TITLE", "More").Text(3, "TITLE", "Quit");
    p.Create(7, "item").Create(8, "menu").Do(kAppend, 8, 7).Text(7, "TITLE", "Pick");
    p.Create(9, "button").Create(1, "vbox").Do(kAppend, 1, 9).Create(0, "dialog", 1);
    p.MenuPopup(0, 6, 8, when).Do(kProbe).Do(kClick, 9);
    const char* names[] = {"iuplua-menupopup", "iuplua-menupopup-mapcb", "iuplua-menupopup-showcb",
                           "iuplua-menupopup-noshow"};
    return p.Seed(names[when]);
}

// A matrix of a shown dialog whose cell names a button in an hbox of
// another shown dialog (beside: of the matrix's own dialog); the button
// moves into the cell and is clicked there.
FuzzSeed CellElementOfBox(bool beside)
{
    Program p;
    p.Create(2, "matrix").Text(2, "NUMLIN", "4").Text(2, "NUMCOL", "3");
    p.Create(3, "button").Create(6, "button").Create(4, "hbox").Do(kAppend, 4, 3).Do(kAppend, 4, 6);
    if (beside) {
        Dialog(p, 0, 1, {2, 4}, 10);
    } else {
        Dialog(p, 0, 1, {2}, 10);
        Dialog(p, 7, 5, {4}, 200);
    }
    p.CellElement(2, 3, 1, 1).Do(kDraw).Do(kClick, 3).Do(kClick, 6).Do(kProbe);
    return p.Seed(beside ? "iuplua-cellbeside" : "iuplua-cellbox");
}

// A text whose ACTION is its own stub, set by name, focused and typed
// into; a list whose ACTION is its own stub, an item clicked.
FuzzSeed OwnStubByName()
{
    Program p;
    p.Create(2, "text").Create(3, "list").Text(3, "#", "alpha", 2).Text(3, "#", "beta", 3);
    Dialog(p, 0, 1, {2, 3}, 10);
    p.Foreign(2, "text", "action").Do(kFocus, 2).Do(kKey, 'B', 1, 0).Do(kKey, 'B', 0, 0);
    p.Foreign(3, "list", "action").Do(kClickItem, 3, 1, 8, 0);
    return p.Seed("iuplua-ownstub");
}

// A dialog nested in the vbox of a shown host holds two texts; the first
// has the focus, and its KILLFOCUS_CB gives the focus to the second. The
// nested dialog is destroyed: the first text hears the focus leave, then
// the second as the detach takes it out again. One change (the second's
// body: "destroytarget" on the host) destroys the host, and the nested
// dialog in it, from inside that destruction.
FuzzSeed NestedDialogFocusDestroy()
{
    Program p;
    p.Create(2, "text").Create(3, "text").Create(4, "vbox").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Create(5, "dialog", 4).Create(6, "button");
    Dialog(p, 0, 1, {5, 6}, 10);
    p.Callback(2, "killfocus_cb", "focustarget", 3).Callback(3, "killfocus_cb", "nothing", 0);
    p.Do(kFocus, 2).Destroy(5).Do(kClick, 6).Do(kProbe);
    return p.Seed("iuplua-nestedfocusdestroy");
}

// A zbox of two labels in a shown dialog shows the first; a label beside
// it is named again (one change: the first layer's name), then VALUE names
// the second layer.
FuzzSeed ZboxLayerRenamed()
{
    Program p;
    p.Create(2, "label").Create(3, "label").Create(4, "zbox").Do(kAppend, 4, 2).Do(kAppend, 4, 3);
    p.Create(5, "label");
    Dialog(p, 0, 1, {4, 5}, 10);
    p.Layer(4, 0).Do(kSetName, 5, 6).Layer(4, 1).Do(kDraw).Do(kProbe);
    return p.Seed("iuplua-zboxrenamed");
}

// Dialog B's menu bar holds a submenu whose menu has an item, and B's box
// holds a menu too. Dialog A, whose MENU names a menu of its own (one
// change: the submenu's menu or the box's), is shown and destroyed; B's
// submenu is then opened and its item picked.
FuzzSeed MenuHeldElsewhere()
{
    Program p;
    p.Create(2, "item").Create(3, "menu").Do(kAppend, 3, 2).Create(4, "submenu", 3);
    p.Create(5, "menu").Do(kAppend, 5, 4).Text(2, "TITLE", "Pick").Text(4, "TITLE", "More");
    p.Create(6, "item").Create(7, "menu").Do(kAppend, 7, 6).Create(8, "button");
    p.Create(1, "vbox").Do(kAppend, 1, 8).Do(kAppend, 1, 7).Create(0, "dialog", 1).Named(0, "MENU", 5);
    p.Do(kShow, 0, 10, 20);
    p.Create(9, "item").Create(10, "menu").Do(kAppend, 10, 9).Create(11, "label").Create(12, "dialog", 11);
    p.Named(12, "MENU", 10).Do(kShow, 12, 200, 20).Destroy(12);
    p.Point(4, kGestureClick, 4, 4).Point(2, kGestureClick, 4, 4).Do(kProbe);
    return p.Seed("iuplua-menuheld");
}

}  // namespace

std::vector<FuzzSeed> IupLuaProgramSeeds(const FuzzSeedPlace&)
{
    std::vector<FuzzSeed> seeds = {EveryKind(),           OwnerInOtherDialog(), MatrixColours(),
                                   MatrixLinesAndColumns(), DestroyingCallbacks(), Containers(),
                                   ListValues(),          ControlList(),        ZboxSlide(),
                                   RadioValue(),          TabsScrolled(),       MatrixEditing(),
                                   MenuBar(),             SplitDrag(),          Animation(),
                                   DragAndDrop(),         CloseAndErrors(),     DeepTree(),
                                   DialogInBox(),         ListKindChanges(),    NestedListsOwner(),
                                   PopupAgain(),          PopupFresh(),         MatrixLeavesList(),
                                   FocusToTextList(),     MatrixMarking(),      ForceVisible(),
                                   NestedDialogTabs(),    NestedDialogZbox(),   PopupOwnCallbacks(),
                                   PopupsNested(),        ParentDialogChain(),  ParentDialogChainOfThree(),
                                   ParentDialogMessage(), ParentDialogNested(false), ParentDialogNested(true),
                                   MenuPopup(kMenuAfterShow), MenuPopup(kMenuFromMapCb), MenuPopup(kMenuFromShowCb),
                                   MenuPopup(kMenuNoShow), CellElementOfBox(false), CellElementOfBox(true),
                                   OwnStubByName(),       NestedDialogFocusDestroy(), ZboxLayerRenamed(),
                                   MenuHeldElsewhere()};
    for (FuzzSeed& seed : MultilineInContainers())
        seeds.push_back(std::move(seed));
    return seeds;
}
