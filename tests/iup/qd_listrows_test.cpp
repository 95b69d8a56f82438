// A control list's rows are exactly its children's widgets, and an element
// mapped again gets a widget of the kind its attributes and children ask
// for. The scripts move a matrix row (whose widget outlives its mapping) out
// of a shown list, change the kind of a list or label before a second
// mapping, append rows to shown lists and map them, and tear down lists of
// many rows; under the sanitizers a row left pointing at a freed widget or a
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
    // The list widget of a global element, or null.
    NQListBox* Rows(const char* global) { return dynamic_cast<NQListBox*>(WidgetOf(global)); }

    // The widgets of the list's rows, and those of its children, in order.
    void ExpectRowsAreTheChildren(const char* global)
    {
        Ihandle* list = Global(global);
        ASSERT_NE(list, nullptr);
        NQListBox* rows = Rows(global);
        ASSERT_NE(rows, nullptr);
        std::vector<NQWnd*> children, cells;
        for (Ihandle* c = list->firstchild; c; c = c->brother)
            children.push_back(static_cast<NQWnd*>(c->handle));
        for (int r = 0; r < rows->GetRowCount(); ++r)
            cells.push_back(rows->GetCell(r, 0));
        EXPECT_EQ(cells, children);
    }

    // Presses and releases the pointer on the element's widget; the value
    // of the script's `clicked` afterwards.
    std::string Click(const char* global)
    {
        Run("clicked = nil");
        NQWnd* w = WidgetOf(global);
        if (!w)
            return "no widget";
        const float x = w->m_pos[0] + w->m_size[0] / 2, y = w->m_pos[1] + w->m_size[1] / 2;
        {
            QDCallScope click;
            NQWndManager::MouseMove(0, x, y);
            NQWndManager::MouseButton(MB_LEFT | MB_DOWN, 0, x, y);
            NQWndManager::MouseButton(MB_LEFT, 0, x, y);
        }
        return Run("return clicked");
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

// ---- An element appended to a shown control list --------------------------------------

// An element appended to a shown control list and then mapped, by whichever
// call, becomes the list's row in its child order, and every button of the
// dialog still takes clicks. A button that is itself a row reports its
// click to the list, so the rows that take clicks are dialogs holding a
// button. `Button(name)` makes global button `name` whose action sets
// `clicked` to its name; `Row(name)` also puts it in a dialog, global
// name .. "row", and answers that; db is a button beside the list.
const char* const kAppendPrologue = R"(
    clicked = nil
    function Button(name)
        _G[name] = iup.button{title = name, rastersize = "80x20", action = function() clicked = name end}
        return _G[name]
    end
    function Row(name)
        _G[name .. "row"] = iup.dialog{Button(name)}
        return _G[name .. "row"]
    end
    function Rows(list, ...)
        for _, row in ipairs{...} do iup.Append(list.handle, row.handle) end
        return list
    end
    Button("db")
)";

struct AppendCase {
    const char* name;
    const char* build;    // builds l beside db, not shown yet: a list, or what holds the lists
                          // in `lists` (default {l}); Placed() runs once it is shown
    const char* append;   // appends to the shown lists; `fresh` lists the new children in mapping order
    std::vector<const char*> lists;     // the control lists to check
    std::vector<const char*> buttons;   // the buttons whose click runs their action
};

const AppendCase kAppendCases[] = {
    {"FirstOfAnEmptyList", R"(l = iup.list{control = "YES", rastersize = "200x300"})",
     "Rows(l, Row('n1'), Row('n2')); fresh = {n2row, n1row}", {"l"}, {"db", "n1", "n2"}},
    {"Middle", R"(l = Rows(iup.list{rastersize = "200x300"}, Row("b1"), Row("b2")))",
     "Rows(l, Row('n1'), Row('n2')); fresh = {n2row, n1row}", {"l"}, {"db", "b1", "b2", "n1", "n2"}},
    {"Last", R"(l = Rows(iup.list{rastersize = "200x300"}, Row("b1"), Button("b2")))",
     "Rows(l, Row('n1'), Button('n2')); fresh = {n1row, n2}", {"l"}, {"db", "b1", "n1"}},
    {"InANestedList", R"(
        inner = Rows(iup.list{rastersize = "120x80"}, Row("i1"))
        l = Rows(iup.list{rastersize = "200x300"}, Row("b1"), inner, Row("b2"))
        lists = {l, inner}
     )",
     "Rows(inner, Row('n1')); fresh = {n1row}", {"l", "inner"}, {"db", "b1", "b2", "i1", "n1"}},
    {"InAListInAMatrixCell", R"lua(
        inner = Rows(iup.list{rastersize = "120x80"}, Row("i1"))
        l = iup.matrix{numlin = 1, numcol = 1, width1 = "130", height1 = "90", rastersize = "200x150"}
        lists = {inner}
        function Placed() iup.SetHandle("(iupluaauto cell)", inner.handle); l["1:1"] = "(iupluaauto cell)" end
     )lua",
     "Rows(inner, Row('n1')); fresh = {n1row}", {"inner"}, {"db", "i1", "n1"}},
};

