// The list box (see nqlistbox.h).
#include "nq/nqiface/nqlistbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "nq/kernel/nqmalloc.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/nqgl.h"
#include "nq/nqiface/nqbutton.h"

namespace {

constexpr const char* kSourcePath = "nq/nqiface/nqlistbox";
// OnMouseMove treats a captured press as still a press while the pointer stays within 5 pixels of
// the press point on both axes; exactly 5 still counts as a press.
constexpr float kDragSlop = 5;
// The texture flags of the frame image (NQSegmentedIcon) for the tracks,
// which are icons: the icon adds 0x100 or 0x500 by name.
constexpr uint32_t kTrackImageFlags = 0xe8000410;

// Whole pixels within 0 .. range; not-a-number counts as 0.
float ClampOffset(float value, float range)
{
    // Flooring first keeps offsets on whole pixels. For example, ClampOffset(37.8, 20) floors to
    // 37 and returns 20, and ClampOffset(-3.2, 20) floors to -4 and returns 0.
    float v = std::floor(value);
    // Written as a negated comparison so that not-a-number, for which every comparison is false,
    // returns 0 like a negative value.
    if (!(v > 0))
        return 0;
    return v > range ? range : v;
}

// The view and the canvas hold every row: sizing one to the size it has
// would recompute the clips of every row, and of every nested list's rows,
// at each level. Their clips are current while their rectangles are.
void Resize(NQWnd& holder, float width, float height)
{
    // The exact float comparison lets a layout that repeats the same size skip SetSize, and with
    // it the clip walk over every row.
    if (holder.m_size[0] != width || holder.m_size[1] != height)
        holder.SetSize(width, height);
}

}  // namespace

// The list pointer is kept so that the canvas can report destroyed cells back to the list.
NQListCanvas::NQListCanvas(NQListBox* list, NQWnd* parent) : NQWnd(list, parent, WK_SEGMENTED), m_list(list) {}

// A cell widget destroyed while it is a canvas child is dropped from the list's records, so no row
// keeps a pointer to it.
void NQListCanvas::OnChildDestroyed(NQWnd* child) { m_list->ForgetCell(child); }

// The canvas is a child of the view, so rows are positioned and clipped inside it. m_dirty starts
// at 1 so the first Draw arranges the rows.
NQListBox::NQListBox(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_LIST), m_arrayofitemptrs(nullptr), m_rowcount(0), m_rowcapacity(0), m_voffset(0),
      m_hoffset(0), m_vrange(0), m_hrange(0), m_frame(nullptr, this, this), m_vtrack(nullptr, this, this),
      m_htrack(nullptr, this, this), m_vbar(this, this), m_hbar(this, this), m_header(this, this, WK_SEGMENTED),
      m_view(this, this, WK_SEGMENTED), m_canvas(this, &m_view), m_spacing(5), m_marginx(0),
      m_marginy(0), m_titleheight(14), m_headerheight(0), m_headerfontsize(GetUIDefaultFontSize()),
      m_columncount(1), m_columninfo(nullptr), m_borders{}, m_headercolor{1, 1, 1, 1}, m_eventguard(0), m_dirty(1),
      m_repeated(0), m_pressflags(0), m_longpresstimer(0), m_presspoint{0, 0}
{
    // WF_VSCROLL_ALWAYS makes ArrangeRows keep the vertical bar shown and subtract its width from
    // the view, even when the rows fit.
    m_flags = WF_FOCUSABLE | WF_SHOWN | WF_BORDER | WF_VSCROLL_ALWAYS;
    m_frame.SetSegments(0.5f, 0.5f, 0.5f, 0.5f);
    const float grey[4] = {0.4f, 0.4f, 0.4f, 1};
    m_frame.SetBackColor(grey);
    m_vtrack.SetBackColor(grey);
    m_htrack.SetBackColor(grey);
    m_canvas.SetPosition(0, 0);
    // The bars cannot take the focus, so keys reach the list first and OnKey decides which of them
    // go on to the vertical bar.
    m_vbar.m_flags &= ~WF_FOCUSABLE;
    m_hbar.m_flags &= ~WF_FOCUSABLE;
    // The horizontal bar and its track stay hidden until Layout or ArrangeRows finds content wider
    // than the view.
    m_hbar.Show(false);
    m_htrack.Show(false);
    // The column records live in an NQMalloc block: InsertColumn grows it with NQRealloc and the
    // destructor frees it with NQFree. Column 0 starts with width 0, no title button and alignment
    // 1.
    m_columninfo = static_cast<NQListColumn*>(NQMalloc(sizeof(NQListColumn)));
    m_columninfo[0] = {0, nullptr, 1};
    // WF_BORDER was set just above, so the constructor always builds the four border lines;
    // SetBorderColor and AttachBorders then find them.
    if (m_flags & WF_BORDER) {
        const float colour[4] = {42 / 255.0f, 78 / 255.0f, 85 / 255.0f, 1};
        for (NQ2DLine*& line : m_borders) {
            line = new NQ2DLine(false, this, this);
            memcpy(line->m_material.diffuse, colour, sizeof colour);
        }
    }
    // Arranging with no rows sizes the view, canvas, frame and bars, and sets both scroll ranges
    // before the first Draw.
    ArrangeRows();
}

NQListBox::~NQListBox()
{
    // Cells are not deleted here: RemoveAllRows only clears the records and leaves the widgets
    // where they are.
    PrepareDestruction();
    RemoveAllRows();
    for (NQ2DLine* line : m_borders)
        delete line;
    // The title buttons were created with new in SetColumnTitle, and the list deletes them.
    for (int c = 0; c < m_columncount; ++c)
        delete m_columninfo[c].button;
    NQFree(m_columninfo);
    // Every record up to capacity owns a cell array, spares included, so each of them is freed.
    for (int r = 0; r < m_rowcapacity; ++r)
        NQFree(m_rowstore[r].m_items);
    NQFree(m_rowstore);
}

// ---------------------------------------------------------------------------
// Rows and cells

// The records grow by half (at least 10) so that filling a list of n rows
// copies the records O(n) times in all, not O(n^2 / 10).
void NQListBox::GrowRows()
{
    // The record block grows by half its size, but by at least 10, and never past kMaxListRows.
    // For example, capacity 0 becomes 10, 10 becomes 20, and 40 becomes 60.
    int capacity = std::min(std::max(m_rowcapacity + m_rowcapacity / 2, m_rowcapacity + 10), kMaxListRows);
    // The reallocation may move the block, so the row pointer is recomputed from the head offset
    // right after it.
    m_rowstore = static_cast<NQListRow*>(NQRealloc(m_rowstore, sizeof(NQListRow) * size_t(capacity)));
    NQ_ASSERT(m_rowstore, kSourcePath);
    m_arrayofitemptrs = m_rowstore + m_rowhead;
    // Only the new records get cell arrays, sized to the current column count. InsertColumn and
    // RemoveColumn resize every record up to capacity to keep them all that width.
    for (int r = m_rowcapacity; r < capacity; ++r) {
        NQListRow& n = m_rowstore[r];
        n.data = 0;
        n.height = 0;
        n.m_items = static_cast<NQWnd**>(NQMalloc(sizeof(NQWnd*) * size_t(m_columncount)));
        NQ_ASSERT(n.m_items, kSourcePath);
        std::fill(n.m_items, n.m_items + m_columncount, nullptr);
    }
    m_rowcapacity = capacity;
}

