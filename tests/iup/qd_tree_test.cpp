// The tree element: nodes through attributes, the tree's commands as
// callbacks, user ids, the map step, and elements destroyed from their own
// callbacks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/input/inputcode.h"
#include "nq/nqiface/nqtree.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

// Every test callback appends a string here, in call order, for whole-sequence comparisons.
std::vector<std::string> gCalls;
Ihandle* gDestroyOnCall = nullptr;   // destroyed by the next callback

void Record(std::string call)
{
    gCalls.push_back(std::move(call));
    // The pointer is cleared before IupDestroy so a callback raised during that destruction
    // records itself without destroying the same handle again.
    if (Ihandle* doomed = gDestroyOnCall) {
        gDestroyOnCall = nullptr;
        IupDestroy(doomed);
    }
}

int SelectionCb(Ihandle*, int node, int status)
{
    Record("selection(" + std::to_string(node) + "," + std::to_string(status) + ")");
    return IUP_DEFAULT;
}

// kName needs linkage (the constexpr arrays below), so each instantiation is a separate function
// whose recorded name comes from its array.
template <const char* kName>
int NodeCb(Ihandle*, int node)
{
    Record(std::string(kName) + "(" + std::to_string(node) + ")");
    return IUP_DEFAULT;
}

int RenameCb(Ihandle*, int node, char* text)
{
    Record("renamenode(" + std::to_string(node) + "," + (text ? text : "null") + ")");
    return IUP_DEFAULT;
}

constexpr char kRightClick[] = "rightclick";
constexpr char kOpen[] = "branchopen";
constexpr char kClose[] = "branchclose";
constexpr char kDrag[] = "begindrag";

template <typename Fn>
Icallback C(Fn f)
{
    // The handlers have different signatures; going through void (*)() lets each be registered as
    // an Icallback and called back with its own signature.
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

class TreeTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        // Registers the tree class; IupTree in Fixture and the tests depends on it.
        IupTreeOpen();
        gCalls.clear();
        gDestroyOnCall = nullptr;
        // Registers the handlers under global names; AllCallbacks and single tests bind the tree's
        // callback attributes to these names.
        IupSetFunction("tree_selection", C(SelectionCb));
        IupSetFunction("tree_rightclick", C(NodeCb<kRightClick>));
        IupSetFunction("tree_open", C(NodeCb<kOpen>));
        IupSetFunction("tree_close", C(NodeCb<kClose>));
        IupSetFunction("tree_drag", C(NodeCb<kDrag>));
        IupSetFunction("tree_rename", C(RenameCb));
    }
    void TearDown() override
    {
        // A test can leave a widget holding capture; it is released before the window manager
        // shuts down and the base teardown runs.
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }

    // root
    //   1 "weapons" branch
    //     2 "laser" leaf
    //     3 "rail" leaf
    //   4 "hull" leaf
    static Ihandle* Fixture()
    {
        // Ids follow insertion: ADDBRANCH0 makes branch 1 under the root, ADDLEAF1 makes leaf 2
        // inside it, ADDLEAF2 makes leaf 3 as its sibling, ADDLEAF3 makes leaf 4 at depth 2, and
        // DEPTH4=1 lifts it to the root's level.
        Ihandle* t = IupTree();
        IupStoreAttribute(t, "ADDBRANCH0", "weapons");
        IupStoreAttribute(t, "ADDLEAF1", "laser");
        IupStoreAttribute(t, "ADDLEAF2", "rail");
        IupStoreAttribute(t, "ADDLEAF3", "hull");
        IupStoreAttribute(t, "DEPTH4", "1");
        return t;
    }

    static void AllCallbacks(Ihandle* t)
    {
        IupSetAttribute(t, "SELECTION_CB", "tree_selection");
        IupSetAttribute(t, "RIGHTCLICK_CB", "tree_rightclick");
        IupSetAttribute(t, "BRANCHOPEN_CB", "tree_open");
        IupSetAttribute(t, "BRANCHCLOSE_CB", "tree_close");
        IupSetAttribute(t, "BEGINDRAG_CB", "tree_drag");
        IupSetAttribute(t, "RENAMENODE_CB", "tree_rename");
    }

    // The NQiupTree under a mapped tree's canvas widget.
    static NQWnd* Outer(Ihandle* t)
    {
        // Walks the direct children of the element's canvas widget and returns the first whose
        // m_kind is 14, or null if none.
        for (NQWnd* w = static_cast<NQWnd*>(t->handle)->m_firstchild; w; w = w->m_nextsibling)
            if (w->m_kind == 14)
                return w;
        return nullptr;
    }
    // Assumes the tree is mapped, since it dereferences Outer's result without a null check.
    static NQTree* Inner(Ihandle* t) { return static_cast<NQTree*>(Outer(t)->m_firstchild); }

    static std::string Get(Ihandle* t, const char* name)
    {
        const char* value = IupGetAttribute(t, name);
        // Absent attributes become "null" so expectations can compare std::string values directly.
        return value ? value : "null";
    }
};

