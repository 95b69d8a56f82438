// EGL context and SDL window of the OpenGL driver (glcontext.h).
#include "drivers/nqglopengl/glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "drivers/nqglopengl/sdlfunctions.h"

namespace nqglopengl {
namespace {

// True only when name appears as a whole space-separated word of list, so looking for
// "EGL_KHR_surfaceless" in "EGL_KHR_surfaceless_context" fails because the character after the hit
// is '_'. A null list, as EGL gives when it can't answer, counts as no extensions.
bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    size_t n = std::strlen(name);
    // Each false hit, such as a prefix of a longer name, moves the search past it and continues.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// Mesa's surfaceless platform first: it needs no display server at all.
EGLDisplay OpenDisplay()
{
    // Client extensions are queried with no display. A null answer makes HasExtension false, and
    // the default display below is tried.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
                return display;
        }
    }
    // The fallback is the default display, which the pbuffer path in Open uses.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

}  // namespace

bool GLContext::Open(std::string* error)
{
    // Releases any context this object already holds, so calling Open again replaces it.
    Close();
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        *error = "no EGL display";
        return false;
    }
    // Stored before the later steps so that each failure's Close tears down what was made so far.
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL has no desktop OpenGL";
        Close();
        return false;
    }
    // This decides whether Open needs a pbuffer: with the extension, the context is made current
    // with no surface at all.
    bool surfaceless = HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // With surfaceless contexts no surface type is required (0). Otherwise the config must support
    // the 1 x 1 pbuffer made below.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Only the first matching config is taken. A call that succeeds but matches none is a failure
    // too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        *error = "no EGL configuration for OpenGL";
        Close();
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // 3.3 core, which the "#version 330 core" prelude of the driver's GLSL programs depends on.
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (!context_) {
        *error = "no OpenGL 3.3 core context";
        Close();
        return false;
    }
    // surface_ stays null on the surfaceless path, and MakeCurrent then binds EGL_NO_SURFACE.
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (!surface_) {
            *error = "no EGL pbuffer";
            Close();
            return false;
        }
    }
    // glGetString needs a current context. The lambda turns a null answer into an empty string.
    if (!MakeCurrent()) {
        *error = "the OpenGL context can't be made current";
        Close();
        return false;
    }
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    renderer_ = text(GL_RENDERER);
    version_ = text(GL_VERSION);
    return true;
}

void GLContext::Close()
{
    // A null display_ means nothing is open. This also makes a second Close, such as the
    // destructor's after an explicit Close, do nothing.
    if (!display_)
        return;
    EGLDisplay display = display_;
    // The context is unbound from this thread before it and its surface are destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_)
        eglDestroyContext(display, context_);
    if (surface_)
        eglDestroySurface(display, surface_);
    // The display stays initialised: EGL hands every driver object of the
    // process the same one, and terminating it would unload Mesa's driver
    // under any other object still drawing.
    eglReleaseThread();
    // All three are cleared so IsOpen turns false and the next Close returns early.
    display_ = context_ = surface_ = nullptr;
}

bool GLContext::MakeCurrent()
{
    if (!context_)
        return false;
    // Skips the EGL call when the context is already current on this thread.
    if (eglGetCurrentContext() == context_)
        return true;
    EGLSurface surface = surface_ ? surface_ : EGL_NO_SURFACE;
    return eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE;
}

// ---------------------------------------------------------------------------

bool GLWindow::DisplayPresent()
{
    // An empty variable counts as unset.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool GLWindow::Show(int width, int height, const char* title, bool fullScreen, std::string* error)
{
    if (!LoadSDL(error))
        return false;
    // The video subsystem is started once per object and stopped again only by Close.
    if (!sdlStarted_) {
        // Frames reach the window as pixels; SDL must not make a GL context
        // of its own for that.
        SDL().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL().InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *error = SDL().GetError();
            return false;
        }
        sdlStarted_ = true;
    }
    // The first call creates the window and returns without the resize steps below. Later calls
    // reuse that window.
    if (!window_) {
        window_ = SDL().CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_SHOWN | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0));
        if (!window_) {
            *error = SDL().GetError();
            return false;
        }
        return true;
    }
    // Full screen is left first so the new size applies to the windowed window. Full screen is
    // entered again only when asked.
    SDL().SetWindowFullscreen(window_, 0);
    SDL().SetWindowSize(window_, width, height);
    SDL().SetWindowTitle(window_, title ? title : "");
    if (fullScreen && SDL().SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
        *error = SDL().GetError();
        return false;
    }
    return true;
}

void GLWindow::Close()
{
    if (window_)
        SDL().DestroyWindow(window_);
    window_ = nullptr;
    // Paired with the InitSubSystem in Show, so SDL's video reference count stays balanced.
    if (sdlStarted_)
        SDL().QuitSubSystem(SDL_INIT_VIDEO);
    sdlStarted_ = false;
}

void GLWindow::Present(const void* pixels, int width, int height, int pitch)
{
    SDL_Surface* surface = window_ ? SDL().GetWindowSurface(window_) : nullptr;
    if (!surface || !pixels)
        return;
    // Copies the overlap of frame and window. An 800 x 600 frame in a 640 x 480 window gives its
    // top-left 640 x 480.
    int w = width < surface->w ? width : surface->w;
    int h = height < surface->h ? height : surface->h;
    // When the lock fails, nothing is converted, but the window is still updated with its previous
    // pixels.
    if (SDL().LockSurface(surface) == 0) {
        SDL().ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, pitch, surface->format->format,
                            surface->pixels, surface->pitch);
        SDL().UnlockSurface(surface);
    }
    SDL().UpdateWindowSurface(window_);
}

void* GLWindow::LockPixels(int width, int height, int* pitch)
{
    SDL_Surface* surface = window_ ? SDL().GetWindowSurface(window_) : nullptr;
    // The window surface must hold at least the whole frame, or the caller falls back to Present.
    if (!surface || surface->w < width || surface->h < height)
        return nullptr;
    uint32_t format = surface->format->format;
    // Only these four-byte layouts match what Present converts from, so a frame can be written
    // with no conversion.
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888)
        return nullptr;
    if (SDL().LockSurface(surface) != 0)
        return nullptr;
    // Remembered so that ShowLocked can unlock it. The surface stays locked until ShowLocked is
    // called.
    locked_ = surface;
    *pitch = surface->pitch;
    return surface->pixels;
}

void GLWindow::ShowLocked()
{
    // Does nothing unless a LockPixels call succeeded since the last ShowLocked.
    if (!locked_)
        return;
    SDL().UnlockSurface(locked_);
    locked_ = nullptr;
    SDL().UpdateWindowSurface(window_);
}

void GLWindow::WaitForRefresh()
{
    SDL_DisplayMode mode = {};
    // A refresh rate of 0 means SDL doesn't know it, and 60 Hz is used then.
    bool told = window_ && SDL().GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0;
    int hertz = told ? mode.refresh_rate : 60;
    // Whole microseconds: 60 Hz gives 16666.
    auto period = std::chrono::microseconds(1000000 / hertz);
    auto next = lastRefresh_ + period;
    auto now = std::chrono::steady_clock::now();
    if (next > now)
        std::this_thread::sleep_until(next);
    // When called late, the next period counts from now. With the last return at 0 ms and a call
    // at 30 ms, there is no sleep and the next wait ends near 46.7 ms, not with a burst of
    // immediate returns. The first call has an epoch time and never sleeps.
    lastRefresh_ = std::max(next, now);
}

}  // namespace nqglopengl
