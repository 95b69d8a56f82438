// The matrix element: its grid of lines and columns, cell text and embedded
// elements, colours from attributes and callbacks, marks, column widths,
// clicks, editing and the bounds a script's numbers meet.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd_matrix.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/display/gimage.h"
#include "nq/nqiface/nqicon.h"

namespace {

// Each recording callback appends one entry, a name and then "line:column", so a test can compare
// the exact order of calls; SetUp clears it before every test.
std::vector<std::string> gCalls;
// LeaveItem returns this value; IUP_IGNORE makes the matrix keep its current cell, as
// LeaveitemIgnoreKeepsTheCurrentCell shows. SetUp puts it back to IUP_DEFAULT.
int gLeaveAnswer = IUP_DEFAULT;
// Edition returns this value; IUP_IGNORE makes a double click open no editor.
int gEditionAnswer = IUP_DEFAULT;
// ColourCb writes these RGBA values through its out-parameters on every call, whatever it answers.
int gColour[4] = {0, 0, 0, 255};
// The default is IUP_IGNORE, so the matrix does not use the colour ColourCb writes until a test
// switches this to IUP_DEFAULT.
int gColourAnswer = IUP_IGNORE;

// Formats one entry of gCalls; for example, Cell2("leave", 0, -1) gives "leave 0:-1".
std::string Cell2(const char* what, int line, int column)
{
    return std::string(what) + " " + std::to_string(line) + ":" + std::to_string(column);
}

// Named "leave" by SetUp; it records the cell being left and answers gLeaveAnswer.
int LeaveItem(Ihandle*, int line, int column)
{
    gCalls.push_back(Cell2("leave", line, column));
    return gLeaveAnswer;
}
int EnterItem(Ihandle*, int line, int column)
{
    gCalls.push_back(Cell2("enter", line, column));
    return IUP_DEFAULT;
}
// The status string goes between brackets; the clicks in these tests expect five spaces there.
int ClickCb(Ihandle*, int line, int column, char* status)
{
    gCalls.push_back(Cell2("click", line, column) + " [" + status + "]");
    return IUP_DEFAULT;
}
// The mode is recorded after the cell; opening the editor by double click records mode 1.
int Edition(Ihandle*, int line, int column, int mode)
{
    gCalls.push_back(Cell2("edition", line, column) + " " + std::to_string(mode));
    return gEditionAnswer;
}
int MouseMove(Ihandle*, int line, int column)
{
    gCalls.push_back(Cell2("move", line, column));
    return IUP_DEFAULT;
}
int BeginDrag(Ihandle*, int argument)
{
    gCalls.push_back("drag " + std::to_string(argument));
    return IUP_DEFAULT;
}
// Answers IUP_IGNORE, which OtherListCommandsRaiseTheirCallbacks expects OnKey to pass back
// unchanged.
int KAny(Ihandle*, int key)
{
    gCalls.push_back("k_any " + std::to_string(key));
    return IUP_IGNORE;
}
// Records the cell first and then fills r, g, b and a from gColour, even when the answer tells the
// matrix to ignore them.
int ColourCb(Ihandle*, int line, int column, int* r, int* g, int* b, int* a)
{
    gCalls.push_back(Cell2("colour", line, column));
    *r = gColour[0];
    *g = gColour[1];
    *b = gColour[2];
    *a = gColour[3];
    return gColourAnswer;
}
// Destroys the whole dialog holding the matrix from inside a matrix callback, so the matrix's own
// handle is invalid by the time control returns to the matrix.
int DestroyingClick(Ihandle* e, int, int, char*)
{
    IupDestroy(IupGetDialog(e));
    return IUP_DEFAULT;
}
// DestroyingColour answers this after destroying, so one case table covers both IUP_IGNORE and
// IUP_DEFAULT.
int gDestroyingAnswer = IUP_DEFAULT;
int DestroyingColour(Ihandle* e, int, int, int*, int*, int*, int*)
{
    IupDestroy(IupGetDialog(e));
    return gDestroyingAnswer;
}
// Answers IUP_CONTINUE after the destruction, which asks the matrix to go on handling a key whose
// widget no longer exists.
int DestroyingKey(Ihandle* e, int)
{
    IupDestroy(IupGetDialog(e));
    return IUP_CONTINUE;
}
// Used as a text field's KILLFOCUS_CB, so the dialog is destroyed the moment that field loses the
// focus.
int DestroyingFocusLoss(Ihandle* e)
{
    IupDestroy(IupGetDialog(e));
    return IUP_DEFAULT;
}

// IupSetFunction takes one callback type, while these callbacks take different parameters, so each
// one is cast through a plain function pointer type; attributes such as CLICK_CB then refer to it
// by this name.
template <typename Fn>
void Register(const char* name, Fn fn)
{
    IupSetFunction(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(fn)));
}

// Cell backgrounds are compared as the matrix stores them, in linear space, so the expected sRGB
// components in 0..1 are converted first.
void Linear(float r, float g, float b, float a, float* out)
{
    const float srgb[4] = {r, g, b, a};
    SRGBToLinearColor(srgb, out);
}

class MatrixTest : public IupTest {
protected:
    // The globals outlive each test, so every test starts from cleared calls, default answers and
    // the same registered names.
    void SetUp() override
    {
        IupTest::SetUp();
        // The matrix class is opened before any test calls IupMatrix.
        IupMatrixOpen();
        gCalls.clear();
        gLeaveAnswer = gEditionAnswer = IUP_DEFAULT;
        gColourAnswer = IUP_IGNORE;
        Register("leave", LeaveItem);
        Register("enter", EnterItem);
        Register("click", ClickCb);
        Register("edition", Edition);
        Register("move", MouseMove);
        Register("drag", BeginDrag);
        Register("kany", KAny);
        Register("colour", ColourCb);
    }

    // A mapped matrix in a dialog with the given columns and lines.
    Ihandle* Grid(int columns, int lines)
    {
        // The dialog is mapped before NUMCOL and NUMLIN are set, so the counts reach a widget that
        // exists; cell reads need a mapped matrix, as ValueAndCellReadsNeedAMappedMatrix shows.
        Ihandle* m = IupMatrix(nullptr);
        dialog_ = IupDialog(m);
        IupMap(dialog_);
        IupSetAttribute(m, "NUMCOL", std::to_string(columns).c_str());
        IupSetAttribute(m, "NUMLIN", std::to_string(lines).c_str());
        return m;
    }

