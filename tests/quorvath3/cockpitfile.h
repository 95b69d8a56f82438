// A one-triangle cockpit mesh file in memory, made by the mesh writer.
#ifndef TESTS_QUORVATH3_COCKPITFILE_H
#define TESTS_QUORVATH3_COCKPITFILE_H

#include <array>
#include <cstdint>
#include <vector>

#include "gafwriter/gafwrite.h"
#include "nq/kernel/raylib.h"

// Builds a file with one object named name and one primitive of three vertices: positions (0,0,0),
// (1,2,-1) and (2,4,-2), normals along +z, zero texture coordinates and indices 0 to 2. It encodes
// the file with WriteGaf and registers the bytes as the in-memory file named file.
inline void AddCockpitFile(const char* file, const char* name)
{
    gafwrite::GafFile f;
    gafwrite::GafObject o;
    o.name = name;
    o.info = std::array<float, 2>{1, 1};
    gafwrite::GafPrimitive p;
    p.count = 3;
    for (int i = 0; i < 3; ++i) {
        p.positions.insert(p.positions.end(), {float(i), float(i) * 2, -float(i)});
        p.normals.insert(p.normals.end(), {0, 0, 1});
        p.texcoords.insert(p.texcoords.end(), {0, 0});
        p.indices.push_back(i);
    }
    o.primitives.push_back(p);
    f.objects.push_back(o);
    std::vector<uint8_t> bytes = gafwrite::WriteGaf(f);
    rlAddMemoryFile(file, bytes.data(), bytes.size());
}

#endif
