// Fuzzes the matrix element's attributes with arbitrary names and values.
// Input: a text cut at its first NUL, one step a line:
//   NAME=VALUE   IupSetAttribute (a line without '=' removes NAME)
//   !c L C       a click on line index L, column C from the content list
//   !d           a double click (editing); !e Enter, !x Escape, !l focus
//                lost on the editor
// The matrix is mapped in a dialog; the button "(iupluaauto 1)" and the
// matrix itself "(iupluaauto 2)" can be named by cells.
//  - Every step ends without a fault.
//  - Lines never pass kMatrixMaxLines, columns never the list's limit.
//  - Every cell (of the first 64 x 64) is a text cell of the matrix or
//    the widget of a live element embedded in it; none holds the matrix.
#include <cstdint>
#include <cstdio>
#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qd_matrix.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;

void CheckCells(Ihandle* m)
{
    NQiupMatrix* w = qdMatrixDataOf(m)->widget;
    NQListBox& list = w->m_list;
    Check(list.GetRowCount() <= kMatrixMaxLines, "lines within the bound");
    Check(list.GetColumnCount() <= kMaxListColumns, "columns within the bound");
    for (int l = 0; l < list.GetRowCount() && l < 64; ++l)
        for (int c = 0; c < list.GetColumnCount() && c < 64; ++c) {
            NQWnd* cell = w->Cell(l, c);
            if (!cell || w->IsTextCell(cell))
                continue;
            auto it = w->m_embedded.find(cell);
            Check(it != w->m_embedded.end(), "a cell is a text cell or an embedded widget");
            Ihandle* element = it->second.second;
            Check(qdIsValidHandle(element) && element->handle == cell, "an embedded element is live and mapped");
            Check(element->parent == m && element != m, "an embedded element is the matrix's child");
        }
}

void Step(Ihandle* m, const std::string& line)
{
    NQiupMatrix* w = qdMatrixDataOf(m)->widget;
    if (line.size() >= 2 && line[0] == '!') {
        int a = 0, b = 0;
        switch (line[1]) {
        case 'c':
            if (sscanf(line.c_str() + 2, "%6d %6d", &a, &b) == 2 && a >= 0 && b >= 0)
                w->OnCommand(w->m_list.id, CMD_ROW_CLICK, int64_t(a & 0xFFFF) | int64_t(b & 0xFFFF) << 16);
            break;
        case 'd': w->OnCommand(w->m_list.id, CMD_ROW_DCLICK, 0); break;
        case 'e': w->OnCommand(w->m_editor.id, CMD_ENTER); break;
        case 'x': w->OnCommand(w->m_editor.id, CMD_ESCAPE); break;
        case 'l': w->OnCommand(w->m_editor.id, CMD_EDIT_LEAVE); break;
        default: break;
        }
        return;
    }
    size_t equals = line.find('=');
    std::string name = line.substr(0, equals);
    if (name.empty())
        return;
    if (equals == std::string::npos)
        IupSetAttribute(m, name.c_str(), nullptr);
    else
        IupStoreAttribute(m, name.c_str(), line.c_str() + equals + 1);
    (void)IupGetAttribute(m, name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    fuzztext::SilenceGameLog();
    std::string text = fuzztext::TextUpToNul(data, size);
    qdCreateRegistries();
    IupOpen();
    IupMatrixOpen();
    Ihandle* m = IupMatrix(nullptr);
    Ihandle* button = IupButton("Fire", nullptr);
    IupSetHandle("(iupluaauto 1)", button);
    IupSetHandle("(iupluaauto 2)", m);
    Ihandle* dialog = IupDialog(m);
    IupMap(dialog);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Step(m, text.substr(start, end - start));
        CheckCells(m);
        start = end + 1;
    }
    (void)IupGetAttribute(m, "MARKED");
    IupDestroy(dialog);
    if (qdIsValidHandle(button))
        IupDestroy(button);
    IupClose();
    qdFreeRegistries();
    return 0;
}