// How the new children get their widgets: `MapFresh` runs after the append.
struct AppendRoute {
    const char* name;
    const char* map;
};

const AppendRoute kAppendRoutes[] = {
    {"Map", "function MapFresh() for _, e in ipairs(fresh) do iup.Map(e.handle) end end"},
    {"Refresh", "function MapFresh() iup.Refresh(l.handle) end"},
    {"MapList", "function MapFresh() for _, list in ipairs(lists) do iup.Map(list.handle) end end"},
    {"Show", "function MapFresh() d:show() end"},
    {"Repopulate", R"(function MapFresh() for _, list in ipairs(lists) do list.repopulatelist = "YES" end end)"},
    {"MapThenRepopulate", R"(function MapFresh()
        for _, e in ipairs(fresh) do iup.Map(e.handle) end
        for _, list in ipairs(lists) do list.repopulatelist = "YES" end
    end)"},
    {"ItemSet", R"(function MapFresh() for _, list in ipairs(lists) do list["1"] = "rows" end end)"},
};

class AppendRowTest : public ListRowsTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(AppendRowTest, MappedChildBecomesItsRowAndEveryButtonTakesClicks)
{
    const AppendCase& c = GetParam();
    for (const AppendRoute& route : kAppendRoutes) {
        SCOPED_TRACE(route.name);
        ASSERT_EQ(Quiet(std::string(kAppendPrologue) + "lists, Placed = nil, nil\n" + c.build + R"(
            lists = lists or {l}
            d = iup.dialog{iup.vbox{db, l}}
            d:showxy(0, 0)
            if Placed then Placed() end
        )" + route.map + "\n" + c.append + "\nMapFresh()"),
                  "");
        DrawFrame();
        for (const char* list : c.lists) {
            SCOPED_TRACE(list);
            ExpectRowsAreTheChildren(list);
        }
        for (const char* button : c.buttons)
            EXPECT_EQ(Click(button), button);
        EXPECT_EQ(Quiet("d:destroy()"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, AppendRowTest, testing::ValuesIn(kAppendCases),
                         [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

// ---- Tearing down a control list of many rows ------------------------------------------

// A control list of many rows torn down: the dialog, the list alone, its
// rows one by one in either order or from the middle, and rows that the
// callbacks of the teardown destroy, add or move first (the killfocus_cb of
// the dialog's focused field, run before the walk; a hovered row's
// leavewindow_cb, posted). Afterwards every list still there has exactly
// its children's widgets as rows, placed one under the other from the top
// as before, and a click on a button of each dialog left runs its action.

// Dialog d: button db and text vt above list l of 300 button rows
// (rows[1..300]), whose row 151 is the list inner of 20 button rows
// (irows[1..20]). Dialog other: button ob in box obox. A case that moves a
// row out names it `moved`.
const char* const kTeardownPrologue = R"(
    local function Buttons(n, prefix)
        local made = {}
        for i = 1, n do made[i] = iup.button{title = prefix .. i, rastersize = "80x20"} end
        return made
    end
    clicked, moved = nil, nil
    rows = Buttons(300, "row ")
    irows = Buttons(20, "inner ")
    l = iup.list{rastersize = "200x300"}
    inner = iup.list{rastersize = "120x80"}
    for i = 1, #irows do iup.Append(inner.handle, irows[i].handle) end
    for i = 1, #rows do
        iup.Append(l.handle, rows[i].handle)
        if i == 150 then iup.Append(l.handle, inner.handle) end
    end
    db = iup.button{title = "d", rastersize = "60x20", action = function() clicked = "d" end}
    vt = iup.text{rastersize = "80x20"}
    d = iup.dialog{iup.vbox{db, vt, l}}
    d:showxy(0, 0)
    ob = iup.button{title = "other", rastersize = "60x20", action = function() clicked = "other" end}
    obox = iup.vbox{ob}
    other = iup.dialog{obox}
    other:showxy(400, 0)
)";

struct TeardownCase {
    const char* name;
    const char* script;
};

const TeardownCase kCases[] = {
    {"DialogDestroyed", "d:destroy()"},
    {"ListDestroyed", "iup.Destroy(l.handle)"},
    {"InnerListDestroyed", "iup.Destroy(inner.handle)"},
    {"OneMiddleRowDestroyed", "iup.Destroy(rows[100].handle)"},
    {"RowsDestroyedFirstToLast", "for i = 1, #rows do iup.Destroy(rows[i].handle) end"},
    {"RowsDestroyedLastToFirst", "for i = #rows, 1, -1 do iup.Destroy(rows[i].handle) end"},
    {"RowsDestroyedFromTheMiddleOutwards", R"(
        for k = 0, 149 do iup.Destroy(rows[150 - k].handle); iup.Destroy(rows[151 + k].handle) end
    )"},
    {"EveryOtherRowDestroyedThenTheDialog", R"(
        for i = 1, #rows, 2 do iup.Destroy(rows[i].handle) end
        d:destroy()
    )"},
    {"FirstRowsDestroyedThenTheFrontRowsDetached", R"(
        for i = 1, 120 do iup.Destroy(rows[i].handle) end
        for i = 121, 140 do iup.Detach(rows[i].handle); iup.Destroy(rows[i].handle) end
        iup.Destroy(rows[300].handle)
    )"},
    {"KillfocusDestroysRowsAsTheDialogGoes", R"(
        vt.killfocus_cb = function()
            for i = 1, #rows, 2 do iup.Destroy(rows[i].handle) end
            for i = 1, #irows, 3 do iup.Destroy(irows[i].handle) end
        end
        iup.SetFocus(vt.handle)
        d:destroy()
    )"},
    {"KillfocusDestroysTheListAsTheDialogGoes", R"(
        vt.killfocus_cb = function() iup.Destroy(l.handle) end
        iup.SetFocus(vt.handle)
        d:destroy()
    )"},
    {"KillfocusDestroysTheDialogAsItGoes", R"(
        vt.killfocus_cb = function() d:destroy() end
        iup.SetFocus(vt.handle)
        d:destroy()
    )"},
    {"KillfocusAppendsRowsAsTheDialogGoes", R"(
        vt.killfocus_cb = function()
            for i = 1, 100 do iup.Destroy(rows[i].handle) end
            for i = 1, 50 do
                local row = iup.button{title = "new " .. i, rastersize = "80x20"}
                iup.Append(l.handle, row.handle)
                iup.Map(row.handle)
            end
        end
        iup.SetFocus(vt.handle)
        d:destroy()
    )"},
    {"KillfocusMovesRowsToAnotherDialogAsTheDialogGoes", R"(
        moved = rows[1]
        moved.action = function() clicked = "moved" end
        vt.killfocus_cb = function()
            for _, row in ipairs{rows[1], rows[150], irows[20]} do
                iup.Detach(row.handle)
                iup.Append(obox.handle, row.handle)
                iup.Map(row.handle)
            end
            iup.Refresh(other.handle)
        end
        iup.SetFocus(vt.handle)
        d:destroy()
    )"},
    {"HoveredRowsLeavewindowDestroysRowsAsTheDialogGoes", R"(
        rows[1].leavewindow_cb = function()
            for i = 2, #rows, 2 do iup.Destroy(rows[i].handle) end
        end
        d:destroy()
    )"},
};

class ListTeardownTest : public ListRowsTest, public testing::WithParamInterface<TeardownCase> {
protected:
    // The rows are the children's widgets, placed one under the other from
    // the top of the list (the first `top` below the list's own top,
    // `spacing` apart).
    void ExpectRowsAreThePlacedChildren(const char* global, float top, float spacing)
    {
        SCOPED_TRACE(global);
        ExpectRowsAreTheChildren(global);
        NQListBox* rows = Rows(global);
        ASSERT_NE(rows, nullptr);
        float y = rows->m_pos[1] + top;
        for (int r = 0; r < rows->GetRowCount(); ++r) {
            NQWnd* row = rows->GetCell(r, 0);
            ASSERT_NE(row, nullptr);
            EXPECT_FLOAT_EQ(row->m_pos[1], y);
            y += row->m_size[1] + spacing;
        }
    }
};

TEST_P(ListTeardownTest, ListsLeftKeepTheirChildrensRowsAndDialogsTakeClicks)
{
    ASSERT_EQ(Quiet(kTeardownPrologue), "");
    DrawFrame();
    struct Placement {
        const char* list;
        float top, spacing;
    } placements[] = {{"l", 0, 0}, {"inner", 0, 0}};
    for (Placement& p : placements) {
        NQListBox* rows = Rows(p.list);
        ASSERT_NE(rows, nullptr);
        ASSERT_GE(rows->GetRowCount(), 2);
        NQWnd* first = rows->GetCell(0, 0);
        p.top = first->m_pos[1] - rows->m_pos[1];
        p.spacing = rows->GetCell(1, 0)->m_pos[1] - first->m_pos[1] - first->m_size[1];
    }
    if (std::string(GetParam().name).rfind("Hovered", 0) == 0) {
        QDCallScope move;
        NQWnd* first = Rows("l")->GetCell(0, 0);
        NQWndManager::MouseMove(0, first->m_pos[0] + 2, first->m_pos[1] + 2);
    }
    ASSERT_EQ(Quiet(GetParam().script), "");
    DrawFrame();
    for (const Placement& p : placements)
        if (Run(std::string("return iup.IsValid(") + p.list + ".handle)") == "true" && Rows(p.list))
            ExpectRowsAreThePlacedChildren(p.list, p.top, p.spacing);
    EXPECT_EQ(Click("ob"), "other");
    if (Run("return iup.IsValid(d.handle)") == "true") {
        EXPECT_EQ(Click("db"), "d");
    }
    if (Run("return moved ~= nil") == "true") {
        EXPECT_EQ(Click("moved"), "moved");
    }
    EXPECT_EQ(Quiet("if iup.IsValid(d.handle) then d:destroy() end"), "");
    DrawFrame();
    EXPECT_EQ(Click("ob"), "other");
}

INSTANTIATE_TEST_SUITE_P(Teardowns, ListTeardownTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TeardownCase>& info) { return info.param.name; });

}  // namespace
