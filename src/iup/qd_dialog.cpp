// The dialog element's widget (see qd_dialog.h): decoration, moving and
// resizing with the mouse, placement in the 3D scene, and the dialog
// callbacks: CLOSE_CB, HIDE_CB, GETFOCUS_CB, KILLFOCUS_CB, K_ANY,
// ENTERWINDOW_CB, LEAVEWINDOW_CB, the pan callbacks and the default buttons
// DEFAULTENTER and DEFAULTESC.
//
// Drag states of the mouse (the dialog holds the capture while dragging):
//
//   idle --button-1 press on the title bar--> moving (mode 0)
//   idle --button-1 press on an edge (resizable)--> resizing (edge bits)
//   moving/resizing --pointer move--> the rectangle follows the travel
//                                     since the grab
//   moving/resizing --button-1 release--> idle (capture released)
#include "iup/qd_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

namespace {

using ElementFn = int (*)(Ihandle*);
using ElementIntFn = int (*)(Ihandle*, int);
using ElementHandleFn = int (*)(Ihandle*, Ihandle*);
using PanFn = int (*)(Ihandle*, float, float, float, float);

// OnKey sorts presses by these codes: RETURN, CONFIRM and JOYA run the DEFAULTENTER button, while
// ESCAPE and JOYB run DEFAULTESC.
enum : int { KEY_RETURN = 13, KEY_ESCAPE = 27, KEY_CONFIRM = 7959, KEY_JOYA = 8032, KEY_JOYB = 8033 };
// K_ANY's answer that hands the key to the widget base (hot keys, parent).
constexpr int kKeyToBase = -6;
// Pointer travel within this many pixels of an edge's end adds the
// neighbouring edge (a corner drag).
constexpr float kCornerReach = 10;

// Gives the callback's answer, or IUP_DEFAULT when the element has no callback of that name.
// OnCommand uses it for a menu item's ACTION and for CLOSE_CB.
int Raise(Ihandle* e, const char* name)
{
    auto cb = qdCallbackAs<ElementFn>(e, name);
    return cb ? cb(e) : IUP_DEFAULT;
}

// If any of these style bits is set, the constructor builds a full frame: a background, four edge
// pieces, and a title piece when there is a title bar.
uint32_t BorderStyles() { return 0x20 | 0x80000 | 0x400000; }

// Each piece first takes qdBorderColor; a non-null colour is then applied over it. The edges pass
// null, so they keep the border colour. The dialog owns every piece and deletes it in its
// destructor.
NQIcon* MakePiece(const char* colour)
{
    auto* piece = new NQIcon(nullptr, nullptr, nullptr);
    qdApplyColor(piece, qdBorderColor);
    if (colour)
        qdApplyColor(piece, colour);
    return piece;
}

// Pieces this style lacks are null and are skipped. Negative sizes are clamped to zero, as happens
// for a dialog smaller than its own frame.
void Place(NQWnd* w, float x, float y, float width, float height)
{
    if (!w)
        return;
    w->SetPosition(x, y);
    w->SetSize(std::max(width, 0.0f), std::max(height, 0.0f));
}

}  // namespace

// An identity matrix built on the first call and returned by reference, so callers can overwrite
// it. PushPlacement uses it in 3D mode 3, with its rotation part transposed.
Matrix4& qdDialogCameraTransform()
{
    static Matrix4 m = [] {
        Matrix4 identity;
        Matrix4Identity(&identity);
        return identity;
    }();
    return m;
}

// The placement PushPlacement uses in 3D mode 2 when the dialog has no reference object.
Matrix4& qdDialogPanelTransform()
{
    static Matrix4 m = [] {
        Matrix4 identity;
        Matrix4Identity(&identity);
        return identity;
    }();
    return m;
}

// ---- Construction -------------------------------------------------------------------

