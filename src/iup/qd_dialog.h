// GiupDialog: the widget of a dialog element. A GDialog that draws its own
// decoration, can be moved and resized with the mouse, can be placed as a
// flat panel in the 3D scene, and turns its events and its children's owner
// commands into the dialog callbacks (qd_dialog.cpp).
//
//   +-- b --------------------------------------------+
//   | title bar (t high): title text ........ [x]     |  [x] close box
//   | menu bar (m high)                               |
//   | background: the children start at (b, b+t+m)   |
//   +-------------------------------------------------+
//
// Style bits (the mapping builds the word): 0x20 bordered, 0x10000 close
// box wanted, 0x80000 resizable, 0x100000 plain child panel, 0x200000 child
// dialog with decoration, 0x400000 decorated top-level dialog, WF_MODAL,
// WF_TOPMOST, 0x80000000 the element has BEGINPAN_CB.
//   title bar    0x400000, or 0x200000 with 0x20
//   close box    a title bar and 0x10000
//   frame pieces 6 with a title bar, else 5, when any of 0x20, 0x80000,
//                0x400000; else 1 (a disabled background) with 0x100000;
//                else none. Pieces are not children: the dialog places,
//                draws and hit-tests them itself.
//   border b     4 resizable, else 2 with 0x20 or 0x400000, else 0
//
// The menu bar and the close box are children of the dialog (so the window
// manager's pointer routing reaches them before the dialog), owned by it.
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nq/nqiface/gdialog.h"

class CTextDraw;
class NQButton;
class NQIcon;
struct Matrix4;

// Where a dialog in 3D mode 2 is attached: its world transform, false while
// the object is not placed (the dialog is then not drawn that frame).
class QDReference3D {
public:
    virtual bool WorldTransform(Matrix4* out) = 0;

protected:
    ~QDReference3D() = default;
};

// The transforms the client game layer keeps for dialogs in the 3D scene:
// mode 3 draws under the camera transform, mode 2 without a reference
// object under the world-panel transform. Identity until the client sets
// them.
Matrix4& qdDialogCameraTransform();
Matrix4& qdDialogPanelTransform();

class GiupDialog : public GDialog {
public:
    enum Piece { PIECE_BACKGROUND, PIECE_TITLE, PIECE_TOP, PIECE_RIGHT, PIECE_BOTTOM, PIECE_LEFT, PIECE_COUNT };

    GiupDialog(const char* title, uint32_t style, NQWnd* menu, CmdTarget* owner, NQWnd* parent, float titleheight);
    ~GiupDialog() override;

    void Draw(NQGL* gl) override;
    void UpdateClipRects() override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnHide() override;
    CmdTarget* SetFocus() override;

    // The frame piece, or null when the dialog has none of that kind.
    NQIcon* GetPiece(Piece piece) const;
    int PieceCount() const { return m_piececount; }
    bool HasTitleBar() const { return m_titlebar; }
    // b, t (0 without a title bar) and m (0 without a menu bar); the layout
    // and the size write-back take b on every side and t + m above.
    float BorderWidth() const { return m_border; }
    float BorderHeight() const { return m_border; }
    float TitleBarHeight() const { return m_titlebar ? m_titleheight : 0; }
    float MenuBarHeight() const { return m_menu ? m_titleheight + 4 : 0; }
    float CaptionHeight() const { return TitleBarHeight() + MenuBarHeight(); }

    // The orientation and scale as they are drawn: the base rotation that
    // turns +z into -y times the given quaternion, and y mirrored.
    void DrawnOrientation(float* q) const;
    void DrawnScale(float* s) const;

    // The 3D placement as scripts give it (the drawing applies the base
    // rotation and mirrors y).
    int m_3dmode = 0;                           // 0 flat, 1 to 3 in the scene
    float m_3dposition[3] = {0, 0, 0};
    float m_3dorientation[4] = {0, 0, 0, 1};    // quaternion x y z w
    float m_3dscale[3] = {1, 1, 1};
    float m_3danchoroffset[3] = {0, 0, 0};
    int m_3dalignment = 0;   // 0 centre, 1 top, 2 bottom, 3 left, 4 right, 5 NE, 6 SE, 7 NW, 8 SW
    float m_popup3d = 0;                        // POPUP3D: drawn this much nearer along -z
    QDReference3D* m_3dreference = nullptr;     // not owned

    std::string m_title;
    uint32_t m_style;
    // The menu bar: its menu element owns it and may be destroyed first.
    CmdTargetRef<NQWnd> m_menu;
    CTextDraw* m_titletext;     // owned; child of the title-bar piece
    NQButton* m_closebox;       // owned
    float m_clientoffset[2];    // (b, b + t + m): where the children start

private:
    bool FindEdge(float x, float y, int* mode);
    void PlacePieces();
    void DragTo(float x, float y);
    bool PushPlacement(NQGL* gl);

    NQIcon* m_pieces[PIECE_COUNT] = {};
    int m_piececount = 0;
    bool m_titlebar = false;
    float m_border = 0;
    float m_titleheight;
    int m_dragmode = 0;          // 0 moving, else edge bits 1 top, 2 right, 4 bottom, 8 left
    float m_grab[2] = {0, 0};
    float m_grabrect[4] = {0, 0, 0, 0};   // x, y, w, h at the grab
};

// ACTION of the button named by the dialog's DEFAULTENTER or DEFAULTESC:
// 0 when there is none or it answered IUP_CONTINUE, -1 for IUP_IGNORE, 1
// otherwise (after closing the dialog on IUP_CLOSE).
int qdCallDefaultButton(NQWnd* dialog, const char* attribute);
