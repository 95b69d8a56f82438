#include "platform/display/displaysize.h"

#include <dlfcn.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr long kLargestSide = 65535;

// Parses "<width>x<height>" with nothing before or after; false otherwise.
bool ParseSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    long w = strtol(text, &end, 10);
    if (end == text || *end != 'x' || w < 1 || w > kLargestSide)
        return false;
    const char* rest = end + 1;
    long h = strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || h < 1 || h > kLargestSide)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool WindowSystemPresent()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The desktop mode of the first display through SDL, loaded only now: a
// program without a window system never loads it. SDL counts starts of its
// video layer, so a window opened elsewhere in the process stays open.
bool AskWindowSystem(int* width, int* height)
{
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!sdl)
        return false;
    auto start = reinterpret_cast<decltype(&SDL_InitSubSystem)>(dlsym(sdl, "SDL_InitSubSystem"));
    auto stop = reinterpret_cast<decltype(&SDL_QuitSubSystem)>(dlsym(sdl, "SDL_QuitSubSystem"));
    auto desktop = reinterpret_cast<decltype(&SDL_GetDesktopDisplayMode)>(dlsym(sdl, "SDL_GetDesktopDisplayMode"));
    bool told = false;
    if (start && stop && desktop && start(SDL_INIT_VIDEO) == 0) {
        SDL_DisplayMode mode = {};
        told = desktop(0, &mode) == 0 && mode.w >= 1 && mode.w <= kLargestSide && mode.h >= 1 &&
               mode.h <= kLargestSide;
        if (told) {
            *width = mode.w;
            *height = mode.h;
        }
        stop(SDL_INIT_VIDEO);
    }
    // The library stays loaded: SDL keeps process-wide state that another
    // user of it in this process may share.
    return told;
}

} // namespace

bool QueryDisplaySize(int* width, int* height)
{
    int w = kDefaultWidth;
    int h = kDefaultHeight;
    bool told = false;
    if (const char* overrideSize = getenv("NQ_DISPLAY_SIZE")) {
        told = ParseSize(overrideSize, &w, &h);
        if (!told) {
            w = kDefaultWidth;
            h = kDefaultHeight;
        }
    } else if (WindowSystemPresent()) {
        told = AskWindowSystem(&w, &h);
    }
    *width = w;
    *height = h;
    return told;
}

void GetDisplaySize(int* width, int* height)
{
    QueryDisplaySize(width, height);
    printf("GetDisplaySize 2 returned %dx%d\n", *width, *height);
    fflush(stdout);
}
