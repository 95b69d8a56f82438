// Command targets: the receivers of keys, characters, pointer events and
// owner commands in the 2D user interface, and the two process-wide input
// holders.
//
//   focus    the one target that receives keys and characters (the client
//            layer delivers them to it), or null
//   capture  the one target that receives every pointer event while it holds
//            it; otherwise pointer events go to the window manager
//
// Both change only through SetFocus / KillFocus / SetCapture /
// ReleaseCapture, through the window manager's RemoveWindow, through the
// destruction of the holder (no notification), and through the input
// subsystem, which clears both directly when its input manager gives up the
// focus. Widgets report to their owner only by OnCommand with a WndCommand
// code; a null owner is told nothing.
//
// Game thread only: the holders are plain globals without a lock.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "nq/kernel/objectwatch.h"

// Owner-command codes. "Up" codes travel to the parent of every widget until
// an ancestor handles them.
enum WndCommand : int {
    CMD_LIST_ADD_ROW = 115,       // widget
    CMD_LIST_REMOVE_ROW = 116,    // widget
    CMD_ROW_CLICK = 117,          // row
    CMD_ROW_BUTTON = 118,         // id of the button
    CMD_ROW_RCLICK = 119,         // row
    CMD_ROW_MCLICK = 120,         // row
    CMD_ROW_DCLICK = 121,         // row
    CMD_ROW_RDCLICK = 122,        // row
    CMD_ROW_MDCLICK = 123,        // row
    CMD_CLICK = 128,              // button word, or 0
    CMD_PRESS = 129,              // button word
    CMD_DRAG_START = 130,
    CMD_LINE_UP = 131,
    CMD_LINE_DOWN = 132,
    CMD_PAGE_UP = 133,
    CMD_PAGE_DOWN = 134,
    CMD_HOME = 135,
    CMD_END = 136,
    CMD_SCROLL_POS = 137,         // new value
    CMD_SCROLL_RELEASE = 138,     // value
    CMD_THUMB_GRAB = 139,         // up
    CMD_THUMB_DRAG = 140,         // up
    CMD_THUMB_RELEASE = 141,      // up
    CMD_PAN_BEGIN = 142,          // up; x, y
    CMD_PAN_TRACK = 143,          // up; x, y
    CMD_PAN_END = 144,            // up; x, y
    CMD_SEL_LEAVE = 145,          // old index
    CMD_SEL_CHANGE = 146,         // new index
    CMD_ENTER = 148,
    CMD_ESCAPE = 149,
    CMD_EDIT_LEAVE = 150,
    CMD_TAB = 151,                // caret position
    CMD_NAV_KEY = 152,            // key code
    CMD_TAB_SELECTED = 153,       // tab index
    CMD_MOUSE_ENTER = 159,
    CMD_MOUSE_LEAVE = 160,
    CMD_ITEM_UNSELECTED = 161,    // old index
    CMD_ITEM_SELECTED = 162,      // new index
    CMD_ITEM_RIGHTCLICK = 163,    // index
    CMD_ITEM_ACTIVATE = 164,      // index
    CMD_EXPANDED = 166,           // index
    CMD_COLLAPSED = 167,          // index
    CMD_ROW_DRAG = 168,           // row, column in the upper 16 bits
    CMD_SCROLL_INTO_VIEW = 169,   // up; the widget
    CMD_FOCUS = 173,              // CMD_FOCUS_GAINED or CMD_FOCUS_LOST
    CMD_FOCUS_GAINED = 174,
    CMD_FOCUS_LOST = 175,
    CMD_LONG_PRESS = 176,
    CMD_MENU_ACTION = 1337,       // the chosen item
    CMD_VIRTUAL_DEFAULT = 1339,   // pointer to the result word, size 4
};

// Bits of the button word of OnMouseButton.
enum : uint32_t {
    MB_DOWN = 0x1,            // set: the button went down; clear: up
    MB_LEFT = 0x8,
    MB_MIDDLE = 0x10,
    MB_RIGHT = 0x20,
    MB_DOUBLE = 0x800000,     // second press within 500 ms and 3 pixels
};
// Bit of the pointer flags word: a synthetic (game-pad or head) pointer.
enum : uint32_t { MF_SYNTHETIC = 0x10000000 };

// One further argument of a command: an integer (enumerators included), a
// pointer or a float, kept in one 64-bit word. Every constructor takes its
// kind exactly, so an integer never turns into a float on the way.
struct CmdArg {
    constexpr CmdArg() : bits(0) {}
    template <typename T>
        requires std::integral<T> || std::is_enum_v<T>
    constexpr CmdArg(T value) : bits(static_cast<int64_t>(value)) {}
    template <typename T>
    CmdArg(T* pointer) : bits(static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer))) {}
    constexpr CmdArg(std::nullptr_t) : bits(0) {}
    template <std::floating_point T>
    constexpr CmdArg(T value) : bits(std::bit_cast<uint32_t>(static_cast<float>(value))) {}

    int64_t Int() const { return bits; }
    template <typename T>
    T* Pointer() const { return reinterpret_cast<T*>(static_cast<intptr_t>(bits)); }
    float Float() const { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }

    int64_t bits;
};

class CmdTarget;

// The untyped part of CmdTargetRef, kept out of line.
class CmdTargetLink {
protected:
    CmdTargetLink() : m_target(nullptr), m_prev(nullptr), m_next(nullptr) {}
    ~CmdTargetLink() { Attach(nullptr); }
    // Leaves the old target's list and joins the new one's (none for null).
    void Attach(CmdTarget* target);

