// The text list: rows and their texts, selection by pointer and keys with
// the owner commands, stereo-mode activation, word wrap and the selection
// colours.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqtextlist.h"
#include "widgettest.h"

namespace {

using Sent = std::pair<int, int64_t>;

class TextListTest : public WidgetTest {
protected:
    // The text is white, the focused selection blue and the unfocused selection grey. These are
    // chosen so that the colour test's mix of red plus twice blue tells them apart. Rows are named
    // "row 0" up to "row n-1".
    void Make(int32_t style, int rows)
    {
        // Make can run more than once in a test; the assignment destroys the previous list first.
        list = std::make_unique<NQTextListbox>(style, &owner, dialog.get());
        const float text[4] = {1, 1, 1, 1}, on[4] = {0, 0.5f, 1, 1}, off[4] = {0.5f, 0.5f, 0.5f, 1};
        list->SetTextColor(text);
        list->SetSelectionColor(on);
        list->SetInactiveSelectionColor(off);
        list->SetPosition(10, 10);
        list->SetSize(200, 100);
        for (int r = 0; r < rows; ++r)
            list->AddItem(("row " + std::to_string(r)).c_str());
        list->m_list.ArrangeRows();
    }
    void TearDown() override
    {
        list.reset();
        StereoMode = false;
        WidgetTest::TearDown();
    }
    // A point inside the row's label (the row must be in view).
    std::pair<float, float> At(int row)
    {
        // Arranging first keeps the cell positions current. The point is 5 pixels in from the
        // left, half a row down.
        list->m_list.ArrangeRows();
        NQWnd* cell = list->m_list.GetCell(row, 0);
        return {cell->m_pos[0] + 5, cell->m_pos[1] + list->GetRowHeight(row) / 2};
    }
    void ClickRow(int row, uint32_t extra = 0)
    {
        auto [x, y] = At(row);
        Button(MB_LEFT | MB_DOWN | extra, x, y);
        Button(MB_LEFT, x, y);
    }
    std::vector<Sent> Sends()
    {
        std::vector<Sent> sent;
        // Take empties the owner's queue, so each call sees only the commands since the last one.
        // Only row commands and their row argument are kept.
        for (const Cmd& c : owner.Take())
            if (c.code == CMD_ROW_CLICK || c.code == CMD_ROW_DCLICK || c.code == CMD_ROW_DRAG)
                sent.push_back({c.code, c.a});
        return sent;
    }
    std::vector<int> Selected()
    {
        // The buffer is sized to the row count, then cut to the number of indices written.
        std::vector<int> rows(size_t(list->GetCount()));
        rows.resize(size_t(list->GetSelectedIndices(rows.data(), list->GetCount())));
        return rows;
    }
    std::unique_ptr<NQTextListbox> list;
};

TEST_F(TextListTest, SingleSelectionClicksSelectOneRowAndReportIt)
{
    Make(0, 5);
    ClickRow(2);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_CLICK, 2}}));
    EXPECT_EQ(CmdTarget::focus, list.get());
    // In single selection, clicking the already selected row is still reported.
    ClickRow(4);
    ClickRow(4);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_CLICK, 4}, {CMD_ROW_CLICK, 4}}));
    EXPECT_EQ(Selected(), std::vector<int>{4});
    // A double click activates: 117 for the first press's release, 121.
    auto [x, y] = At(1);
    Button(MB_LEFT | MB_DOWN, x, y);
    Button(MB_LEFT, x, y);
    // The press carrying MB_DOUBLE reports the double click, and its release reports one more
    // click.
    Button(MB_LEFT | MB_DOWN | MB_DOUBLE, x, y);
    Button(MB_LEFT, x, y);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_CLICK, 1}, {CMD_ROW_DCLICK, 1}, {CMD_ROW_CLICK, 1}}));
}

TEST_F(TextListTest, MultipleSelectionClicksToggleOneRowAndKeysAreNotHandled)
{
    Make(NQTextListbox::STYLE_MULTIPLE, 5);
    ClickRow(1);
    ClickRow(3);
    // Row 1 on, row 3 on, row 1 off again, leaving only row 3.
    ClickRow(1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_CLICK, 1}, {CMD_ROW_CLICK, 3}, {CMD_ROW_CLICK, 1}}));
    EXPECT_EQ(Selected(), std::vector<int>{3});
    EXPECT_EQ(list->CountSelected(), 1);
    // In multiple selection the arrows change nothing and send nothing.
    list->OnKey(InputCode::DownArrow, 1, 0);   // on to the dialog
    EXPECT_EQ(Selected(), std::vector<int>{3});
    EXPECT_TRUE(Sends().empty());
}

