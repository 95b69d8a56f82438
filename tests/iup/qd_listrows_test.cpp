// A control list's rows are exactly its children's widgets. The scripts
// move a matrix row (whose widget outlives its mapping) out of a shown list;
// under the sanitizers a row left pointing at a freed widget fails the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/qd.h"
#include "iupbindings_test.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqwnd.h"

namespace {

class ListRowsTest : public WindowedBindingsTest {
protected:
    NQWnd* WidgetOf(const char* global)
    {
        Ihandle* e = Global(global);
        return e ? static_cast<NQWnd*>(e->handle) : nullptr;
    }

    // The widgets of the list's rows, and those of its children, in order.
    void ExpectRowsAreTheChildren(const char* global)
    {
        Ihandle* list = Global(global);
        ASSERT_NE(list, nullptr);
        auto* rows = dynamic_cast<NQListBox*>(static_cast<NQWnd*>(list->handle));
        ASSERT_NE(rows, nullptr);
        std::vector<NQWnd*> children, cells;
        for (Ihandle* c = list->firstchild; c; c = c->brother)
            children.push_back(static_cast<NQWnd*>(c->handle));
        for (int r = 0; r < rows->GetRowCount(); ++r)
            cells.push_back(rows->GetCell(r, 0));
        EXPECT_EQ(cells, children);
    }
};

// ---- A matrix leaving a control list ---------------------------------------------------

struct RowCase {
    const char* name;
    const char* script;   // runs after the prologue: list l with rows m (a matrix) and a label, shown
};

const char* const kRowPrologue = R"(
    l = iup.list{}
    m = iup.matrix{}
    iup.Append(l.handle, m.handle)
    iup.Append(l.handle, iup.label{title = "second"}.handle)
    d = iup.dialog{l}
    d:showxy(0, 0)
    box = iup.hbox{}
    other = iup.dialog{box}
    other:showxy(300, 0)
)";

const RowCase kRowCases[] = {
    {"DetachedAndKept", "iup.Detach(m.handle); leftover = m"},
    {"MovedToAnotherDialogThenDestroyed", R"(
        iup.Detach(m.handle)
        iup.Append(box.handle, m.handle)
        iup.Map(m.handle)
        iup.Refresh(other.handle)
        iup.Destroy(m.handle)
    )"},
    {"MovedToAnotherDialogWhoseBoxIsDestroyed", R"(
        iup.Detach(m.handle)
        iup.Append(box.handle, m.handle)
        iup.Map(m.handle)
        iup.Destroy(box.handle)
    )"},
    {"AppendedBackToItsListThenDestroyed", R"(
        iup.Detach(m.handle)
        iup.Append(l.handle, m.handle)
        iup.Map(m.handle)
        iup.Destroy(m.handle)
    )"},
};

class MatrixRowTest : public ListRowsTest, public testing::WithParamInterface<RowCase> {};

TEST_P(MatrixRowTest, ListKeepsOnlyItsChildrensRows)
{
    ASSERT_EQ(Quiet(std::string(kRowPrologue) + GetParam().script), "");
    DrawFrame();
    ExpectRowsAreTheChildren("l");
    EXPECT_EQ(Quiet("if leftover then iup.Destroy(leftover.handle) end"), "");
    DrawFrame();
}

INSTANTIATE_TEST_SUITE_P(Moves, MatrixRowTest, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

}  // namespace