    // The widget that backs the matrix, reached through the element's data.
    static NQiupMatrix* W(Ihandle* m) { return qdMatrixDataOf(m)->widget; }
    // Lines are 0-based here while columns are not: Label(m, 1, 0) is the cell named "2:0". It
    // gives null for an empty cell or one that holds an embedded element.
    static NQLabel* Label(Ihandle* m, int line, int column)
    {
        return dynamic_cast<NQLabel*>(W(m)->Cell(line, column));
    }
    // The background of a text cell; alpha -1 when it has none.
    static std::vector<float> Back(Ihandle* m, int line, int column)
    {
        // The -1 alpha tells a cell without a label or background apart from any real colour.
        NQLabel* label = Label(m, line, column);
        if (!label || !label->m_background)
            return {0, 0, 0, -1};
        const float* d = label->m_background->m_material.diffuse;
        return {d[0], d[1], d[2], d[3]};
    }
    static std::vector<float> Colour(float r, float g, float b, float a = 1)
    {
        float out[4];
        Linear(r, g, b, a, out);
        return {out[0], out[1], out[2], out[3]};
    }
    // Simulates a notification from the content list by calling OnCommand with the list's own id.
    static void Command(Ihandle* m, int code, int64_t argument)
    {
        W(m)->OnCommand(W(m)->m_list.id, code, argument);
    }
    // Packs a 0-based line into the low 16 bits and the column above them; for example, At(1, 2) =
    // 1 | 2 << 16 = 131073, which the matrix reports as cell 2:2.
    static int64_t At(int line, int column) { return line | int64_t(column) << 16; }

    // Tests whose callback destroys the dialog set this back to nullptr.
    Ihandle* dialog_ = nullptr;
};

// A failed size check returns only from this helper; the test goes on.
void ExpectColour(const std::vector<float>& got, const std::vector<float>& want, const std::string& where)
{
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << where << " component " << i;
}

// ---- Grid ---------------------------------------------------------------------------

TEST_F(MatrixTest, NumcolAddsCentredColumnsAfterAZeroWidthTitleColumn)
{
    // Three data columns give four list columns, because column 0 is the line title column and has
    // width 0; NUMCOL also reads back the count that includes it.
    Ihandle* m = Grid(3, 0);
    NQListBox& list = W(m)->m_list;
    ASSERT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetColumnWidth(0), 0);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(list.GetColumnWidth(c), 100) << c;
        // Alignment 0 is centred, the same value ACENTER gives in
        // ForegroundAndAlignmentAttributes.
        EXPECT_EQ(list.GetColumnAlignment(c), 0) << c;
    }
    EXPECT_STREQ(IupGetAttribute(m, "NUMCOL"), "4");
}

TEST_F(MatrixTest, LinesOnlyGrow)
{
    Ihandle* m = Grid(2, 5);
    // A count below the current one is ignored.
    IupSetAttribute(m, "NUMLIN", "2");
    EXPECT_STREQ(IupGetAttribute(m, "NUMLIN"), "5");
    // NUMLIN_VISIBLE also grows the line count when it is larger.
    IupSetAttribute(m, "NUMLIN_VISIBLE", "7");
    EXPECT_STREQ(IupGetAttribute(m, "NUMLIN"), "7");
    IupSetAttribute(m, "ADDLIN", "x");  // not a number
    IupSetAttribute(m, "ADDLIN", "1");
    EXPECT_STREQ(IupGetAttribute(m, "NUMLIN"), "8");
    // Every line starts with an empty, disabled text cell in column 0.
    NQLabel* title = Label(m, 7, 0);
    // The new eighth line is line index 7.
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->m_flags & WF_DISABLED);
    // Its first data cell has no text yet, so it reads as null.
    EXPECT_STREQ(IupGetAttribute(m, "8:1"), nullptr);
}

// A script's huge counts stop at the bounds; nothing loops or allocates
// that many.
TEST_F(MatrixTest, HugeCountsAreBounded)
{
    Ihandle* m = Grid(2, 1);
    // The column count stops at kMaxListColumns instead of the value the script asked for.
    IupSetAttribute(m, "NUMCOL", "2147483647");
    EXPECT_EQ(W(m)->m_list.GetColumnCount(), kMaxListColumns);
    // A count beyond the range of int stops at kMatrixMaxLines.
    IupSetAttribute(m, "NUMLIN", "99999999999");
    EXPECT_EQ(W(m)->m_list.GetRowCount(), kMatrixMaxLines);
    IupSetAttribute(m, "NUMCOL_VISIBLE", "2147483647");
    // RASTERSIZE is cleared so the natural size is computed from the visible counts, here the
    // largest int.
    IupSetAttribute(m, "RASTERSIZE", nullptr);
    iupCpiSetNaturalSize(m);
    EXPECT_GT(m->naturalwidth, 0);
    EXPECT_GT(m->naturalheight, 0);
    // Cell names far out of range name no cell.
    for (const char* name : {"2147483647:1", "1:2147483647", "-5:1", "99999999999999:3", "1:-2147483648"})
        IupSetAttribute(m, name, "x");
    // "1--1" reads as n = 1 and k = -1, and a negative k deletes every line.
    IupSetAttribute(m, "DELLIN", "1--1");
    EXPECT_EQ(W(m)->m_list.GetRowCount(), 0);
}