// A spare record follows the last row afterwards. The spares before the
// rows move behind them once they are a quarter of the records (or the
// records may grow no more), so appending to a list whose first rows go
// costs amortized constant time and the block stays near the rows' size.
void NQListBox::MakeTailSpare()
{
    // There is already a spare record after the last row.
    if (m_rowhead + m_rowcount < m_rowcapacity)
        return;
    // The block grows when it has no head spares, or when the head spares are under a quarter of
    // it and it can still grow. Otherwise it rotates. For example, with capacity 40, a head of 8
    // grows the block (8 < 10), while a head of 12 rotates it.
    if (m_rowhead == 0 || (m_rowhead < m_rowcapacity / 4 && m_rowcapacity < kMaxListRows)) {
        GrowRows();
        return;
    }
    // Whole records move, each with its own cell array, so the rows come to the front and the head
    // spares go behind them.
    std::rotate(m_rowstore, m_arrayofitemptrs, m_rowstore + m_rowcapacity);
    SetRowHead(0);
}

void NQListBox::SetRowHead(int head)
{
    // m_arrayofitemptrs always addresses row 0 within m_rowstore. Every row index in this file is
    // relative to it.
    m_rowhead = head;
    m_arrayofitemptrs = m_rowstore + head;
}

// True when the widget is the list or one of the list's ancestors.
static bool HoldsList(const NQWnd* widget, const NQListBox* list)
{
    // The walk goes from the list up through its parents, and the list itself counts.
    for (const NQWnd* w = list; w; w = w->m_parent)
        if (w == widget)
            return true;
    return false;
}

int NQListBox::InsertRow(NQWnd* widget, int index)
{
    if (!widget)
        return -1;
    // Adding the list, or one of its ancestors, as a row would make it a descendant of its own
    // canvas.
    if (HoldsList(widget, this)) {
        printf("NQListBox: a list or a widget holding it cannot be its row; row not added\n");
        return -1;
    }
    if (m_rowcount >= kMaxListRows) {
        printf("NQListBox: row limit of %d reached, row not added\n", kMaxListRows);
        return -1;
    }
    // The index is clamped. For example, -5 becomes 0, and 99 on a 3-row list becomes 3, which
    // appends.
    if (index < 0)
        index = 0;
    if (index > m_rowcount)
        index = m_rowcount;
    // A spare record keeps its cell array: the rows on the shorter side of
    // the insertion point shift into the spare beside them, and its array
    // takes the new row.
    NQWnd** spare;
    // Rows shift towards the head only when a head spare exists and fewer rows lie before the
    // index than after it. For example, with 10 rows, head 2 and index 3 (3 < 7), the head becomes
    // 1 and rows 0..2 move one record forward.
    if (m_rowhead > 0 && index < m_rowcount - index) {
        SetRowHead(m_rowhead - 1);
        // The spare's cell array is taken before memmove overwrites that record.
        spare = m_arrayofitemptrs[0].m_items;
        memmove(&m_arrayofitemptrs[0], &m_arrayofitemptrs[1], sizeof(NQListRow) * size_t(index));
    } else {
        // Otherwise, a tail spare is ensured; this may grow the block or rotate it, and either way
        // it moves m_arrayofitemptrs.
        MakeTailSpare();
        // After MakeTailSpare, the record at m_rowcount is the spare. Its array is saved before
        // the shift overwrites it.
        spare = m_arrayofitemptrs[m_rowcount].m_items;
        memmove(&m_arrayofitemptrs[index + 1], &m_arrayofitemptrs[index],
                sizeof(NQListRow) * size_t(m_rowcount - index));
    }
    // The slot at index still holds a copy of its neighbour's record. Giving it the spare array
    // stops two rows from sharing one cell array.
    NQListRow& row = m_arrayofitemptrs[index];
    row.m_items = spare;
    row.data = 0;
    row.height = 0;
    std::fill(row.m_items, row.m_items + m_columncount, nullptr);
    // Column 0 is the row's own widget. ForgetCellAt removes the whole row when that widget goes.
    row.m_items[0] = widget;
    m_forgotten = nullptr;
    // A widget already on the canvas may now appear in more than one cell. m_repeated then makes
    // ForgetCell scan every row instead of stopping at the first match.
    if (widget->m_parent == &m_canvas)
        m_repeated = 1;
    widget->Show(true);
    m_canvas.AddChild(widget);
    ++m_rowcount;
    // Positions and row heights are computed lazily by ArrangeRows on the next Draw or scroll.
    m_dirty = 1;
    return index;
}

void NQListBox::SetCell(NQWnd* widget, int row, int column)
{
    // Out-of-range rows or columns are ignored. Column 0 can be emptied as well, which leaves a
    // row that RowFromPoint never matches.
    if (row < 0 || row >= m_rowcount || column < 0 || column >= m_columncount)
        return;
    if (widget && HoldsList(widget, this)) {
        printf("NQListBox: a list or a widget holding it cannot be its cell; cell not set\n");
        return;
    }
    NQWnd*& cell = m_arrayofitemptrs[row].m_items[column];
    // Setting the same widget again into the cell it holds does not count as a repeat.
    if (widget && widget != cell && widget->m_parent == &m_canvas)
        m_repeated = 1;
    if (widget)
        m_forgotten = nullptr;
    // The old cell is detached from its parent, not deleted. The caller still owns it.
    if (cell && cell->m_parent)
        cell->m_parent->RemoveChild(cell);
    cell = widget;
    if (widget) {
        widget->Show(true);
        m_canvas.AddChild(widget);
    }
    m_dirty = 1;
}

// The cell holding widget: its row goes when it is the row's own widget,
// else the cell is emptied. True when one was found.
bool NQListBox::ForgetCellAt(NQWnd* widget, int row)
{
    NQWnd** cells = m_arrayofitemptrs[row].m_items;
    // A match in column 0 removes the row, and the other columns of that row are not searched.
    if (cells[0] == widget) {
        RemoveRow(row);
        return true;
    }
    bool found = false;
    // In the other columns, every cell holding the widget is cleared, not only the first.
    for (int c = 1; c < m_columncount; ++c)
        if (cells[c] == widget) {
            cells[c] = nullptr;
            found = true;
        }
    return found;
}

void NQListBox::ForgetCell(NQWnd* widget)
{
    if (!widget)
        return;
    m_dirty = 1;
    m_forgotten = widget;
    // Whichever side RemoveRow shifts, the rows before the removed one keep their indices, so a
    // backward scan visits every remaining row once.
    if (m_repeated) {
        for (int r = m_rowcount - 1; r >= 0; --r)
            ForgetCellAt(widget, r);
        return;
    }
    // The last and first rows are tried first. A successful match returns immediately, so an
    // emptied list is not probed again.
    if (m_rowcount == 0 || ForgetCellAt(widget, m_rowcount - 1) || ForgetCellAt(widget, 0))
        return;
    // After a row went, the next one sits where it was.
    const int from = std::min(m_forgetrow, m_rowcount - 1);
    // The search probes outward from the start row. For example, with a start of 5 and 10 rows,
    // the order is 5, 6, 4, 7, 3, and so on, until both ends are passed.
    for (int d = 0; from - d >= 0 || from + d < m_rowcount; ++d) {
        if (from + d < m_rowcount && ForgetCellAt(widget, from + d)) {
            // The hit is remembered, so a run of removals near one place finds each next row at
            // once.
            m_forgetrow = from + d;
            return;
        }
        if (d > 0 && from - d >= 0 && ForgetCellAt(widget, from - d)) {
            m_forgetrow = from - d;
            return;
        }
    }
}

