// The drop-down box: opening its popup list by pointer and keys, picking a
// row (CMD_SEL_LEAVE with the old index, then CMD_SEL_CHANGE with the row,
// even for the same row), cancelling by Escape and by a press outside the
// list, the popup's height and direction, keys moving the selection, and the
// wheel over the list.
#include <gtest/gtest.h>

#include "nq/nqiface/nqcombo.h"
#include "nq/nqiface/nqifaceclient.h"
#include "widgettest.h"

namespace {

class ComboTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        combo = std::make_unique<NQCombo>(&owner, dialog.get());
        combo->SetPosition(20, 20);
        combo->SetSize(200, 24);
        for (const char* item : {"Alpha", "Beta", "Gamma"})
            combo->AddItem(item);
        int32_t first = 0;   // a drop-down starts without a current item
        combo->SetProperty(PROP_POS, &first);
        owner.Take();
    }
    void TearDown() override
    {
        combo.reset();
        WidgetTest::TearDown();
    }
    // The centre of a row of the open popup's list.
    void RowPoint(int row, float* x, float* y)
    {
        combo->m_list.m_list.ArrangeRows();   // rows are placed when first used
        NQLabel* label = combo->m_list.Row(row)->label;
        *x = label->m_pos[0] + 5;
        *y = label->m_pos[1] + label->m_size[1] / 2;
    }
    std::vector<Cmd> Selections()
    {
        std::vector<Cmd> got;
        for (const Cmd& c : owner.Take())
            if (c.code == CMD_SEL_LEAVE || c.code == CMD_SEL_CHANGE)
                got.push_back(c);
        return got;
    }
    bool Listed() { return NQWndManager::FindWindow(&combo->m_popup) != nullptr; }

    std::unique_ptr<NQCombo> combo;
};

TEST_F(ComboTest, PickingARowSendsLeaveThenChange)
{
    EXPECT_FALSE(combo->m_left.m_flags & WF_SHOWN);
    Click(100, 30);
    ASSERT_TRUE(combo->IsPopupOpen());
    EXPECT_TRUE(Listed());
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(&combo->m_popup));
    EXPECT_EQ(CmdTarget::capture, static_cast<CmdTarget*>(&combo->m_popup));
    ASSERT_EQ(combo->m_list.GetCount(), 3);
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 0);
    EXPECT_FLOAT_EQ(combo->m_list.m_pos[1], 44);   // just below the box

    float x, y;
    RowPoint(2, &x, &y);
    Click(x, y);
    const uint64_t id = combo->id;
    EXPECT_EQ(Selections(), (std::vector<Cmd>{{id, CMD_SEL_LEAVE, 0}, {id, CMD_SEL_CHANGE, 2}}));
    EXPECT_FALSE(combo->IsPopupOpen());
    EXPECT_FALSE(Listed());
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(combo->m_index, 2);
    EXPECT_EQ(combo->m_text.m_text->m_text, "Gamma");

    Click(100, 30);   // the same row again still reports both
    RowPoint(2, &x, &y);
    Click(x, y);
    EXPECT_EQ(Selections(), (std::vector<Cmd>{{id, CMD_SEL_LEAVE, 2}, {id, CMD_SEL_CHANGE, 2}}));
}

TEST_F(ComboTest, EscapeAndAPressOutsideCancel)
{
    for (int way = 0; way < 2; ++way) {
        Click(100, 30);
        ASSERT_TRUE(combo->IsPopupOpen());
        if (way == 0)
            Key(InputCode::Escape);
        else
            Click(500, 400);
        EXPECT_FALSE(combo->IsPopupOpen()) << way;
        EXPECT_FALSE(Listed()) << way;
        EXPECT_TRUE(Selections().empty()) << way;
        EXPECT_EQ(combo->m_index, 0);
    }
}

TEST_F(ComboTest, KeysOpenMoveAndCommit)
{
    combo->SetFocus();
    Key(InputCode::Enter);
    ASSERT_TRUE(combo->IsPopupOpen());
    Key(InputCode::DownArrow);
    Key(InputCode::DownArrow);
    EXPECT_TRUE(combo->IsPopupOpen());   // moving the selection picks nothing
    EXPECT_TRUE(Selections().empty());
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 2);
    Key(InputCode::Enter);
    const uint64_t id = combo->id;
    EXPECT_EQ(Selections(), (std::vector<Cmd>{{id, CMD_SEL_LEAVE, 0}, {id, CMD_SEL_CHANGE, 2}}));
    EXPECT_FALSE(combo->IsPopupOpen());
}

TEST_F(ComboTest, DPadGoesRoundThePopupsRowsAndArrowsStopAtTheEnds)
{
    combo->SetFocus();
    Key(InputCode::Enter);
    ASSERT_TRUE(combo->IsPopupOpen());
    ASSERT_EQ(combo->m_list.GetSelectedIndex(), 0);
    Key(InputCode::DPadUp);   // from the first row to the last
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 2);
    Key(InputCode::DPadDown);   // and round again
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 0);
    EXPECT_TRUE(combo->IsPopupOpen());
    EXPECT_TRUE(Selections().empty());
    // The arrows stop at the ends; the key stays with the popup.
    Key(InputCode::UpArrow);
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 0);
    Key(InputCode::End);
    Key(InputCode::DownArrow);
    EXPECT_EQ(combo->m_list.GetSelectedIndex(), 2);
    EXPECT_TRUE(combo->IsPopupOpen());
}

TEST_F(ComboTest, PopupShowsAtMostTenRowsAndOpensUpwardsNearTheBottom)
{
    combo->ClearItems();
    for (int i = 0; i < 25; ++i)
        combo->AddItem(("Item " + std::to_string(i)).c_str());
    const NQListBox& inner = combo->m_list.m_list;
    const float f = combo->m_text.m_fontsize;
    const float m = 2 * inner.m_marginy + 24 + 2 * inner.GetBorderHeight() + 10 * f;
    combo->OpenPopup();
    EXPECT_FLOAT_EQ(combo->m_popup.m_pos[1], 20);
    EXPECT_FLOAT_EQ(combo->m_popup.m_size[1], m);
    combo->ClosePopup();

    const float screen = float(sv->m_renderer->displayHeight);
    combo->SetPosition(20, screen - 40);
    combo->OpenPopup();
    EXPECT_FLOAT_EQ(combo->m_popup.m_pos[1], screen - 40 + 24 - m);
    EXPECT_FLOAT_EQ(combo->m_list.m_pos[1], combo->m_popup.m_pos[1]);   // the list above the box
    combo->ClosePopup();
}

TEST_F(ComboTest, WheelOverTheListScrollsThreeLines)
{
    combo->ClearItems();
    for (int i = 0; i < 25; ++i)
        combo->AddItem(("Item " + std::to_string(i)).c_str());
    Click(100, 30);
    ASSERT_TRUE(combo->IsPopupOpen());
    float x, y;
    RowPoint(0, &x, &y);
    NQScrollBar& bar = combo->m_list.m_list.m_vbar;
    combo->m_list.OnMouseButton(0x40 | MB_DOWN, 0, x, y);   // the list's own wheel step
    const float own = bar.GetPos();
    combo->m_list.m_list.OnCommand(0, CMD_HOME);
    ASSERT_FLOAT_EQ(bar.GetPos(), 0);
    Button(0x40 | MB_DOWN, x, y);   // through the popup: three lines more
    EXPECT_FLOAT_EQ(bar.GetPos(), own + 3 * combo->m_text.m_fontsize);
    EXPECT_TRUE(combo->IsPopupOpen());
    combo->ClosePopup();
}

}  // namespace
