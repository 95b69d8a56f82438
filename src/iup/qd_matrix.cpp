// The "matrix" element: a grid of lines and columns whose cells are widgets
// (see qd_matrix.h for who owns what).
//
//   attribute names   "L:C" the text of cell (L, C), 1-based lines; line 0
//                     the column titles, column 0 the line titles.
//                     Cell attributes put the cell after the name:
//                     "FGCOLOR2:3", "BGCOLOR*:3" (every line), "BGCOLOR2:*"
//   colours           the normal cell background comes from BGCOLOR_CB, else
//                     the cell's own BGCOLORl:c, else BGCOLOR; a marked line's
//                     cells from FGCOLOR_CB, else FGCOLOR; column 0 is always
//                     dark grey. Every colour is made linear once, when it
//                     is parsed or a callback answers it.
//   current cell      (-1, -1) --click--> (line, column), LEAVEITEM_CB first
//                     (IUP_IGNORE keeps the old cell), then ENTERITEM_CB and
//                     CLICK_CB; the current line is the marked one
//   editing           closed --double click on a text cell, EDITION_CB not
//                     IUP_IGNORE--> open --Enter (text kept), focus lost
//                     (text kept) or Escape (text dropped)--> closed
//
// Callbacks may destroy the matrix: a MatrixWatch taken before each one
// tells whether the record is still there before anything is touched.
// Numbers scripts give are bounded: lines by kMatrixMaxLines, columns by the
// list's own limit, and loops over NUMLIN_VISIBLE and the like never run
// past the lines that exist. Column 0 (the line titles) is never deleted nor
// moved: the list keeps each line's own widget there.
// Unparsable numbers and cells out of range are ignored. Game thread only.
#include "iup/qd_matrix.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/objectwatch.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqicon.h"