NQWnd* NQListBox::GetCell(int row, int column) const
{
    if (row < 0 || row >= m_rowcount || column < 0 || column >= m_columncount)
        return nullptr;
    // Returns nullptr outside the rows or columns, and also for an empty cell.
    return m_arrayofitemptrs[row].m_items[column];
}

int NQListBox::RemoveRow(int index)
{
    if (index < 0 || index >= m_rowcount)
        return -1;
    // A copy of the record is taken, because the shift below overwrites its slot.
    NQListRow removed = m_arrayofitemptrs[index];
    // Cells are detached from the canvas, not deleted.
    for (int c = 0; c < m_columncount; ++c)
        if (NQWnd* cell = removed.m_items[c]; cell && cell->m_parent)
            cell->m_parent->RemoveChild(cell);
    // The rows on the shorter side close the gap; the removed record, its
    // cells emptied, becomes the spare at that end.
    NQListRow* spare;
    // The shorter side closes the gap. For example, with 10 rows, removing index 2 (2 < 7) moves
    // rows 0 and 1 forward and advances the head. Removing index 7 moves rows 8 and 9 back.
    if (index < m_rowcount - 1 - index) {
        memmove(&m_arrayofitemptrs[1], &m_arrayofitemptrs[0], sizeof(NQListRow) * size_t(index));
        spare = &m_arrayofitemptrs[0];
        SetRowHead(m_rowhead + 1);
    } else {
        memmove(&m_arrayofitemptrs[index], &m_arrayofitemptrs[index + 1],
                sizeof(NQListRow) * size_t(m_rowcount - index - 1));
        spare = &m_arrayofitemptrs[m_rowcount - 1];
    }
    *spare = removed;
    spare->data = 0;
    spare->height = 0;
    std::fill(spare->m_items, spare->m_items + m_columncount, nullptr);
    // When the last row goes, the head resets so every record is a tail spare, and the repeat
    // tracking ends.
    if (--m_rowcount == 0) {
        m_repeated = 0;
        SetRowHead(0);
    }
    m_dirty = 1;
    // Returns the new row count, or -1 for a bad index.
    return m_rowcount;
}

void NQListBox::RemoveAllRows()
{
    // Only the records are cleared. The widgets are neither removed from the canvas nor deleted
    // here.
    for (int r = 0; r < m_rowcount; ++r) {
        m_arrayofitemptrs[r].data = 0;
        std::fill(m_arrayofitemptrs[r].m_items, m_arrayofitemptrs[r].m_items + m_columncount, nullptr);
    }
    m_rowcount = 0;
    SetRowHead(0);
    m_repeated = 0;
    m_dirty = 1;
}

void NQListBox::SetRowData(int row, uint64_t data)
{
    if (row >= 0 && row < m_rowcount)
        m_arrayofitemptrs[row].data = data;
}

int NQListBox::FindRowByData(const void* data) const
{
    // The pointer is widened to 64 bits and compared with the stored data, and the first matching
    // row wins.
    for (int r = 0; r < m_rowcount; ++r)
        if (m_arrayofitemptrs[r].data == uint64_t(reinterpret_cast<uintptr_t>(data)))
            return r;
    return -1;
}

int NQListBox::FindRowByKey(int key) const
{
    // Only the low 32 bits are compared. For example, data 0x100000005 matches key 5.
    for (int r = 0; r < m_rowcount; ++r)
        if (uint32_t(m_arrayofitemptrs[r].data) == uint32_t(key))
            return r;
    return -1;
}

NQWnd* NQListBox::FindCellById(uint64_t cellId) const
{
    // The id is looked up among the canvas's children, where every cell is added.
    return m_canvas.ChildWithId(cellId);
}

float NQListBox::GetRowHeight(int row) const
{
    // An out-of-range row reports the header height plus the spacing.
    if (row < 0 || row >= m_rowcount)
        return m_headerheight + m_spacing;
    // The height comes from the cells' current sizes, not from the height that ArrangeRows cached
    // for the row.
    float tallest = 0;
    for (int c = 0; c < m_columncount; ++c)
        if (NQWnd* cell = m_arrayofitemptrs[row].m_items[c])
            tallest = std::max(tallest, cell->m_size[1]);
    return tallest + m_spacing;
}

// ---------------------------------------------------------------------------
// Columns

int NQListBox::InsertColumn(float width, int index, const char* title)
{
    if (m_columncount >= kMaxListColumns) {
        printf("NQListBox: column limit of %d reached, column not added\n", kMaxListColumns);
        return -1;
    }
    // An out-of-range index appends the column.
    if (index < 0 || index > m_columncount)
        index = m_columncount;
    // The column block grows by exactly one record per insert.
    m_columninfo = static_cast<NQListColumn*>(NQRealloc(m_columninfo, sizeof(NQListColumn) * size_t(m_columncount + 1)));
    NQ_ASSERT(m_columninfo, kSourcePath);
    memmove(&m_columninfo[index + 1], &m_columninfo[index], sizeof(NQListColumn) * size_t(m_columncount - index));
    // A new column has no title button and has alignment 1, the default that GetColumnAlignment
    // also gives.
    m_columninfo[index] = {width, nullptr, 1};
    ++m_columncount;
    // Every record, spares included, is widened, so rows inserted later already have the new
    // column.
    for (int r = 0; r < m_rowcapacity; ++r) {
        NQListRow& n = m_rowstore[r];
        n.m_items = static_cast<NQWnd**>(NQRealloc(n.m_items, sizeof(NQWnd*) * size_t(m_columncount)));
        NQ_ASSERT(n.m_items, kSourcePath);
        // The slots from index onward shift right by one, and the new slot starts empty.
        memmove(&n.m_items[index + 1], &n.m_items[index], sizeof(NQWnd*) * size_t(m_columncount - 1 - index));
        n.m_items[index] = nullptr;
    }
    if (title)
        SetColumnTitle(index, title);
    m_dirty = 1;
    return index;
}

int NQListBox::RemoveColumn(int index)
{
    if (index < 0 || index >= m_columncount)
        return -1;
    // Column 0 of every row holds the row's own widget (InsertRow): the
    // list never goes without it.
    if (m_columncount == 1) {
        printf("NQListBox: the only column is kept, column not removed\n");
        return -1;
    }
    // The column's title button goes with the column.
    delete m_columninfo[index].button;
    memmove(&m_columninfo[index], &m_columninfo[index + 1], sizeof(NQListColumn) * size_t(m_columncount - index - 1));
    --m_columncount;
    for (int r = 0; r < m_rowcapacity; ++r) {
        NQWnd** items = m_rowstore[r].m_items;
        // The slots after index shift left, and the freed last slot is emptied.
        memmove(&items[index], &items[index + 1], sizeof(NQWnd*) * size_t(m_columncount - index));
        items[m_columncount] = nullptr;
    }
    m_dirty = 1;
    return index;
}

