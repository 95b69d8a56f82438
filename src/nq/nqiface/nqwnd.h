// NQWnd: the base of every 2D widget. A widget is an engine object (drawn
// and animated like the others) and a command target (keys, pointer and
// owner commands). It keeps the widget tree, the flags word, the hot key,
// the kind, the position, size and clip rectangle, and the property protocol
// through which the UI driver sets and reads every widget attribute.
//
// Tree: children form a doubly linked list in drawing order (first drawn
// first, last on top). Parents do not own their children: deleting a widget
// only unlinks it and orphans its children; containers that own children
// delete them themselves.
//
// Clip invariant: the clip rectangle is the widget's own rectangle cut by the
// parent's clip rectangle (the own rectangle without a parent); it may be
// empty (x0 > x1 or y0 > y1). SetPosition moves every descendant with the
// widget; SetSize and UpdateClipRects recompute the descendants' clips.
// These cascades take bounded stack at any depth (nqwnd.cpp).
//
// Destruction: `delete` on a widget first lets the pointer leave it while
// it is whole, then marks it as going, so that nothing its parts'
// destruction would tell it (a hovered part's leave and other owner
// commands, up commands, the child hook) reaches it half destroyed. A
// widget that owns parts and may itself live as a member of another calls
// PrepareDestruction first in its destructor.
//
// Drawing: one walk with a stack of its own draws a tree of any depth; a
// widget whose Draw ends with DrawChildren hands its children to the walk
// that drew it (DrawsChildrenLast). A widget found visible notes it, and
// the note holds until any widget is shown, hidden, linked or unlinked.
//
// Routing defaults: commands of the "up" codes (thumb, pan, scroll into
// view) go to the parent with this widget's id; a key press goes first to the
// child whose hot key matches it in lower case, then to the parent; a hot key
// is routed to a widget once per press; pointer events are not handled. Null
// parents and owners, and those going, drop what would go to them.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <new>

#include "nq/nqiface/cmdtarget.h"
#include "nq/supervisor/nqobject.h"

class NQGL;

// The widget flags word.
enum WndFlags : uint32_t {
    WF_FOCUSABLE = 0x1,              // a stop of Tab and game-pad navigation
    WF_GROUP = 0x2,                  // first widget of an arrow-key group
    WF_DISABLED = 0x4,               // no pointer, keys or navigation
    WF_SHOWN = 0x8,                  // drawn and hit when all ancestors are too
    WF_BORDER = 0x20,                // 1-pixel border inside the rectangle
    WF_NOCAPTURE = 0x40,             // a button does not capture on press
    WF_MODAL = 0x800000,             // a window takes every pointer event
    WF_VSCROLL_ALWAYS = 0x1000000,   // a list keeps its vertical scroll bar
    WF_TOPMOST = 0x10000000,         // a window stays above the others
    WF_LONGPRESS = 0x20000000,       // a button sends CMD_LONG_PRESS
    WF_PAN_EVENTS = 0x80000000,      // a dialog turns pan commands into callbacks
};

// The widget kind (property PROP_KIND).
enum WndKind : uint8_t {
    WK_PLAIN = 0,
    WK_DIALOG = 1,
    WK_BUTTON = 2,
    WK_TEXT = 3,          // static
    WK_3DVIEW = 4,        // static
    WK_LINE = 5,
    WK_CHOICE = 6,
    WK_EDIT = 7,
    WK_ICON = 8,          // static
    WK_LABEL = 9,         // static
    WK_LIST = 10,
    WK_SCROLLBAR = 11,
    WK_TABCONTROL = 12,
    WK_SEGMENTED = 13,    // static
};