    CmdTarget* m_target;

private:
    friend class CmdTarget;
    CmdTargetLink* m_prev;
    CmdTargetLink* m_next;
};

// A lasting pointer to a target (or to a subclass T of it) that turns null
// when the target is destroyed: every target lists the references to it and
// clears them from its destructor, so a stored owner, hovered child or hot
// key never points at a dead widget. Reading it is a plain load; setting it
// and the target's destruction cost a list link per reference.
template <class T>
class CmdTargetRef : public CmdTargetLink {
public:
    CmdTargetRef(T* target = nullptr) { Attach(target); }
    CmdTargetRef(const CmdTargetRef& other) : CmdTargetLink() { Attach(other.m_target); }
    CmdTargetRef& operator=(const CmdTargetRef& other)
    {
        Attach(other.m_target);
        return *this;
    }
    CmdTargetRef& operator=(T* target)
    {
        Attach(target);
        return *this;
    }

    T* Get() const { return static_cast<T*>(m_target); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
};

// A target's owner: a CmdTargetRef whose every assignment goes through its
// holder's SetOwner, so no code can close a cycle of owners by assigning.
class CmdTargetOwnerRef : public CmdTargetRef<CmdTarget> {
public:
    CmdTargetOwnerRef(CmdTarget* holder, CmdTarget* target) : CmdTargetRef(target), m_holder(holder) {}
    CmdTargetOwnerRef(const CmdTargetOwnerRef&) = delete;
    // Holder->SetOwner(target): a refused owner leaves the old one.
    CmdTargetOwnerRef& operator=(CmdTarget* target);
    CmdTargetOwnerRef& operator=(const CmdTargetOwnerRef& other) { return *this = other.Get(); }

private:
    friend class CmdTarget;
    void Set(CmdTarget* target) { Attach(target); }
    CmdTarget* m_holder;
};

// Told while a target is destroyed.
class CmdTargetObserver {
public:
    virtual void OnTargetDestroyed(CmdTarget* target) = 0;

protected:
    ~CmdTargetObserver() = default;
};

class CmdTarget {
public:
    // id 0 until the subclass sets it (widgets set the address of their
    // CmdTarget part); no observer.
    explicit CmdTarget(CmdTarget* owner = nullptr) : id(0), owner(this, owner), observer(nullptr), m_refs(nullptr) {}
    // Leaves focus and capture without notification, clears every
    // CmdTargetRef to it (an owner among them), then tells the observer.
    virtual ~CmdTarget();
    CmdTarget(const CmdTarget&) = delete;
    CmdTarget& operator=(const CmdTarget&) = delete;

    // id is the sender's id; a and b depend on the code.
    virtual void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) = 0;
    // Kept for the order of the operations; nothing calls it.
    virtual void Reserved();
    // ch carries the character in its low 8 bits; non-zero: handled.
    virtual int OnChar(int ch, int extra) = 0;
    virtual int OnKey(int key, int down, uint32_t mods) = 0;
    virtual int OnMouseMove(uint32_t flags, float x, float y) = 0;
    virtual int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) = 0;
    // Makes this target the focus holder; returns the previous one. The old
    // holder (when another) gets OnFocusLost and its owner CMD_FOCUS_LOST;
    // this target's owner gets CMD_FOCUS_GAINED, also when it held it already.
    virtual CmdTarget* SetFocus();
    // Drops the focus, whoever holds it; the holder is told while it still
    // holds it.
    virtual void KillFocus();
    virtual void OnFocusLost() = 0;
    // Makes this target the capture holder; returns the previous one. Silent.
    virtual CmdTarget* SetCapture();
    // Clears the capture, whoever holds it. Silent.
    virtual void ReleaseCapture();

    // Sends (id, code, a, b) to the owner, if there is one and its
    // destruction has not begun.
    void Notify(int code, CmdArg a = {}, CmdArg b = {});

    // Commands climb owner chains, so a chain must end: newOwner becomes the
    // owner unless it is this target or is owned by it through any number of
    // owners (or its own chain never ends); such an owner is refused with a
    // log line naming the target as a `kind`, the owner is left as it was
    // and false is returned. Null is always taken. Linear in the length of
    // newOwner's chain; a chain that already passes through this target is
    // fine to re-set, since this target's own link is the one replaced.
    bool SetOwner(CmdTarget* newOwner, const char* kind = "widget");
    // Whether target is start or lies on start's owner chain; true also for
    // a chain that comes back on itself without meeting it.
    static bool OwnerChainMeets(const CmdTarget* start, const CmdTarget* target);

    uint64_t id;
    CmdTargetOwnerRef owner;         // not owned; null once it is destroyed; set through SetOwner
    CmdTargetObserver* observer;     // not owned
    bool going = false;              // set by a subclass once its destruction begins

    static CmdTarget* focus;
    static CmdTarget* capture;
    // The holder being told it lost the focus, while its handlers run (it
    // still holds the focus then); null otherwise.
    static CmdTarget* losing;

protected:
    // Tells the holder (still holding) and its owner that the focus is gone.
    static void TellFocusLost(CmdTarget* holder);

private:
    friend class CmdTargetLink;
    CmdTargetLink* m_refs;   // the references to this target
};

// Keeps sight of a target across a call that may delete it: a widget's
// owner may run a script, and a script may destroy any widget, the caller
// included. Alive() turns false when the target's destructor runs.
using CmdTargetWatch = ObjectWatch<CmdTarget>;