TEST_F(MatrixTest, NaturalSizeCountsTheVisibleColumnsAndLines)
{
    // Six data columns, but NUMCOL_VISIBLE 2 makes only columns 0, 1 and 2 count towards the
    // width.
    Ihandle* m = Grid(6, 1);
    NQiupMatrix* w = W(m);
    IupSetAttribute(m, "NUMCOL_VISIBLE", "2");
    IupSetAttribute(m, "NUMLIN_VISIBLE", "1");
    IupSetAttribute(m, "WIDTH1", "30");
    iupCpiSetNaturalSize(m);
    // The vertical scrollbar is added to the width of the columns.
    const float scroll = w->m_list.GetScrollBarSize();
    // Columns 0..2: 0 + 30 + 100, no border, no margin.
    EXPECT_EQ(m->naturalwidth, static_cast<int>(130 + scroll));
    const float row = w->m_list.GetRowHeight(0);
    // One visible line: its height plus the header height and the list spacing.
    EXPECT_EQ(m->naturalheight, static_cast<int>(row + w->m_list.m_headerheight + w->m_list.m_spacing));
    // Lines beyond the last count the line height.
    IupSetAttribute(m, "NUMLIN_VISIBLE", "3");
    IupSetAttribute(m, "DELLIN", "2-5");
    iupCpiSetNaturalSize(m);
    EXPECT_EQ(m->naturalheight, static_cast<int>(3 * row + w->m_list.m_headerheight + w->m_list.m_spacing));
}

TEST_F(MatrixTest, AddAndDeleteColumnsAndLines)
{
    Ihandle* m = Grid(3, 3);
    // Cell 1:3 has a label that is removed along with column 3.
    IupSetAttribute(m, "1:3", "gone");
    IupSetAttribute(m, "2:2", "stays");
    NQListBox& list = W(m)->m_list;
    // Taken before DELCOL, so the next check can count the one label that goes with column 3.
    const size_t labels = W(m)->m_labels.size();
    IupSetAttribute(m, "DELCOL", "3");
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(W(m)->m_labels.size(), labels - 1);  // the cell's label went with it
    IupSetAttribute(m, "DELCOL", "9");             // beyond the last: nothing
    IupSetAttribute(m, "DELCOL", "1-0");           // k < 1: nothing
    EXPECT_EQ(list.GetColumnCount(), 3);
    // ADDCOL 99 is beyond the last column, and the count still goes up by only one, from 3 to 4.
    IupSetAttribute(m, "ADDCOL", "99");
    EXPECT_EQ(list.GetColumnCount(), 4);
    // A new column has width -1 until a cell in it gets text.
    EXPECT_EQ(list.GetColumnWidth(3), -1);
    IupSetAttribute(m, "3:3", "widens");  // the first cell widens a new column
    EXPECT_GT(list.GetColumnWidth(3), 0);
    IupSetAttribute(m, "DELLIN", "1");
    EXPECT_STREQ(IupGetAttribute(m, "1:2"), "stays");
    IupSetAttribute(m, "DELLIN", "1--1");  // k < 0: every line
    EXPECT_EQ(list.GetRowCount(), 0);
    EXPECT_TRUE(W(m)->m_labels.empty());
}

