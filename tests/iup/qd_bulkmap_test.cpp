// Mapping many elements at once lays them out once, and moves place
// without measuring: a mapped menu is laid out as one filled a row at a
// time, and the multilines of shown control lists (nested too) sit and
// scroll where a full layout of each would put them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/qdmenu.h"
#include "iuptest.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

// Each widget of the tree below root, in tree order: its place and size.
std::vector<float> TreeGeometry(NQWnd* root)
{
    std::vector<float> g;
    std::vector<NQWnd*> pending{root};
    while (!pending.empty()) {
        NQWnd* w = pending.back();
        pending.pop_back();
        g.insert(g.end(), {float(w->m_kind), w->m_pos[0], w->m_pos[1], w->m_size[0], w->m_size[1]});
        // Children are pushed from the last back to the first, so the first child is popped next
        // and the walk stays in tree order. For children A, B and C, the pushes are C, B, A, and A
        // comes off the stack first.
        for (NQWnd* c = w->m_lastchild; c; c = c->m_prevsibling)
            pending.push_back(c);
    }
    return g;
}

using BulkMapTest = IupTest;

TEST_F(BulkMapTest, MappedMenuIsLaidOutAsFilledRowByRow)
{
    Ihandle* inactive = IupItem("Inactive item", nullptr);
    IupSetAttribute(inactive, "ACTIVE", "NO");
    Ihandle* checked = IupItem("Checked", nullptr);
    IupSetAttribute(checked, "VALUE", "ON");
    Ihandle* inner = IupItem("Inner", nullptr);
    Ihandle* sub = IupSubmenu("More", IupMenu(inner, nullptr));
    Ihandle* separator = IupSeparator();
    Ihandle* menu = IupMenu(IupItem("Open", nullptr), inactive, separator, sub, checked,
                            IupItem("A rather long item title", nullptr), nullptr);
    // Mapping builds the whole menu in one pass; the reference below is built by adding one row at
    // a time.
    IupMap(menu);
    NQMenu* mapped = qdMenuWidget(menu);
    ASSERT_NE(mapped, nullptr);

    NQMenu reference(nullptr, nullptr, qdMetrics.charheight);
    NQMenu subReference(nullptr, nullptr, qdMetrics.charheight);
    subReference.AddPopupRow(inner, QD_ROW_ITEM, 1, "Inner", nullptr);
    // Reference row ids start at 100 and only need to differ from one another, since TreeGeometry
    // records no ids.
    int n = 100;
    for (Ihandle* c = menu->firstchild; c; c = c->brother, ++n) {
        const char* title = IupGetAttribute(c, "TITLE");
        if (c == sub) {
            // The submenu row carries its own hand-built reference, and the test compares that
            // reference's tree separately after the main tree.
            reference.AddPopupRow(c, QD_ROW_SUBMENU, n, title, &subReference);
            continue;
        }
        reference.AddPopupRow(c, c == separator ? QD_ROW_SEPARATOR : QD_ROW_ITEM, n, title, nullptr);
        // Active and checked are set on a row after it is added, matching the attributes the menu
        // items had before mapping.
        if (c == inactive)
            reference.SetRowActive(n, false);
        if (c == checked)
            reference.SetRowChecked(n, true);
    }
    EXPECT_EQ(TreeGeometry(mapped), TreeGeometry(&reference));
    NQMenu* mappedSub = mapped->FindRow(sub->serial)->submenu;
    ASSERT_NE(mappedSub, nullptr);
    EXPECT_EQ(TreeGeometry(mappedSub), TreeGeometry(&subReference));
    // Checked state and the disabled flag are not part of the geometry, so they are checked here.
    EXPECT_EQ(mapped->GetRowChecked(checked->serial), 1);
    EXPECT_TRUE(mapped->FindRow(inactive->serial)->label->m_flags & WF_DISABLED);
}

class ListMultilineTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
    }
    void TearDown() override
    {
        // Focus and capture are cleared before the manager shuts down, so the next test does not
        // start with them set.
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }
    Ihandle* Multiline()
    {
        Ihandle* m = IupMultiLine(nullptr);
        // Twelve lines in a box 50 pixels high are meant to overflow it; the test requires every
        // multiline's scroll range to be above zero.
        IupSetAttribute(m, "VALUE", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
        IupSetAttribute(m, "RASTERSIZE", "120x50");
        // Records each multiline in creation order so the range snapshots can be lined up one to
        // one.
        multilines_.push_back(m);
        return m;
    }
    static Ihandle* List(std::vector<Ihandle*> rows)
    {
        Ihandle* list = IupList(nullptr);
        IupSetAttribute(list, "RASTERSIZE", "200x150");
        for (Ihandle* r : rows)
            IupAppend(list, r);
        return list;
    }
    std::vector<Ihandle*> multilines_;
};

// Rows placed by the lists (their multilines only moved) end where a full
// layout of each multiline, measuring its text again, leaves them.
TEST_F(ListMultilineTest, MovedRowsMatchAFullLayoutOfEachRow)
{
    // Builds a list inside a list inside the outer list, so the test also covers moving rows whose
    // multilines are nested.
    Ihandle* nested = List({List({Multiline()}), Multiline()});
    Ihandle* outer = List({Multiline(), Multiline(), nested, Multiline()});
    Ihandle* dialog = IupDialog(outer);
    IupShowXY(dialog, 30, 40);
    auto* root = static_cast<NQWnd*>(dialog->handle);
    ASSERT_NE(root, nullptr);
    auto* list = static_cast<NQListBox*>(static_cast<NQWnd*>(outer->handle));
    ASSERT_TRUE(list->ArrangeRows());
    // Scrolling to 15 needs a vertical range of at least 15.
    ASSERT_GE(list->m_vrange, 15);
    ASSERT_TRUE(list->ScrollToY(15));   // the rows move, each multiline with them
    // Re-arranging both lists after the scroll places the rows again, moving their multilines
    // without measuring them.
    for (Ihandle* l : {outer, nested})
        ASSERT_TRUE(static_cast<NQListBox*>(static_cast<NQWnd*>(l->handle))->ArrangeRows());
    const std::vector<float> placed = TreeGeometry(root);
    std::vector<float> ranges;
    for (Ihandle* m : multilines_) {
        auto* edit = static_cast<NQEdit*>(static_cast<NQWnd*>(m->handle));
        ranges.insert(ranges.end(), {edit->m_scrollrange, edit->m_scrolloffset});
        ASSERT_GT(edit->m_scrollrange, 0);
    }
    for (Ihandle* m : multilines_) {
        auto* edit = static_cast<NQEdit*>(static_cast<NQWnd*>(m->handle));
        // Setting the current size again forces a full layout of each multiline that measures its
        // text. Afterwards, the geometry and scroll state must equal what the move left.
        edit->SetSize(edit->m_size[0], edit->m_size[1]);
    }
    EXPECT_EQ(TreeGeometry(root), placed);
    std::vector<float> measured;
    for (Ihandle* m : multilines_) {
        auto* edit = static_cast<NQEdit*>(static_cast<NQWnd*>(m->handle));
        measured.insert(measured.end(), {edit->m_scrollrange, edit->m_scrolloffset});
    }
    EXPECT_EQ(measured, ranges);
    // The offset starts at -1, so a failed property read cannot pass as 15.
    int32_t offset = -1;
    list->GetProperty(PROP_POS, &offset);
    EXPECT_EQ(offset, 15);
}

}  // namespace