TEST_F(TreeTest, NodeAttributesReadTheNodeModel)
{
    Ihandle* t = Fixture();
    IupStoreAttribute(t, "STATE1", "COLLAPSED");
    // Node 9 does not exist (KIND null, DEPTH -1, COLOR all zero); a leaf has no STATE; the root's
    // name is empty.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"NAME1", "weapons"}, {"NAME3", "rail"}, {"NAME4", "hull"}, {"NAME0", ""},
        {"KIND0", "BRANCH"},  {"KIND1", "BRANCH"}, {"KIND2", "LEAF"}, {"KIND9", "null"},
        {"DEPTH2", "2"},      {"DEPTH4", "1"},     {"DEPTH9", "-1"},
        {"PARENT3", "1"},     {"PARENT4", "0"},    {"PARENT0", "-1"},
        {"STATE1", "COLLAPSED"}, {"STATE0", "EXPANDED"}, {"STATE2", "null"},
        {"VALUE", "0"},       {"NAME", ""},        {"ADDEXPANDED", "YES"},
        {"COLOR9", "0 0 0 0"}, {"COLOR2", "255 255 255 255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(t, c.name), c.value) << c.name;
    // The IupTree getters join name and id, so DEPTH with 3 reads the same as DEPTH3.
    EXPECT_EQ(IupTreeGetInt(t, "DEPTH", 3), 2);
    EXPECT_EQ(IupTreeGetFloat(t, "PARENT", 2), 1.0f);
    EXPECT_STREQ(IupTreeGetAttribute(t, "NAME", 2), "laser");
}

TEST_F(TreeTest, NodeAttributesChangeTheNodes)
{
    Ihandle* t = Fixture();
    IupTreeSetAttribute(t, "NAME", 2, "pulse");
    IupTreeSetfAttribute(t, "COLOR", 3, "%d %d %d", 255, 0, 0);
    IupStoreAttribute(t, "STATE1", "COLLAPSED");
    IupStoreAttribute(t, "STATE4", "COLLAPSED");   // a leaf: nothing
    IupStoreAttribute(t, "STATE0", "SIDEWAYS");     // not a state: nothing
    EXPECT_EQ(Get(t, "NAME2"), "pulse");
    EXPECT_EQ(Get(t, "COLOR3"), "255 0 0 255");
    EXPECT_EQ(Get(t, "STATE1"), "COLLAPSED");
    EXPECT_EQ(Get(t, "STATE0"), "EXPANDED");

    // No number: the selected node; with none selected nothing changes.
    IupStoreAttribute(t, "VALUE", "3");
    IupStoreAttribute(t, "NAME", "coil");
    EXPECT_EQ(Get(t, "NAME3"), "coil");
    IupStoreAttribute(t, "VALUE", "-1");
    IupStoreAttribute(t, "NAME", "lost");
    // With VALUE at -1 no node is selected, so no node may have taken the name.
    for (const char* name : {"NAME0", "NAME1", "NAME2", "NAME3", "NAME4"})
        EXPECT_NE(Get(t, name), "lost") << name;

    // New branches start collapsed once ADDEXPANDED is off; other values
    // leave the setting.
    IupStoreAttribute(t, "ADDEXPANDED", "NO");
    IupStoreAttribute(t, "ADDEXPANDED", "MAYBE");
    // MAYBE is neither on nor off, so the earlier NO stands.
    EXPECT_EQ(Get(t, "ADDEXPANDED"), "NO");
    IupStoreAttribute(t, "ADDBRANCH4", "shields");
    // The new branch is node 5, after hull at 4.
    EXPECT_EQ(Get(t, "STATE5"), "COLLAPSED");
}

TEST_F(TreeTest, DelnodeModes)
{
    // Each case lists node names left in id order: SELECTED removes a node with its children,
    // CHILDREN keeps the node, ALL keeps only the root, an unknown mode or node 0 with SELECTED
    // changes nothing.
    const struct {
        const char* name;
        const char* value;
        std::vector<std::string> left;
    } cases[] = {
        {"DELNODE1", "SELECTED", {"", "hull"}},
        {"DELNODE1", "CHILDREN", {"", "weapons", "hull"}},
        {"DELNODE4", "SELECTED", {"", "weapons", "laser", "rail"}},
        {"DELNODE", "ALL", {""}},
        {"DELNODE2", "NONSENSE", {"", "weapons", "laser", "rail", "hull"}},
        {"DELNODE0", "SELECTED", {"", "weapons", "laser", "rail", "hull"}},
    };
    for (const auto& c : cases) {
        Ihandle* t = Fixture();
        IupStoreAttribute(t, c.name, c.value);
        std::vector<std::string> left;
        // Ids run contiguously from 0, so the walk stops at the first id whose KIND is absent.
        for (int i = 0; IupTreeGetAttribute(t, "KIND", i); ++i)
            left.push_back(IupTreeGetAttribute(t, "NAME", i));
        EXPECT_EQ(left, c.left) << c.name << "=" << c.value;
        IupDestroy(t);
    }
}

// Deleting nodes clears only the ids of the deleted nodes: every node left
// keeps the id it had, whatever the mode.
TEST_F(TreeTest, DelnodeKeepsTheIdsOfTheNodesLeft)
{
    const char* const kNames[] = {"", "weapons", "laser", "rail", "hull"};
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"DELNODE1", "SELECTED"}, {"DELNODE1", "CHILDREN"}, {"DELNODE2", "SELECTED"},
                 {"DELNODE", "ALL"},       {"DELNODE0", "CHILDREN"}, {"DELNODE4", "SELECTED"}};
    for (const auto& c : cases) {
        Ihandle* t = Fixture();
        // User ids 100 to 104 tag nodes 0 to 4 before the deletion.
        for (int i = 0; i < 5; ++i)
            IupTreeSetUserId(t, i, 100 + i);
        IupStoreAttribute(t, c.name, c.value);
        for (int i = 0; IupTreeGetAttribute(t, "KIND", i); ++i) {
            std::string name = IupTreeGetAttribute(t, "NAME", i);
            int original = 0;
            // Names are unique in the fixture, so a node's name gives its index before deletion
            // and thus the user id it should still carry.
            while (name != kNames[original])
                ++original;
            EXPECT_EQ(IupTreeGetUserId(t, i), 100 + original) << c.name << "=" << c.value << " node " << name;
        }
        IupDestroy(t);
    }
}

