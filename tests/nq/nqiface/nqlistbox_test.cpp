// The list box: rows and columns, the arrangement and the scroll ranges,
// scrolling, and the row commands of pointer and keys through the window
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqlistbox.h"
#include "wndtest.h"

namespace {

int Button(uint32_t buttons, float x, float y)
{
    if (CmdTarget::capture)
        return CmdTarget::capture->OnMouseButton(buttons, 0, x, y);
    return NQWndManager::MouseButton(buttons, 0, x, y);
}
int Move(float x, float y)
{
    if (CmdTarget::capture)
        return CmdTarget::capture->OnMouseMove(0, x, y);
    return NQWndManager::MouseMove(0, x, y);
}

// A list of 200 x 100 at (10, 10) in a dialog, with rows of 20-pixel cells.
class ListBoxTest : public WndTest {
protected:
    void SetUp() override
    {
        WndTest::SetUp();
        dialog = std::make_unique<TestDialog>("dialog", &log, nullptr);
        dialog->At(0, 0, 400, 400);
        NQWndManager::AddWindow(dialog.get(), true);
        list = std::make_unique<NQListBox>(&owner, dialog.get());
        list->SetPosition(10, 10);
        list->SetSize(200, 100);
    }
    void TearDown() override
    {
        list.reset();
        cells.clear();
        NQWndManager::RemoveWindow(dialog.get());
        dialog.reset();
        WndTest::TearDown();
    }
    NQWnd* Cell(float w = 50, float h = 20)
    {
        cells.push_back(std::make_unique<NQWnd>(nullptr, nullptr));
        cells.back()->SetSize(w, h);
        return cells.back().get();
    }
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i)
            list->AddRow(Cell());
        list->ArrangeRows();
    }
    Cmd C(int code, int64_t a = 0) const { return {list->id, code, a, 0}; }

    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<NQListBox> list;
    std::vector<std::unique_ptr<NQWnd>> cells;
};

TEST_F(ListBoxTest, NewListHasOneColumnStretchedToTheView)
{
    EXPECT_EQ(list->GetColumnCount(), 1);
    list->ArrangeRows();
    float vw, vh;
    list->GetViewSize(&vw, &vh);
    // border 1, bar 16: 200 - 16 - 2
    EXPECT_FLOAT_EQ(vw, 182);
    EXPECT_FLOAT_EQ(list->GetColumnWidth(0), 182);
    // The vertical bar stays for an empty list; nothing to scroll down.
    EXPECT_TRUE(list->m_vbar.IsVisible());
    EXPECT_EQ(list->m_vrange, 0);
    // A column as wide as the view plus its spacing is wider than the view.
    EXPECT_TRUE(list->m_hbar.IsVisible());
    EXPECT_FLOAT_EQ(list->m_hrange, 5);
    // A narrower column fits: no horizontal bar.
    list->SetColumnWidth(0, 100);
    list->ArrangeRows();
    EXPECT_FALSE(list->m_hbar.IsVisible());
    EXPECT_EQ(list->m_hrange, 0);
}