namespace {

// Room a text cell keeps beside its text.
constexpr float kTextMargin = 4;
constexpr float kTitleColumnGrey[4] = {0.25f, 0.25f, 0.25f, 1};

using ColourCbFn = int (*)(Ihandle*, int, int, int*, int*, int*, int*);
using CellCbFn = int (*)(Ihandle*, int, int);
using ClickCbFn = int (*)(Ihandle*, int, int, char*);
using EditionCbFn = int (*)(Ihandle*, int, int, int);
using IntCbFn = int (*)(Ihandle*, int);

std::map<Ihandle*, qdMatrixData*> gRecords;

qdMatrixData* Find(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it == gRecords.end() ? nullptr : it->second;
}

// A matrix record watched across callbacks: Alive() turns false when the
// matrix is destroyed (the record is forgotten before it is freed), so
// nothing of the record is read to ask.
using MatrixWatch = ObjectWatch<qdMatrixData>;

void Linear(const float* srgb, float* out)
{
    float copy[4];
    memcpy(copy, srgb, sizeof copy);
    SRGBToLinearColor(copy, out);
}

void SetBack(NQWnd* cell, const float* rgba)
{
    float c[4];
    memcpy(c, rgba, sizeof c);
    WndFloats record{c};
    cell->SetProperty(PROP_BACKCOLOR, &record);
}

void SetFore(NQWnd* cell, const float* rgba)
{
    float c[4];
    memcpy(c, rgba, sizeof c);
    WndFloats record{c};
    cell->SetProperty(PROP_FORECOLOR, &record);
}

// ---- Numbers of attribute names and values ---------------------------------------

// A whole decimal integer (sign allowed), clamped to the int range.
bool ReadWholeInt(const char* text, const char** end, int* value)
{
    if (!text || !(isdigit(static_cast<unsigned char>(*text)) || *text == '-' || *text == '+'))
        return false;
    errno = 0;
    char* stop = nullptr;
    long long v = strtoll(text, &stop, 10);
    if (stop == text)
        return false;
    *value = qdSat(v);
    *end = stop;
    return true;
}

bool ReadExactInt(const char* text, int* value)
{
    const char* end = nullptr;
    return ReadWholeInt(text, &end, value) && *end == '\0';
}

// "<l>:<c>" where each part is an integer or, when stars are allowed, "*"
// (read as -1).
bool ReadCellName(const char* text, int* line, int* column, bool stars)
{
    const char* p = text;
    if (stars && *p == '*') {
        *line = -1;
        ++p;
    } else if (!ReadWholeInt(p, &p, line)) {
        return false;
    }
    if (*p++ != ':')
        return false;
    if (stars && p[0] == '*' && p[1] == '\0') {
        *column = -1;
        return true;
    }
    return ReadExactInt(p, column);
}

// "n" or "n-k"; k is 1 when missing.
bool ReadCountedIndex(const char* text, int* n, int* k)
{
    const char* end = nullptr;
    if (!ReadWholeInt(text, &end, n))
        return false;
    *k = 1;
    if (*end == '-')
        ReadWholeInt(end + 1, &end, k);
    return true;
}

// ---- Colours ----------------------------------------------------------------------------

// A colour callback's answer made linear; false when there is no callback,
// the notifications run before it destroyed the matrix, or it did not
// answer IUP_DEFAULT.
bool CallbackColour(Ihandle* e, const char* name, int line, int column, float* rgba)
{
    auto cb = qdAnswerCallback<ColourCbFn>(e, name);
    if (!cb)
        return false;
    int r = 0, g = 0, b = 0, a = 255;
    if (cb(e, line, column, &r, &g, &b, &a) != IUP_DEFAULT)
        return false;
    const float srgb[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    Linear(srgb, rgba);
    return true;
}

void NormalColour(qdMatrixData* d, int line, int column, NQWnd* cell, float* rgba)
{
    MatrixWatch watch(d);
    if (CallbackColour(d->element, "BGCOLOR_CB", line + 1, column, rgba) || !watch.Alive())
        return;
    NQiupMatrix* w = d->widget;
    auto it = w->m_cellcolors.find(cell);
    memcpy(rgba, it != w->m_cellcolors.end() ? it->second.data() : w->m_bgcolor, 4 * sizeof(float));
}

void MarkedColour(qdMatrixData* d, int line, int column, float* rgba)
{
    MatrixWatch watch(d);
    if (!CallbackColour(d->element, "FGCOLOR_CB", line + 1, column, rgba) && watch.Alive())
        memcpy(rgba, d->widget->m_fgcolor, 4 * sizeof(float));
}

// The cell's background and alignment; false when a callback destroyed
// the matrix or emptied the cell.
bool ColourCell(qdMatrixData* d, int line, int column, NQWnd* cell)
{
    MatrixWatch watch(d);
    float rgba[4];
    if (column == 0)
        Linear(kTitleColumnGrey, rgba);
    else if (d->widget->Marked(line))
        MarkedColour(d, line, column, rgba);
    else
        NormalColour(d, line, column, cell, rgba);
    if (!watch.Alive() || d->widget->Cell(line, column) != cell)
        return false;
    SetBack(cell, rgba);
    int32_t alignment = d->widget->m_list.GetColumnAlignment(column);
    cell->SetProperty(PROP_ALIGNMENT, &alignment);
    return true;
}

// ---- Cells --------------------------------------------------------------------------------

NQLabel* NewLabel(NQiupMatrix* w, const char* text)
{
    auto* label = new NQLabel(text ? text : "", w, nullptr);
    label->Disable(true);
    label->SetFontSize(w->m_lineheight);
    label->SetSize(0, w->m_lineheight);
    w->m_labels.insert(label);
    return label;
}

// The column gets the width and every cell in it (down to the first empty
// line) that width less the spacing; the spacing becomes 0.
void SetColumnWidth(NQiupMatrix* w, int column, float width)
{
    NQListBox& list = w->m_list;
    const float spacing = list.m_spacing;
    list.SetColumnWidth(column, width);
    for (int line = 0; NQWnd* cell = w->Cell(line, column); ++line)
        cell->SetSize(width - spacing, cell->m_size[1]);
    list.SetSpacing(0);
}

// Sizes a placed cell to its column, widening the column when the cell
// needs more room.
void FitCell(NQiupMatrix* w, int column, NQWnd* cell)
{
    NQListBox& list = w->m_list;
    const float spacing = list.m_spacing, width = list.GetColumnWidth(column);
    float needed;
    if (w->IsTextCell(cell)) {
        auto* label = static_cast<NQLabel*>(cell);
        needed = label->m_text->GetTextWidth(-1) + spacing + kTextMargin;
        label->SetSize(width - spacing, w->m_lineheight);
    } else {
        needed = cell->m_size[0] + spacing;
    }
    if (needed > width)
        SetColumnWidth(w, column, needed);
}

void PlaceCell(qdMatrixData* d, int line, int column, NQWnd* cell)
{
    d->widget->m_list.SetCell(cell, line, column);
    if (ColourCell(d, line, column, cell))
        FitCell(d->widget, column, cell);
}

void CloseEditor(NQiupMatrix* w)
{
    w->m_editor.Show(false);
    w->RemoveChild(&w->m_editor);
    w->m_editing = nullptr;
}

// Empties a cell: a text cell is deleted, an embedded element detached
// from the matrix (it lives on, unmapped). False when the matrix is gone
// afterwards (unmapping the element may run a script).
bool ReleaseCell(qdMatrixData* d, int line, int column)
{
    NQiupMatrix* w = d->widget;
    NQWnd* cell = w->Cell(line, column);
    if (!cell)
        return true;
    w->m_list.SetCell(nullptr, line, column);
    if (w->m_editing == cell)
        CloseEditor(w);
    w->m_cellcolors.erase(cell);
    if (w->m_labels.erase(cell)) {
        delete cell;
        return true;
    }
    auto it = w->m_embedded.find(cell);
    if (it == w->m_embedded.end())
        return true;
    Ihandle* element = it->second.second;
    w->m_embedded.erase(it);
    cell->observer = nullptr;
    cell->owner = nullptr;
    if (!qdIsValidHandle(element) || element->parent != d->element)
        return true;
    MatrixWatch watch(d);
    IupDetach(element);
    return watch.Alive();
}

// A cell holds a widget of its own: the leaves, frames and class elements
// make one. Everything else cannot be a cell: dialogs, menus and
// resources, and the boxes, fills, zboxes and radios that share their
// parent's widget (an element with no widget of its own, a plain user
// element among them, would leave the cell empty once taken from its place).
bool CannotBeACell(Ihandle* element)
{
    static const IupTypeIndex kCellKinds[] = {IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_FRAME,    IUP_TYPE_LABEL,
                                              IUP_TYPE_LIST,   IUP_TYPE_TEXT,   IUP_TYPE_TOGGLE,   IUP_TYPE_MULTILINE};
    if (iupIsType(element, IUP_TYPE_USER))
        return !element->iclass;
    for (IupTypeIndex kind : kCellKinds)
        if (iupIsType(element, kind))
            return false;
    return true;
}

// True when candidate is e or one of its ancestors.
bool IsSelfOrAncestor(Ihandle* candidate, Ihandle* e)
{
    for (Ihandle* a = e; a; a = a->parent)
        if (a == candidate)
            return true;
    return false;
}

void Embed(qdMatrixData* d, int line, int column, const char* name)
{
    Ihandle* e = d->element;
    MatrixWatch watch(d);
    Ihandle* element = IupGetHandle(name);
    if (!element) {
        LogOrPrintf("matrix: cell %d:%d names no element (\"%s\"); left empty\n", line + 1, column, name);
        return;
    }
    if (IsSelfOrAncestor(element, e) || CannotBeACell(element)) {
        LogOrPrintf("matrix: cell %d:%d names the matrix, a box holding it, or a %s; left empty\n", line + 1,
                    column, element->type ? element->type : "element");
        return;
    }
    // An element that keeps its widget (no parent to leave, or the matrix
    // already) must not own the matrix: checked before it is appended.
    auto* kept = static_cast<NQWnd*>(element->handle);
    if (kept && (!element->parent || element->parent == e) && CmdTarget::OwnerChainMeets(d->widget, kept)) {
        LogOrPrintf("matrix: cell %d:%d names a %s that owns the matrix; left empty\n", line + 1, column,
                    element->type);
        return;
    }
    // Detaching and mapping run driver code that may reach scripts: the
    // matrix and the element are checked after each.
    ObjectWatch<Ihandle> embedded(element);
    if (element->parent && element->parent != e) {
        IupDetach(element);
        if (!watch.Alive() || !embedded.Alive())
            return;
    }
    NQiupMatrix* w = d->widget;
    if (element->handle && w->m_embedded.count(static_cast<NQWnd*>(element->handle))) {
        // Already in another cell of this matrix: it moves here.
        NQWnd* old = static_cast<NQWnd*>(element->handle);
        NQListBox& list = w->m_list;
        for (int r = 0; r < list.GetRowCount(); ++r)
            for (int c = 0; c < list.GetColumnCount(); ++c)
                if (list.GetCell(r, c) == old)
                    list.m_arrayofitemptrs[r].m_items[c] = nullptr;
        w->m_embedded.erase(old);
    }
    if (!element->handle)
        IupMap(element);
    if (!watch.Alive() || !embedded.Alive() || !element->handle || w->Cell(line, column))
        return;
    if (element->parent != e)
        IupAppend(e, element);
    auto* widget = static_cast<NQWnd*>(element->handle);
    // Checked above; a script run by the mapping may have changed owners.
    if (!widget->SetOwner(w, element->type))
        return;
    widget->observer = w;
    w->m_embedded[widget] = {widget, element};
    PlaceCell(d, line, column, widget);
}

// Cell text of line index line (>= 0) and column (>= 0); a value holding
// "(iupluaauto " in a data column names an element to embed.
void SetCellText(qdMatrixData* d, int line, int column, const char* value)
{
    NQiupMatrix* w = d->widget;
    // A copy: a script run while the cell is emptied may set the attribute
    // again, which frees the value.
    const std::string copy = value ? value : "";
    const char* text = copy.c_str();
    bool embed = column != 0 && strstr(text, "(iupluaauto ") != nullptr;
    if (NQWnd* cell = w->Cell(line, column)) {
        if (w->IsTextCell(cell) && !embed) {
            static_cast<NQLabel*>(cell)->m_text->SetText(text);
            if (ColourCell(d, line, column, cell))
                FitCell(w, column, cell);
            return;
        }
        if (!ReleaseCell(d, line, column))
            return;
    }
    if (embed) {
        Embed(d, line, column, text);
        return;
    }
    PlaceCell(d, line, column, NewLabel(w, text));
}

bool AddLine(NQiupMatrix* w)
{
    if (w->m_list.GetRowCount() >= kMatrixMaxLines) {
        LogOrPrintf("matrix: at most %d lines; line not added\n", kMatrixMaxLines);
        return false;
    }
    NQLabel* label = NewLabel(w, "");
    if (w->m_list.AddRow(label) < 0) {
        w->m_labels.erase(label);
        delete label;
        return false;
    }
    return true;
}

void GrowLines(NQiupMatrix* w, int count)
{
    while (w->m_list.GetRowCount() < count && AddLine(w)) {
    }
}

// ---- Marks --------------------------------------------------------------------------------

// Marks (or unmarks) cell (line index, column): a negative line means every
// line, a negative column every data column. False when a callback
// destroyed the matrix.
bool Mark(qdMatrixData* d, int line, int column, bool on)
{
    MatrixWatch watch(d);
    if (line < 0) {
        for (int l = 0; watch.Alive() && l < d->widget->m_list.GetRowCount(); ++l)
            if (!Mark(d, l, column, on))
                return false;
        return watch.Alive();
    }
    if (column < 0) {
        for (int c = 1; watch.Alive() && c < d->widget->m_list.GetColumnCount(); ++c)
            if (!Mark(d, line, c, on))
                return false;
        return watch.Alive();
    }
    NQiupMatrix* w = d->widget;
    if (column == 0 || line >= w->m_list.GetRowCount())
        return true;
    w->m_list.SetRowData(line, on ? 1 : 0);
    NQWnd* cell = w->Cell(line, column);
    if (!cell)
        return true;
    float rgba[4];
    if (on)
        MarkedColour(d, line, column, rgba);
    else
        NormalColour(d, line, column, cell, rgba);
    if (!watch.Alive())
        return false;
    if (d->widget->Cell(line, column) == cell)
        SetBack(cell, rgba);
    return true;
}

void SetMarked(qdMatrixData* d, const char* text)
{
    if (!text)
        return;
    // A copy: a colour callback may set MARKED again, which frees the value.
    const std::string copy = text;
    const char* value = copy.c_str();
    MatrixWatch watch(d);
    const size_t length = strlen(value);
    const char kind = value[0];
    if (kind == 'C' || kind == 'c' || kind == 'L' || kind == 'l') {
        const bool columns = kind == 'C' || kind == 'c';
        for (size_t i = 1; i < length && watch.Alive(); ++i) {
            const int n = static_cast<int>(i);
            const int count = columns ? d->widget->m_list.GetColumnCount() : d->widget->m_list.GetRowCount() + 1;
            if (n >= count)
                break;
            if (!(columns ? Mark(d, -1, n, value[i] == '1') : Mark(d, n - 1, -1, value[i] == '1')))
                return;
        }
        return;
    }
    const int lines = d->widget->m_list.GetRowCount(), columns = d->widget->m_list.GetColumnCount() - 1;
    for (int l = 0; l < lines; ++l)
        for (int c = 1; c <= columns; ++c) {
            size_t at = static_cast<size_t>(l) * static_cast<size_t>(columns) + static_cast<size_t>(c - 1);
            if (at >= length || !watch.Alive())
                return;
            if (!Mark(d, l, c, value[at] == '1'))
                return;
        }
}

char* GetMarked(qdMatrixData* d)
{
    static std::string marks;
    const NQiupMatrix* w = d->widget;
    const int lines = w->m_list.GetRowCount();
    const size_t columns = static_cast<size_t>(std::max(w->m_list.GetColumnCount() - 1, 0));
    marks.clear();
    switch (d->markmode) {
    case 2:
        marks.push_back('L');
        for (int l = 0; l < lines; ++l)
            marks.push_back(w->Marked(l) ? '1' : '0');
        break;
    case 1:
        marks.push_back('C');
        marks.append(columns, '0');
        break;
    case 3:
        for (int l = 0; l < lines; ++l)
            marks.append(columns, w->Marked(l) ? '1' : '0');
        break;
    default:
        break;
    }
    return marks.data();
}

// ---- Cell attributes ------------------------------------------------------------------

// FGCOLORl:c, FGCOLOR*:c, FGCOLORl:* (a star is read as -1; other
// negative numbers name no cell).
void SetCellFore(NQiupMatrix* w, int line, int column, const char* value)
{
    if (line < -1)
        return;
    float rgba[4];
    qdParseColor(value, rgba);
    NQListBox& list = w->m_list;
    if (line == 0) {
        list.SetHeaderColor(column, rgba);
        return;
    }
    if (line == -1) {
        for (int l = 0; NQWnd* cell = w->Cell(l, column); ++l)
            SetFore(cell, rgba);
    } else if (column == -1) {
        for (int c = 0; NQWnd* cell = w->Cell(line - 1, c); ++c)
            SetFore(cell, rgba);
    } else if (NQWnd* cell = w->Cell(line - 1, column)) {
        SetFore(cell, rgba);
    }
}

// BGCOLORl:c: false when the cell is out of range or empty.
bool SetCellBack(NQiupMatrix* w, int line, int column, const char* value)
{
    NQListBox& list = w->m_list;
    if (line < 1 || line > list.GetRowCount() || column < 0 || column >= list.GetColumnCount())
        return false;
    NQWnd* cell = w->Cell(line - 1, column);
    if (!cell)
        return false;
    float rgba[4];
    qdParseColor(value, rgba);
    if (rgba[3] >= 0) {
        w->m_cellcolors[cell] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        SetBack(cell, rgba);
    } else {
        SetBack(cell, w->m_bgcolor);
        w->m_cellcolors.erase(cell);
    }
    return true;
}

void SetCellBackRange(NQiupMatrix* w, int line, int column, const char* value)
{
    if (line == -1 && column == -1)
        return;
    if (line == -1) {
        for (int l = 1; SetCellBack(w, l, column, value); ++l) {
        }
    } else if (column == -1) {
        for (int c = 0; SetCellBack(w, line, c, value); ++c) {
        }
    } else {
        SetCellBack(w, line, column, value);
    }
}

void SetColumnAlignment(NQiupMatrix* w, int column, const char* value)
{
    int32_t alignment = value && strcmp(value, "ALEFT") == 0 ? 1 : value && strcmp(value, "ACENTER") == 0 ? 0 : 2;
    w->m_list.SetColumnAlignment(column, alignment);
    for (int line = 0; NQWnd* cell = w->Cell(line, column); ++line)
        cell->SetProperty(PROP_ALIGNMENT, &alignment);
}

void SetLineHeight(NQiupMatrix* w, int line, int height)
{
    for (int c = 0; NQWnd* cell = w->Cell(line - 1, c); ++c)
        cell->SetSize(cell->m_size[0], static_cast<float>(height));
    w->m_list.SetSpacing(0);
}

// The number after a prefix of name, when name starts with it.
bool Suffix(const char* name, const char* prefix, const char** rest)
{
    size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0)
        return false;
    *rest = name + n;
    return true;
}

// The numbered and cell attributes; false when name is none of them.
bool SetNumberedAttr(qdMatrixData* d, const char* name, const char* value)
{
    NQiupMatrix* w = d->widget;
    const char* rest = nullptr;
    int line = 0, column = 0, number = 0;
    if (ReadCellName(name, &line, &column, false)) {
        if (line == 0) {
            w->m_list.SetColumnTitle(column, value ? value : "");
        } else if (line >= 1 && line <= w->m_list.GetRowCount() && column >= 0 &&
                   column < w->m_list.GetColumnCount()) {
            SetCellText(d, line - 1, column, value);
        }
        return true;
    }
    if (Suffix(name, "WIDTH", &rest) && ReadExactInt(rest, &number)) {
        int width = 0;
        if (number >= 0 && number < w->m_list.GetColumnCount() && qdReadInt(value, &width))
            SetColumnWidth(w, number, static_cast<float>(width));
        return true;
    }
    if (Suffix(name, "HEIGHT", &rest) && ReadExactInt(rest, &number)) {
        int height = 0;
        if (number >= 1 && qdReadInt(value, &height))
            SetLineHeight(w, number, height);
        return true;
    }
    if (Suffix(name, "ALIGNMENT", &rest) && ReadExactInt(rest, &number)) {
        if (number >= 0 && number < w->m_list.GetColumnCount())
            SetColumnAlignment(w, number, value);
        return true;
    }
    if (Suffix(name, "FGCOLOR", &rest) && ReadCellName(rest, &line, &column, true)) {
        if (line != -1 || column != -1)
            SetCellFore(w, line, column, value);
        return true;
    }
    if (Suffix(name, "BGCOLOR", &rest) && ReadCellName(rest, &line, &column, true)) {
        SetCellBackRange(w, line, column, value);
        return true;
    }
    if (Suffix(name, "SHOW", &rest) && ReadCellName(rest, &line, &column, false)) {
        // The list clamps the row it scrolls to; a line whose row number
        // cannot be formed names no cell.
        if (line != INT_MIN)
            w->m_list.ScrollToCell(line - 1, column);
        return true;
    }
    return false;
}

void SetNumCol(NQiupMatrix* w, int n)
{
    w->m_list.SetColumnWidth(0, 0);
    for (int i = 1; i <= n; ++i) {
        if (w->m_list.InsertColumn(100, i, nullptr) < 0) {
            LogOrPrintf("matrix: NUMCOL=%d goes past the column limit; columns stop at %d\n", n,
                        w->m_list.GetColumnCount());
            return;
        }
        w->m_list.SetColumnAlignment(i, 0);
    }
}

// Column 0 stays: it holds each line's title cell, the widget the list
// keeps as the line's own.
void DeleteColumns(qdMatrixData* d, int n, int k)
{
    NQiupMatrix* w = d->widget;
    if (n == 0) {
        LogOrPrintf("matrix: DELCOL=0 names the line-title column, which stays\n");
        return;
    }
    if (k < 0)
        k = w->m_list.GetColumnCount();
    for (; k >= 1 && n >= 0 && n < w->m_list.GetColumnCount(); --k) {
        for (int line = 0; line < w->m_list.GetRowCount(); ++line)
            if (!ReleaseCell(d, line, n))
                return;
        w->m_list.RemoveColumn(n);
    }
}

void DeleteLines(qdMatrixData* d, int n, int k)
{
    NQiupMatrix* w = d->widget;
    const int rows = w->m_list.GetRowCount();
    if (n < 1 || n > rows)
        return;
    if (k < 0 || k > rows - n + 1)
        k = rows - n + 1;
    // Last line first: each removal then moves only the lines after the
    // range, so deleting every line costs no more than the lines.
    for (int line = n - 1 + k - 1; line >= n - 1; --line) {
        if (line >= w->m_list.GetRowCount())
            continue;   // a script run by a release took lines away
        for (int c = 0; c < w->m_list.GetColumnCount(); ++c)
            if (!ReleaseCell(d, line, c))
                return;
        w->m_list.RemoveRow(line);
    }
}

// ---- Class methods ---------------------------------------------------------------------

Ihandle* ClassCreate(Iclass*, void**)
{
    Ihandle* e = IupUser();
    if (!e)
        return nullptr;
    auto* d = new qdMatrixData;
    d->element = e;
    d->widget = new NQiupMatrix(nullptr, nullptr);
    d->widget->m_data = d;
    gRecords[e] = d;
    iupSetEnv(e, "MATRIX_DATA", d->empty);
    return e;
}

void ClassDestroy(Ihandle* e)
{
    qdMatrixData* d = Find(e);
    if (!d)
        return;
    // The matrix's children are the elements embedded in its cells: they
    // live on, detached.
    while (Ihandle* child = e->firstchild)
        IupDetach(child);
    gRecords.erase(e);
    MatrixWatch::Forget(d);
    NQiupMatrix* w = d->widget;
    if (qdWndLookupFindWnd(&w->m_list))
        qdWndLookupErase(&w->m_list);
    delete w;
    delete d;
    iupSetEnv(e, "MATRIX_DATA", nullptr);
    e->handle = nullptr;
}

int ClassMap(Ihandle* e, Ihandle* parent)
{
    qdMatrixData* d = Find(e);
    if (!d)
        return 0;
    NQiupMatrix* w = d->widget;
    int cw = 0, ch = 0;
    qdGetCharSize(e, &cw, &ch);
    w->m_lineheight = static_cast<float>(ch);
    w->m_list.SetHeaderFontSize(w->m_lineheight);
    w->m_list.SetTitleHeight(w->m_lineheight + 8);
    if (const char* image = qdOwn(e, "IMAGE")) {
        w->m_list.SetProperty(PROP_IMAGE, &image);
        float white[4] = {1, 1, 1, 1};
        WndFloats record{white};
        w->m_list.SetProperty(PROP_BACKCOLOR, &record);
    }
    const char* mx = qdOwn(e, "MARGINX");
    const char* my = qdOwn(e, "MARGINY");
    if (mx || my) {
        w->m_marginx = mx ? static_cast<float>(atof(mx)) : 0;
        w->m_marginy = my ? static_cast<float>(atof(my)) : 0;
        w->m_list.m_marginx = w->m_marginx;
        w->m_list.m_marginy = w->m_marginy;
        w->m_list.Layout(w->m_list.m_pos[0], w->m_list.m_pos[1], w->m_list.m_size[0], w->m_list.m_size[1]);
    }
    NQWnd* parentWidget = qdCurrentParentWnd;
    if (!parentWidget && parent)
        parentWidget = static_cast<NQWnd*>(parent->handle);
    if (parentWidget)
        parentWidget->AddChild(w);
    w->SetOwner(parentWidget);
    e->handle = w;
    qdWndLookupInsert(e, &w->m_list);
    return 0;
}

int ClassSetNaturalSize(Ihandle* e)
{
    qdMatrixData* d = Find(e);
    int width = 0, height = 0;
    qdGetUserSize(e, &width, &height);
    if (d) {
        const NQiupMatrix* w = d->widget;
        const NQListBox& list = w->m_list;
        const double border = list.GetBorderWidth();
        if (width == 0) {
            double sum = 0;
            const int last = std::min(w->m_numcolvisible, list.GetColumnCount() - 1);
            for (int c = 0; c <= last; ++c)
                sum += list.GetColumnWidth(c);
            sum += list.GetScrollBarSize() + 2 * (border + w->m_marginx);
            width = qdSat(sum);
        }
        if (height == 0) {
            const int wanted = std::max(w->m_numlinvisible, 0);
            const int existing = std::min(wanted, list.GetRowCount());
            double sum = static_cast<double>(wanted - existing) * w->m_lineheight;
            for (int l = 0; l < existing; ++l)
                sum += list.GetRowHeight(l);
            sum += list.m_headerheight + list.m_spacing + 2 * (border + w->m_marginy);
            height = qdSat(sum);
        }
    }
    iupSetNaturalWidth(e, width);
    iupSetNaturalHeight(e, height);
    return 3;
}

int ClassSetCurrentSize(Ihandle* e, int width, int height)
{
    iupSetCurrentWidth(e, width);
    iupSetCurrentHeight(e, height);
    return 0;
}

void ClassSetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdPlaceClassWidget(e);
}