void NQListBox::SetColumnTitle(int column, const char* text)
{
    // Any title call, even one with a bad column, turns on a header row of m_titleheight.
    m_headerheight = m_titleheight;
    if (column < 0 || column >= m_columncount)
        return;
    NQListColumn& col = m_columninfo[column];
    // An existing button only takes the new text. PROP_TEXT receives the address of the string
    // pointer.
    if (col.button) {
        col.button->SetProperty(PROP_TEXT, &text);
        return;
    }
    // The skin buffer leaves room in the 1024-byte image buffer for "button.png" to be appended.
    char skin[901], image[1024];
    GetSkinDirectory(skin, sizeof skin);
    snprintf(image, sizeof image, "%sbutton.png", skin);
    // The list is the button's owner and the header is its parent.
    NQButton* button = new NQButton(text, this, &m_header);
    const char* imageName = image;
    button->SetProperty(PROP_IMAGE, &imageName);
    WndFloats colour{m_headercolor};
    button->SetProperty(PROP_HOVER_COLOR, &colour);
    button->SetProperty(PROP_BACKCOLOR, &colour);
    button->SetProperty(PROP_FONTSIZE, &m_headerfontsize);
    // The button's id is the column index, so CMD_ROW_BUTTON, which carries the sender id, names
    // the column.
    button->SetId(uint64_t(column));
    button->SetSize(col.width, m_headerheight);
    const int32_t style = 0x80, materialFlags = 0x21;
    button->SetProperty(PROP_ORIENTATION, &style);
    button->SetProperty(PROP_MATERIAL_FLAGS, &materialFlags);
    button->m_flags &= ~WF_FOCUSABLE;
    col.button = button;
    // The new button is placed at once with the others.
    PlaceTitleButtons();
}

void NQListBox::PlaceTitleButtons()
{
    const float b = GetBorderWidth();
    // The titles start at the list's left edge inside the margin and border, minus the horizontal
    // offset, so they scroll with the columns. Each title advances by its column's width only. For
    // example, at x 100 with margin 2, border 1, offset 10 and widths 50 and 80, they sit at 93
    // and 143.
    float x = m_pos[0] + m_marginx + b - m_hoffset;
    for (int c = 0; c < m_columncount; ++c) {
        if (NQButton* button = m_columninfo[c].button)
            button->SetPosition(x, m_pos[1] + b + m_marginy);
        x += m_columninfo[c].width;
    }
}

void NQListBox::SetColumnWidth(int column, float width)
{
    if (column < 0 || column >= m_columncount)
        return;
    m_columninfo[column].width = width;
    if (NQButton* button = m_columninfo[column].button)
        button->SetSize(width, m_headerheight);
    PlaceTitleButtons();
    m_dirty = 1;
}

float NQListBox::GetColumnWidth(int column) const
{
    // A bad column reports width 0.
    return column >= 0 && column < m_columncount ? m_columninfo[column].width : 0;
}

void NQListBox::SetColumnAlignment(int column, int alignment)
{
    if (column >= 0 && column < m_columncount)
        m_columninfo[column].alignment = alignment;
}

int NQListBox::GetColumnAlignment(int column) const
{
    // A bad column reports alignment 1.
    return column >= 0 && column < m_columncount ? m_columninfo[column].alignment : 1;
}

void NQListBox::SetHeaderColor(int column, const float* rgba)
{
    // The colour is stored even for a bad column, and later SetColumnTitle calls use it.
    memcpy(m_headercolor, rgba, sizeof m_headercolor);
    if (column < 0 || column >= m_columncount || !m_columninfo[column].button)
        return;
    WndFloats colour{m_headercolor};
    m_columninfo[column].button->SetProperty(PROP_HOVER_COLOR, &colour);
    m_columninfo[column].button->SetProperty(PROP_BACKCOLOR, &colour);
}

void NQListBox::SetHeaderFontSize(float size)
{
    // The size is stored for buttons that later SetColumnTitle calls create.
    m_headerfontsize = size;
    for (int c = 0; c < m_columncount; ++c)
        if (NQButton* button = m_columninfo[c].button)
            button->SetProperty(PROP_FONTSIZE, &size);
}

void NQListBox::SetTitleHeight(float height)
{
    m_titleheight = height;
    // The header only takes the new height when one is already shown.
    if (m_headerheight > 0)
        m_headerheight = height;
    for (int c = 0; c < m_columncount; ++c)
        if (NQButton* button = m_columninfo[c].button)
            button->SetSize(m_columninfo[c].width, height);
    // A full layout re-places the header, the view and the titles, and marks the rows for
    // arranging.
    Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
}

void NQListBox::SetSpacing(float spacing)
{
    m_spacing = spacing;
    // The new spacing takes effect at the next ArrangeRows.
    m_dirty = 1;
}

// ---------------------------------------------------------------------------
// Look

void NQListBox::SetBorderColor(const float* rgba)
{
    // Without WF_BORDER, the border lines may not exist, so nothing is coloured.
    if (!(m_flags & WF_BORDER))
        return;
    for (NQ2DLine* line : m_borders)
        if (line)
            memcpy(line->m_material.diffuse, rgba, sizeof line->m_material.diffuse);
}

void NQListBox::SetFrameSegments(float x0, float y0, float x1, float y1)
{
    m_frame.SetSegments(x0, x1, y0, y1);
    // The frame's segment fields receive the texture's pixel size whenever a texture is set.
    if (NQTexture* t = m_frame.m_material.texturemap) {
        m_frame.m_segment[0] = float(t->width);
        m_frame.m_segment[1] = float(t->height);
    }
    // Resizing to the current size rebuilds the frame with the new segments.
    m_frame.SetSize(m_frame.m_size[0], m_frame.m_size[1]);
}

void NQListBox::SetFrameUV(float u0, float v0, float u1, float v1) { m_frame.SetUV(u0, v0, u1, v1); }

void NQListBox::AttachBorders(bool attached)
{
    // Lines are attached or detached only when their state differs, so repeated calls change
    // nothing.
    for (NQ2DLine* line : m_borders) {
        if (!line)
            continue;
        if (attached && line->m_parent != this)
            AddChild(line);
        else if (!attached && line->m_parent == this)
            RemoveChild(line);
    }
}

// ---------------------------------------------------------------------------
// Scrolling

float NQListBox::ClampV(float value) const { return ClampOffset(value, m_vrange); }
float NQListBox::ClampH(float value) const { return ClampOffset(value, m_hrange); }

// Moving the canvas moves every row; a row's move may run a script that
// deletes the list. A canvas already in place moves nothing: a scroll that
// keeps the offsets (a row's report while it is mapped) costs no walk.
bool NQListBox::PlaceCanvas()
{
    const float b = GetBorderWidth();
    // For example, at y 50 with header 14, margin 2, border 1 and vertical offset 30, the canvas
    // top is 50 + 14 + 2 + 1 - 30 = 37.
    const float x = m_pos[0] + m_marginx + b - m_hoffset, y = m_pos[1] + m_headerheight + m_marginy + b - m_voffset;
    if (m_canvas.m_pos[0] == x && m_canvas.m_pos[1] == y)
        return true;
    CmdTargetWatch self(this);
    m_canvas.SetPosition(x, y);
    // False means the list was deleted during the move, and callers must stop touching it.
    return self.Alive();
}

bool NQListBox::ScrollTo(float y, float x)
{
    // Both offsets are clamped to the current ranges before the canvas moves.
    m_voffset = ClampV(y);
    m_hoffset = ClampH(x);
    if (!PlaceCanvas())
        return false;
    // The bars only follow when the list survived the move.
    m_vbar.SetPos(m_voffset);
    m_hbar.SetPos(m_hoffset);
    return true;
}

