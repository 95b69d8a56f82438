// The OpenGL driver plug-in's record and entry point. Its priority is below
// the headless driver's, so a client picks it only by name ("VideoDriver"
// in "config.ini", or the console's driver switch).
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "drivers/nqglopengl/nqglopengl.h"
#include "drivers/nqglopengl/opengldriver.h"
#include "nq/supervisor/nqdriverinfo.h"

namespace {

constexpr int kPriority = 5;

void* Instantiate(EventHandlerCallRef)
{
    headless::StartSettings settings = headless::CurrentStartSettings();
    settings.name = NQGLOPENGL_NAME;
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
    // A real driver keeps no trace of its calls.
    headless::SetTraceEnabled(false);
    static NQDriverInfo* records[] = {&g_record, nullptr};
    return records;
}