TEST_F(ListBoxTest, RowsInsertRemoveAndFind)
{
    NQWnd* a = Cell();
    NQWnd* b = Cell();
    NQWnd* c = Cell();
    EXPECT_EQ(list->AddRow(a), 0);
    EXPECT_EQ(list->InsertRow(b, -5), 0);   // negative: front
    EXPECT_EQ(list->InsertRow(c, 99), 2);   // past the end: appended
    EXPECT_EQ(list->InsertRow(nullptr, 0), -1);
    EXPECT_EQ(list->GetCell(0, 0), b);
    EXPECT_EQ(list->GetCell(1, 0), a);
    EXPECT_EQ(a->m_parent, &list->m_canvas);
    int key = 0x1234;
    list->SetRowData(1, uint64_t(0xabcd00000000) | uint64_t(key));
    EXPECT_EQ(list->FindRowByKey(key), 1);
    EXPECT_EQ(list->FindCellById(c->id), c);
    EXPECT_EQ(list->RemoveRow(0), 2);
    EXPECT_EQ(list->RemoveRow(5), -1);
    EXPECT_EQ(b->m_parent, nullptr);   // taken from the canvas, not deleted
    EXPECT_EQ(list->GetCell(0, 0), a);
    // Growth past the first ten records keeps every row.
    for (int i = 0; i < 25; ++i)
        list->AddRow(Cell());
    EXPECT_EQ(list->GetRowCount(), 27);
    EXPECT_EQ(list->GetCell(1, 0), c);
    // Columns grow every row's cells; a removed column drops its cells.
    EXPECT_EQ(list->InsertColumn(30, 0, nullptr), 0);
    EXPECT_EQ(list->GetCell(1, 1), c);
    EXPECT_EQ(list->GetCell(1, 0), nullptr);
    EXPECT_EQ(list->RemoveColumn(0), 0);
    EXPECT_EQ(list->GetCell(1, 0), c);
    EXPECT_EQ(list->RemoveColumn(4), -1);
}