TEST_F(TreeTest, SettopScrollsTheNodeToTheTop)
{
    Ihandle* t = IupTree();
    // Forty leaves overflow a 100-pixel-high view, so the tree has room to scroll.
    for (int i = 0; i < 40; ++i)
        IupTreeStoreAttribute(t, "ADDLEAF", i, "leaf");
    IupStoreAttribute(t, "RASTERSIZE", "200x100");
    Ihandle* dialog = IupDialog(IupVbox(t, nullptr));
    IupMap(dialog);
    NQTree* tree = Inner(t);
    IupStoreAttribute(t, "SETTOP", "10");
    // The offset is the node's index times the row height: SETTOP 10 puts ten rows above the view.
    EXPECT_FLOAT_EQ(tree->m_voffset, 10 * tree->GetRowHeight(0));
    IupStoreAttribute(t, "SETTOP", "0");
    EXPECT_FLOAT_EQ(tree->m_voffset, 0);
}

TEST_F(TreeTest, ValueRaisesSelectionAroundTheMove)
{
    Ihandle* t = Fixture();
    IupStoreAttribute(t, "VALUE", "2");   // no callback: silent
    EXPECT_TRUE(gCalls.empty());
    IupSetAttribute(t, "SELECTION_CB", "tree_selection");
    IupStoreAttribute(t, "VALUE", "3");
    // Moving from node 2 to node 3 reports the old node deselected (status 0) before the new node
    // selected (status 1).
    EXPECT_EQ(gCalls, (std::vector<std::string>{"selection(2,0)", "selection(3,1)"}));
    EXPECT_EQ(Get(t, "VALUE"), "3");
}

