// Immediate-mode drawing for the joystick-calibrator element and the
// renderer: one static material whose colour is the current immediate
// colour, one static array of up to four points and one primitive record,
// filled by each call and drawn at once. Game thread only (the statics are
// not reentrant).
//
//   DrawImmediateTriangle  kind 0x4005  three screen points
//   DrawImmediateRect      kind 0x4004  (x1,y1) (x2,y1) (x2,y2) (x1,y2)
//   DrawImmediateLine      kind 0x4002  two screen points
//   DrawImmediateLine3D    kind 2       two points in the world
// The material's blend code is 45 while the colour's alpha is below 1,
// else 12.
#pragma once

#include <cstdint>

class NQGL;
struct GVector;
struct NQPrimitive;
struct NQMaterial;

void SetImmediateColor(float r, float g, float b, float a);
void DrawImmediateTriangle(NQGL* gl, int x1, int y1, int x2, int y2, int x3, int y3);
void DrawImmediateRect(NQGL* gl, int x1, int y1, int x2, int y2);
void DrawImmediateLine(NQGL* gl, int x1, int y1, int x2, int y2);
void DrawImmediateLine3D(const GVector& a, const GVector& b, NQGL* gl);

// The static records, for tests.
const NQMaterial& GetImmediateMaterial();
const NQPrimitive& GetImmediatePrimitive();
