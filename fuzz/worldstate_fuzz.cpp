// Fuzz target for the received states of the world objects: the first byte
// chooses the class (its value modulo six: station, n-gon, box zone,
// scripted zone, beam fence, navigation point), the rest is the state of one
// object update for a remote object of that class. The object is made
// through the class registry from a definition, decodes the state, enters
// the world, is stepped and leaves it again.
#include <cstdint>

#include "fuzzobjects.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oeobjects/worldobjects.h"
#include "quorvath2/oeobjects/zone.h"

namespace {

struct Kind {
    const char* className;
    const char* size;
};
const Kind kKinds[] = {
    {"StationObjectClass", nullptr}, {"NGonClass", nullptr},       {"SafeZoneClass", "10 20 30"},
    {nullptr, "10 20 30"},           {"BeamFenceClass", nullptr},  {"NavPointClass", nullptr},
};
constexpr int kKindCount = static_cast<int>(sizeof(kKinds) / sizeof(kKinds[0]));

uint32_t Define(ObjectManager& manager, int kind)
{
    if (!kKinds[kind].className)
        return RegisterGenericZoneCreator();
    ParameterTable table;
    table.SetParameter("HitPoints", "1000");
    if (kKinds[kind].size)
        table.SetParameter("size", kKinds[kind].size);
    ParameterTableLoader::Dispatch("object", DefinitionInfo{"fuzzobject", kKinds[kind].className, "Generic"}, table);
    return manager.GetTypeID("fuzzobject");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    static bool ready = (InstallHuffmanContextTables(), WorldObjectClassesRegistered(), true);
    (void)ready;
    {
        FuzzObjectWorld world;
        ObjectManager& manager = world.manager;
        const uint32_t type = Define(manager, data[0] % kKindCount);
        _object request{{{0, 0, 0}, {0, 0, 0}, QuatIdentity(), {0, 0, 0}}, 0, MakeObjectKey(7, 2), type};
        if (Object* remote = manager.CreateObject(&request)) {
            DecodeObjectState(remote, data + 1, size - 1);
            remote->AddToWorld(0);
            world.Step(4);
            remote->RemoveFromWorld();
            remote->Release();
        }
    }
    return 0;
}