TEST_F(TreeTest, NamesThatOnlyStartLikeANodeAttributeGoToTheDriver)
{
    Ihandle* t = Fixture();
    // These names only begin with COLOR and NAME, so they are stored as plain attributes and leave
    // node 0's values untouched.
    IupStoreAttribute(t, "COLORSCHEME", "dark");
    IupStoreAttribute(t, "NAMETAG", "alpha");
    EXPECT_EQ(Get(t, "COLORSCHEME"), "dark");
    EXPECT_EQ(Get(t, "NAMETAG"), "alpha");
    EXPECT_EQ(Get(t, "COLOR0"), "255 255 255 255");
    EXPECT_EQ(Get(t, "NAME0"), "");
}

TEST_F(TreeTest, DepthIsBounded)
{
    Ihandle* t = Fixture();
    // An out-of-range depth is clamped to kMaxTreeItems.
    IupStoreAttribute(t, "DEPTH1", "99999999999");
    EXPECT_EQ(IupTreeGetInt(t, "DEPTH", 1), kMaxTreeItems);
    IupStoreAttribute(t, "ADDLEAF1", "deep");   // one deeper than its branch
    // The clamp applies to the value set; a child still goes one level below its branch and
    // exceeds it by one.
    EXPECT_EQ(IupTreeGetInt(t, "DEPTH", 2), kMaxTreeItems + 1);
    // Negative depths clamp to 0.
    IupStoreAttribute(t, "DEPTH3", "-5");
    EXPECT_EQ(IupTreeGetInt(t, "DEPTH", 3), 0);
}

TEST_F(TreeTest, NodeImagesLeaveNoAttributeBehind)
{
    Ihandle* t = Fixture();
    // Node images are consumed by the tree and not kept in the attribute environment, unlike the
    // element's own IMAGE.
    IupStoreAttribute(t, "IMAGE4", "images/hull.png");
    IupStoreAttribute(t, "IMAGEEXPANDED1", "images/open.png");
    EXPECT_EQ(iupGetEnv(t, "IMAGE4"), nullptr);
    EXPECT_EQ(iupGetEnv(t, "IMAGEEXPANDED1"), nullptr);
    IupStoreAttribute(t, "IMAGE", "images/frame.png");   // the element's own
    EXPECT_STREQ(iupGetEnv(t, "IMAGE"), "images/frame.png");
}

TEST_F(TreeTest, NaturalSize)
{
    const struct {
        const char* rastersize;
        int width, height;
    } cases[] = {{nullptr, 200, 100}, {"300x", 300, 100}, {"x40", 200, 40}, {"120x60", 120, 60}};
    for (const auto& c : cases) {
        Ihandle* t = IupTree();
        if (c.rastersize)
            IupStoreAttribute(t, "RASTERSIZE", c.rastersize);
        iupCpiSetNaturalSize(t);
        EXPECT_EQ(t->naturalwidth, c.width) << (c.rastersize ? c.rastersize : "none");
        EXPECT_EQ(t->naturalheight, c.height) << (c.rastersize ? c.rastersize : "none");
        IupDestroy(t);
    }
}

