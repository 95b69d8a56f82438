// The OpenGL driver's context and window. The driver always draws into its
// own frame buffers on one OpenGL 3.3 core context made through EGL with no
// window surface (Mesa's surfaceless platform, or a 1 x 1 pbuffer on the
// default display), so it runs the same with or without a display. When a
// display is there (DISPLAY or WAYLAND_DISPLAY set), an SDL window shows
// each presented frame and delivers the window events.
//
// Threads: the context is current on one thread at a time; MakeCurrent
// moves it to the calling thread (the thread that drives the driver).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Surface;

namespace nqglopengl {

class GLContext {
public:
    GLContext() = default;
    ~GLContext() { Close(); }
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // False with *error saying why when no usable context can be made.
    bool Open(std::string* error);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    // Makes the context current on the calling thread; false when it can't.
    bool MakeCurrent();
    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
    const std::string& Renderer() const { return renderer_; }
    const std::string& Version() const { return version_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    std::string renderer_;
    std::string version_;
};

// The SDL window a presented frame is shown in.
class GLWindow {
public:
    GLWindow() = default;
    ~GLWindow() { Close(); }
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // True when a display is there to open a window on.
    static bool DisplayPresent();
    // Opens the window, or sizes and names the open one, full screen or
    // not; false when SDL can't, with *error.
    bool Show(int width, int height, const char* title, bool fullScreen, std::string* error);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    // Shows width x height pixels (bytes blue, green, red, alpha, rows top
    // first, pitch bytes a row).
    void Present(const void* pixels, int width, int height, int pitch);
    // The window's own pixels, when they are laid out as Present takes them
    // (four bytes blue, green, red, alpha or unused) and hold width x height:
    // a frame read straight into them is shown by ShowLocked, with no copy
    // or conversion between. Null otherwise (then use Present); *pitch is
    // the bytes a row.
    void* LockPixels(int width, int height, int* pitch);
    void ShowLocked();
    // Vertical sync without a GL surface: returns no sooner than one
    // refresh period of the window's display (60 Hz when it tells none)
    // after the previous return.
    void WaitForRefresh();
    SDL_Window* Window() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Surface* locked_ = nullptr;
    bool sdlStarted_ = false;
    std::chrono::steady_clock::time_point lastRefresh_{};
};

}  // namespace nqglopengl
