// Owner chains never come back on themselves: commands climb them, so a
// cycle would be a climb without end. Whoever sets an owner (IupSetOwner,
// a map or a re-map, a matrix cell, a plain assignment) goes through
// CmdTarget::SetOwner, which refuses an owner that is the target or is
// owned by it. The walks here are bounded, so a cycle fails a test instead
// of hanging it.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

NQWnd* W(Ihandle* e) { return e ? static_cast<NQWnd*>(e->handle) : nullptr; }

// Far more links than any chain here has: a walk this long went round.
constexpr int kLongestChain = 4096;

bool ChainEnds(const CmdTarget* t)
{
    for (int i = 0; i < kLongestChain; ++i, t = t->owner)
        if (!t)
            return true;
    return false;
}

// The widgets of every element of every dialog, each with an owner chain
// that ends.
::testing::AssertionResult EveryChainEnds()
{
    std::vector<Ihandle*> pending;
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext())
        pending.push_back(d);
    for (int visited = 0; !pending.empty() && visited < kLongestChain; ++visited) {
        Ihandle* e = pending.back();
        pending.pop_back();
        if (e->handle && !ChainEnds(W(e)))
            return ::testing::AssertionFailure() << "the owner chain of a " << e->type << " goes round";
        for (Ihandle* c = e->firstchild; c; c = c->brother)
            pending.push_back(c);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ChainsEnd(std::initializer_list<Ihandle*> elements)
{
    for (Ihandle* e : elements)
        if (e && e->handle && !ChainEnds(W(e)))
            return ::testing::AssertionFailure() << "the owner chain of a " << e->type << " goes round";
    return EveryChainEnds();
}

class OwnerCycleTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
        IupMatrixOpen();
        IupProgressbarOpen();
    }
    void TearDown() override
    {
        IupTest::TearDown();
        NQWndManager::Shutdown();
    }
};

// A button holding a multiline and a matrix, moved to a new dialog; a zbox
// appended to the matrix, then named in a matrix cell. A box has no widget
// of its own (its handle is the widget holding it, here the dialog), so
// the cell would make the dialog owned by the matrix that the dialog owns;
// IupSetOwner then walked the multiline's chain (multiline, dialog, matrix,
// dialog, ...) looking for the button, for ever.
TEST_F(OwnerCycleTest, ABoxNamedInAMatrixCellLeavesEveryChainEnding)
{
    Ihandle* matrix = IupMatrix(nullptr);
    Ihandle* multiline = IupMultiLine(nullptr);
    Ihandle* button = IupButton(nullptr, nullptr);
    IupAppend(button, multiline);
    Ihandle* first = IupDialog(button);
    IupShowXY(first, 151, 20);
    IupSetAttribute(matrix, "NUMLIN", "4");
    IupSetAttribute(matrix, "NUMCOL", "3");
    IupAppend(button, matrix);
    IupShowXY(first, 10, 2);
    IupDetach(button);
    IupDestroy(first);
    Ihandle* zbox = IupZbox(nullptr);
    IupSetAttribute(zbox, "VALUE", "_");
    IupAppend(matrix, zbox);
    Ihandle* second = IupDialog(button);
    IupShowXY(second, 10, 49);
    IupSetHandle("(iupluaauto 1)", zbox);
    IupSetAttribute(matrix, "1:3", "(iupluaauto 1)");
    ASSERT_TRUE(ChainsEnd({zbox, multiline, matrix, second}));
    EXPECT_EQ(W(second)->owner, nullptr);

    IupSetOwner(button, multiline);
    EXPECT_EQ(W(button)->owner, static_cast<CmdTarget*>(W(multiline)));
    EXPECT_TRUE(ChainsEnd({button, multiline}));
}