TEST_F(TreeTest, UserIdsStayWithTheirNodes)
{
    Ihandle* t = Fixture();
    // A successful set returns 1.
    EXPECT_EQ(IupTreeSetUserId(t, 2, 41), 1);
    EXPECT_EQ(IupTreeSetUserId(t, 4, 42), 1);
    // Setting on a missing node does nothing, so user id 43 is found nowhere.
    IupTreeSetUserId(t, 9, 43);   // no node 9: nothing
    EXPECT_EQ(IupTreeGetUserId(t, 9), 0);
    EXPECT_EQ(IupTreeGetId(t, 43), -1);
    // A node added before them moves them down; the ids go along.
    IupStoreAttribute(t, "ADDLEAF1", "pulse");
    EXPECT_EQ(IupTreeGetId(t, 41), 3);
    EXPECT_EQ(IupTreeGetId(t, 42), 5);
    EXPECT_EQ(IupTreeGetUserId(t, 2), 0);
    // Deleted nodes take their ids with them.
    IupStoreAttribute(t, "DELNODE1", "SELECTED");
    EXPECT_EQ(IupTreeGetId(t, 41), -1);
    EXPECT_EQ(IupTreeGetId(t, 42), 1);
    // A node created at id 2 does not inherit a deleted node's user id.
    IupStoreAttribute(t, "ADDLEAF1", "fresh");
    EXPECT_EQ(IupTreeGetUserId(t, 2), 0);
    // Not a tree: no ids.
    Ihandle* label = IupLabel("x");
    // On a non-tree element the getters return 0 and -1 and the setter returns 0.
    EXPECT_EQ(IupTreeGetUserId(label, 0), 0);
    EXPECT_EQ(IupTreeGetId(label, 42), -1);
    EXPECT_EQ(IupTreeSetUserId(label, 0, 5), 0);
}

TEST_F(TreeTest, MapHangsTheTreeUnderTheCanvas)
{
    Ihandle* t = Fixture();
    IupStoreAttribute(t, "ACTIVE", "NO");
    IupSetAttribute(t, "BEGINDRAG_CB", "tree_drag");
    IupStoreAttribute(t, "RASTERSIZE", "150x80");
    IupStoreAttribute(t, "MARGINX", "3");
    // Lookup size before mapping, so the check below counts only what the map adds.
    size_t before = qdWndLookupSize();
    Ihandle* dialog = IupDialog(IupVbox(t, nullptr));
    IupMap(dialog);
    NQWnd* outer = Outer(t);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->owner, static_cast<CmdTarget*>(static_cast<NQWnd*>(t->handle)));
    EXPECT_EQ(qdWndLookupFindWnd(Inner(t)), t);
    EXPECT_GT(qdWndLookupSize(), before + 2);   // dialog, vbox widgets and the inner tree
    EXPECT_TRUE(outer->m_flags & WF_DISABLED);
    EXPECT_TRUE(Inner(t)->m_flags & WF_DISABLED);
    // Expected with BEGINDRAG_CB set before mapping.
    EXPECT_TRUE(outer->m_flags & WF_LONGPRESS);
    EXPECT_FALSE(outer->m_flags & WF_BORDER);
    // The outer widget gets no border flag, and the element's BORDER attribute reads NO after
    // mapping.
    EXPECT_STREQ(iupGetEnv(t, "BORDER"), "NO");
    EXPECT_EQ(outer->m_size[0], 150);
    EXPECT_EQ(outer->m_size[1], 80);
    // MARGINX reaches the inner tree; MARGINY, never set, stays 0.
    EXPECT_EQ(Inner(t)->m_marginx, 3);
    EXPECT_EQ(Inner(t)->m_marginy, 0);
    // ACTIVE changed after mapping still reaches the inner tree.
    IupStoreAttribute(t, "ACTIVE", "YES");
    EXPECT_FALSE(Inner(t)->m_flags & WF_DISABLED);
    IupStoreAttribute(t, "VISIBLE", "NO");
    EXPECT_FALSE(outer->m_flags & WF_SHOWN);
}

