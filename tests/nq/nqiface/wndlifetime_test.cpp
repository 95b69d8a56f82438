// The widget base where scripts and destruction meet its walks: children
// set apart during a change that deletes or moves them, an owner deleted
// while the pointer rests on one of its parts, and the drawing walk over
// deep trees and over widgets that draw before, after and over their
// children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nq/nqiface/nqwnd.h"
#include "tests/smallstack.h"
#include "wndtest.h"

namespace {

using WndLifetimeTest = WndTest;

std::vector<NQWnd*> Children(NQWnd* w)
{
    std::vector<NQWnd*> out;
    for (NQWnd* c = w->m_firstchild; c; c = c->m_nextsibling)
        out.push_back(c);
    return out;
}

bool Apart(NQWnd* child) { return child->m_kind == WK_BUTTON; }

// The change deletes or moves children set apart and children left in; the
// survivors come back in their old order, the change's own after them, and
// none the change deleted or placed elsewhere is linked back.
TEST_F(WndLifetimeTest, ChildrenSetApartComeBackOnlyWhileAliveAndUnplaced)
{
    auto* parent = new NQWnd(&owner, nullptr);
    auto* elsewhere = new NQWnd(&owner, nullptr);
    NQWnd* kids[] = {new NQWnd(&owner, parent, WK_BUTTON), new NQWnd(&owner, parent, WK_BUTTON),
                     new NQWnd(&owner, parent, WK_BUTTON), new NQWnd(&owner, parent), new NQWnd(&owner, parent),
                     new NQWnd(&owner, parent)};
    NQWnd* added = nullptr;
    parent->WithChildrenApart(Apart, [&] {
        delete kids[0];            // set apart, deleted
        elsewhere->AddChild(kids[1]);   // set apart, placed elsewhere
        delete kids[3];            // left in, deleted
        parent->RemoveChild(kids[4]);   // left in, taken out
        added = new NQWnd(&owner, parent);
    });
    EXPECT_EQ(Children(parent), (std::vector<NQWnd*>{kids[2], kids[5], added}));
    EXPECT_EQ(Children(elsewhere), (std::vector<NQWnd*>{kids[1]}));
    EXPECT_EQ(kids[4]->m_parent, nullptr);
    for (NQWnd* w : {parent, elsewhere, kids[1], kids[2], kids[4], kids[5], added})
        delete w;
}

TEST_F(WndLifetimeTest, AChangeThatDeletesTheWidgetLeavesTheChildrenSetApartAlone)
{
    auto* parent = new NQWnd(&owner, nullptr);
    auto* kept = new NQWnd(&owner, parent, WK_BUTTON);
    parent->WithChildrenApart(Apart, [&] { delete parent; });
    EXPECT_EQ(kept->m_parent, nullptr);
    delete kept;
}

// An owner that records every command it gets into a list of the test's
// (which outlives it) and deletes the part it made on the heap; a second
// part lives in it as a member.
class PartOwner : public NQWnd {
public:
    PartOwner(EventLog* log, NQWnd* parent, CmdTarget* owner)
        : NQWnd(owner, parent), heapPart(new TestWidget("heap", log, this, this)),
          memberPart("member", log, this, this), log(log)
    {
    }
    ~PartOwner() override { delete heapPart; }
    void OnCommand(uint64_t, int code, CmdArg, CmdArg) override { log->Add("owner", "command %d", code); }