// DELLIN "n-k" deletes k lines from line n, as far as there are lines; the
// lines left keep their order and their cells.
TEST_F(MatrixTest, DeletedLinesLeaveTheOthersInOrder)
{
    // Each case names a DELLIN value and the column 1 texts expected in order afterwards; "2-2"
    // removes L2 and L3, and "0-2" and "2-0" remove nothing because n or k is zero.
    struct Case {
        const char* range;
        std::vector<std::string> left;
    } cases[] = {
        {"2-2", {"L1", "L4", "L5", "L6"}},
        {"5-9", {"L1", "L2", "L3", "L4"}},
        {"3--1", {"L1", "L2"}},
        {"1-6", {}},
        {"1", {"L2", "L3", "L4", "L5", "L6"}},
        {"7", {"L1", "L2", "L3", "L4", "L5", "L6"}},
        {"0-2", {"L1", "L2", "L3", "L4", "L5", "L6"}},
        {"2-0", {"L1", "L2", "L3", "L4", "L5", "L6"}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh six-line matrix; the one from the case before is
        // destroyed first, and the last one stays in dialog_.
        if (dialog_)
            IupDestroy(dialog_);
        Ihandle* m = Grid(2, 6);
        for (int line = 1; line <= 6; ++line)
            IupSetAttribute(m, (std::to_string(line) + ":1").c_str(), ("L" + std::to_string(line)).c_str());
        IupSetAttribute(m, "DELLIN", c.range);
        std::vector<std::string> left;
        for (int line = 1; line <= W(m)->m_list.GetRowCount(); ++line) {
            const char* text = IupGetAttribute(m, (std::to_string(line) + ":1").c_str());
            left.push_back(text ? text : "(none)");
        }
        EXPECT_EQ(left, c.left) << c.range;
        // Each line still has two labels: its title cell in column 0 and its text in column 1.
        EXPECT_EQ(W(m)->m_labels.size(), 2 * c.left.size()) << c.range;  // a line's own label and its text
    }
}

// Column 0 holds each line's own cell in the content list: DELCOL never
// removes it and ADDCOL never pushes it aside, so every line keeps its title
// cell and lines can still be added. The first case is a fuzz finding (the
// only column removed, then a line written into a row without cells).
TEST_F(MatrixTest, TheLineTitleColumnStays)
{
    // columnsAfter counts the title column; for example, "ADDCOL=0" on two data columns gives 4,
    // and ADDLIN then still adds a line.
    struct Case {
        const char* name;
        int columns, lines;
        std::vector<std::pair<const char*, const char*>> steps;
        int columnsAfter, linesAfter;
    } cases[] = {
        {"DELCOL=0 then ADDLIN=0", 0, 0, {{"DELCOL", "0"}, {"ADDLIN", "0"}}, 1, 1},
        {"DELCOL=0 beside data columns", 2, 2, {{"DELCOL", "0-9"}, {"ADDLIN", "1"}}, 3, 3},
        {"every data column deleted", 2, 2, {{"DELCOL", "1--1"}, {"ADDLIN", "1"}}, 1, 3},
        {"ADDCOL=0", 2, 2, {{"ADDCOL", "0"}, {"ADDLIN", "1"}}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ihandle* m = Grid(c.columns, c.lines);
        // The steps run in order on the same matrix.
        for (const auto& [name, value] : c.steps)
            IupSetAttribute(m, name, value);
        NQListBox& list = W(m)->m_list;
        EXPECT_EQ(list.GetColumnCount(), c.columnsAfter);
        ASSERT_EQ(list.GetRowCount(), c.linesAfter);
        for (int line = 0; line < c.linesAfter; ++line) {
            // Column 0 must still hold a text cell on every line, and column 1 stays empty because
            // no text was written there.
            EXPECT_TRUE(W(m)->IsTextCell(W(m)->Cell(line, 0))) << "line " << line + 1;
            if (c.columnsAfter > 1) {
                EXPECT_EQ(W(m)->Cell(line, 1), nullptr) << "line " << line + 1;
            }
        }
        // Destroyed at once, so the next case maps a new dialog into dialog_.
        IupDestroy(dialog_);
        dialog_ = nullptr;
    }
}

// ---- Cells ----------------------------------------------------------------------------

TEST_F(MatrixTest, TitlesOfLinesAndColumns)
{
    Ihandle* m = Grid(3, 3);
    // Line titles go to column 0 of that line and get a dark grey background.
    IupSetAttribute(m, "2:0", "Second");
    EXPECT_STREQ(Label(m, 1, 0)->m_text->GetText(), "Second");
    ExpectColour(Back(m, 1, 0), Colour(0.25f, 0.25f, 0.25f), "line title");
    IupSetAttribute(m, "0:2", "Speed");
    // Column titles do not go into a cell; they go to the header button of that column.
    NQButton* title = W(m)->m_list.m_columninfo[2].button;
    ASSERT_NE(title, nullptr);
    const char* text = nullptr;
    title->GetProperty(PROP_TEXT, &text);
    EXPECT_STREQ(text, "Speed");
}

TEST_F(MatrixTest, ALongTextWidensItsColumnAndEveryCellInIt)
{
    Ihandle* m = Grid(2, 3);
    for (const char* cell : {"1:1", "2:1", "3:1"})
        IupSetAttribute(m, cell, "x");
    IupSetAttribute(m, "2:1", std::string(60, 'W').c_str());
    NQiupMatrix* w = W(m);
    const float width = w->m_list.GetColumnWidth(1);
    EXPECT_GT(width, 100);
    EXPECT_EQ(w->m_list.m_spacing, 0);
    for (int line = 0; line < 3; ++line)
        EXPECT_GE(w->Cell(line, 1)->m_size[0] + 5, width) << line;
    // The long text widens only column 1; column 2 keeps the default of 100.
    EXPECT_EQ(w->m_list.GetColumnWidth(2), 100);
    // WIDTHc sets the width of the column and its cells.
    IupSetAttribute(m, "WIDTH1", "40");
    EXPECT_EQ(w->m_list.GetColumnWidth(1), 40);
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(w->Cell(line, 1)->m_size[0], 40) << line;
    IupSetAttribute(m, "HEIGHT2", "31");
    EXPECT_EQ(w->Cell(1, 1)->m_size[1], 31);
    EXPECT_NE(w->Cell(0, 1)->m_size[1], 31);
}

TEST_F(MatrixTest, AnEmbeddedElementTakesTheCellUntilTextReplacesIt)
{
    Ihandle* m = Grid(2, 2);
    Ihandle* button = IupButton("Fire", nullptr);
    // A cell value that matches a handle name embeds that element; the element is mapped, parented
    // to the matrix and owned by its widget.
    IupSetHandle("(iupluaauto 7)", button);
    IupSetAttribute(m, "1:2", "(iupluaauto 7)");
    ASSERT_NE(button->handle, nullptr);
    EXPECT_EQ(W(m)->Cell(0, 2), button->handle);
    EXPECT_EQ(button->parent, m);
    EXPECT_EQ(static_cast<NQWnd*>(button->handle)->owner, W(m));

    // Text that names no element replaces the embedded element in the cell.
    IupSetAttribute(m, "1:2", "plain");
    EXPECT_EQ(button->parent, nullptr);  // detached, not destroyed
    EXPECT_TRUE(qdIsValidHandle(button));
    EXPECT_STREQ(IupGetAttribute(m, "1:2"), "plain");

    // A name no element has leaves the cell empty; the matrix itself is
    // never embedded in its own cell.
    IupSetAttribute(m, "2:1", "(iupluaauto 99)");
    EXPECT_EQ(W(m)->Cell(1, 1), nullptr);
    // Even when registered under a handle name, the matrix cannot be its own cell.
    IupSetHandle("(iupluaauto self)", m);
    IupSetAttribute(m, "2:1", "(iupluaauto self)");
    EXPECT_EQ(W(m)->Cell(1, 1), nullptr);
    // Nor a window: a dialog is no cell.
    Ihandle* window = IupDialog(nullptr);
    IupSetHandle("(iupluaauto window)", window);
    IupSetAttribute(m, "2:1", "(iupluaauto window)");
    EXPECT_EQ(W(m)->Cell(1, 1), nullptr);
    EXPECT_EQ(window->parent, nullptr);
    // The button was only detached, so the test still owns it and frees it here.
    IupDestroy(button);
}

// The cell of an embedded element that a script destroys is left empty,
// and the matrix draws and lays out without it.
TEST_F(MatrixTest, DestroyingAnEmbeddedElementEmptiesItsCell)
{
    Ihandle* m = Grid(2, 2);
    Ihandle* toggle = IupToggle("Shields", nullptr);
    IupSetHandle("(iupluaauto 1)", toggle);
    IupSetAttribute(m, "2:1", "(iupluaauto 1)");
    ASSERT_NE(W(m)->Cell(1, 1), nullptr);
    // Destroying the element from outside must also clear the matrix's cell and its record of
    // embedded elements.
    IupDestroy(toggle);
    EXPECT_EQ(W(m)->Cell(1, 1), nullptr);
    EXPECT_TRUE(W(m)->m_embedded.empty());
    // Laying out and resizing afterwards must work with the cell empty.
    W(m)->m_list.ArrangeRows();
    IupSetAttribute(m, "WIDTH1", "50");
    IupSetAttribute(m, "2:1", "back to text");
    EXPECT_STREQ(IupGetAttribute(m, "2:1"), "back to text");
}

// Embedded elements destroyed one by one, in row order either way, from the
// middle outwards, every other one, or only one, each leave their own cell
// empty and every other cell as it was; destroying the matrix then lets the
// rest live on.
TEST_F(MatrixTest, EmbeddedElementsDestroyedInAnyOrderEmptyOnlyTheirCells)
{
    // 40 lines are enough for several of the every-fifth-line layout passes below.
    constexpr int kLines = 40;
    struct Case {
        const char* name;
        std::vector<int> order;   // lines, 0-based, of the buttons destroyed
    };
    std::vector<int> forward(kLines), backward(kLines), outwards, everyOther;
    for (int i = 0; i < kLines; ++i) {
        forward[size_t(i)] = i;
        backward[size_t(i)] = kLines - 1 - i;
    }
    // Starts at the middle pair and moves out: 19, 20, 18, 21, down to 0 and 39.
    for (int k = 0; k < kLines / 2; ++k) {
        outwards.push_back(kLines / 2 - 1 - k);
        outwards.push_back(kLines / 2 + k);
    }
    for (int i = 0; i < kLines; i += 2)
        everyOther.push_back(i);
    const Case cases[] = {
        {"first to last", forward}, {"last to first", backward}, {"middle outwards", outwards},
        {"every other", everyOther}, {"one in the middle", {17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ihandle* m = Grid(3, kLines);
        // Each line holds a button in column 1, text in column 2 and a toggle in column 3; only
        // the buttons get destroyed.
        std::vector<Ihandle*> buttons, toggles;   // columns 1 and 3 of each line; text in 2
        for (int line = 1; line <= kLines; ++line) {
            IupMatSetAttribute(m, "", line, 2, "text");
            for (int column : {1, 3}) {
                Ihandle* e = column == 1 ? IupButton("b", nullptr) : IupToggle("t", nullptr);
                const std::string name = "(iupluaauto " + std::to_string(line * 10 + column) + ")";
                IupSetHandle(name.c_str(), e);
                IupMatSetAttribute(m, "", line, column, name.c_str());
                (column == 1 ? buttons : toggles).push_back(e);
            }
        }
        std::vector<bool> gone(kLines, false);
        for (int line : c.order) {
            IupDestroy(buttons[size_t(line)]);
            gone[size_t(line)] = true;
            // Lays out again on every fifth line destroyed, so layout also runs while only some
            // cells have been emptied.
            if (line % 5 == 0)
                W(m)->m_list.ArrangeRows();
        }
        for (int line = 0; line < kLines; ++line) {
            // The expected cell is null only for the lines whose button was destroyed.
            NQWnd* button = gone[size_t(line)] ? nullptr : static_cast<NQWnd*>(buttons[size_t(line)]->handle);
            ASSERT_EQ(W(m)->Cell(line, 1), button) << line;
            ASSERT_EQ(W(m)->Cell(line, 3), toggles[size_t(line)]->handle) << line;
            ASSERT_NE(Label(m, line, 2), nullptr) << line;
        }
        W(m)->m_list.ArrangeRows();
        // Destroying the dialog detaches the toggles and the buttons still left; the test then
        // frees them itself.
        IupDestroy(dialog_);
        for (size_t i = 0; i < toggles.size(); ++i) {
            EXPECT_EQ(toggles[i]->parent, nullptr);
            IupDestroy(toggles[i]);
            if (!gone[i])
                IupDestroy(buttons[i]);
        }
    }
}

// A matrix embedded in another keeps its widget when it moves to a box of
// another dialog; destroyed there, it is no longer the list's child, and its
// old cell is found by a search, also right after another embedded
// element of the first matrix went.
TEST_F(MatrixTest, AnEmbeddedMatrixDestroyedAfterMovingOutLeavesNoCell)
{
    // Runs once with the inner matrix destroyed alone and once after the button of the first
    // matrix went first.
    for (bool anotherWentFirst : {false, true}) {
        SCOPED_TRACE(anotherWentFirst ? "another went first" : "alone");
        Ihandle* m = Grid(2, 3);
        Ihandle* inner = IupMatrix(nullptr);
        Ihandle* button = IupButton("b", nullptr);
        IupSetHandle("(iupluaauto 1)", inner);
        IupSetHandle("(iupluaauto 2)", button);
        IupMatSetAttribute(m, "", 2, 1, "(iupluaauto 1)");
        IupMatSetAttribute(m, "", 3, 2, "(iupluaauto 2)");
        NQWnd* innerWidget = static_cast<NQWnd*>(inner->handle);
        ASSERT_NE(innerWidget, nullptr);
        ASSERT_EQ(W(m)->Cell(1, 1), innerWidget);
        Ihandle* box = IupVbox(nullptr);
        Ihandle* other = IupDialog(box);
        IupMap(other);
        // Detached, appended to a box of the other dialog and mapped again; the inner matrix keeps
        // the same widget.
        IupDetach(inner);
        IupAppend(box, inner);
        IupMap(inner);
        if (anotherWentFirst)
            IupDestroy(button);
        IupDestroy(inner);
        EXPECT_NE(W(m)->Cell(1, 1), innerWidget);
        W(m)->m_list.ArrangeRows();
        IupDestroy(other);
        IupDestroy(dialog_);
        // In the "alone" pass the button outlives its matrix and is freed here.
        if (!anotherWentFirst)
            IupDestroy(button);
    }
}

// Destroying the matrix lets its embedded elements live on, detached.
TEST_F(MatrixTest, EmbeddedElementsOutliveTheMatrix)
{
    Ihandle* m = Grid(2, 1);
    Ihandle* button = IupButton("Keep", nullptr);
    IupSetHandle("(iupluaauto 2)", button);
    IupSetAttribute(m, "1:1", "(iupluaauto 2)");
    // Destroying the dialog destroys the matrix but leaves the embedded button valid and without a
    // parent.
    IupDestroy(dialog_);
    ASSERT_TRUE(qdIsValidHandle(button));
    EXPECT_EQ(button->parent, nullptr);
    IupDestroy(button);
}

// ---- Colours ----------------------------------------------------------------------------

TEST_F(MatrixTest, CellBackgroundsComeFromCallbackOwnColourOrBgcolor)
{
    Ihandle* m = Grid(2, 2);
    // BGCOLOR applies to every cell that has neither its own colour nor a callback.
    IupSetAttribute(m, "BGCOLOR", "0 0 255");
    IupSetAttribute(m, "1:1", "a");
    ExpectColour(Back(m, 0, 1), Colour(0, 0, 1), "BGCOLOR");

    // The fourth value is alpha, so 128 gives 128 / 255.
    IupSetAttribute(m, "BGCOLOR1:1", "255 0 0 128");
    ExpectColour(Back(m, 0, 1), Colour(1, 0, 0, 128 / 255.0f), "own colour");
    IupSetAttribute(m, "1:1", "again");  // recoloured: the own colour holds
    ExpectColour(Back(m, 0, 1), Colour(1, 0, 0, 128 / 255.0f), "own colour kept");
    // A negative alpha removes the cell's own colour entry, and the cell falls back to BGCOLOR.
    IupSetAttribute(m, "BGCOLOR1:1", "10 20 30 -1");  // negative alpha: removed
    ExpectColour(Back(m, 0, 1), Colour(0, 0, 1), "own colour removed");
    EXPECT_TRUE(W(m)->m_cellcolors.empty());

    // The callback is asked when a cell is coloured, here when cell 2:2 gets its text.
    IupSetAttribute(m, "BGCOLOR_CB", "colour");
    gColourAnswer = IUP_DEFAULT;
    gColour[0] = 0, gColour[1] = 255, gColour[2] = 0, gColour[3] = 255;
    IupSetAttribute(m, "2:2", "b");
    ExpectColour(Back(m, 1, 2), Colour(0, 1, 0), "BGCOLOR_CB");
    EXPECT_EQ(gCalls.back(), "colour 2:2");
    // The callback still runs and writes green, but the background stays BGCOLOR.
    gColourAnswer = IUP_IGNORE;  // not IUP_DEFAULT: the colour it wrote is not used
    IupSetAttribute(m, "2:2", "c");
    ExpectColour(Back(m, 1, 2), Colour(0, 0, 1), "BGCOLOR_CB ignored");
}

TEST_F(MatrixTest, ForegroundAndAlignmentAttributes)
{
    Ihandle* m = Grid(2, 2);
    for (const char* cell : {"1:1", "2:1", "1:2"})
        IupSetAttribute(m, cell, "x");
    // "*" in place of a line applies the colour to every line of column 1.
    IupSetAttribute(m, "FGCOLOR*:1", "255 0 0");
    EXPECT_NEAR(Label(m, 0, 1)->m_text->m_color[0], 1, 1e-5);
    EXPECT_NEAR(Label(m, 1, 1)->m_text->m_color[0], 1, 1e-5);
    // Column 2 is not covered by "*:1"; its red component is 1 only because text is white by
    // default.
    EXPECT_NEAR(Label(m, 0, 2)->m_text->m_color[0], 1, 1e-5);  // white text by default
    IupSetAttribute(m, "FGCOLOR1:2", "0 255 0");
    EXPECT_NEAR(Label(m, 0, 2)->m_text->m_color[0], 0, 1e-5);
    // Green is 0 for cell 1:1, so the later FGCOLOR1:2 did not reach column 1.
    EXPECT_NEAR(Label(m, 0, 1)->m_text->m_color[1], 0, 1e-5);
    struct Case {
        const char* value;
        int alignment;
    } cases[] = {{"ALEFT", 1}, {"ACENTER", 0}, {"ARIGHT", 2}, {"sideways", 2}};
    for (const Case& c : cases) {
        // ALIGNMENT1 sets both the list column and the labels of its cells.
        IupSetAttribute(m, "ALIGNMENT1", c.value);
        EXPECT_EQ(W(m)->m_list.GetColumnAlignment(1), c.alignment) << c.value;
        EXPECT_EQ(Label(m, 1, 1)->m_alignment, c.alignment) << c.value;
    }
}

// Lines that name no cell (below -1, down to the smallest int) change
// nothing, whether the name is written out or formed from numbers.
TEST_F(MatrixTest, CellNamesOfNoLineChangeNothing)
{
    Ihandle* m = Grid(2, 2);
    for (const char* cell : {"1:1", "2:1", "1:2", "2:2"})
        IupSetAttribute(m, cell, "x");
    // Every line number here is below -1 and so names no line, whether through "*" or a negative
    // column.
    for (const char* name : {"FGCOLOR-2147483648:1", "FGCOLOR-2147483648:*", "FGCOLOR-2:1", "SHOW-2147483648:1",
                             "SHOW-2147483648:-2147483648", "BGCOLOR-2147483648:1"})
        IupSetAttribute(m, name, "255 0 0");
    // The same lines given as numbers, through the call that builds the cell name.
    IupMatSetAttribute(m, "FGCOLOR", INT_MIN, 1, "255 0 0");
    IupMatSetAttribute(m, "SHOW", INT_MIN, 2, nullptr);
    for (int line = 0; line < 2; ++line)
        for (int column = 1; column <= 2; ++column) {
            ASSERT_NE(Label(m, line, column), nullptr);
            // Green stays 1 in every cell, so no red foreground was applied anywhere.
            EXPECT_NEAR(Label(m, line, column)->m_text->m_color[1], 1, 1e-5) << line << ":" << column;
            // All four backgrounds equal cell 1:1's, so none of them was changed.
            ExpectColour(Back(m, line, column), Back(m, 0, 1), "background");
        }
}

// ---- Marks ---------------------------------------------------------------------------------

TEST_F(MatrixTest, MarkedReadsAndWritesByMode)
{
    Ihandle* m = Grid(3, 3);
    struct Case {
        const char* mode;
        const char* set;
        const char* get;
    } cases[] = {
        {"LIN", "L101", "L101"},
        {"LIN", "l010", "L010"},
        {"CELL", "000111000", "000111000"},
        {"CELL", "001", "111111000"},  // a line's flag is its last cell's mark
        {"COL", "C111", "C000"},       // column marks are line flags
        {"NO", "L111", ""},
        {"sideways", "L000", ""},      // an unknown mode keeps NO
    };
    // The cases run in order on the same matrix, so each one starts from the marks the one before
    // left.
    for (const Case& c : cases) {
        IupSetAttribute(m, "MARK_MODE", c.mode);
        IupSetAttribute(m, "MARKED", c.set);
        EXPECT_STREQ(IupGetAttribute(m, "MARKED"), c.get) << c.mode << " " << c.set;
    }
}

TEST_F(MatrixTest, MarkedCellsTakeFgcolorOrTheirCallbackColour)
{
    Ihandle* m = Grid(2, 2);
    IupSetAttribute(m, "FGCOLOR", "255 255 0");
    IupSetAttribute(m, "BGCOLOR", "0 0 255");
    IupSetAttribute(m, "1:1", "a");
    IupSetAttribute(m, "2:1", "b");
    IupSetAttribute(m, "MARKED", "L10");
    ExpectColour(Back(m, 0, 1), Colour(1, 1, 0), "marked");
    ExpectColour(Back(m, 1, 1), Colour(0, 0, 1), "not marked");
    IupSetAttribute(m, "FGCOLOR_CB", "colour");
    gColourAnswer = IUP_DEFAULT;
    gColour[0] = 255, gColour[1] = 0, gColour[2] = 255, gColour[3] = 255;
    IupSetAttribute(m, "MARKED", "L01");
    ExpectColour(Back(m, 0, 1), Colour(0, 0, 1), "unmarked");
    ExpectColour(Back(m, 1, 1), Colour(1, 0, 1), "FGCOLOR_CB");
}

// ---- Clicks and editing -------------------------------------------------------------------------

TEST_F(MatrixTest, TheFirstClickLeavesNoCellAndClearsEveryMark)
{
    Ihandle* m = Grid(3, 3);
    IupSetAttribute(m, "MARK_MODE", "LIN");
    // Every line is marked before the first click.
    IupSetAttribute(m, "MARKED", "L111");
    IupSetAttribute(m, "LEAVEITEM_CB", "leave");
    IupSetAttribute(m, "ENTERITEM_CB", "enter");
    IupSetAttribute(m, "CLICK_CB", "click");
    // At(1, 2) is cell 2:2; with no current cell yet, LEAVEITEM_CB reports 0:-1, and every mark
    // but the clicked line's is cleared.
    Command(m, CMD_ROW_CLICK, At(1, 2));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"leave 0:-1", "enter 2:2", "click 2:2 [     ]"}));
    EXPECT_STREQ(IupGetAttribute(m, "MARKED"), "L010");
    // A click on the title column is raised to column 1.
    gCalls.clear();
    Command(m, CMD_ROW_RCLICK, At(2, 0));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"leave 2:2", "enter 3:1", "click 3:1 [     ]"}));
    EXPECT_STREQ(IupGetAttribute(m, "MARKED"), "L001");
}

