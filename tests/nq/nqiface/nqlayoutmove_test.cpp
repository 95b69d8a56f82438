// Moves and bulk additions that skip work: a field moved after its text was
// measured is placed as a full layout would place it, and is measured again
// when its font, border or text changed since; it still reports its caret
// once per move. A tab strip filled at once is laid out as one filled a tab
// at a time, and its tab index follows removed and destroyed tabs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "widgettest.h"

namespace {

const char* const kTwelveLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";

struct EditSetup {
    const char* name;
    bool multiline;
    const char* label;
    bool scrolledToEnd;
};

const EditSetup kEditSetups[] = {
    {"SingleLine", false, nullptr, false},
    {"SingleLineWithLabel", false, "Name", false},
    {"MultiLineAtTop", true, nullptr, false},
    {"MultiLineAtEnd", true, nullptr, true},
    {"MultiLineWithLabelAtEnd", true, "Notes", true},
};

class EditMoveTest : public WidgetTest, public testing::WithParamInterface<EditSetup> {
protected:
    std::unique_ptr<NQEdit> Make(float x, float y)
    {
        const EditSetup& s = GetParam();
        auto edit = std::make_unique<NQEdit>(s.label, &owner, dialog.get());
        if (s.multiline)
            edit->SetMultiLine(true, false);
        edit->SetPosition(x, y);
        edit->SetSize(160, 60);
        edit->SetText(kTwelveLines);
        if (s.multiline)
            edit->SetScrollPos(s.scrolledToEnd ? edit->m_scrollrange : 0);
        return edit;
    }

    // Every part's place and size, the scroll state and the bar's thumb.
    static std::vector<float> Geometry(NQEdit& e)
    {
        std::vector<float> g{e.m_scrollrange, e.m_scrolloffset};
        std::vector<NQWnd*> parts{&e.m_frame, &e.m_textwindow, e.m_display};
        for (NQ2DLine* line : e.m_lines)
            parts.push_back(line);
        if (e.m_scrollbar)
            parts.push_back(e.m_scrollbar);
        if (e.m_scrollbackground)
            parts.push_back(e.m_scrollbackground);
        for (NQWnd* p : parts)
            g.insert(g.end(), {p->m_pos[0], p->m_pos[1], p->m_size[0], p->m_size[1], p->m_clip[0], p->m_clip[1],
                               p->m_clip[2], p->m_clip[3]});
        if (e.m_scrollbar)
            g.push_back(e.m_scrollbar->GetPos());
        return g;
    }
};

// A moved field matches one laid out in full at the new place.
TEST_P(EditMoveTest, MovedFieldIsPlacedAsAFullLayoutPlacesIt)
{
    auto moved = Make(20, 20);
    moved->SetPosition(75, 130);
    auto fresh = Make(75, 130);
    fresh->SetSize(fresh->m_size[0], fresh->m_size[1]);   // the full layout, at the same place
    EXPECT_EQ(Geometry(*moved), Geometry(*fresh));
}

// What changed the text's layout since it was measured is measured at the
// next move, as before the move only placed parts.
TEST_P(EditMoveTest, MoveAfterAFontOrBorderChangeMeasuresAgain)
{
    struct Change {
        const char* name;
        void (*apply)(NQEdit&);
    } changes[] = {
        {"font size", [](NQEdit& e) { e.SetFontSize(30); }},
        {"border", [](NQEdit& e) { e.SetFlags(e.m_flags ^ WF_BORDER); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        auto moved = Make(20, 20);
        c.apply(*moved);
        moved->SetPosition(40, 50);
        auto fresh = Make(40, 50);
        c.apply(*fresh);
        fresh->SetSize(fresh->m_size[0], fresh->m_size[1]);
        EXPECT_EQ(Geometry(*moved), Geometry(*fresh));
    }
}

// Each move tells the owner where the caret is, once, as the full layout
// did: at the end when scrolled to the end, else at the start.
TEST_P(EditMoveTest, EachMoveReportsTheCaretOnce)
{
    auto edit = Make(20, 20);
    owner.Take();
    const int code = GetParam().multiline && GetParam().scrolledToEnd ? CMD_END : CMD_HOME;
    for (int i = 1; i <= 3; ++i)
        edit->SetPosition(20 + 10.0f * float(i), 20);
    std::vector<Cmd> got = owner.Take();
    if (!GetParam().multiline) {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), 3u);
    for (const Cmd& c : got)
        EXPECT_EQ(c.code, code);
}

INSTANTIATE_TEST_SUITE_P(Fields, EditMoveTest, testing::ValuesIn(kEditSetups),
                         [](const testing::TestParamInfo<EditSetup>& info) { return info.param.name; });

// ---- Tabs ---------------------------------------------------------------------------------

using TabStripTest = WidgetTest;

std::vector<float> StripGeometry(NQTabControl& c)
{
    std::vector<float> g;
    for (NQWnd* w = c.m_firstchild; w; w = w->m_nextsibling)
        g.insert(g.end(), {float(w->id), w->m_pos[0], w->m_pos[1], w->m_size[0], w->m_size[1]});
    return g;
}

TEST_F(TabStripTest, FilledAtOnceIsLaidOutAsFilledOneByOne)
{
    const std::vector<std::string> captions{"a", "a much longer caption", "mid", "", "last one"};
    for (int side = 1; side <= 4; ++side) {
        SCOPED_TRACE("side " + std::to_string(side));
        NQTabControl oneByOne(&owner, dialog.get()), atOnce(&owner, dialog.get());
        for (NQTabControl* c : {&oneByOne, &atOnce}) {
            c->SetPosition(10, 15);
            c->SetSize(600, 32);
            c->SetTabSide(side);
        }
        for (const std::string& caption : captions)
            oneByOne.AddTab(caption.c_str());
        EXPECT_EQ(atOnce.AddTabs(captions), 0);
        EXPECT_EQ(StripGeometry(atOnce), StripGeometry(oneByOne));
        EXPECT_EQ(atOnce.AddTabs({"more"}), 5);
        oneByOne.AddTab("more");
        EXPECT_EQ(StripGeometry(atOnce), StripGeometry(oneByOne));
    }
}

// Tab n is the n-th tab left: after a removal by id and after a tab is
// destroyed from outside, the index and the colours follow the children.
TEST_F(TabStripTest, IndexFollowsRemovedAndDestroyedTabs)
{
    NQTabControl strip(&owner, dialog.get());
    strip.SetSize(600, 32);
    strip.AddTabs({"zero", "one", "two", "three"});
    int32_t removed = 1;
    strip.SetProperty(PROP_REMOVE_ITEM, &removed);
    delete strip.Tab(2);   // "three"
    ASSERT_EQ(strip.TabCount(), 2);
    EXPECT_EQ(strip.Tab(0)->id, 0u);
    EXPECT_EQ(strip.Tab(1)->id, 2u);
    EXPECT_EQ(strip.Tab(2), nullptr);
    EXPECT_EQ(strip.Tab(-1), nullptr);
    const float red[4] = {1, 0, 0, 1};
    strip.SetTabColor(1, red);
    EXPECT_NE(strip.Tab(0)->m_textcolor[1], strip.Tab(1)->m_textcolor[1]);
    float x = -1, y = -1;
    strip.GetTabPosition(1, &x, &y);
    EXPECT_FLOAT_EQ(x, strip.Tab(1)->m_pos[0]);
    strip.SelectTab(1);
    EXPECT_EQ(strip.m_selected, 1);
}

}  // namespace