    TestWidget* heapPart;
    TestWidget memberPart;
    EventLog* log;
};

// Deleting an owner while the pointer rests on one of its parts: the part's
// destruction clears the hover, and its leave reaches no one.
TEST_F(WndLifetimeTest, AnOwnerDeletedWhileAPartIsHoveredGetsNoCommand)
{
    for (bool member : {false, true}) {
        SCOPED_TRACE(member ? "member part" : "heap part");
        TestDialog dlg("dlg", &log, &owner);
        dlg.At(0, 0, 100, 100);
        NQWndManager::AddWindow(&dlg, true);
        auto* partOwner = new PartOwner(&log, &dlg, &owner);
        partOwner->SetPosition(0, 0);
        partOwner->SetSize(100, 100);
        partOwner->heapPart->At(10, 10, 20, 20);
        partOwner->memberPart.At(50, 50, 20, 20);
        NQWndManager::MouseMove(0, member ? 60 : 20, member ? 60 : 20);
        ASSERT_EQ(dlg.m_hoveredchild, member ? &partOwner->memberPart : partOwner->heapPart);
        log.Take();
        delete partOwner;
        for (const std::string& line : log.Take())
            EXPECT_EQ(line.rfind("owner", 0), std::string::npos) << line;
        EXPECT_EQ(dlg.m_hoveredchild, nullptr);
        NQWndManager::RemoveWindow(&dlg);
    }
}

// A widget that logs before its children, after them when it draws
// children itself, and over each child drawn.
class OrderWidget : public TestWidget {
public:
    OrderWidget(std::string name, EventLog* log, NQWnd* parent, bool last, bool over)
        : TestWidget(std::move(name), log, nullptr, parent), last(last), over(over)
    {
    }
    void Draw(NQGL* gl) override
    {
        TestWidget::Draw(gl);
        if (!last)
            log->Add(name, "after");
    }
    bool DrawsChildrenLast() const override { return last; }
    void OnChildDrawn(NQGL*, NQWnd* child) override
    {
        if (over)
            log->Add(name, "over %s", static_cast<TestWidget*>(child)->name.c_str());
    }

    bool last, over;
};

TEST_F(WndLifetimeTest, DrawingKeepsTheOrderOfSelfChildrenAfterAndOver)
{
    auto* root = new OrderWidget("root", &log, nullptr, true, true);
    auto* a = new OrderWidget("a", &log, root, false, true);
    auto* a1 = new OrderWidget("a1", &log, a, true, true);
    new OrderWidget("a11", &log, a1, true, false);
    new OrderWidget("a2", &log, a, false, false);
    auto* b = new OrderWidget("b", &log, root, true, true);
    auto* hidden = new OrderWidget("b1", &log, b, true, true);
    new OrderWidget("b11", &log, hidden, true, true);
    hidden->Show(false);
    new OrderWidget("b2", &log, b, true, false);
    new OrderWidget("c", &log, root, true, false);
    root->Draw(nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"root draw", "a draw", "a1 draw", "a11 draw", "a1 over a11",
                                                    "a over a1", "a2 draw", "a2 after", "a over a2", "a after",
                                                    "root over a", "b draw", "b2 draw", "b over b2", "root over b",
                                                    "c draw", "root over c"}));
    // Shown again: its subtree is drawn at the next frame.
    hidden->Show(true);
    b->Draw(nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"b draw", "b1 draw", "b11 draw", "b1 over b11", "b over b1",
                                                    "b2 draw", "b over b2"}));
    std::vector<NQWnd*> all{root};
    for (size_t i = 0; i < all.size(); ++i)
        for (NQWnd* c : Children(all[i]))
            all.push_back(c);
    for (NQWnd* w : all)
        delete w;
}

// A chain far deeper than the small stack could take one call per level
// for: every level is drawn, twice, in a time linear in the depth.
TEST_F(WndLifetimeTest, ADeepChainIsDrawnWithBoundedStack)
{
    constexpr int kDepth = 100000;
    std::vector<NQWnd*> chain{new NQWnd(&owner, nullptr)};
    for (int level = 1; level < kDepth; ++level)
        chain.push_back(new NQWnd(&owner, chain.back()));
    new TestWidget("leaf", &log, &owner, chain.back());
    OnSmallStack([&] {
        chain.front()->Draw(nullptr);
        chain.front()->Draw(nullptr);
    });
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"leaf draw", "leaf draw"}));
    // Hidden halfway down: nothing below is drawn.
    chain[kDepth / 2]->Show(false);
    OnSmallStack([&] { chain.front()->Draw(nullptr); });
    EXPECT_TRUE(log.Take().empty());
    NQWnd* leaf = chain.back()->m_firstchild;
    for (NQWnd* w : chain)
        delete w;
    delete leaf;
}

}  // namespace
