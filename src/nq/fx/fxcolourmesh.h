// `ColourMesh`: the base of the backdrop meshes whose primitives carry one
// colour a vertex (the star field's and the atmosphere's). Its driver
// buffers hold, a vertex: position (3 floats), colour (4 bytes: B G R A
// when the driver asks for particle colours that way (render state 27),
// else R G B A) and, when the mesh has them, a texture coordinate
// (2 floats); then 16-bit indices. Drawing draws every primitive of one
// list from its buffers. Used by the backdrop objects only.
#pragma once

#include "nq/supervisor/nqmesh.h"

class ColourMesh : public NQMesh {
public:
    // texcoords: 24-byte vertices of format 322, else 16-byte ones of 66.
    explicit ColourMesh(bool texcoords) : withTexCoords(texcoords) {}

    // Draws the second list when second is set, else the first.
    void Draw(NQGL* gl, int second) override;
    void CreateBuffers() override;

    const bool withTexCoords;
};
