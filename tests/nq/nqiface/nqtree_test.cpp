// The tree view: items and their depths, the visible rows, the navigation
// keys and pointer gestures with their owner commands, and removal with the
// selection that follows.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqtree.h"
#include "widgettest.h"

namespace {

using Sent = std::pair<int, int64_t>;

class TreeTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        tree = std::make_unique<NQTree>(&owner, dialog.get());
        tree->SetPosition(10, 10);
        tree->SetSize(300, 200);
    }
    void TearDown() override
    {
        tree.reset();
        WidgetTest::TearDown();
    }
    // root(0) > A(1) > a1(2), a2(3); B(4) > b1(5); c(6)
    void Build()
    {
        tree->AddBranch(0, "A");
        tree->AddLeaf(1, "a1");
        tree->AddLeaf(2, "a2");
        tree->InsertItem(3, "B", false);
        tree->SetItemDepth(4, 1);
        tree->AddLeaf(4, "b1");
        tree->InsertItem(5, "c", true);
        tree->SetItemDepth(6, 1);
        tree->RebuildRows();
        owner.Take();
    }
    std::vector<Sent> Sends()
    {
        std::vector<Sent> sent;
        for (const Cmd& c : owner.Take())
            if (c.code >= CMD_ITEM_UNSELECTED && c.code <= CMD_ROW_DRAG)
                sent.push_back({c.code, c.a});
        return sent;
    }
    // A point on the item's label, or on its icon.
    std::pair<float, float> At(int item, bool icon = false)
    {
        tree->Draw(sv->m_renderer);
        const NQTreeItem* it = tree->GetItem(item);
        NQWnd* part = icon ? static_cast<NQWnd*>(it->icon) : it->label;
        return {part->m_pos[0] + 4, part->m_pos[1] + tree->m_rowheight / 2};
    }
    std::vector<int> VisibleItems()
    {
        tree->RebuildRows();
        std::vector<int> items;
        for (int r = 0; r < tree->GetRowCount(); ++r)
            items.push_back(int(tree->GetRowData(r)));
        return items;
    }
    std::unique_ptr<NQTree> tree;
};

TEST_F(TreeTest, NewTreeHasOneSelectedRootRow)
{
    EXPECT_EQ(tree->GetItemCount(), 1);
    EXPECT_EQ(tree->GetSelectedItem(), 0);
    EXPECT_EQ(tree->IsLeaf(0), 0);
    EXPECT_EQ(tree->IsExpanded(0), 1);
    EXPECT_EQ(VisibleItems(), std::vector<int>{0});
    EXPECT_TRUE(Sends().empty());
}

TEST_F(TreeTest, NewItemsAreSiblingsOfLeavesAndFirstChildrenOfBranches)
{
    EXPECT_EQ(tree->AddLeaf(0, "old child"), 1);
    EXPECT_EQ(tree->AddLeaf(1, "sibling"), 2);
    EXPECT_EQ(tree->AddLeaf(0, "new first"), 1);
    EXPECT_EQ(tree->GetItemDepth(1), 1);
    EXPECT_EQ(tree->GetItemDepth(2), 1);
    EXPECT_STREQ(tree->GetItemText(1), "new first");
    EXPECT_STREQ(tree->GetItemText(2), "old child");
    // after below 0: after the selected item (the root); the selection keeps
    // its item when the new one lands before it
    tree->SelectItem(3, false);
    EXPECT_EQ(tree->AddBranch(1, "branch"), 2);
    EXPECT_EQ(tree->GetSelectedItem(), 4);
    EXPECT_STREQ(tree->GetItemText(-1), "sibling");
    EXPECT_EQ(tree->GetParentItem(4), 0);
    EXPECT_EQ(tree->GetParentItem(0), -1);
    EXPECT_EQ(tree->GetItemDepth(99), -1);
    EXPECT_EQ(tree->GetItemText(99), nullptr);
    EXPECT_EQ(tree->GetItemColor(99)[0], -1);
    int marker = 0;
    tree->SetItemData(2, &marker);
    EXPECT_EQ(tree->FindItemByData(&marker), 2);
    EXPECT_EQ(tree->GetItemData(2), &marker);
}