// A widget destroyed while it is in the list leaves it: its row goes when
// it is the row's own widget, else its cell is emptied; the other rows keep
// their order. A widget placed in two cells leaves both.
TEST_F(ListBoxTest, ADestroyedWidgetLeavesItsRowOrCell)
{
    enum Place { Row, Cell1, Cell1AndRow1Cell1, RowAndRow3Cell1 };
    struct Case {
        const char* name;
        Place place;
        int row;
        std::vector<int> rowsLeft;        // the rows' own widgets, by number
        std::vector<int> emptyCell1;      // rows left whose column 1 is empty
    } cases[] = {
        {"first row", Row, 0, {1, 2, 3, 4}, {}},
        {"middle row", Row, 2, {0, 1, 3, 4}, {}},
        {"last row", Row, 4, {0, 1, 2, 3}, {}},
        {"a cell", Cell1, 3, {0, 1, 2, 3, 4}, {3}},
        {"two cells", Cell1AndRow1Cell1, 4, {0, 1, 2, 3, 4}, {1, 4}},
        {"a row and a cell", RowAndRow3Cell1, 0, {1, 2, 3, 4}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list = std::make_unique<NQListBox>(&owner, dialog.get());
        list->InsertColumn(30, -1, nullptr);
        NQWnd* rows[5];
        for (NQWnd*& row : rows) {
            row = Cell();
            list->AddRow(row);
            list->SetCell(Cell(), list->GetRowCount() - 1, 1);
        }
        auto victim = std::make_unique<NQWnd>(nullptr, nullptr);
        if (c.place == Row || c.place == RowAndRow3Cell1) {
            list->RemoveRow(c.row);
            list->InsertRow(victim.get(), c.row);
        } else {
            list->SetCell(victim.get(), c.row, 1);
        }
        if (c.place == Cell1AndRow1Cell1)
            list->SetCell(victim.get(), 1, 1);
        if (c.place == RowAndRow3Cell1)
            list->SetCell(victim.get(), 3, 1);
        victim.reset();
        std::vector<int> left, empty;
        for (int r = 0; r < list->GetRowCount(); ++r) {
            left.push_back(int(std::find(rows, rows + 5, list->GetCell(r, 0)) - rows));
            if (!list->GetCell(r, 1))
                empty.push_back(left.back());
        }
        EXPECT_EQ(left, c.rowsLeft);
        EXPECT_EQ(empty, c.emptyCell1);
        list->ArrangeRows();
    }
}

// Children destroyed one by one, in either order, leave an empty list; a
// widget taken out of the list first leaves it as it is.
TEST_F(ListBoxTest, DestroyingEveryRowWidgetEmptiesTheList)
{
    for (bool firstToLast : {true, false}) {
        SCOPED_TRACE(firstToLast ? "first to last" : "last to first");
        list = std::make_unique<NQListBox>(&owner, dialog.get());
        std::vector<std::unique_ptr<NQWnd>> rows;
        for (int i = 0; i < 40; ++i) {
            rows.push_back(std::make_unique<NQWnd>(nullptr, nullptr));
            list->AddRow(rows.back().get());
        }
        list->RemoveRow(39);
        rows.back().reset();
        EXPECT_EQ(list->GetRowCount(), 39);
        for (int i = 0; i < 39; ++i) {
            int at = firstToLast ? i : 38 - i;
            EXPECT_EQ(list->GetCell(firstToLast ? 0 : list->GetRowCount() - 1, 0), rows[size_t(at)].get());
            rows[size_t(at)].reset();
        }
        EXPECT_EQ(list->GetRowCount(), 0);
    }
}

// Rows inserted and removed at the front, the back, the middle and anywhere,
// columns added and removed between, land where a plain array of rows puts
// them; a row taking a spare record from either end starts with empty
// cells. The phases drain the front while appending, so spare records pile
// up before the rows and get reused from both sides.
TEST_F(ListBoxTest, RowsChangedAtEitherEndOrInsideMatchAPlainArray)
{
    enum Where { Front, Back, Middle, Anywhere };
    struct Phase {
        const char* name;
        int steps;
        int removePercent;
        Where insertAt, removeAt;
    } phases[] = {
        {"fill", 300, 10, Anywhere, Anywhere},
        {"drain the front, append", 600, 60, Back, Front},
        {"drain the back, prepend", 400, 60, Front, Back},
        {"middle", 300, 50, Middle, Middle},
        {"anywhere", 600, 50, Anywhere, Anywhere},
        {"empty from the front", 400, 100, Back, Front},
        {"refill", 200, 0, Anywhere, Anywhere},
    };
    std::vector<std::vector<NQWnd*>> model;   // each row's cells
    uint32_t seed = 12345;
    auto next = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return bound > 0 ? int((seed >> 8) % uint32_t(bound)) : 0;
    };
    auto position = [&](Where where, int count) {
        switch (where) {
        case Front: return 0;
        case Back: return count;
        case Middle: return count / 2;
        case Anywhere: return next(count + 1);
        }
        return 0;
    };
    int step = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int i = 0; i < phase.steps; ++i, ++step) {
            const int count = int(model.size());
            if (count > 0 && next(100) < phase.removePercent) {
                int at = std::min(position(phase.removeAt, count - 1), count - 1);
                ASSERT_EQ(list->RemoveRow(at), count - 1);
                model.erase(model.begin() + at);
            } else {
                int at = position(phase.insertAt, count);
                NQWnd* row = Cell();
                ASSERT_EQ(list->InsertRow(row, at), at);
                model.insert(model.begin() + at, std::vector<NQWnd*>(size_t(list->GetColumnCount()), nullptr));
                model[size_t(at)][0] = row;
                if (list->GetColumnCount() > 1 && next(2) == 0) {
                    NQWnd* cell = Cell();
                    list->SetCell(cell, at, 1);
                    model[size_t(at)][1] = cell;
                }
            }
            if (step % 97 == 0) {   // a column in front of the last, or one taken away
                const int columns = list->GetColumnCount();
                if (columns < 3) {
                    ASSERT_EQ(list->InsertColumn(20, 1, nullptr), 1);
                    for (std::vector<NQWnd*>& cells : model)
                        cells.insert(cells.begin() + 1, nullptr);
                } else {
                    ASSERT_EQ(list->RemoveColumn(columns - 1), columns - 1);
                    for (std::vector<NQWnd*>& cells : model)
                        cells.pop_back();
                }
            }
            ASSERT_EQ(list->GetRowCount(), int(model.size())) << "step " << step;
            for (int r = 0; r < int(model.size()); ++r)
                for (int c = 0; c < list->GetColumnCount(); ++c)
                    ASSERT_EQ(list->GetCell(r, c), model[size_t(r)][size_t(c)]) << "step " << step << " row " << r;
        }
    }
    list->ArrangeRows();
}