GiupDialog::GiupDialog(const char* title, uint32_t style, NQWnd* menu, CmdTarget* owner, NQWnd* parent,
                       float titleheight)
    : GDialog(owner, parent), m_title(title ? title : ""), m_style(style), m_menu(menu), m_titletext(nullptr),
      m_closebox(nullptr), m_clientoffset{0, 0}, m_titleheight(titleheight)
{
    // The style bits are also set as widget flags, in addition to the flags it already has.
    SetFlags(m_flags | style);
    // m_titlebar depends only on the style. It decides whether the title piece, the title text and
    // the close box exist.
    m_titlebar = (style & 0x400000) || ((style & 0x200000) && (style & 0x20));
    // The border width is 4, 2 or 0 depending on the style. The corner and size rules in FindEdge
    // and DragTo use this width.
    m_border = (style & 0x80000) ? 4.0f : (style & (0x20 | 0x400000)) ? 2.0f : 0.0f;
    if (style & BorderStyles()) {
        m_pieces[PIECE_BACKGROUND] = MakePiece(qdDialogFrameColor);
        if (m_titlebar)
            m_pieces[PIECE_TITLE] = MakePiece(qdCaptionColor);
        for (int p = PIECE_TOP; p <= PIECE_LEFT; ++p)
            m_pieces[p] = MakePiece(nullptr);
        m_piececount = m_titlebar ? 6 : 5;
    } else if (style & 0x100000) {
        m_pieces[PIECE_BACKGROUND] = MakePiece(qdDialogFrameColor);
        m_pieces[PIECE_BACKGROUND]->Disable(true);
        m_piececount = 1;
    }
    if (m_titlebar) {
        m_titletext = new CTextDraw(m_title.c_str(), nullptr, m_pieces[PIECE_TITLE], 0, 0, 0, titleheight);
        m_titletext->SetColor(qdCaptionTextColor);
    }
    // The menu bar becomes a child and is owned by this dialog. The destructor only detaches it;
    // it does not delete it.
    if (m_menu) {
        AddChild(m_menu);
        m_menu->SetOwner(this);
    }
    // A close box exists only together with a title bar. It is a square button, as wide as the
    // title bar is high, that takes no focus. Its clicks reach OnCommand as CMD_CLICK carrying its
    // id.
    if (m_titlebar && (style & 0x10000)) {
        m_closebox = new NQButton("x", this, this);
        m_closebox->SetFlags(m_closebox->m_flags & ~WF_FOCUSABLE);
        m_closebox->SetFontSize(titleheight);
        m_closebox->SetSize(titleheight, titleheight);
    }
    // The client area starts inside the border, below the title bar and the menu bar. For example,
    // border 2, title 18 and no menu height give the offset (2, 20).
    m_clientoffset[0] = m_border;
    m_clientoffset[1] = m_border + TitleBarHeight() + MenuBarHeight();
}

GiupDialog::~GiupDialog()
{
    // The menu bar belongs to its menu element, whose destruction deletes
    // it; here it is only let go.
    for (NQWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (c == m_menu) {
            RemoveChild(m_menu);
            break;
        }
    // The title text, the close box and all pieces are owned here. The piece slots are cleared
    // after each delete.
    delete m_titletext;
    delete m_closebox;
    for (NQIcon*& piece : m_pieces) {
        delete piece;
        piece = nullptr;
    }
}

// An index outside 0 to PIECE_COUNT-1 gives null.
NQIcon* GiupDialog::GetPiece(Piece piece) const
{
    return piece >= 0 && piece < PIECE_COUNT ? m_pieces[piece] : nullptr;
}

// ---- Geometry -------------------------------------------------------------------------

void GiupDialog::PlacePieces()
{
    // The title and its text sit inside the border at the top, with the menu below them and the
    // close box at the title's right end. The background fills what remains. Each edge strip stops
    // b short at one end, so each corner is covered by exactly one strip. For example, with w=100
    // and b=4, the top strip spans x to x+96 and the right strip starts at x+96.
    float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    float b = m_border, t = TitleBarHeight(), m = MenuBarHeight();
    NQIcon** p = m_pieces;
    Place(p[PIECE_TITLE], x + b, y + b, w - 2 * b, t);
    Place(m_titletext, x + b, y + b, w - 2 * b, t);
    // The menu is placed only while it is still one of this dialog's children.
    bool menuChild = false;
    for (NQWnd* c = m_firstchild; c; c = c->m_nextsibling)
        menuChild = menuChild || c == m_menu;
    if (menuChild)
        Place(m_menu, x + b, y + b + t, w - 2 * b, m);
    Place(m_closebox, x + w - b - t, y + b, t, t);
    Place(p[PIECE_BACKGROUND], x + b, y + b + t + m, w - 2 * b, h - 2 * b - t - m);
    Place(p[PIECE_TOP], x, y, w - b, b);
    Place(p[PIECE_RIGHT], x + w - b, y, b, h - b);
    Place(p[PIECE_BOTTOM], x + b, y + h - b, w - b, b);
    Place(p[PIECE_LEFT], x, y + b, b, h - b);
}

// Moving the elements may run a script (a multiline tells where its text
// ends) that deletes this dialog.
void GiupDialog::SetPosition(float x, float y)
{
    // PlacePieces runs only if moving the children has not deleted the dialog.
    CmdTargetWatch self(this);
    NQWnd::SetPosition(x, y);
    if (self.Alive())
        PlacePieces();
}

void GiupDialog::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    PlacePieces();
}