TEST_F(TreeTest, CollapsedBranchesHideTheirDescendants)
{
    Build();
    EXPECT_EQ(VisibleItems(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    tree->SetExpanded(1, 0);
    tree->SetExpanded(4, -1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_COLLAPSED, 1}, {CMD_COLLAPSED, 4}}));
    EXPECT_EQ(VisibleItems(), (std::vector<int>{0, 1, 4, 6}));
    EXPECT_EQ(tree->GetItem(2)->row, -1);
    EXPECT_EQ(tree->GetItem(2)->rowwindow->m_parent, nullptr);
    // the same state again sends nothing; a leaf cannot expand
    tree->SetExpanded(1, 0);
    tree->SetExpanded(2, 1);
    EXPECT_TRUE(Sends().empty());
    // the indentation: one row height per level, and the text follows the
    // leaf's icon, one row height wide
    tree->SetExpanded(1, 1);
    tree->RebuildRows();
    const NQTreeItem* a1 = tree->GetItem(2);
    ASSERT_TRUE(a1->icon->IsVisible());
    EXPECT_FLOAT_EQ(a1->icon->m_pos[0] - a1->rowwindow->m_pos[0], 2 * tree->m_rowheight);
    EXPECT_FLOAT_EQ(a1->label->m_pos[0] - a1->rowwindow->m_pos[0], 3 * tree->m_rowheight);
}

TEST_F(TreeTest, NavigationKeys)
{
    struct Step {
        int key;
        std::vector<Sent> sent;
        int selected;
        int answer = 1;
    };
    Build();
    tree->SetFocus();
    const Step steps[] = {
        {InputCode::DownArrow, {{161, 0}, {162, 1}}, 1},
        {InputCode::RightArrow, {{161, 1}, {162, 2}}, 2},     // expanded A: into its first child
        {InputCode::LeftArrow, {{161, 2}, {162, 1}}, 1},      // leaf: to its parent
        {InputCode::LeftArrow, {{167, 1}}, 1},                // expanded branch collapses
        {InputCode::DownArrow, {{161, 1}, {162, 4}}, 4},      // skips the hidden children
        {InputCode::UpArrow, {{161, 4}, {162, 1}}, 1},
        {InputCode::Enter, {{166, 1}}, 1},                    // collapsed branch expands
        {InputCode::F4, {{164, 1}}, 1},
        {InputCode::End, {{161, 1}, {162, 6}}, 6},
        {InputCode::RightArrow, {}, 6, 0},                    // leaf without children: passed on
        {InputCode::DownArrow, {}, 6, 0},                     // last row: passed on
        {InputCode::Backspace, {{161, 6}, {162, 0}}, 0},      // one level up
        {InputCode::Backspace, {{161, 0}, {162, 0}}, 0},      // the root again
        {InputCode::UpArrow, {}, 0, 0},                       // root: passed on
        {InputCode::Home, {{161, 0}, {162, 0}}, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++ << " key " << s.key);
        const int answer = tree->OnKey(s.key, 1, 0);
        if (s.answer) {
            EXPECT_EQ(answer, 1);
        }
        tree->RebuildRows();
        EXPECT_EQ(Sends(), s.sent);
        EXPECT_EQ(tree->GetSelectedItem(), s.selected);
    }
    // Pass keys cleared: consumed without change.
    tree->m_passkeys = 0;
    EXPECT_EQ(tree->OnKey(InputCode::UpArrow, 1, 0), 1);
    EXPECT_TRUE(Sends().empty());
}

TEST_F(TreeTest, UpFromAnItemWithoutARowAboveFallsBackToTheRoot)
{
    Build();
    tree->SetExpanded(1, 0);
    owner.Take();
    tree->SelectItem(2, false);   // hidden: no row at all
    tree->RebuildRows();
    EXPECT_EQ(tree->OnKey(InputCode::UpArrow, 1, 0), 1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 2}, {162, 0}}));
}

TEST_F(TreeTest, ClicksSelectActivateAndToggle)
{
    Build();
    tree->SetItemImage(1, "images/new/frame.png");
    tree->SetItemExpandedImage(1, "images/new/frame.png");
    auto [x, y] = At(5);
    Click(x, y);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 0}, {162, 5}}));
    EXPECT_EQ(CmdTarget::focus, tree.get());
    Click(x, y);   // the selected item again: nothing
    EXPECT_TRUE(Sends().empty());
    Button(MB_LEFT | MB_DOWN | MB_DOUBLE, x, y);
    Button(MB_LEFT, x, y);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ITEM_ACTIVATE, 5}}));
    auto [ix, iy] = At(1, true);
    EXPECT_EQ(tree->HitTestItem(1, ix, iy), 1);
    Button(MB_LEFT | MB_DOWN, ix, iy);
    Button(MB_LEFT, ix, iy);
    owner.Take();
    Button(MB_LEFT | MB_DOWN | MB_DOUBLE, ix, iy);
    Button(MB_LEFT, ix, iy);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_COLLAPSED, 1}}));
    Button(MB_RIGHT | MB_DOWN, ix, iy);
    Button(MB_RIGHT, ix, iy);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ITEM_RIGHTCLICK, 1}}));
    // Below the last row: unselected, nothing selected.
    tree->RebuildRows();
    Click(x, 190);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ITEM_UNSELECTED, 1}}));
    EXPECT_EQ(tree->GetSelectedItem(), -1);
}