TEST_F(TreeTest, TreeCommandsBecomeCallbacks)
{
    Ihandle* t = Fixture();
    AllCallbacks(t);
    Ihandle* dialog = IupDialog(IupVbox(t, nullptr));
    IupMap(dialog);
    NQTree* tree = Inner(t);
    // Selecting node 2 with notification reports node 0 deselected and node 2 selected; the
    // expansions, right-click, activate (renamenode with the node's current name) and row drag
    // follow in order.
    tree->SelectItem(2, true);
    tree->SetExpanded(1, 0);
    tree->SetExpanded(1, 1);
    tree->Notify(CMD_ITEM_RIGHTCLICK, 4);
    tree->Notify(CMD_ITEM_ACTIVATE, 2);
    tree->Notify(CMD_ROW_DRAG, 3);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"selection(0,0)", "selection(2,1)", "branchclose(1)",
                                                "branchopen(1)", "rightclick(4)", "renamenode(2,laser)",
                                                "begindrag(3)"}));
    // STATE without a number: the callback names the selected node.
    gCalls.clear();
    // Selecting without notification records nothing, so only STATE's callback remains.
    tree->SelectItem(1, false);
    IupStoreAttribute(t, "STATE", "COLLAPSED");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"branchclose(1)"}));
}

// A callback that destroys its tree while the tree is still handling the
// key that raised it: the widget must outlive the key's handling.
TEST_F(TreeTest, CallbacksMayDestroyTheTree)
{
    Ihandle* t = Fixture();
    IupSetAttribute(t, "SELECTION_CB", "tree_selection");
    Ihandle* dialog = IupDialog(IupVbox(t, nullptr));
    IupMap(dialog);
    NQTree* tree = Inner(t);
    // Node 3 is selected silently; Home then starts a selection change whose first callback, the
    // deselect of 3, destroys the whole dialog.
    tree->SelectItem(3, false);
    gDestroyOnCall = dialog;
    tree->OnKey(InputCode::Home, 1, 0);
    // Only the deselect is recorded: after the dialog is destroyed, no selection callback for the
    // new node follows.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"selection(3,0)"}));
    EXPECT_FALSE(qdIsValidHandle(t));

    // From VALUE's first callback: the selection is not touched afterwards.
    t = Fixture();
    IupSetAttribute(t, "SELECTION_CB", "tree_selection");
    gCalls.clear();
    // Destroying the tree inside VALUE's first callback (deselecting node 0) must stop the second
    // callback for node 2.
    gDestroyOnCall = t;
    IupStoreAttribute(t, "VALUE", "2");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"selection(0,0)"}));
}

TEST_F(TreeTest, UnmappedTreeKeepsItsNodesAndMapsAgain)
{
    Ihandle* t = Fixture();
    Ihandle* vbox = IupVbox(t, nullptr);
    Ihandle* dialog = IupDialog(vbox);
    IupMap(dialog);
    // Detaching unmaps the tree and frees its widget but keeps the node model, so node names still
    // read back.
    IupDetach(t);
    EXPECT_EQ(t->handle, nullptr);
    EXPECT_EQ(Get(t, "NAME3"), "rail");
    Ihandle* other = IupDialog(IupVbox(t, nullptr));
    // Mapping again in another dialog rebuilds the canvas and the inner tree under it.
    IupMap(other);
    ASSERT_NE(Outer(t), nullptr);
    EXPECT_EQ(Outer(t)->owner, static_cast<CmdTarget*>(static_cast<NQWnd*>(t->handle)));
}

}  // namespace
