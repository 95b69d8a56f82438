/*
 * Tests the element tree: what each constructor builds, how children are appended, detached, moved
 * and destroyed, how loops and second parents are refused, creation by class name, the dialog list
 * and searches over the tree. Each test builds elements through the public calls and checks the
 * parent and child links through Children, which walks IupGetNextChild. It also checks the fake
 * driver's handle registry (qdIsValidHandle, qdAnyLiveHandle) and its widget lookup. Death tests
 * point stdout at stderr with dup2, so that assertion text written to stdout reaches the stream
 * EXPECT_DEATH matches.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iuptest.h"

namespace {

using ElementTest = IupTest;

// Collects the children in sibling order: nullptr starts the walk, and each child found is passed
// back as the cursor for the next one. A childless element gives an empty vector.
std::vector<Ihandle*> Children(Ihandle* e)
{
    std::vector<Ihandle*> out;
    for (Ihandle* c = IupGetNextChild(e, nullptr); c; c = IupGetNextChild(e, c))
        out.push_back(c);
    return out;
}

// Turns an unset attribute into "(none)", so that it stays distinct from an attribute set to the
// empty string (see the MATRIX test, which expects "").
std::string Attr(Ihandle* e, const char* name)
{
    const char* v = IupGetAttribute(e, name);
    return v ? v : "(none)";
}

TEST_F(ElementTest, ConstructorsSetTypeAndAttributes)
{
    // One row per constructor: the type it must report and the TITLE, ACTION and ALIGNMENT it
    // starts with, where "(none)" means the attribute is unset.
    struct Case {
        Ihandle* e;
        const char* type;
        const char* title;
        const char* action;
        const char* alignment;
    } cases[] = {
        {IupButton("B", "button_action"), "button", "B", "button_action", "(none)"},
        {IupLabel("L"), "label", "L", "(none)", "ALEFT"},
        {IupText("t_act"), "text", "(none)", "t_act", "ALEFT"},
        {IupMultiLine(nullptr), "multiline", "(none)", "(none)", "ALEFT"},
        {IupToggle("T", "tog"), "toggle", "T", "tog", "(none)"},
        {IupItem("I", nullptr), "item", "I", "(none)", "(none)"},
        {IupCanvas("c"), "canvas", "(none)", "c", "(none)"},
        {IupList("l"), "list", "(none)", "l", "(none)"},
        {IupHbox(nullptr), "hbox", "(none)", "(none)", "ATOP"},
        {IupVbox(nullptr), "vbox", "(none)", "(none)", "ALEFT"},
        {IupZbox(nullptr), "zbox", "(none)", "(none)", "NE"},
        {IupMenu(nullptr), "menu", "(none)", "(none)", "(none)"},
        {IupFill(), "fill", "(none)", "(none)", "(none)"},
        {IupSeparator(), "separator", "(none)", "(none)", "(none)"},
        {IupUser(), "user", "(none)", "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(IupGetType(c.e), c.type);
        EXPECT_EQ(Attr(c.e, "TITLE"), c.title) << c.type;
        EXPECT_EQ(Attr(c.e, "ACTION"), c.action) << c.type;
        EXPECT_EQ(Attr(c.e, "ALIGNMENT"), c.alignment) << c.type;
        // A freshly built element is unmapped: its serial is -1 and it has no widget handle.
        EXPECT_EQ(c.e->serial, -1);
        EXPECT_EQ(c.e->handle, nullptr);
    }
}

TEST_F(ElementTest, ColorAndImageConstructors)
{
    // The red, green and blue components are read back through attributes named by color strings
    // and come out as 10, 20 and 30.
    Ihandle* c = IupColor(10, 20, 30);
    EXPECT_EQ(IupGetInt(c, "255 0 0"), 10);
    EXPECT_EQ(IupGetInt(c, "0 255 0"), 20);
    EXPECT_EQ(IupGetInt(c, "0 0 255"), 30);

    // A 3 by 2 image at one byte per pixel needs 6 bytes.
    const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    Ihandle* image = IupImage(3, 2, pixels);
    EXPECT_EQ(iupTableGetWidth(image->env), 3);
    EXPECT_EQ(iupTableGetHeight(image->env), 2);
    ASSERT_NE(iupGetImageData(image), nullptr);
    EXPECT_EQ(memcmp(iupGetImageData(image), pixels, 6), 0);
    // The image keeps its own copy of the pixels: the bytes are equal but sit at another address.
    EXPECT_NE(iupGetImageData(image), static_cast<const void*>(pixels));
}

TEST_F(ElementTest, AppendSkipsChildrenThatHaveAParent)
{
    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    // The vbox claims a first, so the hbox skips it and keeps only b.
    Ihandle* owner = IupVbox(a, nullptr);
    Ihandle* box = IupHbox(a, b, nullptr);
    EXPECT_EQ(Children(box), std::vector<Ihandle*>{b});
    EXPECT_EQ(Children(owner), std::vector<Ihandle*>{a});
    // IupAppend returns nullptr when the child already has a parent, and also when the parent or
    // the child is null.
    EXPECT_EQ(IupAppend(box, a), nullptr);
    EXPECT_EQ(IupAppend(nullptr, a), nullptr);
    EXPECT_EQ(IupAppend(box, nullptr), nullptr);
    // Once a is detached it can be appended: it lands after b, b's brother becomes a, and owner is
    // left empty.
    IupDetach(a);
    EXPECT_EQ(IupAppend(box, a), box);
    EXPECT_EQ(Children(box), (std::vector<Ihandle*>{b, a}));
    EXPECT_EQ(IupGetParent(a), box);
    EXPECT_EQ(IupGetBrother(b), a);
    EXPECT_TRUE(Children(owner).empty());
}

// An element under itself or under its own descendant would make every walk
// up the tree loop forever: such an append is refused and leaves the tree as
// it was. A refusal that fails leaves the loop in place, so the elements are
// then leaked rather than walked.
TEST_F(ElementTest, AppendRefusesALoopInTheTree)
{
    Ihandle* leaf = IupLabel("leaf");
    Ihandle* inner = IupHbox(leaf, nullptr);
    Ihandle* top = IupVbox(inner, nullptr);
    const struct {
        Ihandle* parent;
        Ihandle* child;
    } kLoops[] = {{top, top}, {inner, top}, {leaf, top}, {leaf, inner}, {leaf, leaf}};
    bool refused = true;
    for (const auto& loop : kLoops) {
        Ihandle* answer = IupAppend(loop.parent, loop.child);
        EXPECT_EQ(answer, nullptr) << IupGetType(loop.parent) << " <- " << IupGetType(loop.child);
        refused = refused && answer == nullptr;
    }
    ASSERT_TRUE(refused);
    // After the refusals top is still a root and each level keeps its single child.
    EXPECT_EQ(IupGetParent(top), nullptr);
    EXPECT_EQ(Children(top), std::vector<Ihandle*>{inner});
    EXPECT_EQ(Children(inner), std::vector<Ihandle*>{leaf});
    EXPECT_TRUE(Children(leaf).empty());
    IupDestroy(top);
}

// The children list through a long mixed run of appends, detaches,
// destroys, moves to another box and single-child containers: after every
// step each box's children are the ones a plain list says, in its order, and
// an append lands after the last of them.
TEST_F(ElementTest, ChildListsStayRightThroughMixedChanges)
{
    // Three boxes, one of them a dialog, share a pool of 8 labels. model holds the children each
    // box must have, in order.
    constexpr int kBoxes = 3, kPool = 8;
    Ihandle* boxes[kBoxes] = {IupVbox(nullptr), IupHbox(nullptr), IupDialog(nullptr)};
    Ihandle* pool[kPool];
    for (Ihandle*& e : pool)
        e = IupLabel("x");
    std::vector<Ihandle*> model[kBoxes];
    // Returns the index of the box whose model holds e, or -1 when e is free.
    auto holderOf = [&](Ihandle* e) {
        for (int b = 0; b < kBoxes; ++b)
            if (std::find(model[b].begin(), model[b].end(), e) != model[b].end())
                return b;
        return -1;
    };
    // A fixed seed makes the run repeatable. Each step is a linear congruential update; the bits
    // from 16 up are reduced modulo n, so next(10) yields 0 to 9.
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // op 0 to 4 appends (half of the steps), 5 and 6 detach, 7 and 8 destroy, and 9 does the
        // frame round trip, but only for a free element.
        uint32_t op = next(10);
        int b = static_cast<int>(next(kBoxes));
        int p = static_cast<int>(next(kPool));
        Ihandle* e = pool[p];
        int holder = holderOf(e);
        if (op < 5) {
            // Append; an element with a parent is moved first.
            if (holder >= 0) {
                IupDetach(e);
                model[holder].erase(std::find(model[holder].begin(), model[holder].end(), e));
            }
            // The element is free at this point, so the append must succeed and return the box.
            ASSERT_EQ(IupAppend(boxes[b], e), boxes[b]);
            model[b].push_back(e);
        } else if (op < 7) {
            // Free elements are detached too; for them the model stays unchanged.
            IupDetach(e);
            if (holder >= 0)
                model[holder].erase(std::find(model[holder].begin(), model[holder].end(), e));
        } else if (op < 9) {
            IupDestroy(e);
            if (holder >= 0)
                model[holder].erase(std::find(model[holder].begin(), model[holder].end(), e));
            // The slot is refilled with a fresh label, so the pool always holds live handles.
            pool[p] = IupLabel("x");
        } else if (holder < 0) {
            // Into a one-child container and out again.
            Ihandle* frame = IupFrame(e);
            ASSERT_EQ(iupFirstChild(frame), e);
            Ihandle* second = IupLabel("y");
            IupAppend(frame, second);
            EXPECT_EQ(Children(frame), (std::vector<Ihandle*>{e, second}));
            IupDetach(e);
            IupDestroy(frame);
        }
        // Every box is checked after every step, not just the one the step touched.
        for (int k = 0; k < kBoxes; ++k)
            ASSERT_EQ(Children(boxes[k]), model[k]) << "box " << k << " after step " << step;
    }
    for (Ihandle* e : pool)
        IupDestroy(e);
    for (Ihandle* box : boxes)
        IupDestroy(box);
    // No registered handle may remain, so the destroyed frames, their second labels and the
    // replaced pool labels must all be gone.
    EXPECT_EQ(qdAnyLiveHandle(), nullptr);
}

// An element has at most one parent: the one-child containers refuse a child
// that has one, as IupAppend does, and are built empty.
TEST_F(ElementTest, OneChildContainersRefuseAChildThatHasAParent)
{
    // Each one-child container is built both by its constructor and by IupCreatep with its type
    // name.
    struct Case {
        const char* name;
        std::function<Ihandle*(Ihandle*)> build;
    } cases[] = {
        {"IupDialog", [](Ihandle* c) { return IupDialog(c); }},
        {"IupFrame", [](Ihandle* c) { return IupFrame(c); }},
        {"IupRadio", [](Ihandle* c) { return IupRadio(c); }},
        {"IupSubmenu", [](Ihandle* c) { return IupSubmenu("File", c); }},
        {"dialog", [](Ihandle* c) { return IupCreatep("dialog", c, nullptr); }},
        {"frame", [](Ihandle* c) { return IupCreatep("frame", c, nullptr); }},
        {"radio", [](Ihandle* c) { return IupCreatep("radio", c, nullptr); }},
        {"submenu", [](Ihandle* c) { return IupCreatep("submenu", c, nullptr); }},
    };
    for (const Case& c : cases) {
        Ihandle* child = IupLabel("taken");
        Ihandle* owner = IupVbox(child, nullptr);
        // child already belongs to owner, so the container must come out empty and leave child
        // where it was.
        Ihandle* container = c.build(child);
        ASSERT_NE(container, nullptr) << c.name;
        EXPECT_EQ(iupFirstChild(container), nullptr) << c.name;
        EXPECT_EQ(IupGetParent(child), owner) << c.name;
        EXPECT_EQ(Children(owner), std::vector<Ihandle*>{child}) << c.name;
        IupDestroy(container);
        IupDestroy(owner);  // the child goes once, with its one parent
        // Destroying owner freed the child.
        EXPECT_FALSE(qdIsValidHandle(child)) << c.name;

        // A free child is taken as the container's first child.
        Ihandle* free = IupLabel("free");
        container = c.build(free);
        EXPECT_EQ(iupFirstChild(container), free) << c.name;
        EXPECT_EQ(IupGetParent(free), container) << c.name;
        IupDestroy(container);
    }
}

TEST_F(ElementTest, CreateByNameMatchesTheConstructors)
{
    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    // The parameter array is null-terminated.
    void* params[] = {a, b, nullptr};
    // The mixed-case name "HBox" resolves to the hbox type and gets the same default ALIGNMENT as
    // IupHbox.
    Ihandle* box = IupCreatev("HBox", params);
    EXPECT_STREQ(IupGetType(box), "hbox");
    EXPECT_EQ(Attr(box, "ALIGNMENT"), "ATOP");
    EXPECT_EQ(Children(box), (std::vector<Ihandle*>{a, b}));

    Ihandle* dialog = IupCreate("dialog");
    EXPECT_STREQ(IupGetType(dialog), "dialog");
    EXPECT_EQ(iupFirstChild(dialog), nullptr);
    // Creating the dialog puts it at the head of the dialog list.
    EXPECT_EQ(iupDlgListFirst(), dialog);

    Ihandle* frame = IupCreatep("frame", box, nullptr);
    EXPECT_EQ(iupFirstChild(frame), box);
    EXPECT_EQ(IupGetParent(box), frame);

    // "color" cannot be created by name, and an unknown name gives nullptr.
    EXPECT_EQ(IupCreate("color"), nullptr);
    EXPECT_EQ(IupCreate("nosuchthing"), nullptr);
    // A 28-character name is the longest that gets past the length assertion; 29 characters trip
    // size < 30.
    EXPECT_EQ(IupCreate(std::string(28, 'x').c_str()), nullptr);
    EXPECT_DEATH((dup2(2, 1), IupCreate(std::string(29, 'x').c_str())),
                 "../iup/icreate:358\nExpression: size < 30 && size > 0");
    // A null name trips the assertion on name.
    EXPECT_DEATH((dup2(2, 1), IupCreate(nullptr)), "../iup/icreate:352\nExpression: name\n");
}

TEST_F(ElementTest, ClassesAreCreatedByTheirLowerCaseName)
{
    EXPECT_EQ(IupCreate("matrix"), nullptr);
    // The class is registered under its lower-case name and then found through the upper-case
    // "MATRIX".
    Iclass* matrix = iupCpiCreateNewClass("matrix", "n");
    ASSERT_NE(matrix, nullptr);
    Ihandle* m = IupCreate("MATRIX");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(IupGetType(m), "matrix");
    EXPECT_EQ(m->iclass, matrix);
    EXPECT_EQ(m->type, iupTypeNames[IUP_TYPE_CANVAS]);  // the default CREATE builds a canvas
    // ACTION is set but empty, which Attr shows as "" rather than "(none)".
    EXPECT_EQ(Attr(m, "ACTION"), "");
}

TEST_F(ElementTest, DestroyTakesTheWholeTreeWithItsWidgets)
{
    Ihandle* button = IupButton("b", nullptr);
    Ihandle* label = IupLabel("l");
    Ihandle* inner = IupVbox(label, nullptr);
    Ihandle* box = IupHbox(button, inner, nullptr);
    Ihandle* dialog = IupDialog(box);
    // Mapping the dialog gives every element in its tree a handle, the boxes included.
    IupMap(dialog);
    std::vector<Ihandle*> all = {button, label, inner, box, dialog};
    for (Ihandle* e : all)
        EXPECT_NE(e->handle, nullptr);
    EXPECT_EQ(qdWndLookupSize(), 3u);  // dialog, button, label; boxes share the dialog's
    // The label's widget id is kept so the lookup can be checked after the destroy.
    uint64_t labelWidget = static_cast<NQWnd*>(label->handle)->id;

    IupDestroy(dialog);
    for (Ihandle* e : all)
        EXPECT_FALSE(qdIsValidHandle(e));
    EXPECT_EQ(iupDlgListFirst(), nullptr);
    EXPECT_EQ(qdWndLookupSize(), 0u);
    EXPECT_EQ(qdWndLookupFind(labelWidget), nullptr);
    // IupDestroy must accept a null element.
    IupDestroy(nullptr);
}

TEST_F(ElementTest, DetachUnmapsTheSubtree)
{
    Ihandle* label = IupLabel("l");
    Ihandle* inner = IupVbox(label, nullptr);
    Ihandle* dialog = IupDialog(inner);
    IupMap(dialog);
    ASSERT_NE(label->handle, nullptr);
    // Detaching inner unmaps it and its label while the dialog stays mapped; inner still keeps
    // label as its child.
    IupDetach(inner);
    EXPECT_EQ(IupGetParent(inner), nullptr);
    EXPECT_EQ(iupFirstChild(dialog), nullptr);
    EXPECT_EQ(label->handle, nullptr);
    EXPECT_EQ(inner->handle, nullptr);
    EXPECT_EQ(qdWndLookupSize(), 1u);  // the dialog's own
    EXPECT_EQ(iupFirstChild(inner), label);
    IupDetach(inner);  // a root: nothing
}

TEST_F(ElementTest, GetDialogClimbsOrFollowsTheMenuName)
{
    Ihandle* label = IupLabel("l");
    Ihandle* dialog = IupDialog(IupVbox(label, nullptr));
    // The dialog is found by climbing parents, and a dialog is its own dialog.
    EXPECT_EQ(IupGetDialog(label), dialog);
    EXPECT_EQ(IupGetDialog(dialog), dialog);

    Ihandle* item = IupItem("Quit", nullptr);
    Ihandle* menu = IupMenu(IupSubmenu("File", IupMenu(item, nullptr)), nullptr);
    // A second dialog without MENU shows that the lookup does not simply take any listed dialog.
    IupDialog(nullptr);  // another dialog, without menu
    // The item's tree tops out at a menu, so it has no dialog until some dialog's MENU names that
    // menu's handle.
    EXPECT_EQ(IupGetDialog(item), nullptr);
    IupSetHandle("mainmenu", menu);
    IupSetAttribute(dialog, "MENU", "mainmenu");
    EXPECT_EQ(IupGetDialog(item), dialog);
    EXPECT_EQ(IupGetDialog(IupLabel("loose")), nullptr);
    EXPECT_EQ(IupGetDialog(nullptr), nullptr);
}

TEST_F(ElementTest, NextChildWithAnotherParentIsAProgrammingError)
{
    Ihandle* a = IupLabel("a");
    Ihandle* box = IupHbox(a, nullptr);
    EXPECT_EQ(IupGetNextChild(box, nullptr), a);
    EXPECT_EQ(IupGetNextChild(nullptr, nullptr), nullptr);
    Ihandle* other = IupVbox(nullptr);
    // a's parent is box, so using a as the cursor for other's children trips the parent assertion.
    EXPECT_DEATH((dup2(2, 1), IupGetNextChild(other, a)),
                 "../iup/itraverse:97\nExpression: parent == IupGetParent\\(next\\)");
    // iupGetRadio on a label, which is not a toggle, trips an assertion.
    EXPECT_DEATH((dup2(2, 1), iupGetRadio(a)), "../iup/icreate:470");
}

TEST_F(ElementTest, RadioOfAToggleAndTreeFind)
{
    Ihandle* toggle = IupToggle("t", nullptr);
    Ihandle* radio = IupRadio(IupVbox(toggle, nullptr));
    // The radio is found by climbing from the toggle through the vbox.
    EXPECT_EQ(iupGetRadio(toggle), radio);
    EXPECT_EQ(iupGetRadio(IupToggle("loose", nullptr)), nullptr);
    auto isToggle = [](Ihandle*, Ihandle* d) { return iupIsType(d, IUP_TYPE_TOGGLE) ? 1 : 0; };
    // iupTreeFind returns the first descendant the predicate accepts; from toggle there are no
    // descendants to accept.
    EXPECT_EQ(iupTreeFind(radio, isToggle), toggle);
    EXPECT_EQ(iupTreeFind(toggle, isToggle), nullptr);
}

// The predicate is asked with the element searched from and each descendant,
// depth first, an element before its children; the search stays below it.
std::vector<std::pair<Ihandle*, Ihandle*>> gAsked;
// Records each question and returns 0, so the search never stops early and visits every element.
int RecordAsked(Ihandle* root, Ihandle* d)
{
    gAsked.emplace_back(root, d);
    return 0;
}

TEST_F(ElementTest, TreeFindAsksWithTheRootInDepthFirstOrder)
{
    Ihandle* b = IupLabel("b");
    Ihandle* inner = IupVbox(b, nullptr);
    Ihandle* a = IupLabel("a");
    Ihandle* c = IupLabel("c");
    Ihandle* box = IupHbox(a, inner, c, nullptr);
    Ihandle* after = IupLabel("after box");
    Ihandle* root = IupVbox(box, after, nullptr);
    gAsked.clear();
    EXPECT_EQ(iupTreeFind(root, RecordAsked), nullptr);
    using Asked = std::vector<std::pair<Ihandle*, Ihandle*>>;
    // The root itself is never asked. inner's child b comes before c, and after comes only once
    // box's whole subtree is done.
    EXPECT_EQ(gAsked, (Asked{{root, box}, {root, a}, {root, inner}, {root, b}, {root, c}, {root, after}}));
    gAsked.clear();
    EXPECT_EQ(iupTreeFind(box, RecordAsked), nullptr);
    EXPECT_EQ(gAsked, (Asked{{box, a}, {box, inner}, {box, b}, {box, c}}));
}

// A chain of boxes, each the only child of the one before; returns the top.
Ihandle* Chain(int depth, Ihandle** bottom)
{
    // With a depth of 1 the single box is both top and bottom; each further step appends one box
    // under the last.
    Ihandle* top = IupVbox(nullptr);
    Ihandle* e = top;
    for (int i = 1; i < depth; ++i) {
        Ihandle* next = IupVbox(nullptr);
        IupAppend(e, next);
        e = next;
    }
    *bottom = e;
    return top;
}

TEST_F(ElementTest, DeepTreesAreWalkedDetachedAndDestroyedWithoutRecursion)
{
    // 20000 nested boxes. The test name requires that the search, detach and destroy inside
    // OnSmallStack do not recurse per level.
    constexpr int kDepth = 20000;
    Ihandle* bottom = nullptr;
    Ihandle* chain = Chain(kDepth, &bottom);
    Ihandle* holder = IupHbox(chain, nullptr);
    Ihandle* leaf = IupLabel("leaf");
    IupAppend(bottom, leaf);
    Ihandle* found = nullptr;
    OnSmallStack([&] {
        // The only label is leaf, 20000 boxes below holder.
        found = iupTreeFind(holder, [](Ihandle*, Ihandle* d) { return iupIsType(d, IUP_TYPE_LABEL) ? 1 : 0; });
        IupDetach(chain);
    });
    EXPECT_EQ(found, leaf);
    EXPECT_EQ(IupGetParent(chain), nullptr);
    EXPECT_EQ(iupFirstChild(holder), nullptr);

    // The chain is re-attached so that destroying holder has to take the whole chain and leaf.
    IupAppend(holder, chain);
    OnSmallStack([&] { IupDestroy(holder); });
    EXPECT_FALSE(qdIsValidHandle(holder));
    EXPECT_FALSE(qdIsValidHandle(chain));
    EXPECT_FALSE(qdIsValidHandle(bottom));
    EXPECT_FALSE(qdIsValidHandle(leaf));
    EXPECT_EQ(qdAnyLiveHandle(), nullptr);
}

// A dialog whose destruction also destroys the next listed dialog.
Ihandle* gPartner = nullptr;
void DestroyPartner(Ihandle*)
{
    // gPartner is cleared before the destroy, so a repeated call destroys nullptr instead of the
    // same dialog twice.
    Ihandle* partner = gPartner;
    gPartner = nullptr;
    IupDestroy(partner);
}

TEST_F(ElementTest, DestroyingWhileWalkingTheDialogList)
{
    // The class's CREATE builds a plain dialog and its DESTROY also destroys gPartner.
    Iclass* linked = iupCpiCreateNewClass("linked", nullptr);
    iupCpiSetClassMethod(linked, "CREATE", reinterpret_cast<Imethod>(+[](Iclass*, void**) {
                             return IupDialog(nullptr);
                         }));
    iupCpiSetClassMethod(linked, "DESTROY", reinterpret_cast<Imethod>(DestroyPartner));
    Ihandle* d1 = IupDialog(nullptr);
    gPartner = d1;
    Ihandle* d2 = IupCreate("linked");  // listed before d1: destroys d1 with itself
    Ihandle* d3 = IupDialog(nullptr);
    std::vector<Ihandle*> visited;
    // The list runs newest first. Destroying d2 removes d1 in the middle of the walk, so the walk
    // must skip d1 and visit only d3 and d2.
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext()) {
        visited.push_back(d);
        IupDestroy(d);
    }
    EXPECT_EQ(visited, (std::vector<Ihandle*>{d3, d2}));
    EXPECT_EQ(iupDlgListFirst(), nullptr);
    // iupDlgListTake on an empty list gives nullptr.
    EXPECT_EQ(iupDlgListTake(), nullptr);
}

TEST_F(ElementTest, DialogListTakeAndRemove)
{
    Ihandle* d1 = IupDialog(nullptr);
    Ihandle* d2 = IupDialog(nullptr);
    // Removing d1 leaves only d2, and a second removal is ignored.
    iupDlgListRemove(d1);
    iupDlgListRemove(d1);  // not listed: nothing
    // Take hands out d2 and removes it, after which the list is empty.
    EXPECT_EQ(iupDlgListTake(), d2);
    EXPECT_EQ(iupDlgListTake(), nullptr);
}

}  // namespace
