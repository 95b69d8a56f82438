// NQListBox: the scrolling table of the widget kit. A grid of rows and
// columns whose cells are arbitrary widgets (the list never owns them), an
// optional header of column-title buttons, a framed background, a vertical
// and a horizontal scroll bar and optional border lines.
//
//   children   frame, vertical track, horizontal track, vertical bar,
//              horizontal bar, header window (title buttons), view window
//              (clips) > canvas (every cell widget), four border lines
//   scrolling  moves only the canvas; offsets are whole pixels within
//              0 .. range and survive ArrangeRows (clamped again)
//   layout     every change of rows, columns, spacing or geometry sets the
//              dirty flag; ArrangeRows places the cells at the next use
//   pointer    a release on a row sends CMD_ROW_CLICK, a press with the
//              double-click bit CMD_ROW_DCLICK (argument row | column << 16);
//              a press on a scrollable list captures, and a move of more than
//              5 pixels then starts a drag (CMD_ROW_CLICK, CMD_ROW_DRAG)
//
// Rows are bounded (kMaxListRows, kMaxListColumns) since scripts fill them.
// The row records sit in one block with spare records (each keeping its
// cell array) before and after the rows; m_arrayofitemptrs is the first
// row. Inserting or removing a row moves the rows on its shorter side, so
// rows removed first to last or last to first (a list torn down) cost no
// move at all.
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqwnd.h"

class NQButton;

constexpr int kMaxListRows = 1000000;
constexpr int kMaxListColumns = 1024;

// One row: the user's data word, column-count cell pointers (null: empty),
// and the height ArrangeRows gave it.
struct NQListRow {
    uint64_t data;
    NQWnd** m_items;
    float height;
};

struct NQListColumn {
    float width;
    NQButton* button;   // title button, owned; null until a title is set
    int32_t alignment;  // 0 centre, 1 left, 2 right; stored for the users
};

// The record of PROP_ROW_WIDGET.
struct NQListRowRecord {
    void* data;
    int32_t row;
};

class NQListBox;

// The widget the rows are children of. A row or cell widget destroyed here
// leaves the list (NQListBox::ForgetCell), so no row points at freed memory.
class NQListCanvas final : public NQWnd {
public:
    NQListCanvas(NQListBox* list, NQWnd* parent);

protected:
    void OnChildDestroyed(NQWnd* child) override;

private:
    NQListBox* m_list;
};

class NQListBox : public NQWnd {
public:
    NQListBox(CmdTarget* owner, NQWnd* parent);
    ~NQListBox() override;

    // Rows and cells. The list itself or a widget that holds it cannot be
    // a cell (it would become its own child): InsertRow answers -1 and
    // SetCell leaves the cell as it is.
    int InsertRow(NQWnd* widget, int index);
    int AddRow(NQWnd* widget) { return InsertRow(widget, m_rowcount); }
    void SetCell(NQWnd* widget, int row, int column);
    // The widget leaves the list: the row whose own widget (column 0) it is
    // goes, or the cell holding it is emptied. The canvas calls it for a
    // child being destroyed. Unless a widget was placed in a second cell
    // while in the list, one cell holds it, and the search stops there. It
    // looks at both ends, then outwards from the row it found last, so rows
    // or cells whose widgets go in row order, first to last or last to
    // first (a list or a matrix torn down), cost no scan of the rows.
    void ForgetCell(NQWnd* widget);
    // The widget ForgetCell took out last, which no cell holds, until a
    // widget is placed again: a holder told of that widget's end afterwards
    // need not search the cells for it.
    const NQWnd* LastForgotten() const { return m_forgotten; }
    NQWnd* GetCell(int row, int column) const;
    int RemoveRow(int index);
    void RemoveAllRows();
    int FindRowByData(const void* data) const;
    int FindRowByKey(int key) const;
    NQWnd* FindCellById(uint64_t id) const;
    float GetRowHeight(int row) const;
    int GetRowCount() const { return m_rowcount; }
    uint64_t GetRowData(int row) const { return row >= 0 && row < m_rowcount ? m_arrayofitemptrs[row].data : 0; }
    void SetRowData(int row, uint64_t data);