int MarkMode(const char* value, int current)
{
    static const char* const kModes[] = {"NO", "COL", "LIN", "CELL"};
    for (int i = 0; i < 4; ++i)
        if (value && strcmp(value, kModes[i]) == 0)
            return i;
    return current;
}

// Long: one row per attribute name, in the order they are matched.
void ClassSetAttr(Ihandle* e, const char* name, const char* value)
{
    qdMatrixData* d = name ? Find(e) : nullptr;
    if (!d) {
        iupCpiDefaultSetAttr(e, name, value);
        return;
    }
    NQiupMatrix* w = d->widget;
    int n = 0, k = 0;
    if (strcmp(name, "NUMCOL") == 0) {
        if (qdReadInt(value, &n))
            SetNumCol(w, n);
    } else if (strcmp(name, "NUMLIN") == 0) {
        if (qdReadInt(value, &n))
            GrowLines(w, n);
    } else if (strcmp(name, "NUMCOL_VISIBLE") == 0) {
        if (qdReadInt(value, &n))
            w->m_numcolvisible = n;
    } else if (strcmp(name, "NUMLIN_VISIBLE") == 0) {
        if (qdReadInt(value, &n)) {
            w->m_numlinvisible = n;
            GrowLines(w, n);
        }
    } else if (strcmp(name, "ADDCOL") == 0) {
        // A new column goes after the line-title column at the earliest.
        if (qdReadInt(value, &n) && n >= 0)
            w->m_list.InsertColumn(-1, std::clamp(n, 1, w->m_list.GetColumnCount()), nullptr);
    } else if (strcmp(name, "DELCOL") == 0) {
        if (ReadCountedIndex(value, &n, &k))
            DeleteColumns(d, n, k);
    } else if (strcmp(name, "ADDLIN") == 0) {
        if (qdReadInt(value, &n))
            AddLine(w);
    } else if (strcmp(name, "DELLIN") == 0) {
        if (ReadCountedIndex(value, &n, &k))
            DeleteLines(d, n, k);
    } else if (strcmp(name, "MARKED") == 0) {
        SetMarked(d, value);
    } else if (strcmp(name, "MARK_MODE") == 0) {
        d->markmode = MarkMode(value, d->markmode);
    } else if (strcmp(name, "FGCOLOR") == 0) {
        qdParseColor(value, w->m_fgcolor);
    } else if (strcmp(name, "BGCOLOR") == 0) {
        qdParseColor(value, w->m_bgcolor);
    } else if (strcmp(name, "VSCROLLVISIBILITY") == 0) {
        if (value && strcmp(value, "YES") == 0)
            w->m_list.m_flags |= WF_VSCROLL_ALWAYS;
        else
            w->m_list.m_flags &= ~WF_VSCROLL_ALWAYS;
    } else if (!SetNumberedAttr(d, name, value)) {
        iupCpiDefaultSetAttr(e, name, value);
    }
}