TEST_F(TextListTest, KeysMoveTheSelection)
{
    struct Case {
        int rows, from, key;
        int to;          // selection afterwards
        bool passed;     // given on to the dialog
        bool reported;   // CMD_ROW_CLICK with the new row
    };
    // Page keys move by ten rows and only when ten exist that way: 25 of 30 stays on PageDown, and
    // 5 stays on PageUp. With nothing selected (-1), DownArrow selects row 0.
    const Case cases[] = {
        {30, 5, InputCode::PageDown, 15, false, true},
        {30, 25, InputCode::PageDown, 25, false, false},   // fewer than ten rows below
        {30, 15, InputCode::PageUp, 5, false, true},
        {30, 5, InputCode::PageUp, 5, false, false},
        {30, 5, InputCode::Home, 0, false, true},
        {30, 5, InputCode::End, 29, false, true},
        {30, 5, InputCode::UpArrow, 4, false, true},
        {30, 5, InputCode::DPadDown, 6, false, true},
        {30, 0, InputCode::UpArrow, 0, true, false},      // passed to the parent
        {30, 29, InputCode::DownArrow, 29, true, false},
        {30, -1, InputCode::DownArrow, 0, false, true},
        {30, 5, 'x', 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.from);
        Make(0, c.rows);
        list->SetSelection(c.from);
        // Drops whatever SetSelection sent, so only the key's own commands are compared.
        owner.Take();
        const int answer = list->OnKey(c.key, 1, 0);
        // The answer for passed-on keys is left unchecked.
        if (!c.passed) {
            EXPECT_EQ(answer, 1);
        }
        EXPECT_EQ(list->GetSelectedIndex(), c.to);
        const std::vector<Sent> expected = c.reported ? std::vector<Sent>{{CMD_ROW_CLICK, c.to}} : std::vector<Sent>{};
        EXPECT_EQ(Sends(), expected);
    }
    // Pass keys cleared: Up on the first row is consumed without change.
    Make(0, 3);
    list->SetSelection(0);
    list->m_passkeys = 0;
    EXPECT_EQ(list->OnKey(InputCode::UpArrow, 1, 0), 1);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_TRUE(Sends().empty());
}

TEST_F(TextListTest, DPadWrapsAtTheEndsWhenSwitchedOn)
{
    struct Case {
        int from, key;
        int to;
        bool passed;
    };
    // With wrapping on, DPadUp from the first row or from no selection goes to row 4, and DPadDown
    // from row 4 goes to row 0. The arrow keys never wrap.
    const Case wrapping[] = {
        {0, InputCode::DPadUp, 4, false},
        {4, InputCode::DPadDown, 0, false},
        {-1, InputCode::DPadUp, 4, false},
        {2, InputCode::DPadDown, 3, false},
        {0, InputCode::UpArrow, 0, true},     // the arrows still pass on
        {4, InputCode::DownArrow, 4, true},
    };
    for (const Case& c : wrapping) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.from);
        Make(0, 5);
        list->m_dpadwrap = 1;
        list->SetSelection(c.from);
        owner.Take();
        const int answer = list->OnKey(c.key, 1, 0);
        if (!c.passed) {
            EXPECT_EQ(answer, 1);
        }
        EXPECT_EQ(list->GetSelectedIndex(), c.to);
        const std::vector<Sent> expected = c.passed ? std::vector<Sent>{} : std::vector<Sent>{{CMD_ROW_CLICK, c.to}};
        EXPECT_EQ(Sends(), expected);
    }
    // Off (as made): DPadUp on the first row passes on.
    Make(0, 5);
    EXPECT_EQ(list->m_dpadwrap, 0);
    list->SetSelection(0);
    owner.Take();
    list->OnKey(InputCode::DPadUp, 1, 0);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    // An empty list has nothing to wrap to.
    Make(0, 0);
    list->m_dpadwrap = 1;
    list->OnKey(InputCode::DPadDown, 1, 0);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

TEST_F(TextListTest, EnterActivatesTheSelectedRowOrNone)
{
    Make(0, 3);
    // Enter with nothing selected still sends a double click, with row -1. JoyButtonA acts like
    // Enter.
    EXPECT_EQ(list->OnKey(InputCode::Enter, 1, 0), 1);
    list->SetSelection(2);
    EXPECT_EQ(list->OnKey(InputCode::JoyButtonA, 1, 0), 1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_DCLICK, -1}, {CMD_ROW_DCLICK, 2}}));
}

TEST_F(TextListTest, StereoClickAlsoActivates)
{
    Make(0, 3);
    // In stereo mode a single click sends a click followed by a double click for the same row.
    StereoMode = true;
    ClickRow(1);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{CMD_ROW_CLICK, 1}, {CMD_ROW_DCLICK, 1}}));
    // The row under the pointer is hot; leaving clears it.
    auto [x, y] = At(2);
    list->OnMouseMove(0, x, y);
    EXPECT_EQ(list->m_hotrow, 2);
    EXPECT_TRUE(list->Row(2)->flags & NQTextListbox::ROW_HOT);
    list->OnMouseLeave();
    EXPECT_EQ(list->m_hotrow, -1);
    EXPECT_FALSE(list->Row(2)->flags & NQTextListbox::ROW_HOT);
}

