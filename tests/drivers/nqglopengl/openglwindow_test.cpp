// The OpenGL driver with a display: SetDisplayMode opens an SDL window at
// the mode's size, EndFrame shows the frame in it upright, and a key press and a
// mouse click pushed into SDL's queue reach the key and mouse-button
// handlers with the client's key code and button word, and the driver's
// full-screen mode makes the window full screen. CTest runs it under
// xvfb-run; without a display it skips.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "openglfixture.h"

namespace {

struct Delivered {
    std::vector<std::string> events;
};

void OnKey(int key, int down, uint32_t flags, void* data)
{
    static_cast<Delivered*>(data)->events.push_back("key " + std::to_string(key) + " " + std::to_string(down) +
                                                    " " + std::to_string(flags));
}

void OnButton(int buttons, uint32_t flags, void* data, float x, float y, float, float)
{
    static_cast<Delivered*>(data)->events.push_back("button " + std::to_string(buttons) + " " +
                                                    std::to_string(flags) + " " + std::to_string(int(x)) + " " +
                                                    std::to_string(int(y)));
}

TEST(OpenGLWindow, ShowsFramesAndDeliversKeysAndClicks)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display (CTest runs this under xvfb-run)";
    NQDriverInfo* record = PluginRecord(OpenGLPluginPath());
    ASSERT_NE(record, nullptr);
    auto* gl = static_cast<NQGL*>(record->instantiate(nullptr));
    if (!gl->IsValid()) {
        record->destroy(gl);
        GTEST_SKIP() << "EGL makes no OpenGL context here";
    }
    Delivered delivered;
    gl->SetKeyHandler(OnKey, &delivered);
    gl->SetMouseButtonHandler(OnButton, &delivered);
    ASSERT_EQ(gl->SetDisplayMode(0, "Quorvath window test"), 1);
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Quorvath window test");
    gl->SetClearColour(0, 0.5f, 1, 1);
    gl->Clear(7);
    // The top quarter red: the window shows the frame top row first.
    gl->SetScissor(0, 0, 1, 0.25f);
    gl->SetState(NQGL_STATE_SCISSOR, 1);
    gl->SetClearColour(1, 0, 0, 1);
    gl->Clear(1);
    gl->SetState(NQGL_STATE_SCISSOR, 0);
    EXPECT_EQ(gl->EndFrame(), 1);
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(shown, nullptr);
    auto colourAt = [shown](int x, int y) {
        uint32_t pixel = 0;
        const auto* row = static_cast<const uint8_t*>(shown->pixels) + size_t(y) * size_t(shown->pitch);
        std::memcpy(&pixel, row + size_t(x) * shown->format->BytesPerPixel, shown->format->BytesPerPixel);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(pixel, shown->format, &r, &g, &b);
        return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    };
    EXPECT_EQ(colourAt(10, 10), "255,0,0");
    EXPECT_EQ(colourAt(630, 470), "0,128,255");
    while (gl->PumpEvents(0) && SDL_PollEvent(nullptr))
        ;  // the window's own start-up events
    delivered.events.clear();

    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event click = {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(window);
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.x = 120;
    click.button.y = 45;
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    EXPECT_EQ(gl->PumpEvents(0), 1);
    std::vector<std::string> expected = {"key 97 1 0", "button 9 0 120 45"};
    EXPECT_EQ(delivered.events, expected);

    // The last mode is full screen at the desktop's size; the first is not.
    NQGLDescription* description = gl->GetDriverInfo();
    int last = description->modeCount - 1;
    ASSERT_GT(last, 0);
    EXPECT_EQ(description->modes[last].extra[0], 1);
    ASSERT_EQ(gl->SetDisplayMode(last, "Quorvath window test"), 1);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    ASSERT_EQ(gl->SetDisplayMode(0, "Quorvath window test"), 1);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    record->destroy(gl);
}

}  // namespace