char* CellText(NQWnd* cell)
{
    const char* text = nullptr;
    if (!cell || cell->GetProperty(PROP_TEXT, &text) != PT_STRING)
        return nullptr;
    return const_cast<char*>(text);
}

char* ClassGetAttr(Ihandle* e, const char* name)
{
    if (!name || !e || !e->handle)
        return nullptr;
    qdMatrixData* d = Find(e);
    if (!d)
        return iupCpiDefaultGetAttr(e, name);
    NQiupMatrix* w = d->widget;
    int line = 0, column = 0;
    if (ReadCellName(name, &line, &column, false) && line != 0 && column != 0)
        return line > 0 && column > 0 ? CellText(w->Cell(line - 1, column)) : nullptr;
    if (strcmp(name, "VALUE") == 0)
        return CellText(w->Cell(d->line, d->column));
    if (strcmp(name, "MARKED") == 0)
        return GetMarked(d);
    if (strcmp(name, "NUMLIN") == 0) {
        static char lines[16];
        snprintf(lines, sizeof lines, "%d", w->m_list.GetRowCount());
        return lines;
    }
    if (strcmp(name, "NUMCOL") == 0) {
        static char columns[16];
        snprintf(columns, sizeof columns, "%d", w->m_list.GetColumnCount());
        return columns;
    }
    return iupCpiDefaultGetAttr(e, name);
}

