// Window events of the OpenGL driver: SDL's key, text, mouse and window
// events turned into the six handlers' calls with the client's key codes
// and flag words.
//
//   key codes     printable keys as their character, special keys
//                 0x0F00 + n (table below), without the key class bits
//   key flags     shift 0x80000000, ctrl 0x40000000, alt 0x20000000
//   button word   left 0x08, middle 0x10, right 0x20; bit 0 set on a press
//   mouse flags   the key flags, and 0x8000000 for relative (captured)
//                 motion, whose second pair is the motion
//
// Handlers are called without the driver's lock, on the thread that pumps.
#include "drivers/nqglopengl/opengldriver.h"
#include "drivers/nqglopengl/sdlfunctions.h"

namespace nqglopengl {
namespace {

constexpr uint32_t kShift = 0x80000000u, kCtrl = 0x40000000u, kAlt = 0x20000000u;
constexpr uint32_t kRelativeMotion = 0x8000000u;
constexpr int kPressed = 1;

const struct {
    SDL_Keycode key;
    int code;
} kSpecialKeys[] = {
    {SDLK_RETURN, 0x0D},   {SDLK_KP_ENTER, 0x0D}, {SDLK_ESCAPE, 0x1B}, {SDLK_BACKSPACE, 0x08},
    {SDLK_TAB, 0x09},      {SDLK_SPACE, 0x20},    {SDLK_UP, 0xF1E},    {SDLK_DOWN, 0xF1F},
    {SDLK_LEFT, 0xF1C},    {SDLK_RIGHT, 0xF1D},   {SDLK_F1, 0xF7A},    {SDLK_F2, 0xF78},
    {SDLK_F3, 0xF63},      {SDLK_F4, 0xF76},      {SDLK_F5, 0xF60},    {SDLK_F6, 0xF61},
    {SDLK_F7, 0xF62},      {SDLK_F8, 0xF64},      {SDLK_F9, 0xF65},    {SDLK_F10, 0xF6D},
    {SDLK_F11, 0xF67},     {SDLK_F12, 0xF6F},     {SDLK_INSERT, 0xF05}, {SDLK_DELETE, 0xF06},
    {SDLK_HOME, 0xF01},    {SDLK_END, 0xF04},     {SDLK_PAGEUP, 0xF0B}, {SDLK_PAGEDOWN, 0xF0C},
    {SDLK_LCTRL, 0xFFE},   {SDLK_RCTRL, 0xFFE},   {SDLK_LALT, 0xFFF},  {SDLK_RALT, 0xFFF},
    {SDLK_LSHIFT, 0xFFD},  {SDLK_RSHIFT, 0xFFD},
};

// The client's code of a key; 0 for keys it has none for.
int KeyCode(SDL_Keycode key)
{
    for (const auto& k : kSpecialKeys)
        if (k.key == key)
            return k.code;
    return key > 0x20 && key < 0x7F ? int(key) : 0;
}

uint32_t KeyFlags(uint16_t modifiers)
{
    return (modifiers & KMOD_SHIFT ? kShift : 0) | (modifiers & KMOD_CTRL ? kCtrl : 0) |
           (modifiers & KMOD_ALT ? kAlt : 0);
}

uint32_t ButtonBit(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0x08;
    case SDL_BUTTON_MIDDLE: return 0x10;
    case SDL_BUTTON_RIGHT: return 0x20;
    default: return 0;
    }
}

}  // namespace

int OpenGLDriver::PumpEvents(int arg)
{
    DeliverWindowEvents();
    return HeadlessGL::PumpEvents(arg);
}

// Takes each event's handler under the lock and calls it without.
void OpenGLDriver::DeliverWindowEvents()
{
    if (!window_.IsOpen())
        return;
    SDL_Event e;
    while (SDL().PollEvent(&e)) {
        std::unique_lock<std::mutex> guard(lock);
        uint32_t flags = KeyFlags(SDL().GetModState());
        switch (e.type) {
        case SDL_QUIT:
            SetQuit(true);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int code = KeyCode(e.key.keysym.sym);
            NQGLKeyHandler fn = keyHandler;
            void* data = keyData;
            guard.unlock();
            if (fn && code)
                fn(code, e.type == SDL_KEYDOWN ? 1 : 0, flags, data);
            break;
        }
        case SDL_TEXTINPUT: {
            NQGLCharHandler fn = textWanted_ ? charHandler : nullptr;
            void* data = charData;
            guard.unlock();
            // Characters 0-255: ASCII, and Latin-1 from two-byte UTF-8.
            for (const unsigned char* c = reinterpret_cast<const unsigned char*>(e.text.text); fn && *c; ++c) {
                if (*c < 0x80)
                    fn(*c, data);
                else if ((*c & 0xFE) == 0xC2 && (c[1] & 0xC0) == 0x80)
                    fn(((*c & 0x03) << 6) | (c[1] & 0x3F), data), ++c;
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            bool relative = mouseCaptured_ != 0;
            NQGLMouseMoveHandler fn = mouseMoveHandler;
            void* data = mouseMoveData;
            guard.unlock();
            if (fn)
                fn(flags | (relative ? kRelativeMotion : 0), data, float(e.motion.x), float(e.motion.y),
                   float(e.motion.xrel), float(e.motion.yrel));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            uint32_t bit = ButtonBit(e.button.button);
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            NQGLMouseButtonHandler fn = mouseButtonHandler;
            void* data = mouseButtonData;
            guard.unlock();
            if (fn && bit)
                fn(int(bit | (down ? kPressed : 0)), flags, data, float(e.button.x), float(e.button.y),
                   float(e.button.x), float(e.button.y));
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace nqglopengl