bool NQListBox::ScrollToY(float y)
{
    m_voffset = ClampV(y);
    if (!PlaceCanvas())
        return false;
    m_vbar.SetPos(m_voffset);
    return true;
}

bool NQListBox::ScrollToX(float x)
{
    m_hoffset = ClampH(x);
    if (!PlaceCanvas())
        return false;
    m_hbar.SetPos(m_hoffset);
    // Only horizontal scrolling moves the titles; vertical scrolling leaves the header fixed.
    PlaceTitleButtons();
    return true;
}

bool NQListBox::ScrollIntoView(float left, float top, float right, float bottom)
{
    const float b = GetBorderWidth();
    const float x = m_pos[0], y = m_pos[1], h = m_size[1];
    // The rectangle is in screen coordinates. Its top minus the canvas top is its offset in the
    // canvas, and scrolling to that offset puts it at the top of the view.
    if (top < y + m_headerheight + m_marginy + b) {
        if (!ScrollToY(top - m_canvas.m_pos[1]))
            return false;
    } else if (bottom > y + h - m_marginy - b) {
        // The bottom is aligned with the view's bottom. For example, with a bottom of 300, a
        // canvas top of 40, h 120 and a header of 14, the offset becomes 300 - 40 - 106 = 154.
        if (!ScrollToY(bottom - m_canvas.m_pos[1] - (h - m_headerheight)))
            return false;
    }
    const float vw = m_view.m_size[0];
    // Vertical scrolling happens first; the horizontal result is returned directly.
    if (left < x + m_marginx + b)
        return ScrollToX(left - m_canvas.m_pos[0]);
    if (right > x + vw - m_marginx - b)
        return ScrollToX(right - m_canvas.m_pos[0] - vw);
    return true;
}

bool NQListBox::ScrollToCell(int row, int column)
{
    if (m_rowcount == 0)
        return true;
    // The row and column are clamped, so any index scrolls to a real cell.
    row = std::clamp(row, 0, m_rowcount - 1);
    column = std::clamp(column, 0, m_columncount - 1);
    NQWnd* cell = m_arrayofitemptrs[row].m_items[column];
    if (!cell)
        return true;
    // Cell positions are stale while the list is dirty, so the rows are arranged first.
    if (m_dirty) {
        // Arranging may run scripts that remove the row or the list.
        CmdTargetWatch watch(cell);
        if (!ArrangeRows())
            return false;
        // After arranging, the cell must still be alive and in the same place; otherwise there is
        // nothing left to show.
        if (!watch.Alive() || row >= m_rowcount || column >= m_columncount ||
            m_arrayofitemptrs[row].m_items[column] != cell)
            return true;
    }
    const float cx = cell->m_pos[0], cy = cell->m_pos[1];
    // The rectangle includes the spacing above and to the left of the cell, and extends by the
    // column width and the cached row height.
    return ScrollIntoView(cx - m_spacing, cy - m_spacing, cx + m_columninfo[column].width,
                          cy + m_arrayofitemptrs[row].height);
}

// ---------------------------------------------------------------------------
// Hit tests

int NQListBox::RowFromPoint(float x, float y)
{
    // Negative results: -2 for the vertical bar, -3 for a visible horizontal bar, and -1 for a
    // point outside any row.
    if (m_vbar.HitTest(x, y))
        return -2;
    if (m_hbar.IsVisible() && m_hbar.HitTest(x, y))
        return -3;
    if (!m_canvas.HitTest(x, y))
        return -1;
    // Rows are found by their column-0 widget's top and cached height. A row without a column-0
    // widget never matches.
    for (int r = 0; r < m_rowcount; ++r) {
        NQWnd* cell = m_arrayofitemptrs[r].m_items[0];
        if (cell && y >= cell->m_pos[1] && y < cell->m_pos[1] + m_arrayofitemptrs[r].height)
            return r;
    }
    return -1;
}

int NQListBox::FindCellAt(int row, float x, float y, NQWnd** target)
{
    *target = row >= 0 && row < m_rowcount ? m_arrayofitemptrs[row].m_items[0] : nullptr;
    if (row < 0 || row >= m_rowcount)
        return 0;
    for (int c = 0; c < m_columncount; ++c) {
        NQWnd* cell = m_arrayofitemptrs[row].m_items[c];
        if (!cell)
            continue;
        // A cell that takes the pointer itself wins. Otherwise a child under the point does.
        // Failing both, the target stays the row's widget and the column is 0.
        if (cell->m_pointertarget && cell->HitTest(x, y)) {
            *target = cell;
            return c;
        }
        if (NQWnd* hit = cell->ChildFromPoint(x, y)) {
            *target = hit;
            return c;
        }
    }
    return 0;
}

int NQListBox::ColumnFromPoint(int row, float x, float y)
{
    // Negative rows give column 0 without probing.
    if (row < 0 || m_columncount == 0)
        return 0;
    NQWnd* target;
    return FindCellAt(row, x, y, &target);
}

// ---------------------------------------------------------------------------
// Layout

void NQListBox::SetPosition(float x, float y)
{
    // A row that moves with the list may run a script that deletes the list.
    CmdTargetWatch self(this);
    // The base move shifts the children. Layout then re-places the parts, unless a row's script
    // deleted the list.
    NQWnd::SetPosition(x, y);
    if (self.Alive())
        Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
}

void NQListBox::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
}

void NQListBox::SetRangeVisible(NQWnd& bar, NQWnd& track, bool shown)
{
    bar.Show(shown);
    track.Show(shown);
}

void NQListBox::Layout(float x, float y, float w, float h)
{
    // The default font size doubles as the scroll bar thickness here and in ArrangeRows.
    const float s = GetUIDefaultFontSize(), b = GetBorderWidth(), mx = m_marginx, my = m_marginy;
    const float hh = m_headerheight;
    m_frame.SetPosition(x + b, y + b);
    m_vtrack.SetPosition(x + w - s - b, y + b);
    m_vtrack.SetSize(s, h - 2 * b);
    m_vbar.SetPosition(x + w - s - b, y + b);
    m_htrack.SetPosition(x + b, y + h - s - b);
    m_htrack.SetSize(w - s - 2 * b, s);
    m_hbar.SetPosition(x + b, y + h - s - b);
    m_hbar.SetSize(w - s - 2 * b, s);
    // For example, with w 200, h 100, s 12, margin 2, border 1 and header 14, the view is 200 - 12
    // - 6 = 182 wide and 100 - 14 - 6 = 80 high.
    const float vw = w - s - 2 * (mx + b), vh = h - hh - 2 * (my + b);
    float content = 0;
    // Content width is only estimated when there are no rows. With rows it stays 0 here, and
    // ArrangeRows decides the horizontal bar.
    if (m_rowcount == 0) {
        for (int c = 0; c < m_columncount; ++c)
            content += m_columninfo[c].width + m_spacing;
        content -= m_hoffset;
    }
    if (content <= vw) {
        SetRangeVisible(m_hbar, m_htrack, false);
        Resize(m_view, vw, vh);
        m_vbar.SetSize(s, h - 2 * b);
        m_frame.SetSize(vw + 2 * mx, h - 2 * b);
    } else {
        SetRangeVisible(m_hbar, m_htrack, true);
        Resize(m_view, vw, vh - s);
        m_vbar.SetSize(s, h - s - 2 * b);
        m_frame.SetSize(vw + 2 * mx, h - s - 2 * b);
    }
    // The four lines run clockwise from the corners with signed lengths. Only the first is
    // checked, because all four are created together.
    if (m_borders[0]) {
        const float w1 = w - 1, h1 = h - 1;
        const float lines[4][4] = {{x, y, w1, 0}, {x + w1, y, 0, h1}, {x + w1, y + h1, -w1, 0}, {x, y + h1, 0, -h1}};
        for (int i = 0; i < 4; ++i) {
            m_borders[i]->SetPosition(lines[i][0], lines[i][1]);
            m_borders[i]->SetSize(lines[i][2], lines[i][3]);
        }
    }
    m_header.SetPosition(x + mx + b, y + my + b);
    m_header.SetSize(vw, hh);
    // The rows move with the view, and a list's own move has moved it
    // already: placing it again would walk every row, and every nested
    // list's rows, once more per level.
    if (m_view.m_pos[0] != x + mx + b || m_view.m_pos[1] != y + hh + my + b) {
        CmdTargetWatch self(this);
        m_view.SetPosition(x + mx + b, y + hh + my + b);
        if (!self.Alive())
            return;
    }
    // A single column is widened to fill the view but never narrowed.
    if (m_columncount == 1 && m_columninfo[0].width < vw)
        m_columninfo[0].width = vw;
    PlaceTitleButtons();
    // The rows are arranged lazily on the next Draw or scroll.
    m_dirty = 1;
}