// ---- Clicks and editing ----------------------------------------------------------------

// A click on cell (line, column) from the content list.
void Click(qdMatrixData* d, int line, int column)
{
    Ihandle* e = d->element;
    MatrixWatch watch(d);
    NQiupMatrix* w = d->widget;
    if (w->m_editing && w->m_editor.IsVisible()) {
        w->SetFocus();
        if (!watch.Alive())
            return;
    }
    if (auto leave = qdCallbackAs<CellCbFn>(e, "LEAVEITEM_CB")) {
        int answer = leave(e, d->line + 1, d->column);
        if (answer == IUP_IGNORE || !watch.Alive())
            return;
    }
    if (!Mark(d, d->line, d->column, false))
        return;
    d->line = std::max(line, 0);
    d->column = std::max(column, 1);
    if (!Mark(d, d->line, d->column, true))
        return;
    const int l = d->line, c = d->column;
    if (auto enter = qdCallbackAs<CellCbFn>(e, "ENTERITEM_CB")) {
        enter(e, l + 1, c);
        if (!watch.Alive())
            return;
    }
    if (auto click = qdCallbackAs<ClickCbFn>(e, "CLICK_CB")) {
        char status[] = "     ";
        click(e, l + 1, c, status);
    }
}

void Edit(qdMatrixData* d)
{
    Ihandle* e = d->element;
    MatrixWatch watch(d);
    if (d->line < 0 || d->column < 1)
        return;
    if (auto edition = qdCallbackAs<EditionCbFn>(e, "EDITION_CB")) {
        int answer = edition(e, d->line + 1, d->column, 1);
        if (answer == IUP_IGNORE || !watch.Alive())
            return;
    }
    NQiupMatrix* w = d->widget;
    NQWnd* cell = w->Cell(d->line, d->column);
    if (!w->IsTextCell(cell))
        return;
    w->m_editor.SetPosition(cell->m_pos[0], cell->m_pos[1]);
    w->m_editor.SetSize(cell->m_size[0], cell->m_size[1]);
    w->m_editor.Show(true);
    w->m_editor.SetText(static_cast<NQLabel*>(cell)->m_text->GetText());
    w->m_editing = cell;
    // The old holder of the focus may destroy the matrix as it loses it.
    w->m_editor.SetFocus();
    if (watch.Alive())
        w->AddChild(&w->m_editor);
}

}  // namespace