// A list whose first row goes each time one is appended keeps a block of
// records near its size: the spares left before the rows are reused.
TEST_F(ListBoxTest, RemovingTheFirstRowAndAppendingKeepsTheRecordsBounded)
{
    constexpr int kRows = 100;
    for (int i = 0; i < kRows; ++i)
        list->AddRow(Cell());
    NQWnd* last = nullptr;
    for (int i = 0; i < 20000; ++i) {
        list->RemoveRow(0);
        last = Cell();
        ASSERT_EQ(list->AddRow(last), kRows - 1);
        if (cells.size() > 2 * kRows)   // the widgets no longer in the list
            cells.erase(cells.begin(), cells.begin() + kRows);
    }
    EXPECT_LE(list->m_rowcapacity, 2 * kRows);
    EXPECT_EQ(list->GetCell(kRows - 1, 0), last);
    EXPECT_EQ(list->GetCell(0, 0), cells[cells.size() - kRows].get());
}

// Every row keeps its own widget in column 0, so the list keeps at least
// one column: removing the only one is refused, and rows added afterwards
// (empty list or not, spare records or fresh ones) still have a cell 0.
TEST_F(ListBoxTest, TheOnlyColumnIsKeptAndRowsStillGetTheirWidget)
{
    struct Case {
        const char* name;
        int rowsBefore;
    } cases[] = {{"empty list", 0}, {"rows and spare records", 3}, {"full records", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list = std::make_unique<NQListBox>(&owner, dialog.get());
        AddRows(c.rowsBefore);
        list->InsertColumn(30, -1, nullptr);
        EXPECT_EQ(list->RemoveColumn(1), 1);
        EXPECT_EQ(list->RemoveColumn(0), -1);
        EXPECT_EQ(list->GetColumnCount(), 1);
        for (int i = 0; i < 12; ++i) {
            NQWnd* row = Cell();
            ASSERT_EQ(list->AddRow(row), c.rowsBefore + i);
            EXPECT_EQ(list->GetCell(c.rowsBefore + i, 0), row);
        }
        list->ArrangeRows();
        list->ScrollToCell(0, 5);
    }
}

// Rows inserted at the front, the middle and the end of a long list land
// where a plain array would put them, every record has its cells, and the
// records are reallocated a logarithmic number of times (a fixed step of
// ten made filling a list quadratic).
TEST_F(ListBoxTest, LongListGrowsGeometricallyAndKeepsItsOrder)
{
    std::vector<NQWnd*> model;
    std::vector<int> capacities;
    for (int i = 0; i < 3000; ++i) {
        NQWnd* cell = Cell();
        int at = i % 3 == 0 ? 0 : i % 3 == 1 ? int(model.size()) / 2 : int(model.size());
        ASSERT_EQ(list->InsertRow(cell, at), at);
        model.insert(model.begin() + at, cell);
        if (capacities.empty() || capacities.back() != list->m_rowcapacity)
            capacities.push_back(list->m_rowcapacity);
    }
    EXPECT_LE(capacities.size(), 32u);
    ASSERT_EQ(list->GetRowCount(), 3000);
    for (int r = 0; r < 3000; ++r)
        ASSERT_EQ(list->GetCell(r, 0), model[size_t(r)]) << r;
    // A second column reaches every record, spare ones included.
    EXPECT_EQ(list->InsertColumn(30, 1, nullptr), 1);
    NQWnd* second = Cell();
    list->SetCell(second, 2999, 1);
    EXPECT_EQ(list->GetCell(2999, 1), second);
    EXPECT_EQ(list->RemoveRow(0), 2999);
    EXPECT_EQ(list->GetCell(0, 0), model[1]);
}

// A row widget that tells its owner, the list, "end" each time it moves, as
// a multiline does about its caret.
class EndTellingRow : public NQWnd {
public:
    explicit EndTellingRow(CmdTarget* list) : NQWnd(list, nullptr) { SetSize(50, 20); }
    void SetPosition(float x, float y) override
    {
        NQWnd::SetPosition(x, y);
        if (++moves < 1000)
            Notify(CMD_END);
    }
    int moves = 0;
};

// Scroll commands from a row's widget are the row's own: the list neither
// scrolls to its end nor places its rows again for them.
TEST_F(ListBoxTest, ARowsOwnScrollCommandsLeaveTheListAsItIs)
{
    AddRows(9);
    EndTellingRow row(list.get());
    list->AddRow(&row);
    list->ArrangeRows();
    list->ScrollTo(40, 0);
    row.moves = 0;
    list->ScrollTo(10, 0);
    EXPECT_FLOAT_EQ(list->m_voffset, 10);
    EXPECT_EQ(row.moves, 1);
    // The list's own bar still scrolls it.
    list->OnCommand(list->m_vbar.id, CMD_END);
    EXPECT_FLOAT_EQ(list->m_voffset, list->m_vrange);
    list->RemoveRow(9);
}

TEST_F(ListBoxTest, ArrangementGivesRangesAndScrollToClamps)
{
    AddRows(10);   // 10 x (20 + 5) + 5 = 255 tall; view 98 - 16 (bottom bar)
    EXPECT_FLOAT_EQ(list->GetRowHeight(0), 25);
    EXPECT_FLOAT_EQ(list->m_vrange, 255 - 82);
    EXPECT_FLOAT_EQ(list->GetCell(1, 0)->m_pos[1], 10 + 1 + 30);
    struct Case {
        float y;
        float offset;
    } cases[] = {{1000, 173}, {-3, 0}, {10.7f, 10}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        list->ScrollTo(c.y, 0);
        EXPECT_FLOAT_EQ(list->m_voffset, c.offset);
        EXPECT_FLOAT_EQ(list->m_vbar.GetPos(), c.offset);
        EXPECT_FLOAT_EQ(list->m_canvas.m_pos[1], 11 - c.offset);
    }
    // Removing rows keeps the offset until the next arrangement clamps it.
    list->ScrollTo(150, 0);
    for (int i = 0; i < 7; ++i)
        list->RemoveRow(0);
    EXPECT_FLOAT_EQ(list->m_voffset, 150);
    list->ArrangeRows();
    EXPECT_FLOAT_EQ(list->m_vrange, 0);
    EXPECT_FLOAT_EQ(list->m_voffset, 0);
    EXPECT_FLOAT_EQ(list->m_vbar.m_fraction, 1);   // exact fit: full thumb
}

TEST_F(ListBoxTest, WithoutAlwaysFlagTheVerticalBarFollowsTheContent)
{
    uint32_t flags = list->m_flags & ~WF_VSCROLL_ALWAYS;
    list->SetFlags(flags);
    AddRows(2);
    EXPECT_FALSE(list->m_vbar.IsVisible());
    EXPECT_TRUE(list->m_hbar.IsVisible());
    AddRows(8);
    EXPECT_TRUE(list->m_vbar.IsVisible());
}

TEST_F(ListBoxTest, DoubleClickOnARowSendsClickDoubleClickClick)
{
    AddRows(3);
    const float x = 40, y = 11 + 25 + 10;   // row 1
    Button(MB_LEFT | MB_DOWN, x, y);
    Button(MB_LEFT, x, y);
    Button(MB_LEFT | MB_DOWN | MB_DOUBLE, x, y);
    Button(MB_LEFT, x, y);
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{C(CMD_ROW_CLICK, 1), C(CMD_ROW_DCLICK, 1), C(CMD_ROW_CLICK, 1)}));
    Button(MB_RIGHT | MB_DOWN, x, y);
    Button(MB_RIGHT, x, y);
    Button(MB_MIDDLE | MB_DOWN | MB_DOUBLE, x, y);
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{C(CMD_ROW_RCLICK, 1), C(CMD_ROW_MDCLICK, 1)}));
    // Outside the rows: nothing to the owner.
    Button(MB_LEFT | MB_DOWN, x, 100);
    Button(MB_LEFT, x, 100);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(ListBoxTest, CellThatHandlesTheButtonKeepsTheRowSilent)
{
    TestWidget button("button", &log, nullptr, nullptr);
    button.m_pointertarget = 1;
    button.SetSize(30, 20);
    list->AddRow(&button);
    list->ArrangeRows();
    Button(MB_LEFT | MB_DOWN, 20, 20);
    Button(MB_LEFT, 20, 20);
    EXPECT_TRUE(owner.Take().empty());
    EXPECT_EQ(log.Take().size(), 2u);
    list->RemoveAllRows();
}