// Long: one pass places every cell and then decides both scroll bars from
// the content size, in the order the bars depend on each other.
// A cell's move may run a script that deletes the list, or removes rows
// and cells: the loops read the counts and cells afresh after each move.
bool NQListBox::ArrangeRows()
{
    CmdTargetWatch self(this);
    // The offsets are zeroed so cells are placed as if unscrolled. The final ScrollTo restores
    // them, clamped to the new ranges.
    const float keepV = m_voffset, keepH = m_hoffset;
    m_voffset = m_hoffset = 0;
    m_dirty = 0;
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    const float b = GetBorderWidth(), hh = m_headerheight, bx = m_marginx + b, by = m_marginy + b;
    const float s = GetUIDefaultFontSize();
    // The canvas is placed at its unscrolled origin before the cells are placed.
    m_canvas.SetPosition(x + bx, y + hh + by);
    if (!self.Alive())
        return false;
    float t = m_spacing;
    for (int r = 0; r < m_rowcount; ++r) {
        float l = m_spacing, tallest = 0;
        // The row bound is re-checked after each cell move, because a script may have removed
        // rows.
        for (int c = 0; c < m_columncount && r < m_rowcount; ++c) {
            if (NQWnd* cell = m_arrayofitemptrs[r].m_items[c]) {
                float cw, ch;
                // The size is read before the move, and that height counts towards the row.
                cell->GetSize(&cw, &ch);
                cell->SetPosition(x + l + bx, y + t + hh + by);
                if (!self.Alive())
                    return false;
                tallest = std::max(tallest, ch);
            }
            // Every column, empty or not, advances by its width plus the spacing.
            l += m_columninfo[c].width + m_spacing;
        }
        // For example, with spacing 5 and cells 20 and 30 high, the row height is 35. It is cached
        // for hit tests and ScrollToCell.
        m_arrayofitemptrs[r].height = m_spacing + tallest;
        t += m_arrayofitemptrs[r].height;
    }
    const float H = t;
    float W = 0;
    for (int c = 0; c < m_columncount; ++c)
        W += m_columninfo[c].width + m_spacing;

    // The view height is the list height minus the header, margins and borders.
    float vh = h - hh - 2 * by;
    const float iw = w - 2 * bx;
    float v = s;
    // Without the always flag, the vertical bar shows only when the rows overflow. The room
    // shrinks by a bar's thickness when the columns are wider than the inner width.
    if (!(m_flags & WF_VSCROLL_ALWAYS)) {
        const float room = vh - (W > iw ? s : 0);
        bool fits = H <= room;
        SetRangeVisible(m_vbar, m_vtrack, !fits);
        m_hbar.SetSize(fits ? iw : w - s - 2 * bx, s);
        v = fits ? 0 : s;
    }
    const float vw = iw - v;
    float canvasWidth = vw;
    const bool wide = W > vw;
    // The horizontal bar shows when the columns are wider than the view or when the vertical bar
    // is not forced; only wide content makes the canvas wider than the view.
    if (wide || !(m_flags & WF_VSCROLL_ALWAYS)) {
        SetRangeVisible(m_hbar, m_htrack, true);
        if (wide)
            vh -= s;
        Resize(m_view, w - v - 2 * bx, h - hh - s - 2 * by);
        m_vbar.SetSize(s, h - s - 2 * b);
        m_frame.SetSize(w - v - 2 * b, h - s - 2 * b);
        if (wide)
            canvasWidth = W;
    } else {
        SetRangeVisible(m_hbar, m_htrack, false);
        Resize(m_view, w - v - 2 * bx, h - hh - 2 * by);
        m_vbar.SetSize(s, h - 2 * b);
        m_frame.SetSize(w - v - 2 * b, h - 2 * b);
    }
    // The canvas is never shorter than the view, so the vertical range is never negative.
    const float canvasHeight = std::max(vh, H);
    Resize(m_canvas, canvasWidth, canvasHeight);
    // The range is the overflow, and the thumb is scaled by the visible fraction. For example, a
    // canvas of 300 in a view of 100 gives a range of 200 and a thumb of about 66.7.
    m_vrange = canvasHeight - vh;
    m_vbar.SetRange(0, m_vrange, canvasHeight > 0 ? vh * m_vrange / canvasHeight : 0);
    m_hrange = canvasWidth - vw;
    m_hbar.SetRange(0, m_hrange, canvasWidth > 0 ? vw * m_hrange / canvasWidth : 0);
    // Restores the kept offsets, clamped to the ranges just computed. It returns false if the list
    // is gone.
    return ScrollTo(keepV, keepH);
}

// ---------------------------------------------------------------------------
// Drawing

void NQListBox::DrawHighlight(NQGL* gl, NQWnd* part)
{
    const float white[4] = {1, 1, 1, 0.15f};
    if (part == &m_frame) {
        NQMaterial& m = m_frame.m_material;
        float keep[4];
        memcpy(keep, m.diffuse, sizeof keep);
        const uint32_t keepFlags = m.flags;
        const float grey[4] = {0.5f, 0.5f, 0.5f, 0.15f};
        // A textured frame is tinted translucent white and a plain one translucent grey, both
        // drawn with material flags 3.
        memcpy(m.diffuse, m.texturemap ? white : grey, sizeof keep);
        m.flags = 3;
        m_frame.Draw(gl);
        // The frame's own colour and flags are put back after the highlight pass.
        memcpy(m.diffuse, keep, sizeof keep);
        m.flags = keepFlags;
        return;
    }
    NQScrollBar* bar = static_cast<NQScrollBar*>(part);
    NQMaterial keep[NQScrollBar::PART_COUNT];
    // Every part material of the bar is saved, whitened for the highlight draw, then restored.
    std::copy(std::begin(bar->m_materials), std::end(bar->m_materials), keep);
    for (NQMaterial& m : bar->m_materials) {
        memcpy(m.diffuse, white, sizeof white);
        m.flags = 3;
    }
    bar->Draw(gl);
    std::copy(std::begin(keep), std::end(keep), bar->m_materials);
}