// ---- The widget ------------------------------------------------------------------------------

NQiupMatrix::NQiupMatrix(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent), m_list(this, this), m_editor(nullptr, this, nullptr),
      m_lineheight(qdMetrics.charheight)
{
    Show(true);
    m_editor.Show(false);
    const float bg[4] = {0.6f, 0.6f, 0.6f, 1}, fg[4] = {0.4f, 0.4f, 0.4f, 1};
    Linear(bg, m_bgcolor);
    Linear(fg, m_fgcolor);
    int32_t blend = 33, orientation = 0;
    m_editor.SetProperty(PROP_MATERIAL_FLAGS, &blend);
    float colour[4];
    Linear(qdTextColor, colour);
    m_editor.SetTextColor(colour);
    qdParseColor(qdBorderColor, colour);
    m_editor.SetBorderColor(colour);
    qdParseColor(qdBoxColor, colour);
    m_editor.SetBoxColor(colour);
    qdParseColor(qdHoverBoxColor, colour);
    m_editor.SetActiveBoxColor(colour);
    m_list.m_flags &= ~WF_BORDER;
    float clear[4] = {0, 0, 0, 0};
    WndFloats record{clear};
    m_list.SetProperty(PROP_BACKCOLOR, &record);
    m_list.SetProperty(PROP_ORIENTATION, &orientation);
    m_list.SetProperty(PROP_MATERIAL_FLAGS, &blend);
}

