// Shared by the object-state fuzz targets: an object engine at a fixed time
// with a manager on the dynamic class definitions, both published while they
// live, and one received state update decoded into an object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nq/encode/encbuf.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"

// Decodes `size` bytes as one state update of `object` (a copy, so the
// decoder reads only what it is given).
inline void DecodeObjectState(Object* object, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    EncodeBuffer buffer;
    buffer.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
    buffer.BeginRead();
    object->DecodeState(&buffer);
}

// Own node 1 at engine time 100000 ms. At the end the engine is cleared, the
// manager unpublished and the definitions destroyed, then the manager goes,
// and the engine is unpublished before it goes.
class FuzzObjectWorld {
    struct PublishedEngine {
        PublishedEngine()
        {
            engine.own_node = 1;
            engine.engine_time = 100000;
            TheObjectEngine = &engine;
        }
        ~PublishedEngine() { TheObjectEngine = nullptr; }
        ObjectEngine engine;
    };
    PublishedEngine published_;

public:
    FuzzObjectWorld()
    {
        manager.SetClassDefs(&GetDynamicClassMGR());
        gObjectManager = &manager;
    }
    ~FuzzObjectWorld()
    {
        engine.Clear();
        gObjectManager = nullptr;
        ParameterTableLoader::DestroyAll();
    }
    FuzzObjectWorld(const FuzzObjectWorld&) = delete;
    FuzzObjectWorld& operator=(const FuzzObjectWorld&) = delete;

    // `count` engine steps.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i) {
            engine.engine_time += engine.step_ms;
            engine.Update();
        }
    }

    ObjectEngine& engine = published_.engine;
    ObjectManager manager;
};