// Every other place that sets an owner from what a script can reach, each
// set up so that the owner it sets would close a cycle.
struct Case {
    const char* name;
    // Builds the elements and sets the owner; returns the ones to check.
    std::vector<Ihandle*> (*build)();
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

Ihandle* Shown(Ihandle* dialog)
{
    IupShowXY(dialog, 10, 10);
    return dialog;
}

// The element, shown in a dialog, made to own a second dialog, then moved
// into that dialog and mapped again there.
std::vector<Ihandle*> MappedAgainUnderADialogItOwns(Ihandle* element)
{
    Ihandle* first = Shown(IupDialog(element));
    Ihandle* second = Shown(IupDialog(nullptr));
    IupSetOwner(second, element);
    IupDetach(element);
    IupAppend(second, element);
    IupMap(element);
    IupRefresh(second);
    return {element, first, second};
}

const Case kCases[] = {
    // A matrix keeps its widget across an unmap: mapped again under a
    // dialog it was made to own, it is told to be owned by that dialog.
    {"a matrix mapped again under a dialog it owns", [] { return MappedAgainUnderADialogItOwns(IupMatrix(nullptr)); }},
    // The same for a class whose widget outlives its unmap (progress bar,
    // joystick, model view).
    {"a progress bar mapped again under a dialog it owns",
     [] { return MappedAgainUnderADialogItOwns(IupProgressbar()); }},
    // A mapped dialog appended under a box is mapped again with the box's
    // dialog, under its PARENTDIALOG: here the dialog that it owns.
    {"a dialog mapped again under a PARENTDIALOG it owns",
     [] {
         Ihandle* a = IupDialog(nullptr);
         Ihandle* b = IupDialog(nullptr);
         IupSetHandle("(owner a)", a);
         IupSetHandle("(owner b)", b);
         IupSetAttribute(a, "PARENTDIALOG", "(owner b)");
         Shown(a);
         IupSetAttribute(b, "PARENTDIALOG", "(owner a)");
         Ihandle* outer = IupDialog(IupVbox(b, nullptr));
         Shown(outer);
         return std::vector<Ihandle*>{a, b, outer};
     }},
    // IupSetOwner itself: a widget, its owner and its owner's owner.
    {"IupSetOwner round three widgets",
     [] {
         Ihandle* a = IupButton("a", nullptr);
         Ihandle* b = IupButton("b", nullptr);
         Ihandle* c = IupButton("c", nullptr);
         Ihandle* dialog = Shown(IupDialog(IupVbox(a, b, c, nullptr)));
         IupSetOwner(a, b);
         IupSetOwner(b, c);
         IupSetOwner(c, a);
         IupSetOwner(a, a);
         return std::vector<Ihandle*>{a, b, c, dialog};
     }},
};

class OwnerCycleCaseTest : public OwnerCycleTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OwnerCycleCaseTest, EveryChainEnds)
{
    const std::vector<Ihandle*> elements = GetParam().build();
    for (Ihandle* e : elements)
        EXPECT_TRUE(ChainsEnd({e})) << GetParam().name;
    EXPECT_TRUE(EveryChainEnds()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Places, OwnerCycleCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// The setter alone, on plain targets.
class Target : public CmdTarget {
public:
    void OnCommand(uint64_t, int, CmdArg, CmdArg) override {}
    int OnChar(int, int) override { return 0; }
    int OnKey(int, int, uint32_t) override { return 0; }
    int OnMouseMove(uint32_t, float, float) override { return 0; }
    int OnMouseButton(uint32_t, uint32_t, float, float) override { return 0; }
    void OnFocusLost() override {}
};

// chain[i] owned by chain[i + 1].
std::vector<std::unique_ptr<Target>> Chain(size_t length)
{
    std::vector<std::unique_ptr<Target>> chain;
    for (size_t i = 0; i < length; ++i)
        chain.push_back(std::make_unique<Target>());
    for (size_t i = 0; i + 1 < length; ++i)
        EXPECT_TRUE(chain[i]->SetOwner(chain[i + 1].get()));
    return chain;
}

TEST(CmdTargetOwner, AnOwnerThatWouldCloseACycleIsRefusedAndTheOldOneKept)
{
    struct Row {
        const char* name;
        size_t length;
        size_t target, owner;  // chain[target] is given chain[owner]
        bool taken;
    };
    const Row rows[] = {
        {"itself", 1, 0, 0, false},
        {"its own owner", 2, 1, 0, false},
        {"the foot of a long chain, from its top", 3000, 2999, 0, false},
        {"the middle of a chain, from below it", 10, 6, 3, false},
        {"the middle of a chain, from above it", 10, 3, 8, true},
        {"the same owner again, mid-chain", 10, 4, 5, true},
        {"the foot of a chain, from another", 3, 0, 2, true},
    };
    for (const Row& row : rows) {
        auto chain = Chain(row.length);
        Target& target = *chain[row.target];
        CmdTarget* before = target.owner;
        EXPECT_EQ(target.SetOwner(chain[row.owner].get()), row.taken) << row.name;
        EXPECT_EQ(target.owner.Get(), row.taken ? chain[row.owner].get() : before) << row.name;
        EXPECT_TRUE(ChainEnds(chain[0].get())) << row.name;
    }
}

// A plain assignment goes through the same check; null is always taken.
TEST(CmdTargetOwner, AssignmentIsCheckedAndNullAlwaysTaken)
{
    auto chain = Chain(3);
    chain[2]->owner = chain[0].get();
    EXPECT_EQ(chain[2]->owner, nullptr);
    chain[1]->owner = nullptr;
    EXPECT_EQ(chain[1]->owner, nullptr);
    chain[2]->owner = chain[0].get();  // chain[0]'s chain no longer reaches chain[2]
    EXPECT_EQ(chain[2]->owner, chain[0].get());
    EXPECT_TRUE(ChainEnds(chain[1].get()));
}

// An owner's destruction clears the reference; the chain is re-set freely.
TEST(CmdTargetOwner, ADestroyedOwnerLeavesNoLink)
{
    auto chain = Chain(3);
    chain[1].reset();
    EXPECT_EQ(chain[0]->owner, nullptr);
    EXPECT_TRUE(chain[2]->SetOwner(chain[0].get()));
    EXPECT_FALSE(chain[0]->SetOwner(chain[2].get()));
}

}  // namespace