// Property codes of SetProperty and GetProperty. The value goes by address:
// integer codes point to an int32_t, float codes to a float, string codes to
// a const char*, colour codes to a WndFloats record of four floats RGBA
// (linear), record codes to the record named.
enum WndProperty : int {
    PROP_ORIENTATION = 0,
    PROP_X = 1,                       // base
    PROP_Y = 2,                       // base
    PROP_WIDTH = 3,                   // base
    PROP_HEIGHT = 4,                  // base
    PROP_FORECOLOR = 5,
    PROP_BACKCOLOR = 6,
    PROP_TEXT = 7,
    PROP_ALIGNMENT = 8,
    PROP_VALUE = 9,
    PROP_POS = 10,
    PROP_MIN = 11,
    PROP_MAX = 12,
    PROP_IMAGE = 13,
    PROP_IMAGE_PRESSED = 14,
    PROP_IMAGE_DISABLED = 15,
    PROP_IMAGE_HOT = 16,
    PROP_IMAGE_CHECKED = 17,
    PROP_IMAGE_CHECKED_DISABLED = 18,
    PROP_HOTKEY = 19,                 // base
    PROP_FLAGS = 20,                  // base
    PROP_ADD_ITEM = 21,
    PROP_REMOVE_ITEM = 22,
    PROP_SEGMENT_WIDTH = 23,
    PROP_SEGMENT_HEIGHT = 24,
    PROP_SELECTED = 25,
    PROP_PAGE = 26,
    PROP_TAB_COMMAND = 27,
    PROP_FONTSIZE = 28,
    PROP_FONT = 29,
    PROP_PASSWORD = 30,
    PROP_READONLY = 31,
    PROP_PART_IMAGE = 32,             // 32 to 53
    PROP_PART_IMAGE_LAST = 53,
    PROP_SCROLLBAR_WIDTH = 54,
    PROP_SOUND = 55,
    PROP_SCROLL_STATE = 56,           // base: asked of the parent
    PROP_PAN = 57,                    // base: asked of the parent
    PROP_SCROLLBAR = 58,
    PROP_NOMOUSE = 59,
    PROP_RAY_TO_POINT = 60,
    PROP_3D_OFFSET = 61,
    PROP_UNDERLINE_COLOR = 62,
    PROP_HOVER_COLOR = 63,
    PROP_CLEAR_ITEMS = 65,
    PROP_ROW_WIDGET = 66,
    PROP_KIND = 67,                   // base
    PROP_MAXLENGTH = 68,
    PROP_SEGMENT_MODE = 69,
    PROP_CARET = 70,
    PROP_MATERIAL_FLAGS = 71,
};

// What GetProperty wrote.
enum WndPropertyType : int {
    PT_NONE = 0,     // code not known, nothing written
    PT_FLOAT = 1,
    PT_INT = 2,
    PT_STRING = 3,
    PT_RECORD = 4,   // colour or record
};

// The record of colour codes and of PROP_RAY_TO_POINT: a pointer to the
// floats. A colour is four floats RGBA. A ray is six floats, direction then
// origin; a window that can reach it answers PT_RECORD and overwrites them
// with x and y of the point on its plane, the depth along the ray and the
// hit point in the world.
struct WndFloats {
    float* values;
};

class NQWnd : public NQObject, public CmdTarget {
public:
    // Not on a post list, updates off; id is the address of the CmdTarget
    // part; shown, no hot key, pointer target off, all geometry 0; appended
    // to parent's children when a parent is given.
    NQWnd(CmdTarget* owner, NQWnd* parent, WndKind kind = WK_PLAIN);
    // Clears the hover state when the pointer rests on it, leaves the
    // overlay list, unlinks it from the parent and orphans the children
    // (they are not deleted).
    ~NQWnd() override;
    // PrepareDestruction, then the destructor, then the memory goes.
    static void operator delete(NQWnd* widget, std::destroying_delete_t);

    NQObject* Clone() override;        // widgets are not cloned: null
    void Animate(float dt) override;   // nothing
    // DrawChildren when shown with all ancestors.
    void Draw(NQGL* gl) override;

