// The SDL functions the OpenGL driver calls, resolved from the SDL library
// when a driver object is made rather than linked: opening the plug-in (a
// client scans every driver file at start-up) then loads no window library
// and none of the fifty-odd libraries SDL pulls in.
//
// LoadSDL loads the library once per process and keeps it loaded; every
// call goes through the table SDL() returns, which is only used after a
// successful LoadSDL (the driver calls SDL only with its window open).
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace nqglopengl {

// One row per SDL function the driver calls, named without "SDL_".
#define NQGLOPENGL_SDL_FUNCTIONS(X) \
    X(ConvertPixels)                \
    X(CreateWindow)                 \
    X(DestroyWindow)                \
    X(free)                         \
    X(GetClipboardText)             \
    X(GetError)                     \
    X(GetModState)                  \
    X(GetWindowDisplayMode)         \
    X(GetWindowSurface)             \
    X(HasClipboardText)             \
    X(InitSubSystem)                \
    X(LockSurface)                  \
    X(PollEvent)                    \
    X(QuitSubSystem)                \
    X(SetClipboardText)             \
    X(SetHint)                      \
    X(SetRelativeMouseMode)         \
    X(SetWindowFullscreen)          \
    X(SetWindowSize)                \
    X(SetWindowTitle)               \
    X(UnlockSurface)                \
    X(UpdateWindowSurface)

struct SDLFunctions {
#define NQGLOPENGL_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
    NQGLOPENGL_SDL_FUNCTIONS(NQGLOPENGL_SDL_MEMBER)
#undef NQGLOPENGL_SDL_MEMBER
};

// The library file loaded, SDL 2's run-time name.
constexpr const char* kSDLLibrary = "libSDL2-2.0.so.0";

// True once the table is complete; false with *error saying what is
// missing (the library, or a function in it). Thread-safe; the first
// call's result stands for the process.
bool LoadSDL(std::string* error);
// The loaded table; only valid after LoadSDL returned true.
const SDLFunctions& SDL();

}  // namespace nqglopengl
