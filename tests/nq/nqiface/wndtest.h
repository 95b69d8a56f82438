// Test helpers of the widget kit: an owner that records the commands it
// receives, widgets and dialogs that write what reaches them into an event
// log and answer as the test sets them, and a fixture that starts the window
// manager for each test.
#ifndef TESTS_NQ_NQIFACE_WNDTEST_H
#define TESTS_NQ_NQIFACE_WNDTEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"

// One owner command as received.
struct Cmd {
    uint64_t id;
    int code;
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const Cmd&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Cmd& c)
{
    return os << "{id " << std::hex << c.id << std::dec << ", code " << c.code << ", " << c.a << ", " << c.b << "}";
}

class RecordingOwner : public CmdTarget {
public:
    void OnCommand(uint64_t sender, int code, CmdArg a, CmdArg b) override
    {
        commands.push_back({sender, code, a.Int(), b.Int()});
    }
    int OnChar(int, int) override { return 0; }
    int OnKey(int, int, uint32_t) override { return 0; }
    int OnMouseMove(uint32_t, float, float) override { return 0; }
    int OnMouseButton(uint32_t, uint32_t, float, float) override { return 0; }
    void OnFocusLost() override { ++focusLost; }
    // The commands so far, and forgets them.
    std::vector<Cmd> Take()
    {
        std::vector<Cmd> taken;
        taken.swap(commands);
        return taken;
    }

    std::vector<Cmd> commands;
    int focusLost = 0;
};

// What reached the test widgets, one line per call ("ok button 9 10 20").
struct EventLog {
    void Add(const std::string& name, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char text[128];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lines.push_back(name + " " + text);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

// Extra answers a test widget or dialog gives to properties.
struct TestProperties {
    int noMouse = 0;          // PROP_NOMOUSE answered with this when not 0
    int buttonStyle = -1;     // PROP_ORIENTATION answered with this when >= 0
    int scrollState = -1;     // PROP_SCROLL_STATE answered with this when >= 0

    bool Answer(int code, void* out) const
    {
        int value = code == PROP_NOMOUSE ? noMouse : code == PROP_ORIENTATION ? buttonStyle
                                                   : code == PROP_SCROLL_STATE ? scrollState : -1;
        if (value < 0 || (code == PROP_NOMOUSE && value == 0))
            return false;
        *static_cast<int32_t*>(out) = value;
        return true;
    }
};

// A widget class that writes what reaches it into the log. An answer below
// 0 leaves the event to the base class.
template <class Base>
class Recorded : public Base {
public:
    Recorded(std::string name, EventLog* log, CmdTarget* owner, NQWnd* parent)
        : Base(owner, parent), name(std::move(name)), log(log)
    {
    }
    Recorded(std::string name, EventLog* log, CmdTarget* owner, NQWnd* parent, WndKind kind)
        : Base(owner, parent, kind), name(std::move(name)), log(log)
    {
    }
    // Places and sizes the widget in one call.
    Recorded* Place(float x, float y, float w, float h)
    {
        this->SetPosition(x, y);
        this->SetSize(w, h);
        return this;
    }
    void Draw(NQGL* gl) override
    {
        log->Add(name, "draw");
        Base::Draw(gl);
    }
    int OnMouseMove(uint32_t flags, float x, float y) override
    {
        log->Add(name, "move %x %g %g", flags, x, y);
        return moveAnswer >= 0 ? moveAnswer : Base::OnMouseMove(flags, x, y);
    }
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override
    {
        log->Add(name, "button %x %x %g %g", buttons, flags, x, y);
        return buttonAnswer >= 0 ? buttonAnswer : Base::OnMouseButton(buttons, flags, x, y);
    }
    int OnKey(int key, int down, uint32_t mods) override
    {
        log->Add(name, "key %d %d", key, down);
        return keyAnswer >= 0 ? keyAnswer : Base::OnKey(key, down, mods);
    }
    void OnFocusLost() override { log->Add(name, "focuslost"); }
    void SetProperty(int code, const void* value) override
    {
        if (code == PROP_SELECTED)
            log->Add(name, "selected %d", *static_cast<const int32_t*>(value));
        Base::SetProperty(code, value);
    }
    int GetProperty(int code, void* out) override
    {
        return props.Answer(code, out) ? PT_INT : Base::GetProperty(code, out);
    }

    std::string name;
    EventLog* log;
    int moveAnswer = -1;
    int buttonAnswer = -1;
    int keyAnswer = -1;
    TestProperties props;
};

// A plain widget (or one of another kind) that takes pointer events.
class TestWidget : public Recorded<NQWnd> {
public:
    TestWidget(std::string name, EventLog* log, CmdTarget* owner, NQWnd* parent, WndKind kind = WK_PLAIN)
        : Recorded(std::move(name), log, owner, parent, kind)
    {
        moveAnswer = 1;
        buttonAnswer = 1;
    }
    TestWidget* At(float x, float y, float w, float h) { return static_cast<TestWidget*>(Place(x, y, w, h)); }
    int OnChar(int ch, int) override
    {
        log->Add(name, "char %d", ch);
        return charAnswer;
    }

    int charAnswer = 1;
};

// A dialog whose plane is z = planeZ in the world, with pixels equal to the
// world's x and y, when rays are on.
class TestDialog : public Recorded<GDialog> {
public:
    TestDialog(std::string name, EventLog* log, CmdTarget* owner, NQWnd* parent = nullptr)
        : Recorded(std::move(name), log, owner, parent)
    {
    }
    // Places, sizes and shows the dialog (without the focus or a post list).
    TestDialog* At(float x, float y, float w, float h)
    {
        Place(x, y, w, h);
        Show(true);
        return this;
    }
    void OnShow() override { log->Add(name, "show"); }
    void OnHide() override { log->Add(name, "hide"); }
    int GetProperty(int code, void* out) override
    {
        if (code == PROP_RAY_TO_POINT && rays)
            return RayToPoint(static_cast<WndFloats*>(out)->values);
        return Recorded::GetProperty(code, out);
    }

    bool rays = false;
    float planeZ = 0;

private:
    int RayToPoint(float* v)
    {
        const float dir[3] = {v[0], v[1], v[2]}, origin[3] = {v[3], v[4], v[5]};
        if (dir[2] == 0)
            return PT_NONE;
        float t = (planeZ - origin[2]) / dir[2];
        float p[3] = {origin[0] + t * dir[0], origin[1] + t * dir[1], planeZ};
        const float out[6] = {p[0], p[1], t, p[0], p[1], p[2]};
        std::copy(out, out + 6, v);
        return PT_RECORD;
    }
};

// Starts the window manager with no focus or capture holder for each test.
class WndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NQWndManager::Init();
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
    }
    void TearDown() override { NQWndManager::Shutdown(); }

    EventLog log;
    RecordingOwner owner;
};

#endif