TEST_F(MatrixTest, LeaveitemIgnoreKeepsTheCurrentCell)
{
    Ihandle* m = Grid(3, 3);
    IupSetAttribute(m, "3:3", "here");
    IupSetAttribute(m, "LEAVEITEM_CB", "leave");
    IupSetAttribute(m, "ENTERITEM_CB", "enter");
    IupSetAttribute(m, "CLICK_CB", "click");
    // Cell 3:3 becomes the current cell.
    Command(m, CMD_ROW_CLICK, At(2, 3));
    gCalls.clear();
    gLeaveAnswer = IUP_IGNORE;
    // LEAVEITEM_CB answers IUP_IGNORE, so neither ENTERITEM_CB nor CLICK_CB runs, and VALUE still
    // reads the text of 3:3.
    Command(m, CMD_ROW_CLICK, At(0, 1));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"leave 3:3"}));
    EXPECT_STREQ(IupGetAttribute(m, "VALUE"), "here");
}

TEST_F(MatrixTest, ACallbackMayDestroyTheMatrix)
{
    Ihandle* m = Grid(2, 2);
    Register("destroying", DestroyingClick);
    IupSetAttribute(m, "ENTERITEM_CB", "enter");
    IupSetAttribute(m, "CLICK_CB", "destroying");
    // The widget pointer is taken before the click, because the matrix's data is freed inside
    // CLICK_CB.
    NQiupMatrix* w = W(m);
    w->OnCommand(w->m_list.id, CMD_ROW_CLICK, At(0, 1));
    EXPECT_FALSE(qdIsValidHandle(m));
}