TEST_F(ListBoxTest, DragStartsBeyondFivePixelsOnlyOnAScrollableList)
{
    list->SetColumnWidth(0, 100);
    AddRows(2);   // not scrollable: no capture, no drag
    Button(MB_LEFT | MB_DOWN, 40, 20);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    Move(40, 60);
    Button(MB_LEFT, 40, 60);
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_ROW_CLICK, 1)});

    AddRows(8);
    Button(MB_LEFT | MB_DOWN, 40, 20);
    EXPECT_EQ(CmdTarget::capture, list.get());
    Move(45, 25);   // 5 pixels: not yet
    EXPECT_TRUE(owner.Take().empty());
    Move(40, 46);   // 26 down: row 1
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{C(CMD_ROW_CLICK, 1), C(CMD_ROW_DRAG, 1)}));
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(ListBoxTest, ScrollKeysAndWheelMoveTheContent)
{
    AddRows(10);   // range 173, view 82, line 16
    dialog->keyAnswer = 9;
    struct Case {
        int key;
        float offset;
        int answer;
    } cases[] = {
        {InputCode::DownArrow, 16, 1}, {InputCode::PageDown, 57, 1}, {InputCode::End, 173, 1},
        {InputCode::DPadDown, 173, 9},   // at the end: passed on
        {InputCode::UpArrow, 157, 1},    {InputCode::Home, 0, 1},
        {InputCode::DPadUp, 0, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list->OnKey(c.key, 1, 0), c.answer) << c.key;
        EXPECT_FLOAT_EQ(list->m_voffset, c.offset) << c.key;
    }
    EXPECT_EQ(Button(MB_DOWN | 0x40, 40, 40), 1);   // wheel down: half a view
    EXPECT_FLOAT_EQ(list->m_voffset, 41);
    // The bar's own thumb drag scrolls the list.
    list->OnCommand(list->m_vbar.id, CMD_SCROLL_POS, 100.5f);
    EXPECT_FLOAT_EQ(list->m_voffset, 100);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(ListBoxTest, LowListPassesUpAndDownToTheParentOnce)
{
    list->SetSize(200, 10);   // the vertical bar is not taller than wide
    dialog->keyAnswer = 4;
    log.Take();
    EXPECT_EQ(list->OnKey(InputCode::DownArrow, 1, 0), 4);
    EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(ListBoxTest, BackgroundAlphaAttachesAndDetachesTheBorderLines)
{
    float clear[4] = {0, 0, 0, 0}, solid[4] = {1, 0, 0, 0.5f};
    WndFloats c{clear}, s{solid};
    list->SetProperty(PROP_BACKCOLOR, &c);
    for (NQ2DLine* line : list->m_borders)
        EXPECT_EQ(line->m_parent, nullptr);
    list->SetProperty(PROP_BACKCOLOR, &s);
    for (NQ2DLine* line : list->m_borders)
        EXPECT_EQ(line->m_parent, list.get());
    EXPECT_FLOAT_EQ(list->m_frame.m_material.diffuse[3], 0.5f);
}

TEST_F(ListBoxTest, TitleButtonsSendTheirColumnAsRowButton)
{
    list->InsertColumn(60, -1, "Name");
    ASSERT_NE(list->m_columninfo[1].button, nullptr);
    EXPECT_FLOAT_EQ(list->m_headerheight, 14);
    list->OnCommand(1, CMD_CLICK, int64_t(MB_LEFT));
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_ROW_BUTTON, 1)});
}

}  // namespace