    virtual void SetFlags(uint32_t flags);
    virtual void Show(bool shown);
    virtual void Disable(bool disabled);
    // Recomputes the clip rectangles of all descendants.
    virtual void UpdateClipRects();
    // Moves the widget and every descendant by the same offset.
    virtual void SetPosition(float x, float y);
    virtual void SetSize(float width, float height);
    virtual void GetPosition(float* x, float* y);
    virtual void GetSize(float* width, float* height);
    // Base: PROP_X/Y/WIDTH/HEIGHT, PROP_HOTKEY, PROP_FLAGS; others ignored.
    virtual void SetProperty(int code, const void* value);
    // Base: X/Y/WIDTH/HEIGHT (PT_FLOAT), HOTKEY/FLAGS/KIND (PT_INT); SCROLL_STATE
    // and PAN asked of the parent (PT_NONE without one); PT_NONE otherwise.
    virtual int GetProperty(int code, void* out);
    // Shown with all ancestors, inside the own rectangle (right and bottom
    // edges excluded) and inside the clip rectangle (edges included).
    virtual bool HitTest(float x, float y);
    // Draws the shown children in order, each with its subtree, then
    // OnChildDrawn. Called from the Draw that the drawing walk called (and
    // DrawsChildrenLast), it leaves the children to that walk and returns.
    virtual void DrawChildren(NQGL* gl);
    // True when Draw does nothing after its DrawChildren call, so the
    // children may be drawn once Draw has returned. A class whose Draw
    // works after DrawChildren (or after a base Draw that calls it)
    // answers false, and its children are drawn within its Draw.
    virtual bool DrawsChildrenLast() const { return true; }

    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnChar(int ch, int extra) override;   // characters are dropped: 0
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;                    // 0
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;  // 0
    void OnFocusLost() override;   // nothing
    // Sets the hover flag; the owner gets CMD_MOUSE_ENTER.
    virtual void OnMouseEnter();
    // When hovered: clears the flag; the owner gets CMD_MOUSE_LEAVE.
    virtual void OnMouseLeave();

    // Appends child as the last child (unlinking it from an old parent);
    // nothing when it is a child already.
    void AddChild(NQWnd* child);
    // Unlinks child when this widget is its parent.
    void RemoveChild(NQWnd* child);
    // The first child in drawing order whose id is id; null when none. A
    // table kept as children are linked and unlinked and as their ids
    // change (SetId) answers in constant time.
    NQWnd* ChildWithId(uint64_t childId) const;
    // Gives the widget another id (a tab's index, a column's number),
    // keeping its parent's table of child ids exact.
    void SetId(uint64_t newId);
    // Runs `change` (moves and sizes of this widget) with the children
    // `apart` picks out of the child list: they neither move nor have their
    // clips recomputed. A caller that places each of them itself afterwards
    // saves walking their subtrees, which a walk over a deep tree would do
    // once per level. The children keep their order; any the change added
    // come after them.
    void WithChildrenApart(bool (*apart)(NQWnd* child), const std::function<void()>& change);
    // Recomputes this widget's clip rectangle from its parent's.
    void UpdateClipRect();
    // The deepest enabled, shown widget at the point (a pointer target is
    // not descended into), this widget when no child answers, null when the
    // point misses this widget.
    NQWnd* ChildFromPoint(float x, float y);
    // Colours given in sRGB, converted to linear and set through
    // PROP_FORECOLOR, PROP_BACKCOLOR and PROP_HOVER_COLOR.
    void SetForeColor(const float* rgba);
    void SetBackColor(const float* rgba);
    void SetHoverColor(const float* rgba);

    // WF_SHOWN on the widget and all its ancestors.
    bool IsVisible() const;
    // Visible and not disabled.
    bool IsUsable() const { return IsVisible() && !(m_flags & WF_DISABLED); }
    bool IsStaticKind() const;