TEST_F(TreeTest, DragStartsPastFivePixelsWithTheItemUnderThePress)
{
    Build();
    auto [x, y] = At(2);
    Button(MB_LEFT | MB_DOWN, x, y);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 0}, {162, 2}}));
    Move(x + 5, y + 5);
    EXPECT_TRUE(Sends().empty());
    auto [x6, y6] = At(6);
    Move(x6, y6);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 2}, {162, 2}, {CMD_ROW_DRAG, 2}}));
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(TreeTest, LongPressStartsADragAndTheReleaseDoesNothingMore)
{
    Build();
    tree->m_flags |= WF_LONGPRESS;
    auto [x, y] = At(3);
    Button(MB_LEFT | MB_DOWN, x, y);
    owner.Take();
    tree->Animate(0.6f);
    EXPECT_TRUE(Sends().empty());
    tree->Animate(0.6f);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 3}, {162, 3}, {CMD_ROW_DRAG, 3}}));
    tree->SetCapture();   // as if the pointer was still held
    EXPECT_EQ(Button(MB_LEFT, x, y), 1);
    EXPECT_TRUE(Sends().empty());
}

// A tree deleted while its long-press timer runs (a script destroyed it
// before the release) leaves the update list.
TEST_F(TreeTest, DeletedDuringALongPressLeavesTheUpdateList)
{
    Build();
    tree->m_flags |= WF_LONGPRESS;
    const size_t updating = sv->m_updateList.Size();
    auto [x, y] = At(3);
    Button(MB_LEFT | MB_DOWN, x, y);
    ASSERT_EQ(sv->m_updateList.Size(), updating + 1);
    tree.reset();
    EXPECT_EQ(sv->m_updateList.Size(), updating);
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(TreeTest, RemovalMovesTheSelectionWithoutCommands)
{
    struct Case {
        const char* what;
        int selected, index, mode;
        int selectedAfter, countAfter;
    };
    const Case cases[] = {
        {"selected leaf: its next sibling", 2, 2, 1, 2, 6},
        {"selected last leaf of a branch: the one before", 3, 3, 1, 2, 6},
        {"leaf before the selection", 5, 2, 1, 4, 6},
        {"selected branch: the next at its depth", 1, 1, 1, 1, 4},
        {"selection inside a removed branch", 2, 1, 1, 1, 4},
        {"selection after a removed branch", 6, 1, 1, 3, 4},
        {"children only: the branch stays selected", 2, 1, 0, 1, 5},
        {"the root cannot be removed", 3, 0, 1, 3, 7},
        {"all after the root", 5, 0, 3, 0, 1},
        {"nothing marked removes nothing", 5, 0, 2, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree = std::make_unique<NQTree>(&owner, dialog.get());
        tree->SetSize(300, 200);
        Build();
        tree->SelectItem(c.selected, false);
        EXPECT_EQ(tree->RemoveNodes(c.index, c.mode), 1);
        EXPECT_EQ(tree->GetSelectedItem(), c.selectedAfter);
        EXPECT_EQ(tree->GetItemCount(), c.countAfter);
        EXPECT_TRUE(Sends().empty());
    }
    EXPECT_EQ(tree->RemoveNodes(0, 7), 0);
    EXPECT_EQ(tree->RemoveNodes(40, 1), 0);
    // Marked items go, a marked branch with its children.
    tree = std::make_unique<NQTree>(&owner, dialog.get());
    Build();
    tree->GetItem(1)->flags |= NQTreeItem::MARK;
    tree->GetItem(6)->flags |= NQTreeItem::MARK;
    EXPECT_EQ(tree->RemoveNodes(0, 2), 1);
    EXPECT_STREQ(tree->GetItemText(1), "B");
    EXPECT_EQ(tree->GetItemCount(), 3);
}

// Rows are rebuilt lazily; input that arrives before the next draw still
// names the right items, even after items were removed.
TEST_F(TreeTest, InputBeforeTheNextDrawSeesTheCurrentItems)
{
    Build();
    tree->SelectItem(6, false);
    tree->RemoveNodes(1, 1);   // the rows are rebuilt here
    tree->AddLeaf(0, "new");   // and stale again
    owner.Take();
    EXPECT_EQ(tree->OnKey(InputCode::UpArrow, 1, 0), 1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{161, 4}, {162, 3}}));
    tree->RemoveNodes(0, 3);
    tree->AddLeaf(0, "one");
    tree->AddLeaf(1, "two");
    owner.Take();
    auto [x, y] = At(2);
    tree->RemoveLeaf(2);
    Click(x, y);   // where "two" was: now below the rows
    EXPECT_EQ(tree->GetItemCount(), 2);
    Sends();
}

}  // namespace
