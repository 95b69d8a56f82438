// The matrix element's widget and record, shared by qd_matrix.cpp and the
// tests that look inside a mapped matrix. Nothing else includes it.
//
//   NQiupMatrix   the element's widget; it owns the content list (column 0
//                 the line titles, data columns 1..n), the cell editor, the
//                 text cells (NQLabel) it made, and the cell colours
//   qdMatrixData  the element's record: element, widget, current cell and
//                 mark mode; kept under MATRIX_DATA and in a registry keyed
//                 by the element (the registry is what the driver trusts:
//                 a script can overwrite attributes)
//
// A line's mark flag is the list row's data word. A cell holds a label the
// matrix owns or the widget of an embedded element (a child of the matrix
// element); the matrix watches embedded widgets (CmdTargetObserver), so a
// widget deleted under it (the element destroyed or unmapped by a script)
// leaves an empty cell, never a dangling one. Game thread only.
#pragma once

#include <array>
#include <map>
#include <set>

#include "iup/iup.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqlistbox.h"

class NQiupMatrix;

struct qdMatrixData {
    char empty[1] = {0};          // MATRIX_DATA read as text gives ""
    Ihandle* element = nullptr;
    NQiupMatrix* widget = nullptr;
    int line = -1;                // current cell, 0-based line; -1 before the first click
    int column = -1;
    int markmode = 0;             // 0 NO, 1 COL, 2 LIN, 3 CELL
};

// Lines are bounded so that a line index fits the 16 bits the content list
// gives it in its row commands, and a script's huge count stays small.
constexpr int kMatrixMaxLines = 65536;

class NQiupMatrix : public NQWnd, public CmdTargetObserver {
public:
    NQiupMatrix(CmdTarget* owner, NQWnd* parent);
    ~NQiupMatrix() override;

    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    CmdTarget* SetFocus() override;
    void OnTargetDestroyed(CmdTarget* target) override;

    // The cell's widget, null when empty or out of range.
    NQWnd* Cell(int line, int column) const { return m_list.GetCell(line, column); }
    bool IsTextCell(const NQWnd* cell) const { return cell && m_labels.count(const_cast<NQWnd*>(cell)) != 0; }
    bool Marked(int line) const { return m_list.GetRowData(line) != 0; }
    bool Editing() const { return m_editing != nullptr; }

    NQListBox m_list;
    NQEdit m_editor;
    NQWnd* m_editing = nullptr;                   // the cell being edited
    int m_numcolvisible = 4;
    int m_numlinvisible = 3;
    float m_lineheight;
    float m_bgcolor[4];                           // linear RGBA
    float m_fgcolor[4];
    float m_marginx = 0, m_marginy = 0;
    std::map<NQWnd*, std::array<float, 4>> m_cellcolors;
    qdMatrixData* m_data = nullptr;

    std::set<NQWnd*> m_labels;                    // text cells, owned
    std::map<CmdTarget*, std::pair<NQWnd*, Ihandle*>> m_embedded;   // widget -> (widget, element)

private:
    void ListCommand(int code, CmdArg a);
    void EditorCommand(uint64_t id, int code, CmdArg a, CmdArg b);
    void CellCommand(NQWnd* cell, int code, CmdArg a);
};

// The record of a matrix element; null (logged) when e is none.
qdMatrixData* qdMatrixDataOf(Ihandle* e);
