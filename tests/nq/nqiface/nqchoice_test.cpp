// The value selector: display rules and the selection command stream of
// arrow clicks through the window manager.
#include <gtest/gtest.h>

#include "nq/nqiface/nqchoice.h"
#include "widgettest.h"

namespace {

// Fixture that builds a 200 by 22 value selector at (10, 10) in the test dialog, with `owner`
// receiving its commands.
class ChoiceTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        choice = std::make_unique<NQChoice>(&owner, dialog.get());
        choice->SetPosition(10, 10);
        choice->SetSize(200, 22);
    }
    void TearDown() override
    {
        // The choice is released before the base teardown runs, while the dialog it was built in
        // still exists.
        choice.reset();
        WidgetTest::TearDown();
    }
    const char* Shown() { return choice->m_text.m_text->GetText(); }
    std::unique_ptr<NQChoice> choice;
};

TEST_F(ChoiceTest, EmptyAndSingleItemDisableBothArrows)
{
    // With no items, the label shows "(empty)", the index is -1, and neither arrow can step
    // anywhere.
    EXPECT_STREQ(Shown(), "(empty)");
    EXPECT_EQ(choice->m_index, -1);
    EXPECT_TRUE(choice->m_left.m_flags & WF_DISABLED);
    EXPECT_TRUE(choice->m_right.m_flags & WF_DISABLED);
    // One item becomes current at index 0, but both arrows stay disabled because there is nowhere
    // to step.
    choice->AddItem("one");
    EXPECT_STREQ(Shown(), "one");
    EXPECT_EQ(choice->m_index, 0);
    EXPECT_TRUE(choice->m_left.m_flags & WF_DISABLED);
    EXPECT_TRUE(choice->m_right.m_flags & WF_DISABLED);
    choice->ClearItems();
    EXPECT_STREQ(Shown(), "(empty)");
}

TEST_F(ChoiceTest, ArrowClicksStepAndReportLeaveThenChange)
{
    for (const char* item : {"a", "b", "c"})
        choice->AddItem(item);
    // The click lands 5 pixels inside the right arrow's top-left corner.
    float rx = choice->m_right.m_pos[0] + 5, ry = choice->m_right.m_pos[1] + 5;
    Click(rx, ry);
    EXPECT_STREQ(Shown(), "b");
    std::vector<Cmd> got;
    // Only the selection commands are kept; other commands from the click are dropped.
    for (const Cmd& c : owner.Take())
        if (c.code == CMD_SEL_LEAVE || c.code == CMD_SEL_CHANGE)
            got.push_back(c);
    ASSERT_EQ(got.size(), 2u);
    // The leave carries the old index 0, and the change that follows carries the new index 1.
    EXPECT_EQ(got[0].code, CMD_SEL_LEAVE);
    EXPECT_EQ(got[0].a, 0);
    EXPECT_EQ(got[1].code, CMD_SEL_CHANGE);
    EXPECT_EQ(got[1].a, 1);
    EXPECT_EQ(CmdTarget::focus, choice.get());
    Click(rx, ry);
    EXPECT_TRUE(choice->m_right.m_flags & WF_DISABLED);   // at the last item
    // The queue is drained so the next click at the end is checked on its own.
    owner.Take();
    Click(rx, ry);
    EXPECT_EQ(choice->m_index, 2);
    // A click on the disabled right arrow at index 2 changes nothing and sends no command.
    EXPECT_TRUE(Codes().empty());
    // Position 9 is past the three items, yet the selection stays on "c" and reads back as 2.
    int32_t beyond = 9;
    choice->SetProperty(PROP_POS, &beyond);
    EXPECT_STREQ(Shown(), "c");
    int32_t pos = 0;
    EXPECT_EQ(choice->GetProperty(PROP_POS, &pos), PT_INT);
    EXPECT_EQ(pos, 2);
}

}  // namespace