void GiupDialog::UpdateClipRects()
{
    // The pieces are not children, so the base walk does not reach them and their clip rectangles
    // are updated here.
    for (NQIcon* piece : m_pieces)
        if (piece)
            piece->UpdateClipRects();
    NQWnd::UpdateClipRects();
}

// ---- Properties ------------------------------------------------------------------------

namespace {

// These property codes go to the background piece rather than to the dialog widget itself.
bool IsBackgroundCode(int code)
{
    return code == PROP_ORIENTATION || code == PROP_BACKCOLOR || code == PROP_IMAGE || code == PROP_MATERIAL_FLAGS;
}

}  // namespace

void GiupDialog::SetProperty(int code, const void* value)
{
    // Without a background piece, these codes fall through to NQWnd.
    if (IsBackgroundCode(code) && m_pieces[PIECE_BACKGROUND]) {
        m_pieces[PIECE_BACKGROUND]->SetProperty(code, value);
        return;
    }
    // VALUE is the title. A null value, or a null string, gives an empty title, and the title text
    // is updated when it exists.
    if (code == PROP_VALUE) {
        const char* text = value ? *static_cast<const char* const*>(value) : nullptr;
        m_title = text ? text : "";
        if (m_titletext)
            m_titletext->SetText(m_title.c_str());
        return;
    }
    NQWnd::SetProperty(code, value);
}

// Builds a base rotation from the vectors (0,-1,0) and (0,0,1), normalises it (skipped at zero
// length), and composes it with m_3dorientation. PushPlacement and the ray query both use this
// same rotation.
void GiupDialog::DrawnOrientation(float* q) const
{
    Quaternion base;
    QuatFromGVectors(&base, GVector{0, -1, 0}, GVector{0, 0, 1});
    float length = std::sqrt(QuatDot(base, base));
    if (length > 0)
        base = {base.x / length, base.y / length, base.z / length, base.w / length};
    const float* g = m_3dorientation;
    Quaternion drawn = QuatProduct(base, Quaternion{g[0], g[1], g[2], g[3]});
    q[0] = drawn.x, q[1] = drawn.y, q[2] = drawn.z, q[3] = drawn.w;
}

// The y scale is negated. GetProperty divides by these same signed factors, so the ray mapping
// stays the inverse of the drawing.
void GiupDialog::DrawnScale(float* s) const
{
    s[0] = m_3dscale[0];
    s[1] = -m_3dscale[1];
    s[2] = m_3dscale[2];
}

