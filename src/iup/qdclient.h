// What the UI driver uses of pieces that come later, and the stand-ins that
// serve until they arrive:
//
//   client layer   the display size class, the pointer position, the
//                  immediate-mode drawing of the joystick calibrator (weak
//                  defaults the client's own definitions replace).
//
// When a piece arrives, its own header and definitions replace the matching
// lines here. Game thread only.
#pragma once

// ---- Later driver parts and the client ----------------------------------------------

// The platform's display size class (1 smallest); 3 here.
int GetDisplaySizeClass();
// The last pointer position in user-interface pixels (the client's window
// events); 0, 0 here.
float GetMouseX();
float GetMouseY();
// The client's immediate-mode drawing in screen pixels with one current
// colour (linear RGBA); nothing is drawn here.
class NQGL;
void SetImmediateColor(float r, float g, float b, float a);
void DrawImmediateTriangle(NQGL* gl, int x1, int y1, int x2, int y2, int x3, int y3);
void DrawImmediateRect(NQGL* gl, int x1, int y1, int x2, int y2);
void DrawImmediateLine(NQGL* gl, int x1, int y1, int x2, int y2);
