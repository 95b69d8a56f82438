// Seeds of fuzz/iuplua_fuzz.cpp: byte programs as drawn in
// fuzz/iuplua_program.h, written with that header's tables so that the
// names below are the ones the target resolves.
#include <cstdio>
#include <cstdlib>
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

}  // namespace

std::vector<FuzzSeed> IupLuaProgramSeeds(const FuzzSeedPlace&)
{
    return {EveryKind(), OwnerInOtherDialog(), MatrixColours(), MatrixLinesAndColumns(), DestroyingCallbacks(),
            Containers()};
}