void NQListBox::Draw(NQGL* gl)
{
    if (!IsVisible())
        return;
    // Arranging happens before drawing. If arranging deleted the list, nothing more is touched.
    if (m_dirty && !ArrangeRows())
        return;
    DrawChildren(gl);
}

// A row's draw may run a script that destroys the list: DrawChildren calls
// this only while the list and the part are alive.
void NQListBox::OnChildDrawn(NQGL* gl, NQWnd* child)
{
    // Only the list holding the focus highlights its frame and bars, each after it is drawn.
    if (focus == static_cast<CmdTarget*>(this) && (child == &m_frame || child == &m_vbar || child == &m_hbar))
        DrawHighlight(gl, child);
}

// ---------------------------------------------------------------------------
// Properties

void NQListBox::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_BACKCOLOR:
    case PROP_MATERIAL_FLAGS:
        // Look properties go to the frame and both tracks alike.
        m_frame.SetProperty(code, value);
        m_vtrack.SetProperty(code, value);
        m_htrack.SetProperty(code, value);
        if (code == PROP_BACKCOLOR && (m_flags & WF_BORDER)) {
            // Positive alpha attaches the border lines and zero detaches them. Other values, such
            // as negative or not-a-number, change nothing.
            float alpha = static_cast<const WndFloats*>(value)->values[3];
            if (alpha > 0)
                AttachBorders(true);
            else if (alpha == 0)
                AttachBorders(false);
        }
        return;
    case PROP_POS:
        m_vbar.SetProperty(code, value);
        // The bar takes the position first. The list reads it back, floors and clamps it, and only
        // re-sets the bar if the list survived the canvas move.
        m_voffset = ClampV(std::floor(m_vbar.GetPos()));
        if (PlaceCanvas())
            m_vbar.SetPos(m_voffset);
        return;
    case PROP_IMAGE: {
        const char* name = *static_cast<const char* const*>(value);
        // The frame image's last column and last row, stretched; loaded
        // as the frame loads it.
        m_vtrack.SetImage(name, kTrackImageFlags);
        // The vertical track stretches the image's last column (u = 1) and the horizontal track
        // its last row (v = 1).
        m_vtrack.SetUV(1, 0, 1, 1);
        m_htrack.SetImage(name, kTrackImageFlags);
        m_htrack.SetUV(0, 1, 1, 1);
        m_frame.SetProperty(code, value);
        if (NQTexture* t = m_frame.m_material.texturemap) {
            m_frame.m_segment[0] = float(t->width);
            m_frame.m_segment[1] = float(t->height);
            m_frame.SetSize(m_frame.m_size[0], m_frame.m_size[1]);
        }
        return;
    }
    case PROP_ADD_ITEM:
        AddRow(*static_cast<NQWnd* const*>(value));
        return;
    // These codes go to both scroll bars unchanged.
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:
        m_vbar.SetProperty(code, value);
        m_hbar.SetProperty(code, value);
        return;
    case PROP_CLEAR_ITEMS:
        RemoveAllRows();
        return;
    case PROP_ROW_WIDGET: {
        const auto* record = static_cast<const NQListRowRecord*>(value);
        // The row record's pointer is stored as the row's 64-bit data.
        SetRowData(record->row, uint64_t(reinterpret_cast<uintptr_t>(record->data)));
        return;
    }
    default:
        NQWnd::SetProperty(code, value);
    }
}

int NQListBox::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_BACKCOLOR:
    case PROP_MATERIAL_FLAGS:
    case PROP_IMAGE:
        return m_frame.GetProperty(code, out);
    case PROP_POS:
        *static_cast<int32_t*>(out) = int32_t(m_vbar.GetPos());
        return PT_INT;
    case PROP_SCROLL_STATE:
        *static_cast<int32_t*>(out) = (m_vrange > 0 ? 1 : 0) | (m_hbar.IsVisible() ? 2 : 0);
        return PT_INT;
    case PROP_ROW_WIDGET: {
        auto* record = static_cast<NQListRowRecord*>(out);
        record->data = reinterpret_cast<void*>(uintptr_t(GetRowData(record->row)));
        return PT_RECORD;
    }
    default:
        return NQWnd::GetProperty(code, out);
    }
}

// ---------------------------------------------------------------------------
// Commands, keys and pointer

void NQListBox::OnCommand(uint64_t sender, int code, CmdArg a, CmdArg b)
{
    // Scroll commands are horizontal only when the horizontal bar sent them; everything else
    // scrolls vertically.
    const bool horizontal = sender == m_hbar.id;
    // One line step is the header font size in pixels.
    const float line = m_headerfontsize;
    // A row's widget sends these about itself (a multiline's caret at its
    // start or end, each time the row is placed): taken as the list's own,
    // they would scroll and place the rows again, without end. A widget
    // deeper inside that this list owns does the same from within the move
    // that scrolling starts; one of its reports per move walk is taken.
    switch (code) {
    case CMD_LINE_UP: case CMD_LINE_DOWN: case CMD_PAGE_UP: case CMD_PAGE_DOWN: case CMD_HOME: case CMD_END:
    case CMD_SCROLL_POS: case CMD_THUMB_GRAB: case CMD_THUMB_DRAG: case CMD_THUMB_RELEASE:
        // Only the list and its bars pass freely. A sender that is a canvas cell is ignored, and
        // any other sender passes once per move walk.
        if (sender != id && sender != m_vbar.id && sender != m_hbar.id && (FindCellById(sender) || !TakeReport()))
            return;
        break;
    default:
        break;
    }
    switch (code) {
    case CMD_LIST_ADD_ROW:
        AddRow(a.Pointer<NQWnd>());
        m_dirty = 1;
        return;
    case CMD_LIST_REMOVE_ROW:
        RemoveRow(FindRowByData(a.Pointer<void>()));
        m_dirty = 1;
        return;
    case CMD_CLICK:
        // The sender is a title button whose id is its column index.
        Notify(CMD_ROW_BUTTON, int64_t(sender));
        return;
    case CMD_LINE_UP:
    case CMD_LINE_DOWN: {
        const float step = code == CMD_LINE_UP ? -line : line;
        horizontal ? ScrollToX(m_hoffset + step) : ScrollToY(m_voffset + step);
        return;
    }
    case CMD_PAGE_UP:
    case CMD_PAGE_DOWN: {
        // A page is half the view. For example, a view 80 high pages by 40.
        const float sign = code == CMD_PAGE_UP ? -0.5f : 0.5f;
        horizontal ? ScrollToX(m_hoffset + sign * m_view.m_size[0]) : ScrollToY(m_voffset + sign * m_view.m_size[1]);
        return;
    }
    case CMD_HOME:
        horizontal ? ScrollToX(0) : ScrollToY(0);
        return;
    case CMD_END:
        // Arranging first makes the ranges current before jumping to the end.
        if (m_dirty && !ArrangeRows())
            return;
        horizontal ? ScrollToX(m_hrange) : ScrollToY(m_vrange);
        return;
    case CMD_SCROLL_POS:
        horizontal ? ScrollToX(a.Float()) : ScrollToY(a.Float());
        return;
    case CMD_THUMB_GRAB:
    case CMD_THUMB_DRAG:
    case CMD_THUMB_RELEASE:
        // Both bars get the thumb command, with the list as the sender.
        m_vbar.OnCommand(id, code, a, b);
        m_hbar.OnCommand(id, code, a, b);
        return;
    case CMD_PAN_BEGIN:
    case CMD_PAN_TRACK:
    case CMD_PAN_END:
        NQWnd::OnCommand(sender, code, a, b);
        return;
    case CMD_SCROLL_INTO_VIEW:
        if (NQWnd* widget = a.Pointer<NQWnd>()) {
            // After this list scrolls the widget into view, it asks its parent to do the same with
            // the list, so nested lists all follow.
            if (!ScrollIntoView(widget->m_pos[0], widget->m_pos[1], widget->m_pos[0] + widget->m_size[0],
                                widget->m_pos[1] + widget->m_size[1]))
                return;
            if (m_parent)
                m_parent->OnCommand(id, CMD_SCROLL_INTO_VIEW, this);
        }
        return;
    default:
        return;
    }
}

