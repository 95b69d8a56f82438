// A control list's rows are exactly its children's widgets, and an element
// mapped again gets a widget of the kind its attributes and children ask
// for. The scripts move a matrix row (whose widget outlives its mapping) out
// of a shown list, and change the kind of a list or label before a second
// mapping; under the sanitizers a row left pointing at a freed widget or a
// widget used as another kind fails the case.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "iup/qd.h"
#include "iup/qdwidgets.h"
#include "iupbindings_test.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwnd.h"

namespace {

class ListRowsTest : public WindowedBindingsTest {
protected:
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

// ---- A kind changed between two mappings -----------------------------------------------

enum class Kind { Text, DropDown, Control, Label, Icon };

bool IsKind(NQWnd* w, Kind kind)
{
    switch (kind) {
    case Kind::Text: return typeid(*w) == typeid(NQTextListbox);
    case Kind::DropDown: return typeid(*w) == typeid(QDComboWidget);
    case Kind::Control: return typeid(*w) == typeid(NQiupList);
    case Kind::Label: return typeid(*w) == typeid(NQLabel);
    case Kind::Icon: return typeid(*w) == typeid(NQIcon);
    }
    return false;
}

struct KindCase {
    const char* name;
    const char* build;    // a Lua expression: the element e
    const char* change;   // statements on e between the two mappings
    Kind kind;            // the widget kind of the second mapping
};

const KindCase kKindCases[] = {
    {"TextListGetsDropDown", R"(iup.list{"a", "b"})", R"(e.dropdown = "YES")", Kind::DropDown},
    {"DropDownLosesDropDown", R"(iup.list{"a", "b", dropdown = "YES"})", "e.dropdown = nil", Kind::Text},
    {"TextListGetsARowChild", R"(iup.list{"a", "b"})",
     R"(iup.Append(e.handle, iup.dialog{iup.label{title = "row"}}.handle))", Kind::Control},
    {"DropDownGetsARowChild", R"(iup.list{"a", dropdown = "YES"})",
     R"(iup.Append(e.handle, iup.label{title = "row"}.handle))", Kind::Control},
    {"ControlListLosesItsRowChild", R"(ListWith(iup.label{title = "row"}, {"a"}))", "iup.Destroy(row.handle)",
     Kind::Text},
    {"ControlListLosesItsRowForADropDown", R"(ListWith(iup.label{title = "row"}, {"a", dropdown = "YES"}))",
     "iup.Detach(row.handle); iup.Destroy(row.handle)", Kind::DropDown},
    {"TextListGetsControl", R"(iup.list{"a"})", R"(e.control = "YES")", Kind::Control},
    {"ControlListLosesControl", R"(iup.list{"a", control = "YES"})", "e.control = nil", Kind::Text},
    {"LabelGetsAnImage", R"(iup.label{title = "t"})", R"(e.image = "missing.png")", Kind::Icon},
    {"ImageLabelLosesItsImage", R"(iup.label{image = "missing.png"})", "e.image = nil", Kind::Label},
};

// A list with one row child (global row) and the attributes of t.
const char* const kListWith = R"(
    function ListWith(child, t)
      local l = iup.list(t)
      iup.Append(l.handle, child.handle)
      row = child
      return l
    end
)";

// The two ways an element with a widget is mapped again: its dialog,
// hidden, is appended under a box of a dialog never shown, which is shown;
// or the element alone was mapped before its dialog was ever shown.
struct Route {
    const char* name;
    const char* before;   // maps e the first time
    const char* after;    // maps it again
};

const Route kRoutes[] = {
    {"hidden and moved", "d:showxy(0, 0)", R"(
        d:hide()
        local box = iup.vbox{}
        outer = iup.dialog{box}
        iup.Append(box.handle, d.handle)
        outer:showxy(0, 0)
    )"},
    {"mapped alone", "iup.Map(e.handle)", "d:showxy(0, 0)"},
};

class KindChangeTest : public ListRowsTest, public testing::WithParamInterface<KindCase> {};

TEST_P(KindChangeTest, MappingAgainMakesTheWidgetOfTheNewKind)
{
    const KindCase& c = GetParam();
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        const std::string script = std::string(kListWith) + "e = " + c.build + "\nd = iup.dialog{iup.vbox{e}}\n" +
                                   route.before + "\n" + c.change + "\n" + route.after;
        ASSERT_EQ(Quiet(script), "");
        NQWnd* w = WidgetOf("e");
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(IsKind(w, c.kind)) << typeid(*w).name();
        if (c.kind == Kind::Control)
            ExpectRowsAreTheChildren("e");
        DrawFrame();
        EXPECT_EQ(Quiet("if outer then outer:destroy() else d:destroy() end; outer = nil"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, KindChangeTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// A list keeps its items across a change of kind: the new widget is filled
// from the element's attributes.
TEST_F(ListRowsTest, ListKeepsItsItemsAndValueAcrossAChangeOfKind)
{
    ASSERT_EQ(Quiet(R"(
        e = iup.list{"a", "b", "c", value = "2"}
        d = iup.dialog{iup.vbox{e}}
        d:showxy(0, 0)
        e.dropdown = "YES"
        d:hide()
        local box = iup.vbox{}
        outer = iup.dialog{box}
        iup.Append(box.handle, d.handle)
        outer:showxy(0, 0)
    )"),
              "");
    auto* choice = dynamic_cast<QDComboWidget*>(WidgetOf("e"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->m_index, 1);
    EXPECT_EQ(Run("return e.value"), "2");
    DrawFrame();
}

}  // namespace