NQiupMatrix::~NQiupMatrix()
{
    // The rows go first, so the labels deleted below have no row to leave.
    m_list.RemoveAllRows();
    for (NQWnd* label : m_labels)
        delete label;
    m_labels.clear();
    auto embedded = std::move(m_embedded);
    m_embedded.clear();
    for (auto& [target, entry] : embedded) {
        entry.first->observer = nullptr;
        entry.first->owner = nullptr;
    }
    m_cellcolors.clear();
}

void NQiupMatrix::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    m_list.SetPosition(x, y);
}

void NQiupMatrix::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    m_list.NQListBox::SetSize(width, height);
}

CmdTarget* NQiupMatrix::SetFocus()
{
    return m_list.CmdTarget::SetFocus();
}

// An embedded widget deleted under the matrix leaves its cell empty.
void NQiupMatrix::OnTargetDestroyed(CmdTarget* target)
{
    auto it = m_embedded.find(target);
    if (it == m_embedded.end())
        return;
    NQWnd* widget = it->second.first;
    m_embedded.erase(it);
    m_cellcolors.erase(widget);
    // Deleted as a child of the list, it has left its cell already: a
    // search of every cell for each would make tearing a matrix down
    // quadratic in its embedded elements.
    if (m_list.LastForgotten() != widget) {
        for (int r = 0; r < m_list.GetRowCount(); ++r)
            for (int c = 0; c < m_list.GetColumnCount(); ++c)
                if (m_list.m_arrayofitemptrs[r].m_items[c] == widget) {
                    m_list.m_arrayofitemptrs[r].m_items[c] = nullptr;
                    m_list.m_dirty = 1;
                }
    }
    if (m_editing == widget)
        CloseEditor(this);
}

int NQiupMatrix::OnKey(int key, int down, uint32_t mods)
{
    Ihandle* e = m_data ? m_data->element : nullptr;
    if (down) {
        if (auto any = qdCallbackAs<IntCbFn>(e, "K_ANY")) {
            CmdTargetWatch self(this);
            int answer = any(e, key);
            if (answer != IUP_CONTINUE || !self.Alive())
                return answer;
        }
    }
    return NQWnd::OnKey(key, down, mods);
}

int NQiupMatrix::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    Ihandle* e = m_data ? m_data->element : nullptr;
    if (CmdTarget::capture == static_cast<CmdTarget*>(this) && qdCallButtonCb(e, this, buttons, flags, true, x, y))
        return 1;
    return NQWnd::OnMouseButton(buttons, flags, x, y);
}

void NQiupMatrix::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    if (code >= CMD_PAN_BEGIN && code <= CMD_PAN_END) {
        NQWnd::OnCommand(id, code, a, b);
        return;
    }
    if (id == m_list.id) {
        ListCommand(code, a);
        return;
    }
    if (id == m_editor.id) {
        EditorCommand(id, code, a, b);
        return;
    }
    if (NQWnd* cell = m_list.FindCellById(id)) {
        CellCommand(cell, code, a);
        return;
    }
    NQWnd::OnCommand(id, code, a, b);
}

void NQiupMatrix::ListCommand(int code, CmdArg a)
{
    qdMatrixData* d = m_data;
    Ihandle* e = d ? d->element : nullptr;
    if (!e)
        return;
    const int64_t argument = a.Int();
    switch (code) {
    case CMD_ROW_CLICK:
    case CMD_ROW_RCLICK:
        Click(d, static_cast<int>(argument & 0xFFFF), static_cast<int>((argument >> 16) & 0xFFFF));
        return;
    case CMD_ROW_DCLICK:
        Edit(d);
        return;
    case CMD_ROW_BUTTON:
        if (auto click = qdCallbackAs<ClickCbFn>(e, "CLICK_CB")) {
            char status[] = "     ";
            click(e, 0, static_cast<int>(std::clamp<int64_t>(argument, INT32_MIN, INT32_MAX)), status);
        }
        return;
    case CMD_ROW_DRAG:
        if (auto drag = qdCallbackAs<IntCbFn>(e, "BEGINDRAG_CB"))
            drag(e, static_cast<int>(std::clamp<int64_t>(argument, INT32_MIN, INT32_MAX)));
        return;
    case 170:
    case 171:
    case 172:
        qdCallButtonCb(e, this, static_cast<uint32_t>(argument), GetInputStateFlags(), false, 0, 0);
        return;
    default:
        return;
    }
}

