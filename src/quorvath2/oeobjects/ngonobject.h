// NGonObject: a fixed object drawn as a flat coloured polygon. Its outline
// and colour arrive with its network state; until the first state it has
// none.
//
// Network state (its own format, not WGAFObject's):
//
//   # | field                                         | operation        | context
//   1 | engine time (ms), kept as the last step time  | PutUInt32        | 16
//   2 | first vertex (the object's position)          | PutVector3f      | 22
//   3 | colour r, g, b, a, each trunc(value * 255)    | four PutUInt8    | 0
//   4 | vertex count                                  | PutUInt16        | 0
//   5 | vertices 2 .. count                           | PutVector3f each | 22
//
// An n-gon without vertices (a local one that never received a state) sends
// its position as the first vertex and a count of 1. A received count of 0
// keeps the position as the only entry of the vertex array. A state with a
// coordinate that is not a number is dropped whole.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/fx/fxscanner.h"
#include "quorvath2/oeobjects/fixedobject.h"

// True once the "NGonObject" prototype class is registered (before main).
bool NGonObjectRegistered();

class NGonObject : public FixedObject {
public:
    // Smoothing off, no collision shape, no parent, no vertices.
    explicit NGonObject(const ParameterTable& params);
    // Mass and inverse mass 0, no parent; the vertices are not copied.
    NGonObject(const NGonObject& other);

    Object* Clone() override;
    void Activate() override;    // StdObject's, then the polygon is posted
    void Deactivate() override;  // StdObject's, then the polygon leaves
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;

    NQPolygonEffect m_polygon;  // its vertices and colour, drawn in the scene
    float m_color[4];
    std::vector<GVector> m_vertices;  // first entry: the position
    int m_vertexcount;
};