    NQWnd* m_parent;
    NQWnd* m_firstchild;
    NQWnd* m_lastchild;
    NQWnd* m_prevsibling;
    NQWnd* m_nextsibling;
    uint32_t m_flags;          // WndFlags
    int32_t m_hotkey;          // 0: none; compared with the key in lower case
    uint8_t m_kind;            // WndKind, fixed by the constructor
    uint8_t m_pointertarget;   // 1: takes the pointer as one unit
    uint8_t m_hover;           // set between OnMouseEnter and OnMouseLeave
    float m_clip[4];           // x0, y0, x1, y1
    float m_pos[2];            // top-left corner
    float m_size[2];           // width, height

protected:
    // Lets the pointer leave this widget while it is whole and marks it as
    // going: owner and up commands to it are dropped, and a child's
    // destruction no longer calls OnChildDestroyed. Once per widget.
    void PrepareDestruction();
    // A child is being destroyed (its own destructor runs; only its address
    // may be used). It is unlinked afterwards unless this unlinked it. Not
    // called while this widget is being destroyed itself.
    virtual void OnChildDestroyed(NQWnd*) {}
    // DrawChildren has drawn child, and both are still alive and linked:
    // a widget draws over one of its parts here.
    virtual void OnChildDrawn(NQGL*, NQWnd*) {}
    // Gives target a key as a hot key. Until target answers, that key (in
    // lower case) is not routed as a hot key again, wherever it travels: a
    // widget that passes its own hot key on to its parent does not get it
    // back. Other keys route as usual.
    static int RouteHotKey(NQWnd* target, int key, int down, uint32_t mods);
    // True while the key is being given as a hot key.
    static bool IsRoutingHotKey(int key);
    // The serial of the move walk in progress (the descendants' moves of
    // the outermost SetPosition, and all that they cause), 0 outside one.
    // Each walk has a serial of its own.
    static uint64_t MoveWalk();

private:
    // Draws root's children and their subtrees with an explicit stack.
    static void DrawWalk(NQGL* gl, NQWnd* root);

    void Unlink(NQWnd* child);
    // The table of child ids: entry in, entry out.
    void IndexChild(NQWnd* child);
    void UnindexChild(NQWnd* child);
    // The move part of SetPosition's cascade.
    void MoveChildren(float dx, float dy);
    void SetColorProperty(int code, const float* rgba);

    mutable uint32_t m_visiblemark = 0;   // the visibility epoch at which it was last found visible
    struct ChildIds;
    ChildIds* m_childids = nullptr;        // made with the first child; owned
};

// The key in lower case, as hot keys are compared (ASCII letters only).
int LowerKey(int key);

// Clips a textured quad against a clip rectangle. rect and clip are x0, y0,
// x1, y1 in screen pixels, tex is s0, t0, s1, t1; orientation 0 none,
// 1 mirrored, 2/3/4 turned 90/180/270 degrees clockwise (others as 0).
// Writes x and y of four positions (the third coordinate is the caller's) and
// four texture coordinates in strip order: top-left, top-right, bottom-left,
// bottom-right. An empty result is not dropped: callers test for it.
void ClipQuad(const float* rect, const float* tex, const float* clip, int orientation, float (*positions)[3],
              float (*texcoords)[2]);
// The same for orientation 0 in fan order: top-left, top-right,
// bottom-right, bottom-left.
void ClipQuadFan(const float* rect, const float* tex, const float* clip, float (*positions)[3],
                 float (*texcoords)[2]);
// Moves the four lines of a nine-slice grid (increasing positions) that lie
// outside [lo, hi] onto the clip edge; a moved line takes the texture value
// of the grid segment in which the edge lies, so the visible part of the
// image stays where it was. values holds each line's texture value.
void ClipGridLines(float* lines, float* values, float lo, float hi);

struct NQTexture;

// Widgets drawn with one material of their own (icons, segmented icons):
// puts `texture` on the material with a reference of its own and gives the
// one of the texture it had back to the current supervisor.
void SetMaterialTexture(NQMaterial& material, NQTexture* texture);
// The material's properties such a widget shares: PROP_FORECOLOR and
// PROP_BACKCOLOR both the diffuse colour, PROP_MATERIAL_FLAGS (bits 0xc are
// always kept), and, to read, the texture's name as PROP_IMAGE ("" without
// one). Setting is false, and reading PT_NONE, for any other code.
bool SetMaterialProperty(NQMaterial& material, int code, const void* value);
int GetMaterialProperty(const NQMaterial& material, int code, void* out);