    // Columns.
    int InsertColumn(float width, int index, const char* title);
    // The index, or -1 when out of range or the list's only column.
    int RemoveColumn(int index);
    void SetColumnTitle(int column, const char* text);
    void SetColumnWidth(int column, float width);
    float GetColumnWidth(int column) const;
    void SetColumnAlignment(int column, int alignment);
    int GetColumnAlignment(int column) const;
    int GetColumnCount() const { return m_columncount; }
    void SetHeaderColor(int column, const float* rgba);
    void SetHeaderFontSize(float size);
    void SetTitleHeight(float height);
    void SetSpacing(float spacing);

    // Look.
    void SetBorderColor(const float* rgba);
    void SetFrameSegments(float x0, float y0, float x1, float y1);
    void SetFrameUV(float u0, float v0, float u1, float v1);
    float GetBorderWidth() const { return (m_flags & WF_BORDER) ? 1.0f : 0.0f; }
    float GetBorderHeight() const { return GetBorderWidth(); }
    float GetScrollBarSize() const { return GetUIDefaultFontSize(); }
    void GetViewSize(float* width, float* height) { m_view.GetSize(width, height); }

    // Scrolling. Moving the rows may run a script (a multiline row reports
    // its caret as it moves) that deletes the list: each answers whether
    // the list is still there.
    bool ScrollTo(float y, float x);
    bool ScrollToY(float y);
    bool ScrollToX(float x);
    bool ScrollIntoView(float left, float top, float right, float bottom);
    bool ScrollToCell(int row, int column);

    // Hit tests: -2 the vertical bar, -3 the shown horizontal bar, -1 none.
    int RowFromPoint(float x, float y);
    int ColumnFromPoint(int row, float x, float y);

    void Layout(float x, float y, float w, float h);
    // Answers whether the list is still there, as the scrolling does.
    bool ArrangeRows();

    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnMouseLeave() override;

    NQListRow* m_arrayofitemptrs;   // m_rowstore + m_rowhead
    int32_t m_rowcount;
    int32_t m_rowcapacity;   // records in m_rowstore, spare ones included
    float m_voffset, m_hoffset;
    float m_vrange, m_hrange;
    NQSegmentedIcon m_frame;
    NQIcon m_vtrack;   // plain stretched strips behind the bars
    NQIcon m_htrack;
    NQScrollBar m_vbar;
    NQScrollBar m_hbar;
    NQWnd m_header;
    NQWnd m_view;
    NQListCanvas m_canvas;
    float m_spacing;
    float m_marginx, m_marginy;
    float m_titleheight;
    float m_headerheight;
    float m_headerfontsize;
    int32_t m_columncount;
    NQListColumn* m_columninfo;
    NQ2DLine* m_borders[4];   // top, right, bottom, left; owned
    float m_headercolor[4];
    uint8_t m_eventguard;
    uint8_t m_dirty;
    uint8_t m_repeated;   // a widget may hold more than one cell
    uint8_t m_pressflags;
    float m_longpresstimer;
    float m_presspoint[2];

protected:
    // The column whose cell at (x, y) is hit, 0 when none; target gets the
    // hit widget (cell 0 when none).
    int FindCellAt(int row, float x, float y, NQWnd** target);
    bool PlaceCanvas();
    void PlaceTitleButtons();
    int Guarded(NQWnd* part, uint32_t buttons, uint32_t flags, float x, float y);
    void SendRowCommand(uint32_t buttons, int row, int column);
    void OnChildDrawn(NQGL* gl, NQWnd* child) override;

private:
    bool ForgetCellAt(NQWnd* widget, int row);
    float ClampV(float value) const;
    float ClampH(float value) const;
    void SetRangeVisible(NQWnd& bar, NQWnd& track, bool shown);
    void AttachBorders(bool attached);
    void DrawHighlight(NQGL* gl, NQWnd* part);
    void GrowRows();
    void MakeTailSpare();
    void SetRowHead(int head);

    NQListRow* m_rowstore = nullptr;
    int32_t m_rowhead = 0;   // spare records before the first row
    int32_t m_forgetrow = 0;   // where ForgetCell found the last widget
    const NQWnd* m_forgotten = nullptr;
    // Whether a scroll command another widget sends is taken now: once per
    // move walk (NQWnd::MoveWalk), always outside one.
    bool TakeReport();

    uint64_t m_reportwalk = 0;   // the move walk that last took one
};