// A colour callback that destroys the matrix, whatever it answers, ends the
// colouring: nothing of the matrix is read after it.
TEST_F(MatrixTest, AColourCallbackMayDestroyTheMatrix)
{
    // Each case names the callback, its answer, and the attribute whose setting makes the matrix
    // colour cells; "11" marks cells in CELL mode.
    struct Case {
        const char* callback;
        int answer;
        const char* name;
        const char* value;
    } cases[] = {
        {"BGCOLOR_CB", IUP_IGNORE, "1:1", "text"},   {"BGCOLOR_CB", IUP_DEFAULT, "1:1", "text"},
        {"BGCOLOR_CB", IUP_IGNORE, "2:1", "new"},    {"BGCOLOR_CB", IUP_IGNORE, "MARKED", "L0"},
        {"FGCOLOR_CB", IUP_IGNORE, "MARKED", "L1"},  {"FGCOLOR_CB", IUP_DEFAULT, "MARKED", "L1"},
        {"FGCOLOR_CB", IUP_IGNORE, "MARKED", "11"},
    };
    Register("destroyingcolour", DestroyingColour);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callback) + " " + c.name + "=" + c.value);
        // One column and two lines, so "L0", "L1" and "11" are short mark strings for that grid.
        Ihandle* m = Grid(1, 2);
        IupSetAttribute(m, "1:1", "a");
        IupSetAttribute(m, "MARK_MODE", "CELL");
        IupSetAttribute(m, c.callback, "destroyingcolour");
        gDestroyingAnswer = c.answer;
        IupSetAttribute(m, c.name, c.value);
        EXPECT_FALSE(qdIsValidHandle(m));
        // The dialog is already gone, so the fixture must not touch it again.
        dialog_ = nullptr;
    }
}

