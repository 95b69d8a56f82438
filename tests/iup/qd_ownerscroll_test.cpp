// A multiline nested in control lists reports its caret to an owner set to
// one of the lists around it. The report scrolls that list, whose move
// places the multiline again: a layout must still complete, and the lists
// end where one report applied once would put them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

const char* kTenLines = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten";

class OwnerScrollTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
    }
    void TearDown() override
    {
        CmdTarget::capture = nullptr;
        CmdTarget::focus = nullptr;
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }

    // depth lists, each the only row of the one before; the innermost holds
    // a ten-line multiline (between filler rows when `fillers`). lists[0]
    // is the outermost, in `boxes` nested vboxes.
    Ihandle* Nest(int depth, bool fillers, int boxes = 0)
    {
        multiline_ = IupMultiLine(nullptr);
        IupSetAttribute(multiline_, "VALUE", kTenLines);
        IupSetAttribute(multiline_, "RASTERSIZE", "80x40");
        Ihandle* inner = multiline_;
        lists_.assign(size_t(depth), nullptr);
        for (int i = depth - 1; i >= 0; --i) {
            Ihandle* list = IupList(nullptr);
            IupSetAttribute(list, "RASTERSIZE", "120x60");
            if (fillers)
                IupAppend(list, IupLabel("above"));
            IupAppend(list, inner);
            if (fillers)
                IupAppend(list, IupLabel("below"));
            lists_[size_t(i)] = list;
            inner = list;
        }
        for (int i = 0; i < boxes; ++i)
            inner = IupVbox(inner, nullptr);
        return IupDialog(inner);
    }

    // The list's scroll offset, read from its canvas's place in it.
    static NQListBox* Widget(Ihandle* list) { return static_cast<NQListBox*>(static_cast<NQWnd*>(list->handle)); }
    static int32_t Scrolled(Ihandle* list)
    {
        int32_t offset = -1;
        Widget(list)->GetProperty(PROP_POS, &offset);
        return offset;
    }

    Ihandle* multiline_ = nullptr;
    std::vector<Ihandle*> lists_;
};

// Every owner from the innermost list to the outermost, chains of one to
// five lists, with and without rows beside the multiline: showing,
// refreshing and changing the text all return.
TEST_F(OwnerScrollTest, OwnerChainsUpToFiveListsDeepLayOutInBoundedTime)
{
    for (bool fillers : {false, true}) {
        for (int depth = 1; depth <= 5; ++depth) {
            for (int owner = 0; owner < depth; ++owner) {
                SCOPED_TRACE("depth " + std::to_string(depth) + ", owner list " + std::to_string(owner) +
                             (fillers ? ", with fillers" : ""));
                Ihandle* dialog = Nest(depth, fillers);
                IupShowXY(dialog, 10, 10);
                IupSetOwner(multiline_, lists_[size_t(owner)]);
                IupRefresh(dialog);
                IupSetAttribute(multiline_, "VALUE", "a\nb");
                IupSetAttribute(multiline_, "VALUE", kTenLines);
                IupRefresh(dialog);
                EXPECT_TRUE(qdIsValidHandle(multiline_));
                IupDestroy(dialog);
            }
        }
    }
}

// The owner's scroll follows the report it got: a multiline shown from its
// top tells its owner "home", which leaves a list scrolled down back at 0,
// and the report is answered the same way however deep the owner sits.
TEST_F(OwnerScrollTest, TheReportStillScrollsItsOwner)
{
    for (int depth = 2; depth <= 5; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Ihandle* dialog = Nest(depth, true);
        IupShowXY(dialog, 10, 10);
        Ihandle* outer = lists_[0];
        const int32_t down = 30;
        Widget(outer)->SetProperty(PROP_POS, &down);
        ASSERT_GT(Scrolled(outer), 0);
        IupSetOwner(multiline_, outer);
        IupRefresh(dialog);
        EXPECT_EQ(Scrolled(outer), 0);
        IupDestroy(dialog);
    }
}

// Below a deep chain of boxes the moves of a placement wait on a list of
// their own instead of nesting: the report still ends with the walk.
TEST_F(OwnerScrollTest, OwnerChainsBelowDeepBoxesLayOutInBoundedTime)
{
    for (int owner = 0; owner < 3; ++owner) {
        SCOPED_TRACE("owner list " + std::to_string(owner));
        Ihandle* dialog = Nest(3, true, 80);
        IupShowXY(dialog, 10, 10);
        IupSetOwner(multiline_, lists_[size_t(owner)]);
        IupRefresh(dialog);
        IupSetAttribute(multiline_, "VALUE", "a");
        IupSetAttribute(multiline_, "VALUE", kTenLines);
        EXPECT_TRUE(qdIsValidHandle(multiline_));
        IupDestroy(dialog);
    }
}

}  // namespace
