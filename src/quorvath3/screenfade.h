// The full-screen fade overlay of the cinematics: a black picture over the
// whole logical screen whose alpha runs from one value to another.
//
//   ScreenFadeStart(from, to, s)   elapsed 0, mode 1, values stored
//   ScreenFadeAdvance(dt)          elapsed += dt (mode != 0), at most s
//   ScreenFadeDraw(gl, pass)       only when pass == mode and elapsed < s:
//                                  alpha = from + (to - from) * elapsed / s
//                                  becomes the colour when above 0 (at
//                                  most 1)
//   ScreenFadeStop()               mode 0
//
// A negative start value keeps the screen clear for the first part of the
// fade. Game thread only.
#pragma once

class NQGL;

void ScreenFadeStart(float from, float to, float seconds);
void ScreenFadeStop();
void ScreenFadeAdvance(float dt);
// Pass 1 in the scene pass, 2 in the overlay pass.
void ScreenFadeDraw(NQGL* gl, int pass);
// Deletes the overlay picture (shutdown, tests).
void ScreenFadeRelease();

// The state, for tests.
struct ScreenFadeState {
    float from = 0, to = 0, duration = 0, elapsed = 0;
    int mode = 0;
};
const ScreenFadeState& GetScreenFadeState();
