// SDL loaded at run time (sdlfunctions.h).
#include "drivers/nqglopengl/sdlfunctions.h"

#include <dlfcn.h>

namespace nqglopengl {
namespace {

struct LoadedSDL {
    SDLFunctions functions;
    std::string error;  // empty when every function was found
};

// The library stays loaded for the process: SDL keeps threads and
// handlers of its own once its video layer has started.
LoadedSDL Load()
{
    LoadedSDL loaded;
    void* library = dlopen(kSDLLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        loaded.error = std::string("the window library ") + kSDLLibrary + " can't be loaded (" +
                       (why ? why : "unknown reason") + ")";
        return loaded;
    }
#define NQGLOPENGL_SDL_RESOLVE(name)                                                                 \
    loaded.functions.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(library, "SDL_" #name)); \
    if (!loaded.functions.name && loaded.error.empty())                                            \
        loaded.error = std::string("the window library ") + kSDLLibrary + " has no SDL_" #name;
    NQGLOPENGL_SDL_FUNCTIONS(NQGLOPENGL_SDL_RESOLVE)
#undef NQGLOPENGL_SDL_RESOLVE
    return loaded;
}

const LoadedSDL& Loaded()
{
    static const LoadedSDL loaded = Load();
    return loaded;
}

}  // namespace

bool LoadSDL(std::string* error)
{
    const LoadedSDL& loaded = Loaded();
    if (!loaded.error.empty() && error)
        *error = loaded.error;
    return loaded.error.empty();
}

const SDLFunctions& SDL() { return Loaded().functions; }

}  // namespace nqglopengl