// The editor takes the focus from a field whose KILLFOCUS_CB destroys the
// dialog: the editor is not placed in the freed matrix.
TEST_F(MatrixTest, TheFocusTheEditorTakesMayDestroyTheMatrix)
{
    Ihandle* m = IupMatrix(nullptr);
    Ihandle* text = IupText(nullptr);
    dialog_ = IupDialog(IupVbox(m, text, nullptr));
    // Shown, not only mapped, so that the focus can move between the text field and the editor.
    IupShow(dialog_);
    IupSetAttribute(m, "NUMCOL", "2");
    IupSetAttribute(m, "NUMLIN", "2");
    IupSetAttribute(m, "1:1", "old");
    // A double click opens the editor only on a current cell, so a single click first makes 1:1
    // current.
    Command(m, CMD_ROW_CLICK, At(0, 1));
    Register("destroyingfocus", DestroyingFocusLoss);
    IupSetAttribute(text, "KILLFOCUS_CB", "destroyingfocus");
    // The text field must hold the focus, so that the editor taking it runs KILLFOCUS_CB.
    IupSetFocus(text);
    ASSERT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(static_cast<NQWnd*>(text->handle)));
    Command(m, CMD_ROW_DCLICK, At(0, 1));
    EXPECT_FALSE(qdIsValidHandle(m));
    // No focus may be left pointing into the destroyed editor.
    EXPECT_EQ(CmdTarget::focus, nullptr);
    dialog_ = nullptr;
}