namespace {

// The alignment offset of a w by h panel.
void AlignmentOffset(int alignment, float w, float h, float* dx, float* dy)
{
    // Alignment indices 0 to 8 pick a factor pair; any other value uses index 7, which is no
    // offset. For example, alignment 0 on a 200 by 100 panel gives the offset (-100, -50).
    static const float kFactors[9][2] = {{-0.5f, -0.5f}, {-0.5f, 0}, {-0.5f, -1}, {0, -0.5f}, {-1, -0.5f},
                                         {-1, 0},        {-1, -1},   {0, 0},      {0, -1}};
    const float* f = alignment >= 0 && alignment < 9 ? kFactors[alignment] : kFactors[7];
    *dx = f[0] * w;
    *dy = f[1] * h;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int GiupDialog::GetProperty(int code, void* out)
{
    if (IsBackgroundCode(code) && m_pieces[PIECE_BACKGROUND])
        return m_pieces[PIECE_BACKGROUND]->GetProperty(code, out);
    // A dialog with WF_PAN_EVENTS answers 1 for PAN. Otherwise the base widget answers.
    if (code == PROP_PAN && (m_flags & WF_PAN_EVENTS)) {
        if (out)
            *static_cast<int32_t*>(out) = 1;
        return PT_INT;
    }
    // NOMOUSE is 1 in every 3D mode and 0 in mode 0.
    if (code == PROP_NOMOUSE) {
        if (out)
            *static_cast<int32_t*>(out) = m_3dmode != 0;
        return PT_INT;
    }
    if (code != PROP_RAY_TO_POINT)
        return NQWnd::GetProperty(code, out);
    // Modes 0 and 3 answer the ray query with the integer 0.
    if (m_3dmode == 0 || m_3dmode == 3) {
        if (out)
            *static_cast<int32_t*>(out) = 0;
        return PT_INT;
    }
    // Only mode 2 without a reference object computes a hit. values[0..2] hold the ray's direction
    // and values[3..5] its origin. The results overwrite them: panel x and y, the depth, then the
    // hit point.
    if (m_3dmode != 2 || m_3dreference || !out || !static_cast<WndFloats*>(out)->values)
        return PT_NONE;
    // The panel's plane: local axis i is row i of the drawn rotation.
    float* v = static_cast<WndFloats*>(out)->values;
    float q[4], s[3];
    DrawnOrientation(q);
    DrawnScale(s);
    Matrix3 r;
    QuatToMatrix3(&r, Quaternion{q[0], q[1], q[2], q[3]});
    const float* rows[3] = {&r.m[0], &r.m[3], &r.m[6]};
    const float* dir = v;
    const float* origin = v + 3;
    float centre[3];
    for (int i = 0; i < 3; ++i)
        centre[i] = m_3dposition[i] + m_3danchoroffset[0] * rows[0][i] + m_3danchoroffset[1] * rows[1][i] +
                    m_3danchoroffset[2] * rows[2][i];
    // The dot product with the plane normal is capped at -1e-6, so a ray parallel to the plane or
    // facing along the normal never divides by zero or a positive number. For example, a dot of
    // 0.3 becomes -1e-6, which gives a very large depth.
    float denominator = std::min(Dot(dir, rows[2]), -1e-6f);
    float toPlane[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    float depth = Dot(toPlane, rows[2]) / denominator;
    float hit[3] = {origin[0] + depth * dir[0], origin[1] + depth * dir[1], origin[2] + depth * dir[2]};
    float local[3] = {hit[0] - centre[0], hit[1] - centre[1], hit[2] - centre[2]};
    float ax = 0, ay = 0;
    AlignmentOffset(m_3dalignment, m_size[0], m_size[1], &ax, &ay);
    // The hit is projected onto the panel's axes and divided by the drawn scale, undoing the
    // drawing; the alignment offset is then removed. A zero scale gives 0 on that axis.
    v[0] = (s[0] != 0 ? Dot(local, rows[0]) / s[0] : 0) - ax;
    v[1] = (s[1] != 0 ? Dot(local, rows[1]) / s[1] : 0) - ay;
    v[2] = depth;
    memcpy(v + 3, hit, sizeof hit);
    return PT_RECORD;
}

// ---- Drawing ---------------------------------------------------------------------------

// Pushes the renderer's matrix and sets up the 3D placement; false (matrix
// popped again) when the reference object is not placed this frame.
bool GiupDialog::PushPlacement(NQGL* gl)
{
    // The matrix is pushed first. The failure path pops it here, and Draw pops it after a success.
    gl->PushMatrix();
    Matrix4 m;
    if (m_3dmode == 3) {
        m = qdDialogCameraTransform();
        float* e = m.m;
        // These swaps transpose the upper-left 3 by 3 of the sixteen values and leave the
        // translation as it is.
        std::swap(e[1], e[4]), std::swap(e[2], e[8]), std::swap(e[6], e[9]);
        gl->MultMatrix(&m);
    } else if (m_3dmode == 2) {
        // If the reference object cannot give its world transform this frame, the matrix is popped
        // and Draw draws nothing.
        if (m_3dreference && !m_3dreference->WorldTransform(&m)) {
            gl->PopMatrix();
            return false;
        }
        gl->MultMatrix(m_3dreference ? &m : &qdDialogPanelTransform());
    }
    float q[4], s[3], ax = 0, ay = 0;
    DrawnOrientation(q);
    DrawnScale(s);
    AlignmentOffset(m_3dalignment, m_size[0], m_size[1], &ax, &ay);
    const GVector position{m_3dposition[0], m_3dposition[1], m_3dposition[2]};
    const GVector anchor{m_3danchoroffset[0], m_3danchoroffset[1], m_3danchoroffset[2]};
    const GVector scale{s[0], s[1], s[2]};
    const GVector align{ax, ay, -m_popup3d};
    const Quaternion rotation{q[0], q[1], q[2], q[3]};
    // The order is: position, rotation, the anchor offset in the rotated frame, scale, and then
    // the alignment offset with the popup depth, both in scaled panel units.
    gl->Translate(&position);
    gl->RotateQuaternion(&rotation);
    gl->Translate(&anchor);
    gl->Scale(&scale);
    gl->Translate(&align);
    return true;
}

void GiupDialog::Draw(NQGL* gl)
{
    if (!IsVisible() || !gl)
        return;
    // The camera-relative state is read so it can be put back after drawing. A 3D dialog forces it
    // to 1.
    int s = gl->GetState(NQGL_STATE_CAMERA_RELATIVE);
    bool changed = false, pushed = false;
    if (m_3dmode != 0) {
        if (s != 1) {
            gl->SetState(NQGL_STATE_CAMERA_RELATIVE, 1);
            changed = true;
        }
        if (!PushPlacement(gl)) {
            if (changed)
                gl->SetState(NQGL_STATE_CAMERA_RELATIVE, s);
            return;
        }
        pushed = true;
    } else if (s && m_popup3d != 0) {
        gl->PushMatrix();
        const GVector depth{0, 0, -m_popup3d};
        gl->Translate(&depth);
        pushed = true;
    }
    // The background is drawn before the children, and the title and edges after them, so both
    // frame layers enclose the children.
    if (m_pieces[PIECE_BACKGROUND])
        m_pieces[PIECE_BACKGROUND]->Draw(gl);
    // The children (the menu bar and the close box among them) may run a
    // canvas's ACTION, which may destroy this dialog: the renderer is put
    // back all the same, the pieces are drawn only while it lives.
    CmdTargetWatch self(this);
    GDialog::Draw(gl);
    // A piece is drawn only while the dialog still lives. The matrix and state are restored
    // afterwards in either case.
    for (int p = PIECE_TITLE; self.Alive() && p < PIECE_COUNT; ++p)
        if (m_pieces[p])
            m_pieces[p]->Draw(gl);
    if (pushed)
        gl->PopMatrix();
    if (changed)
        gl->SetState(NQGL_STATE_CAMERA_RELATIVE, s);
}

// ---- Default buttons, hiding, focus and hover ------------------------------------------

int qdCallDefaultButton(NQWnd* dialog, const char* attribute)
{
    // The attribute names a handle, which must be a button with ACTION. The result is 0 when
    // nothing handled the key (no such button, or IUP_CONTINUE), -1 for IUP_IGNORE, and 1 for any
    // other answer. IUP_CLOSE closes the dialog only while it is still on.
    Ihandle* d = qdWndLookupFindWnd(dialog);
    Ihandle* button = d ? IupGetHandle(IupGetAttribute(d, attribute)) : nullptr;
    if (!button || !iupIsType(button, IUP_TYPE_BUTTON))
        return 0;
    auto action = qdCallbackAs<ElementFn>(button, "ACTION");
    if (!action)
        return 0;
    QDWatch watch(d, dialog);
    int answer = action(button);
    if (answer == IUP_CONTINUE)
        return 0;
    if (answer == IUP_IGNORE)
        return -1;
    if (answer == IUP_CLOSE && watch.StillOn())
        qdCloseDialogOf(dialog);
    return 1;
}

void GiupDialog::OnHide()
{
    // A modal dialog that hides ends the nested loop its popup runs.
    if (m_flags & WF_MODAL)
        qdEndModalLoop();
    // HIDE_CB runs after the modal loop has been told to end.
    qdNotify<ElementFn>(qdWndLookupFindWnd(this), "HIDE_CB");
}

// The old holder's KILLFOCUS_CB and GETFOCUS_CB may destroy this dialog or
// the old holder.
CmdTarget* GiupDialog::SetFocus()
{
    // The base focus change may delete this dialog. Until the dialog's element is known to
    // survive, only previous is returned.
    CmdTargetWatch self(this);
    CmdTarget* previous = CmdTarget::SetFocus();
    if (!self.Alive())
        return previous;
    CmdTargetWatch old(previous);
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    qdNotify<ElementFn>(e, "GETFOCUS_CB");
    if (watch.StillOn()) {
        // Focus returns to the element recorded in LASTFOCUS_IUPWIN. This happens only if that
        // element is still valid, is not the dialog itself, and still belongs to this dialog.
        auto* last = reinterpret_cast<Ihandle*>(iupGetOwnEnv(e, "LASTFOCUS_IUPWIN"));
        if (last && last != e && qdIsValidHandle(last) && IupGetDialog(last) == e)
            IupSetFocus(last);
    }
    // Null is returned when the old holder was deleted by the callbacks, so the caller never
    // touches a freed target.
    return old.Alive() ? previous : nullptr;
}

void GiupDialog::OnFocusLost()
{
    // KILLFOCUS_CB receives a null second handle.
    qdNotify<ElementHandleFn>(qdWndLookupFindWnd(this), "KILLFOCUS_CB", nullptr);
}

void GiupDialog::OnMouseEnter()
{
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    // The base hover handling runs first. ENTERWINDOW_CB follows only if the element and widget
    // survived it.
    NQWnd::OnMouseEnter();
    if (watch.StillOn())
        qdCallEnterWindowCb(e);
}

void GiupDialog::OnMouseLeave()
{
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    NQWnd::OnMouseLeave();
    if (watch.StillOn())
        qdCallLeaveWindowCb(e);
}

// ---- Keys ------------------------------------------------------------------------------

int GiupDialog::OnKey(int key, int down, uint32_t mods)
{
    // Key releases go straight to the base. Default buttons and K_ANY act only on presses.
    if (!down)
        return GDialog::OnKey(key, down, mods);
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    CmdTargetWatch self(this);
    int answer = 0;
    if (key == KEY_RETURN || key == KEY_CONFIRM || key == KEY_JOYA)
        answer = qdCallDefaultButton(this, "DEFAULTENTER");
    else if (key == KEY_ESCAPE || key == KEY_JOYB)
        answer = qdCallDefaultButton(this, "DEFAULTESC");
    // A default button answering IUP_IGNORE makes the key unhandled, and neither K_ANY nor the
    // base sees it.
    if (answer == -1)
        return 0;
    if (answer == 1 || !self.Alive() || (e && !watch.StillOn()))
        return 1;
    if (auto any = qdCallbackAs<ElementIntFn>(e, "K_ANY")) {
        int result = any(e, key);
        if (!watch.StillOn())
            return 1;
        // This answer passes over GDialog's own key handling to NQWnd's. IUP_CONTINUE falls
        // through to GDialog, and any other answer is returned.
        if (result == kKeyToBase)
            return NQWnd::OnKey(key, down, mods);
        if (result != IUP_CONTINUE)
            return result;
    }
    return GDialog::OnKey(key, down, mods);
}

// ---- Commands ---------------------------------------------------------------------------

void GiupDialog::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    CmdTargetWatch self(this);
    // Without WF_PAN_EVENTS, pan commands go to NQWnd under this dialog's own id. With the flag,
    // the callback for the code's offset is called with the low and high 32 bits of a and b read
    // as floats. For example, CMD_PAN_BEGIN+1 calls TRACKPAN_CB.
    if (code >= CMD_PAN_BEGIN && code <= CMD_PAN_END) {
        static const char* const kPan[] = {"BEGINPAN_CB", "TRACKPAN_CB", "ENDPAN_CB"};
        auto pan = (m_flags & WF_PAN_EVENTS) ? qdCallbackAs<PanFn>(e, kPan[code - CMD_PAN_BEGIN]) : nullptr;
        if (!(m_flags & WF_PAN_EVENTS))
            NQWnd::OnCommand(this->id, code, a, b);
        else if (pan)
            pan(e, a.Float(), CmdArg(a.bits >> 32).Float(), b.Float(), CmdArg(b.bits >> 32).Float());
        return;
    }
    // a carries the menu item's element. Its ACTION answering IUP_CLOSE closes this dialog, but
    // only while the dialog is still on.
    if (code == CMD_MENU_ACTION) {
        auto* target = a.Pointer<Ihandle>();
        if (target && qdIsValidHandle(target) && Raise(target, "ACTION") == IUP_CLOSE && watch.StillOn())
            qdCloseDialogOf(this);
        return;
    }
    if (code == CMD_ENTER || code == CMD_ESCAPE) {
        qdCallDefaultButton(this, code == CMD_ENTER ? "DEFAULTENTER" : "DEFAULTESC");
        if (!self.Alive() || (e && !watch.StillOn()))
            return;
    } else if (code == CMD_VIRTUAL_DEFAULT) {
        // When HANDLE_VIRTUAL_DEFAULT is 1, the DEFAULTENTER result (0, -1 or 1) is written
        // through a's integer pointer.
        if (e && qdCheck(e, "HANDLE_VIRTUAL_DEFAULT") == 1 && a.Pointer<int>())
            *a.Pointer<int>() = qdCallDefaultButton(this, "DEFAULTENTER");
        if (!self.Alive() || (e && !watch.StillOn()))
            return;
    }
    // The close box raises CLOSE_CB. Unless the answer is IUP_IGNORE, a still-visible, living
    // dialog is hidden and then removed from the window manager, with liveness checked again
    // between the two steps.
    if (code == CMD_CLICK && m_closebox && id == m_closebox->id) {
        if (Raise(e, "CLOSE_CB") != IUP_IGNORE && self.Alive() && (!e || watch.StillOn()) && IsVisible()) {
            HideDialog();
            if (self.Alive())
                NQWndManager::RemoveWindow(this);
        }
        return;
    }
    // Any other command comes from a child. A child without an element goes to the base handler.
    NQWnd* child = qdChildWithId(this, id);
    Ihandle* ce = qdWndLookupFindWnd(child);
    if (!ce) {
        NQWnd::OnCommand(id, code, a, b);
        return;
    }
    // A canvas raises its hover callbacks itself before it reports hovering.
    bool ownHover = dynamic_cast<NQCanvas*>(child) != nullptr;
    QDWatch childwatch(ce, child);
    if (code == CMD_MOUSE_ENTER && !ownHover)
        qdCallEnterWindowCb(ce);
    else if (code == CMD_MOUSE_LEAVE && !ownHover)
        qdCallLeaveWindowCb(ce);
    else if (code == CMD_FOCUS)
        qdFocusCallbacks(this, ce, a.Int());
    // The element command is skipped if a hover or focus callback removed the child or its
    // element.
    if (!childwatch.StillOn())
        return;
    qdElementCommand(ce, child, code, a.Int());
}

// ---- Moving and resizing ----------------------------------------------------------------

bool GiupDialog::FindEdge(float x, float y, int* mode)
{
    // Edge bits are 1 top, 2 right, 4 bottom and 8 left. For example, a press on the top edge 5
    // pixels from its left end gives mode 1|8, which is 9, so the drag moves both the top and the
    // left edge.
    static const struct {
        Piece piece;
        int bit;
        int before, after;   // the neighbour near the edge's start and end
    } kEdges[] = {{PIECE_TOP, 1, 8, 2}, {PIECE_RIGHT, 2, 1, 4}, {PIECE_BOTTOM, 4, 8, 2}, {PIECE_LEFT, 8, 1, 4}};
    for (const auto& edge : kEdges) {
        NQIcon* piece = m_pieces[edge.piece];
        if (!piece || !piece->HitTest(x, y))
            continue;
        // The distance is measured along the edge from the dialog's left or top side.
        bool horizontal = edge.bit == 1 || edge.bit == 4;
        float along = horizontal ? x - m_pos[0] : y - m_pos[1];
        float length = horizontal ? m_size[0] : m_size[1];
        *mode = edge.bit;
        if (along < kCornerReach)
            *mode |= edge.before;
        else if (along > length - kCornerReach)
            *mode |= edge.after;
        return true;
    }
    return false;
}

int GiupDialog::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // A press needs both the down bit and the left-button bit.
    bool press = (buttons & (MB_DOWN | MB_LEFT)) == (MB_DOWN | MB_LEFT);
    if (press) {
        NQIcon* title = m_pieces[PIECE_TITLE];
        int mode = 0;
        // A press on the title bar starts a move, which is mode 0.
        if (title && title->HitTest(x, y)) {
            mode = 0;
        } else if (m_menu && m_menu->m_parent == this && m_menu->HitTest(x, y)) {
            // The bar's rows are labels that take the pointer themselves, so
            // the routing to the child under the point would miss the bar:
            // it gets the press first. A press never chooses an item, so
            // this dialog is still here afterwards.
            int taken = m_menu->OnMouseButton(buttons, flags, x, y);
            if (ChildFromPoint(x, y) == m_menu)
                return taken;
            return GDialog::OnMouseButton(buttons, flags, x, y) || taken;
        } else if (!((m_style & 0x80000) && FindEdge(x, y, &mode))) {
            return GDialog::OnMouseButton(buttons, flags, x, y);
        }
        // The grab point and the rectangle at grab time are stored. DragTo measures from them
        // rather than from the last move, so the steps do not accumulate.
        SetCapture();
        m_dragmode = mode;
        m_grab[0] = x, m_grab[1] = y;
        m_grabrect[0] = m_pos[0], m_grabrect[1] = m_pos[1];
        m_grabrect[2] = m_size[0], m_grabrect[3] = m_size[1];
        return 1;
    }
    // A left release while this dialog holds the capture ends the drag.
    if ((buttons & MB_LEFT) && !(buttons & MB_DOWN) && CmdTarget::capture == this) {
        ReleaseCapture();
        return 1;
    }
    return GDialog::OnMouseButton(buttons, flags, x, y);
}

int GiupDialog::OnMouseMove(uint32_t flags, float x, float y)
{
    // Without the capture, moves go to the base. While dragging, every move goes to DragTo.
    if (CmdTarget::capture != this)
        return GDialog::OnMouseMove(flags, x, y);
    DragTo(x, y);
    return 1;
}

void GiupDialog::DragTo(float x, float y)
{
    float dx = x - m_grab[0], dy = y - m_grab[1];
    float left = m_grabrect[0], top = m_grabrect[1], w = m_grabrect[2], h = m_grabrect[3];
    if (m_dragmode == 0) {
        SetPosition(left + dx, top + dy);
        return;
    }
    float b = m_border, t = TitleBarHeight();
    // The minimum height is two borders plus the title bar; the minimum width is two borders plus
    // 40. For example, with b=4 and t=20, dragging the top of a 100-high dialog down by 90 gives
    // h=max(10,28)=28 and top=grab top+72, which keeps the bottom fixed.
    float minh = 2 * b + t, minw = 2 * b + 40;
    if (m_dragmode & 1) {
        h = std::max(h - dy, minh);
        top = m_grabrect[1] + m_grabrect[3] - h;
    }
    if (m_dragmode & 4)
        h = std::max(h + dy, minh);
    if (m_dragmode & 2)
        w = std::max(w + dx, minw);
    if (m_dragmode & 8) {
        w = std::max(w - dx, minw);
        left = m_grabrect[0] + m_grabrect[2] - w;
    }
    // The size is set before the position, and the position step then places the pieces again.
    SetSize(w, h);
    SetPosition(left, top);
    Ihandle* e = qdWndLookupFindWnd(this);
    if (!e)
        return;
    char size[40];
    // RASTERSIZE records the client size, which is the dialog size minus the frame, the title bar
    // and the menu bar, never below 0. For example, 200 by 150 with b=4, t=20 and no menu bar
    // gives "192x118".
    int cw = std::max(qdSat(w - 2 * b), 0), ch = std::max(qdSat(h - 2 * b - t - MenuBarHeight()), 0);
    snprintf(size, sizeof size, "%ix%i", cw, ch);
    IupStoreAttribute(e, "RASTERSIZE", size);
    // Quietly: the SIZE setter would take the new RASTERSIZE away again.
    iupSetEnv(e, "SIZE", nullptr);
    // The element's widgets are laid out again for the new RASTERSIZE.
    qdRelayoutWidgets(e);
}