void NQiupMatrix::EditorCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    auto copyText = [this] {
        if (m_editing && IsTextCell(m_editing))
            static_cast<NQLabel*>(m_editing)->m_text->SetText(m_editor.GetText());
    };
    switch (code) {
    case CMD_ENTER:
        copyText();
        CloseEditor(this);
        SetFocus();
        return;
    case CMD_ESCAPE:
        // Closed before the focus moves: the editor's focus loss would
        // otherwise keep the text Escape drops.
        CloseEditor(this);
        SetFocus();
        return;
    case CMD_EDIT_LEAVE:
        if (m_editing) {
            copyText();
            CloseEditor(this);
        }
        return;
    default:
        NQWnd::OnCommand(id, code, a, b);
    }
}

void NQiupMatrix::CellCommand(NQWnd* cell, int code, CmdArg)
{
    qdMatrixData* d = m_data;
    Ihandle* e = d ? d->element : nullptr;
    if (!e)
        return;
    if (code == CMD_MOUSE_ENTER) {
        const float x = GetMouseX(), y = GetMouseY();
        bool over = !(m_flags & WF_DISABLED) && HitTest(x, y);
        auto move = qdCallbackAs<CellCbFn>(e, "MOUSEMOVE_CB");
        if (!move || !(over || CmdTarget::capture == static_cast<CmdTarget*>(this)))
            return;
        int line = m_list.RowFromPoint(x, y);
        if (line < 0)
            return;
        move(e, line + 1, m_list.ColumnFromPoint(line, x, y));
        return;
    }
    auto it = m_embedded.find(cell);
    Ihandle* element = it == m_embedded.end() ? nullptr : it->second.second;
    if (element && qdIsValidHandle(element) &&
        (iupIsType(element, IUP_TYPE_TOGGLE) || iupIsType(element, IUP_TYPE_BUTTON)))
        qdButtonCommand(element, cell, code);
}

// ---- Registration and cell-attribute functions --------------------------------------------

qdMatrixData* qdMatrixDataOf(Ihandle* e)
{
    qdMatrixData* d = Find(e);
    if (!d && e)
        LogOrPrintf("matrix: element %p has no matrix record\n", static_cast<void*>(e));
    return d;
}

void IupMatrixOpen()
{
    iupCpiCreateClass("matrix", "n", {
        {"SETNATURALSIZE", iupCpiMethod(ClassSetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(ClassSetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(ClassSetPosition)},
        {"CREATE", iupCpiMethod(ClassCreate)},
        {"DESTROY", iupCpiMethod(ClassDestroy)},
        {"MAP", iupCpiMethod(ClassMap)},
        {"SETATTR", iupCpiMethod(ClassSetAttr)},
        {"GETATTR", iupCpiMethod(ClassGetAttr)},
    });
}

Ihandle* IupMatrix(const char* action)
{
    return IupCreatep("matrix", const_cast<char*>(action), nullptr);
}

namespace {

// "%s%d:%d" with "*" for a line or column of -1 when stars are asked for;
// false when it does not fit.
bool CellAttributeName(char* buffer, size_t size, const char* name, int line, int column, bool stars)
{
    char l[16] = "*", c[16] = "*";
    if (!stars || line != -1)
        snprintf(l, sizeof l, "%d", line);
    if (!stars || column != -1)
        snprintf(c, sizeof c, "%d", column);
    int n = snprintf(buffer, size, "%s%s:%s", name ? name : "", l, c);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        LogOrPrintf("matrix: cell attribute name \"%s\" too long; ignored\n", name ? name : "");
        return false;
    }
    return true;
}

}  // namespace

void IupMatSetAttribute(Ihandle* e, const char* name, int line, int column, const char* value)
{
    char attribute[56];
    if (e && CellAttributeName(attribute, sizeof attribute, name, line, column, true))
        iupCpiSetAttr(e, attribute, value);
}

void IupMatStoreAttribute(Ihandle* e, const char* name, int line, int column, const char* value)
{
    char attribute[56];
    if (e && CellAttributeName(attribute, sizeof attribute, name, line, column, true))
        IupStoreAttribute(e, attribute, value);
}

char* IupMatGetAttribute(Ihandle* e, const char* name, int line, int column)
{
    char attribute[64];
    if (!e || !CellAttributeName(attribute, sizeof attribute, name, line, column, false))
        return nullptr;
    return IupGetAttribute(e, attribute);
}

int IupMatGetInt(Ihandle* e, const char* name, int line, int column)
{
    char attribute[64];
    if (!e || !CellAttributeName(attribute, sizeof attribute, name, line, column, false))
        return 0;
    return IupGetInt(e, attribute);
}

float IupMatGetFloat(Ihandle* e, const char* name, int line, int column)
{
    char attribute[64];
    if (!e || !CellAttributeName(attribute, sizeof attribute, name, line, column, false))
        return 0;
    return IupGetFloat(e, attribute);
}

void IupMatSetfAttribute(Ihandle* e, const char* name, int line, int column, const char* format, ...)
{
    static char value[1024];
    va_list args;
    value[0] = '\0';
    va_start(args, format);
    if (format)
        vsnprintf(value, sizeof value, format, args);
    va_end(args);
    char attribute[56];
    if (e && CellAttributeName(attribute, sizeof attribute, name, line, column, true))
        IupStoreAttribute(e, attribute, value);
}
