// Shared by the seeds of the object-state fuzz targets: a state written by
// the object's own encoder behind the byte that selects its class, and an
// object engine at a fixed time, published while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/wgafnet/eventbuf.h"

// The state of `object` behind its selector byte.
inline FuzzSeed SelectedStateSeed(const std::string& name, uint8_t selector, Object& object)
{
    EventBuf out;
    object.EncodeState(&out);
    out.EndWrite();
    std::vector<uint8_t> bytes{selector};
    bytes.insert(bytes.end(), out.GetData(), out.GetData() + out.GetLength());
    return {name, bytes};
}

// Own node 1 at engine time 100000 s; the engine is cleared and the one
// published before restored when the scope ends.
class SeedObjectEngine {
public:
    SeedObjectEngine()
    {
        InstallHuffmanContextTables();
        engine.own_node = 1;
        engine.engine_time = 100000;
        previous = TheObjectEngine;
        TheObjectEngine = &engine;
    }
    ~SeedObjectEngine()
    {
        engine.Clear();
        TheObjectEngine = previous;
    }
    SeedObjectEngine(const SeedObjectEngine&) = delete;
    SeedObjectEngine& operator=(const SeedObjectEngine&) = delete;

    ObjectEngine engine;

private:
    ObjectEngine* previous;
};