bool NQListBox::TakeReport()
{
    const uint64_t walk = NQWnd::MoveWalk();
    // With no move walk in progress, every report is taken.
    if (walk == 0)
        return true;
    // A second report within the same walk is refused.
    if (walk == m_reportwalk)
        return false;
    m_reportwalk = walk;
    return true;
}

int NQListBox::OnKey(int key, int down, uint32_t mods)
{
    if (down) {
        bool toBar = false;
        switch (key) {
        case InputCode::Home:
        case InputCode::End:
        case InputCode::PageUp:
        case InputCode::PageDown:
            toBar = true;
            break;
        // A bar not taller than wide takes no up and down keys and hands
        // them back here: they go on to the parent instead.
        case InputCode::UpArrow:
        case InputCode::DownArrow:
            // Arrow keys go to the bar only when it is not horizontal; otherwise they fall through
            // to NQWnd::OnKey.
            toBar = !m_vbar.IsHorizontal();
            break;
        case InputCode::DPadDown:
            // D-pad keys go to the bar only while it can still move that way. At either end they
            // fall through to NQWnd::OnKey.
            toBar = !m_vbar.IsHorizontal() && m_vbar.GetPos() < m_vrange;
            break;
        case InputCode::DPadUp:
            toBar = !m_vbar.IsHorizontal() && m_vbar.GetPos() > 0;
            break;
        default:
            break;
        }
        if (toBar)
            return m_vbar.OnKey(key, down, mods);
    }
    return NQWnd::OnKey(key, down, mods);
}

int NQListBox::OnMouseMove(uint32_t flags, float x, float y)
{
    if (capture == static_cast<CmdTarget*>(this)) {
        // While captured, moves within the slop of the press point are swallowed.
        if (std::fabs(x - m_presspoint[0]) <= kDragSlop && std::fabs(y - m_presspoint[1]) <= kDragSlop)
            return 1;
        // Past the slop, capture ends and a click then a drag are reported. The row comes from the
        // current point and the column from the press point. For example, row 3 and column 2 pack
        // to 0x20003.
        ReleaseCapture();
        int row = RowFromPoint(x, y);
        if (row >= 0) {
            NQWnd* target;
            int column = FindCellAt(row, m_presspoint[0], m_presspoint[1], &target);
            CmdTargetWatch self(this);   // the owner's handlers may delete this list
            Notify(CMD_ROW_CLICK, int64_t(row | column << 16));
            if (self.Alive())
                Notify(CMD_ROW_DRAG, int64_t(row | column << 16));
        }
        return 1;
    }
    for (NQScrollBar* bar : {&m_vbar, &m_hbar}) {
        // The horizontal bar only counts while visible. A bar under the pointer gets the move, and
        // the other gets a leave.
        bool under = (bar == &m_vbar || m_hbar.IsVisible()) && bar->HitTest(x, y);
        if (under)
            bar->OnMouseMove(flags, x, y);
        else
            bar->OnMouseLeave();
    }
    return NQWnd::OnMouseMove(flags, x, y);
}

void NQListBox::OnMouseLeave()
{
    NQWnd::OnMouseLeave();
}

// The part's handlers may delete this list: an answer from a list that is
// gone is 1 (taken).
int NQListBox::Guarded(NQWnd* part, uint32_t buttons, uint32_t flags, float x, float y)
{
    CmdTargetWatch self(this);
    // While the guard is set, OnMouseButton calls that re-enter the list return 1 at once.
    m_eventguard = 1;
    int answer = part->OnMouseButton(buttons, flags, x, y);
    // A deleted list's guard is not touched, and the event counts as taken.
    if (!self.Alive())
        return 1;
    m_eventguard = 0;
    return answer;
}

void NQListBox::SendRowCommand(uint32_t buttons, int row, int column)
{
    const int64_t arg = int64_t(row | column << 16);
    // The left button takes precedence over the right. With neither, the middle-button command is
    // sent.
    const bool first = buttons & MB_LEFT, right = buttons & MB_RIGHT;
    // A release sends a click, a double press sends a double click, and a plain press sends
    // nothing.
    if (!(buttons & MB_DOWN)) {
        Notify(first ? CMD_ROW_CLICK : right ? CMD_ROW_RCLICK : CMD_ROW_MCLICK, arg);
    } else if (buttons & MB_DOUBLE) {
        Notify(first ? CMD_ROW_DCLICK : right ? CMD_ROW_RDCLICK : CMD_ROW_MDCLICK, arg);
    }
}

// Long: the steps below are one routing order (capture, guard, wheel, bars,
// titles, rows, cells, row commands).
int NQListBox::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // Any left-button event ends a capture left from a press that never dragged.
    if ((buttons & MB_LEFT) && capture == static_cast<CmdTarget*>(this))
        ReleaseCapture();
    if (m_eventguard)
        return 1;
    // This is the wheel step: bit 0x80 pages up and anything else pages down. Wheel events are
    // taken even when disabled or outside the list.
    if (buttons & 0xc0) {
        if ((buttons & MB_DOWN) && !(m_flags & WF_DISABLED) && HitTest(x, y))
            OnCommand(m_vbar.id, (buttons & 0x80) ? CMD_PAGE_UP : CMD_PAGE_DOWN);
        return 1;
    }
    if (m_vbar.HitTest(x, y))
        return Guarded(&m_vbar, buttons, flags, x, y);
    if (m_hbar.IsVisible() && m_hbar.HitTest(x, y))
        return Guarded(&m_hbar, buttons, flags, x, y);
    for (int c = 0; c < m_columncount; ++c)
        if (NQButton* button = m_columninfo[c].button; button && button->HitTest(x, y))
            return Guarded(button, buttons, flags, x, y);
    const int row = RowFromPoint(x, y);
    // A point outside any row goes to the parent, guarded. The list takes the event regardless of
    // the answer.
    if (row < 0) {
        if (m_parent)
            Guarded(m_parent, buttons, flags, x, y);
        return 1;
    }
    NQWnd* target;
    const int column = FindCellAt(row, x, y, &target);
    // A target cell that takes the event ends the routing there.
    if (target && Guarded(target, buttons, flags, x, y))
        return 1;
    // A plain left press records the press point. Capture is only taken when the list can scroll,
    // so OnMouseMove can tell a drag from a click.
    if ((buttons & MB_DOWN) && !(buttons & MB_DOUBLE)) {
        if (buttons & MB_LEFT) {
            m_presspoint[0] = x;
            m_presspoint[1] = y;
            if (m_hrange > 0 || m_vrange > 0)
                SetCapture();
        }
        return 1;
    }
    // Releases and double presses on a row become row commands carrying the row and column.
    SendRowCommand(buttons, row, column);
    return 1;
}
