// The client with the OpenGL driver in a window: a key press and a mouse
// click sent to the client's window through the X server reach the
// client's own window-event handlers (through SDL, the driver and, in
// multithreaded mode, the render proxy's event queues), which hand them to
// the main script's OnKey and OnMouseButton. CTest runs it under xvfb-run;
// without a display it skips.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "openglrundir.h"

namespace {

using openglrun::RunDirectory;

const char kScript[] = R"(
local frames, key, click = 0, false, false
function OnKey(code, down, flags)
  if down and not key then print('client key ' .. code) key = true end
end
function OnMouseButton(buttons, x, y, flags)
  if not click then print('client button ' .. buttons) click = true end
end
function OnIdle(dt)
  frames = frames + 1
  if frames == 5 then print('window ready') end
  if (key and click) or frames > 3000 then Game.Quit() end
end
)";

// The client's window: the root's first viewable child of some size.
Window ClientWindow(Display* x)
{
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && a.width >= 320)
            found = children[i];
    }
    XFree(children);
    return found;
}

// Presses and releases the key 'a', then the left button at (120, 45).
void SendKeyAndClick(Display* x, Window w)
{
    XEvent e = {};
    e.xkey = {KeyPress, 0, True, x, w, DefaultRootWindow(x), 0, CurrentTime, 10, 10, 10, 10, 0,
              XKeysymToKeycode(x, XK_a), True};
    XSendEvent(x, w, True, KeyPressMask, &e);
    e.xkey.type = KeyRelease;
    XSendEvent(x, w, True, KeyReleaseMask, &e);
    e = {};
    e.xbutton = {ButtonPress, 0, True, x, w, DefaultRootWindow(x), 0, CurrentTime, 120, 45, 120, 45, 0, Button1,
                 True};
    XSendEvent(x, w, True, ButtonPressMask, &e);
    e.xbutton.type = ButtonRelease;
    e.xbutton.state = Button1Mask;
    XSendEvent(x, w, True, ButtonReleaseMask, &e);
    XFlush(x);
}

TEST(OpenGLClientWindow, KeysAndClicksReachTheClientsHandlers)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display (CTest runs this under xvfb-run)";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    RunDirectory dir;
    dir.AddSettings("OpenGL", 1);
    dir.AddScript(kScript);
    pid_t pid = dir.Start("quorvathclient_harness", nullptr, true);
    auto nextSend = std::chrono::steady_clock::now();
    int status = RunDirectory::Wait(pid, [&] {
        auto now = std::chrono::steady_clock::now();
        if (now < nextSend || dir.Log().find("window ready") == std::string::npos)
            return;
        // Sent again until the script has seen both, as the first may come
        // before the window takes events.
        if (Window w = ClientWindow(x))
            SendKeyAndClick(x, w);
        nextSend = now + std::chrono::milliseconds(250);
    });
    XCloseDisplay(x);
    std::string log = dir.Log();
    if (log.find("no usable OpenGL") != std::string::npos)
        GTEST_SKIP() << "the OpenGL driver is not usable here";
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("client key 97\n"), std::string::npos) << log;
    EXPECT_NE(log.find("client button 9\n"), std::string::npos) << log;
}

}  // namespace