TEST_F(TextListTest, RowTextsDataAndSearch)
{
    Make(0, 0);
    EXPECT_EQ(list->AddItem("alpha"), 0);
    EXPECT_EQ(list->AddItem("beta"), 1);
    // Insert positions are clamped: -5 inserts first and 99 appends, giving first, alpha, beta,
    // last.
    EXPECT_EQ(list->InsertItem(-5, "first"), 0);
    EXPECT_EQ(list->InsertItem(99, "last"), 3);
    list->SetItemData(1, 77);
    EXPECT_EQ(list->GetItemData(1), 77u);
    // An index past the end reads as data 0.
    EXPECT_EQ(list->GetItemData(9), 0u);
    EXPECT_EQ(list->FindPrefix("be"), 2);
    // Prefix search is case-sensitive, and exact search needs the whole text.
    EXPECT_EQ(list->FindPrefix("Be"), -1);
    EXPECT_EQ(list->FindExact("bet"), -1);
    EXPECT_EQ(list->FindExact("last"), 3);
    list->SetItemText(3, "a longer text");
    char buffer[8] = "xxxxxxx";
    // The full length (13) is returned while the 8-byte buffer gets 7 characters and a terminator.
    // A null buffer still gets the length. A bad index returns -1 and empties the buffer.
    EXPECT_EQ(list->GetItemText(3, buffer, 8), 13);
    EXPECT_STREQ(buffer, "a longe");
    EXPECT_EQ(list->GetItemText(3, nullptr, 8), 13);
    EXPECT_EQ(list->GetItemText(7, buffer, 8), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(list->GetItemTextLength(0), 5);
    // Removal answers the number of rows left.
    EXPECT_EQ(list->RemoveItem(0), 3);
    EXPECT_EQ(list->FindExact("alpha"), 0);
    EXPECT_EQ(list->RemoveAllItems(), 0);
    EXPECT_EQ(list->GetCount(), 0);
}

// Through the generic property a caller hands texts, as to every other
// widget with rows; clearing takes the rows' labels off the inner list too.
TEST_F(TextListTest, GenericPropertiesAddTextRowsAndClearThem)
{
    Make(0, 1);
    // The calls go through the NQWnd base, as they would for any other widget with rows.
    NQWnd* generic = list.get();
    for (const char* text : {"alpha", "", "gamma"})
        generic->SetProperty(PROP_ADD_ITEM, &text);
    ASSERT_EQ(list->GetCount(), 4);
    const char* expected[] = {"row 0", "alpha", "", "gamma"};
    for (int r = 0; r < 4; ++r) {
        char text[16];
        EXPECT_EQ(list->GetItemText(r, text, sizeof text), int(strlen(expected[r])));
        EXPECT_STREQ(text, expected[r]);
        EXPECT_EQ(list->m_list.GetCell(r, 0), list->Row(r)->label);
    }
    const int32_t one = 1;
    generic->SetProperty(PROP_CLEAR_ITEMS, &one);
    EXPECT_EQ(list->GetCount(), 0);
    int labels = 0;
    // Counts the inner list's label children left after clearing.
    for (NQWnd* child = list->m_list.m_firstchild; child; child = child->m_nextsibling)
        labels += child->m_kind == WK_LABEL;
    EXPECT_EQ(labels, 0);
    const char* again = "again";
    generic->SetProperty(PROP_ADD_ITEM, &again);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->FindExact("again"), 0);
}

TEST_F(TextListTest, SelectionColoursFollowTheFocus)
{
    Make(0, 3);
    list->SetSelection(1);
    auto background = [&](int row) {
        // A row with no background icon counts as 0.
        NQIcon* icon = list->Row(row)->label->m_background;
        return icon ? icon->m_material.diffuse[0] + 2 * icon->m_material.diffuse[2] : 0.0f;
    };
    // Grey gives 0.5 + 2 × 0.5 = 1.5; blue gives 0 + 2 × 1 = 2.
    EXPECT_FLOAT_EQ(background(1), 0.5f + 1.0f);   // unfocused grey
    list->SetFocus();
    EXPECT_FLOAT_EQ(background(1), 0 + 2.0f);      // focused blue
    // Passing true adds row 2 to the selection even in single style, keeping row 1.
    list->SelectItem(2, true);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    // Clearing the selection also removes row 1's background icon.
    list->SetSelection(-1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FLOAT_EQ(background(1), 0);
}

TEST_F(TextListTest, WordWrapMakesTallerRowsAndResizingReflows)
{
    Make(NQTextListbox::STYLE_WORDWRAP, 0);
    list->AddItem("short");
    list->AddItem("a long text that cannot fit on one line of this narrow list at all");
    list->m_list.ArrangeRows();
    const float one = list->GetRowHeight(0), wrapped = list->GetRowHeight(1);
    // At 200 pixels wide the long text takes more than two lines. Widening to 500 reflows it
    // shorter, while the short row keeps its one-line height.
    EXPECT_GT(wrapped, one * 2);
    list->SetSize(500, 100);
    list->m_list.ArrangeRows();
    EXPECT_LT(list->GetRowHeight(1), wrapped);
    EXPECT_FLOAT_EQ(list->GetRowHeight(0), one);
}

}  // namespace
