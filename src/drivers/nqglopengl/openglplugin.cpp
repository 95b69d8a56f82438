// The OpenGL driver plug-in's record and entry point. Its priority is below
// the headless driver's, so a client picks it only by name ("VideoDriver"
// in "config.ini", or the console's driver switch). Its modes are the
// headless driver's, a window of the display's size (when the display's
// size is known), and the desktop's size full screen.
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "drivers/nqglopengl/nqglopengl.h"
#include "drivers/nqglopengl/opengldriver.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "platform/display/displaysize.h"

namespace {

constexpr int kPriority = 5;

// With a display to show frames on, the desktop is the display's size and
// a window of that size is listed too, unless a listed mode has it: asked
// for the display's size, the engine then picks a window that fits the
// screen.
void UseDisplaySize(headless::StartSettings* settings)
{
    int width = 0, height = 0;
    if (!QueryDisplaySize(&width, &height))
        return;
    settings->desktopWidth = width;
    settings->desktopHeight = height;
    for (const NQGLVideoMode& mode : settings->modes)
        if (mode.width == width && mode.height == height && !(mode.extra[0] & nqglopengl::kFullScreenMode))
            return;
    settings->modes.push_back({width, height, settings->desktopDepth, {0, 0, 0}});
}

void* Instantiate(EventHandlerCallRef)
{
    headless::StartSettings settings = headless::CurrentStartSettings();
    settings.name = NQGLOPENGL_NAME;
    UseDisplaySize(&settings);
    settings.modes.push_back(
        {settings.desktopWidth, settings.desktopHeight, settings.desktopDepth, {nqglopengl::kFullScreenMode, 0, 0}});
    return static_cast<NQGL*>(new nqglopengl::OpenGLDriver(settings));
}

void Destroy(void* object) { delete static_cast<NQGL*>(object); }

// The log service goes where the shared driver code looks for it.
void SetSysFuncs(NQSysFuncs* sysFuncs) { NQGLHeadlessRecord()->setSysFuncs(sysFuncs); }

NQDriverInfo g_record = {NQGLOPENGL_NAME, NQ_VIDEO_DRIVER_VERSION, 0, NQ_DRIVER_VIDEO, kPriority,
                         Instantiate,     Destroy,                 SetSysFuncs};

}  // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers()
{
    static NQDriverInfo* records[] = {&g_record, nullptr};
    return records;
}