// K_ANY that destroys the matrix and answers IUP_CONTINUE: the key goes no
// further (the widget it would go on from is gone).
TEST_F(MatrixTest, AKeyCallbackMayDestroyTheMatrix)
{
    Ihandle* m = Grid(2, 2);
    Register("destroyingkey", DestroyingKey);
    IupSetAttribute(m, "K_ANY", "destroyingkey");
    // The callback's IUP_CONTINUE is passed back although the matrix is destroyed.
    EXPECT_EQ(W(m)->OnKey('a', 1, 0), IUP_CONTINUE);
    EXPECT_FALSE(qdIsValidHandle(m));
    dialog_ = nullptr;
}

TEST_F(MatrixTest, OtherListCommandsRaiseTheirCallbacks)
{
    Ihandle* m = Grid(3, 3);
    IupSetAttribute(m, "CLICK_CB", "click");
    IupSetAttribute(m, "BEGINDRAG_CB", "drag");
    IupSetAttribute(m, "K_ANY", "kany");
    // The plain argument 2 is taken as a column, reported as click 0:2.
    Command(m, CMD_ROW_BUTTON, 2);
    // BEGINDRAG_CB gets the packed argument unchanged: 131073 for At(1, 2).
    Command(m, CMD_ROW_DRAG, At(1, 2));
    Command(m, CMD_ROW_MCLICK, At(1, 2));  // nothing
    // K_ANY sees the key as 97, the character code of 'a'.
    EXPECT_EQ(W(m)->OnKey('a', 1, 0), IUP_IGNORE);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"click 0:2 [     ]", "drag " + std::to_string(At(1, 2)), "k_any 97"}));
}

TEST_F(MatrixTest, EditingKeepsEnterAndLeaveAndDropsEscape)
{
    Ihandle* m = Grid(2, 2);
    IupSetAttribute(m, "EDITION_CB", "edition");
    IupSetAttribute(m, "1:1", "old");
    NQiupMatrix* w = W(m);
    // A double click without a current cell opens no editor and calls no EDITION_CB.
    Command(m, CMD_ROW_DCLICK, At(0, 1));  // no current cell yet: nothing
    EXPECT_FALSE(w->Editing());
    Command(m, CMD_ROW_CLICK, At(0, 1));

    struct Case {
        int code;
        const char* kept;
    } cases[] = {{CMD_ENTER, "new"}, {CMD_ESCAPE, "old"}, {CMD_EDIT_LEAVE, "new"}};
    for (const Case& c : cases) {
        // Each case starts again from "old", since the case before may have left "new".
        IupSetAttribute(m, "1:1", "old");
        gCalls.clear();
        Command(m, CMD_ROW_DCLICK, At(0, 1));
        EXPECT_EQ(gCalls, (std::vector<std::string>{"edition 1:1 1"}));
        ASSERT_TRUE(w->Editing()) << c.code;
        // While editing, the editor is parented to the matrix widget and holds the focus.
        EXPECT_EQ(w->m_editor.m_parent, w);
        EXPECT_STREQ(w->m_editor.GetText(), "old");
        EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(&w->m_editor));
        w->m_editor.SetText("new");
        w->OnCommand(w->m_editor.id, c.code);
        EXPECT_FALSE(w->Editing()) << c.code;
        // Ending the edit takes the editor out of the widget again.
        EXPECT_EQ(w->m_editor.m_parent, nullptr);
        EXPECT_STREQ(IupGetAttribute(m, "1:1"), c.kept) << c.code;
    }
    // With EDITION_CB answering IUP_IGNORE, the double click opens no editor.
    gEditionAnswer = IUP_IGNORE;
    Command(m, CMD_ROW_DCLICK, At(0, 1));
    EXPECT_FALSE(w->Editing());
}

TEST_F(MatrixTest, ValueAndCellReadsNeedAMappedMatrix)
{
    Ihandle* m = IupMatrix(nullptr);
    IupSetAttribute(m, "NUMCOL", "2");
    IupSetAttribute(m, "NUMLIN", "1");
    // Before the matrix is mapped, the text is kept for the cell and shows once the matrix is
    // mapped.
    IupMatSetAttribute(m, "", 1, 1, "early");  // to the cell, not the table
    EXPECT_EQ(IupGetAttribute(m, "1:1"), nullptr);  // not mapped
    dialog_ = IupDialog(m);
    IupMap(dialog_);
    EXPECT_STREQ(IupGetAttribute(m, "1:1"), "early");
    EXPECT_EQ(IupGetAttribute(m, "VALUE"), nullptr);  // no current cell
    IupMatSetAttribute(m, "", 1, 2, "set");
    EXPECT_STREQ(IupMatGetAttribute(m, "", 1, 2), "set");
    // Column -1 names every column, so the stored name is "WIDTH2:*".
    IupMatSetfAttribute(m, "WIDTH", 2, -1, "%d", 7);
    EXPECT_STREQ(iupGetOwnEnv(m, "WIDTH2:*"), "7");  // stored, through the class setter too
    // The integer and float reads parse the text of the cell.
    IupMatSetAttribute(m, "", 1, 2, "12");
    EXPECT_EQ(IupMatGetInt(m, "", 1, 2), 12);
    EXPECT_EQ(IupMatGetFloat(m, "", 1, 2), 12.0f);
}

}  // namespace
