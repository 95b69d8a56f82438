// Fuzzes the position box (cbox) as scripts build and change it.
// Input: one byte of structure switches, then up to four NUL-separated
// attribute lists: for the cbox, for its placed children, for the cbox once
// the dialog is mapped, and for the children once mapped.
//  - Children are a button, a label, a nested cbox with a label, and with
//    switch 0 a text appended to the cbox itself rather than its inner box.
//  - The lists set CX, CY, sizes, REFRESH and anything else; the driver
//    reads them when the dialog maps, lays out and places the children.
//  - The other switches change the tree the way a script can: the inner box
//    detached, destroyed or moved out before or after mapping, a child
//    destroyed after mapping, and the cbox asked to place its children
//    again after each change.
// Every change ends with a layout of the whole dialog; nothing may crash or
// read freed memory, and the dialog is destroyed at the end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"

#include "fuzztext.h"
#include "fuzzui.h"

namespace {

enum Switch : uint8_t {
    kOuterChild = 1 << 0,         // a child appended to the cbox itself
    kDetachBoxEarly = 1 << 1,     // the inner box detached before mapping
    kDestroyBoxEarly = 1 << 2,    // the inner box destroyed before mapping
    kDestroyChildMapped = 1 << 3, // the button destroyed once mapped
    kDetachBoxMapped = 1 << 4,    // the inner box detached once mapped
    kMoveBoxMapped = 1 << 5,      // the inner box moved into the dialog's vbox
    kDestroyBoxMapped = 1 << 6,   // the inner box destroyed once mapped
    kDestroyNestedMapped = 1 << 7 // the nested cbox destroyed once mapped
};

// The cbox's inner box: its first child when that is an hbox.
Ihandle* InnerBox(Ihandle* cbox)
{
    Ihandle* first = IupGetNextChild(cbox, nullptr);
    const char* type = first ? IupGetType(first) : nullptr;
    return type && std::strcmp(type, "hbox") == 0 ? first : nullptr;
}

// The placed elements a script still holds: after every step that can
// destroy some, the destroyed ones are dropped before anything else runs.
class Held {
public:
    explicit Held(std::vector<Ihandle*> elements) : elements_(std::move(elements)) {}
    void Forget()
    {
        std::erase_if(elements_, [](Ihandle* e) { return !qdIsValidHandle(e); });
    }
    bool Holds(Ihandle* e) const { return std::find(elements_.begin(), elements_.end(), e) != elements_.end(); }
    void Set(const std::string& list)
    {
        for (Ihandle* e : elements_)
            IupSetAttributes(e, list.c_str());
    }
    // Reads what the layout reads.
    void ReadBack() const
    {
        for (Ihandle* e : elements_) {
            for (const char* name : {"CX", "CY", "SIZE", "RASTERSIZE", "EXPAND", "SCROLLBAR", "POSX", "POSY"})
                IupGetAttribute(e, name);
            IupGetInt(e, "CX");
            IupGetSecondInt(e, "RASTERSIZE");
        }
    }

private:
    std::vector<Ihandle*> elements_;
};

// The cbox places its children again, then the dialog is laid out.
void Place(Ihandle* dialog, Ihandle* cbox)
{
    IupSetAttribute(cbox, "REFRESH", nullptr);
    qdRelayout(dialog);
}

// Changes the inner box of the mapped cbox as the switches say.
void ChangeMappedBox(uint8_t switches, Ihandle* dialog, Ihandle* vbox, Ihandle* cbox)
{
    Ihandle* box = InnerBox(cbox);
    if (!box)
        return;
    if (switches & kDetachBoxMapped) {
        IupDetach(box);
        Place(dialog, cbox);
        IupDestroy(box);
    } else if (switches & kMoveBoxMapped) {
        IupDetach(box);
        IupAppend(vbox, box);
        IupMap(box);
        Place(dialog, cbox);
    } else if (switches & kDestroyBoxMapped) {
        IupDestroy(box);
        Place(dialog, cbox);
    }
}

void FuzzCbox(uint8_t switches, const std::vector<std::string>& lists)
{
    Ihandle* button = IupButton("b", nullptr);
    Ihandle* nested = IupCboxArgs(IupLabel("n"), nullptr);
    Ihandle* cbox = IupCboxArgs(button, IupLabel("l"), nested, nullptr);
    if (!cbox)
        return;
    if (switches & kOuterChild)
        IupAppend(cbox, IupText(nullptr));
    Ihandle* vbox = IupVbox(cbox, nullptr);
    Ihandle* dialog = IupDialog(vbox);
    std::vector<Ihandle*> placed = {nested};
    for (Ihandle* parent : {InnerBox(cbox), cbox, InnerBox(nested)})
        for (Ihandle* c = IupGetNextChild(parent, nullptr); parent && c; c = IupGetNextChild(parent, c))
            if (c != InnerBox(cbox) && c != nested)
                placed.push_back(c);
    Held children(placed);

    IupSetAttributes(cbox, lists[0].c_str());
    children.Set(lists[1]);
    // A box detached before mapping belongs to no dialog: destroyed at the end.
    Ihandle* detached = (switches & kDetachBoxEarly) ? InnerBox(cbox) : nullptr;
    if (detached) {
        IupDetach(detached);
    } else if (Ihandle* box = (switches & kDestroyBoxEarly) ? InnerBox(cbox) : nullptr) {
        IupDestroy(box);
        children.Forget();
    }
    children.ReadBack();

    IupMap(dialog);
    qdRelayout(dialog);
    IupSetAttributes(cbox, lists[2].c_str());
    children.Set(lists[3]);
    Place(dialog, cbox);
    for (auto [bit, victim] : {std::pair{kDestroyChildMapped, button}, std::pair{kDestroyNestedMapped, nested}}) {
        if ((switches & bit) && children.Holds(victim)) {
            IupDestroy(victim);
            children.Forget();
            Place(dialog, cbox);
        }
    }
    ChangeMappedBox(switches, dialog, vbox, cbox);
    children.Forget();
    children.ReadBack();
    IupDestroy(dialog);
    if (detached)
        IupDestroy(detached);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenToolkitOnce(IupCboxOpen);
    if (size < 1 || size > 4096)
        return 0;
    FuzzCbox(data[0], fuzztext::SplitOnNul(data + 1, size - 1, 4));
    return 0;
}
