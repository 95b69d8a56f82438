// What the standard-object tests share: a recording game-event sender,
// recording object sounds, an object manager on the class registry, a cube
// collision tree and a cube mesh under the name "cube", and definitions made
// from key/value lists.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/objectsounds.h"
#include "quorvath2/oe/obbwrite.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/oetest_boxes.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/objtest_engine.h"
#include "quorvath2/wgafnet/networkif.h"

namespace stdtest {

// Every event handed to the sender, copied.
class RecordingSender : public EventBaseClient {
public:
    struct Event {
        std::shared_ptr<BufferedEncodeBuffer> buffer;
        uint32_t target;
        int flag;
    };
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) override
    {
        auto copy = std::make_shared<BufferedEncodeBuffer>(256);
        copy->Copy(*event);
        copy->BeginRead();
        events.push_back(Event{copy, target, flag});
    }
    void LocalGameEvent(int, EncodeBuffer*) override {}

    // Events with the given first byte.
    std::vector<Event> WithCode(uint8_t code) const
    {
        std::vector<Event> out;
        for (const Event& e : events) {
            BufferedEncodeBuffer peek(256);
            peek.Copy(*e.buffer);
            peek.BeginRead();
            if (peek.GetUInt8(kEventCtxCode) == code)
                out.push_back(e);
        }
        return out;
    }

    std::vector<Event> events;
};

// Sounds that were started (AddPost), with where they started.
struct StartedSound {
    std::string name;
    GVector position;
    int kind;
};
inline std::vector<StartedSound>& StartedSounds()
{
    static std::vector<StartedSound> sounds;
    return sounds;
}

class TestSound : public NQ3DObject {
public:
    explicit TestSound(const char* soundName) : soundName(soundName) {}
    void AddPost(int kind) override
    {
        StartedSounds().push_back(StartedSound{soundName, m_position, kind});
        NQ3DObject::AddPost(kind);
    }
    std::string soundName;
};

inline NQ3DObject* CreateSound(const char* name) { return new TestSound(name); }
inline void ReleaseSound(NQ3DObject* sound) { delete sound; }
inline void StopSound(NQ3DObject*) {}

// The collision tree files "gaf/cube.obb" (half size 1, no mass data) and
// "gaf/cubemass.obb" (mass data with its centre of mass at (0.5, 0, 0)), and,
// once, the meshes "cube" and "cubemass" in the mesh manager.
inline void AddCubeFiles()
{
    oetest::MemoryTree cube(oetest::CubeTriangles(1.0f));
    OBBFileData data;
    OBBTreeToFileData(*cube.tree(), &data);
    data.radius = 1.7320508f;
    data.volume = -1.0f;
    std::vector<uint8_t> bytes = EncodeOBB(data);
    rlAddMemoryFile("gaf/cube.obb", bytes.data(), bytes.size());
    data.volume = 8.0f;
    data.centreOfMass = {0.5f, 0.0f, 0.0f};
    data.secondMoments[0] = data.secondMoments[1] = data.secondMoments[2] = 8.0f / 3.0f;
    bytes = EncodeOBB(data);
    rlAddMemoryFile("gaf/cubemass.obb", bytes.data(), bytes.size());
    static bool meshes = false;
    if (meshes)
        return;
    meshes = true;
    for (const char* name : {"cube", "cubemass"}) {
        NQMesh* mesh = new NQMesh();
        mesh->m_radius = 1.7320508f;
        AddNamedMesh(mesh, name);
    }
}

using Keys = std::vector<std::pair<const char*, const char*>>;

// The keys followed by more keys.
inline Keys With(Keys keys, const Keys& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The lines written to the game log.
class CapturingLog : public GameLog {
public:
    void Write(const char* text) override { lines.push_back(text); }
    bool Has(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// One object engine (own node 1), an object manager on the class registry,
// the recording sender and sounds.
class World {
public:
    World()
    {
        AddCubeFiles();
        manager.SetClassDefs(&GetDynamicClassMGR());
        gObjectManager = &manager;
        SetEventBaseClient(&sender);
        SetObjectSoundServices(ObjectSoundServices{CreateSound, ReleaseSound, StopSound});
        StartedSounds().clear();
        SetGameLog(&log);
        // The catalogue entries the objects use.
        static const char* messages[95] = {};
        messages[40] = "no luck creating object def %s\n";
        messages[94] = "Error loading OBBTree for %s.\n";
        SetLogMessageTable(messages, 95);
    }
    ~World()
    {
        SetGameLog(nullptr);
        SetLogMessageTable(nullptr, 0);
        SetEventBaseClient(nullptr);
        SetObjectSoundServices(ObjectSoundServices{nullptr, nullptr, nullptr});
        gObjectManager = nullptr;
        // The loader of this world's manager must not outlive it.
        ParameterTableLoader::DestroyAll();
        rlRemoveMemoryFile("gaf/cube.obb");
        rlRemoveMemoryFile("gaf/cubemass.obb");
    }

    // Defines (or redefines) `name` of the class with the keys through the
    // definition loader; its type id.
    uint32_t Define(const char* name, const Keys& keys, const char* className = "StdObjectClass",
                    const char* category = "Generic")
    {
        ParameterTable table;
        for (const auto& [key, value] : keys)
            table.SetParameter(key, value);
        ParameterTableLoader::Dispatch("object", DefinitionInfo{name, className, category}, table);
        return manager.GetTypeID(name);
    }

    // A clone of the type, one reference held by the caller, not in the world.
    template <typename T>
    T* Create(uint32_t typeId, uint16_t id, uint16_t node, GVector position = {0.0f, 0.0f, 0.0f},
              GVector velocity = {0.0f, 0.0f, 0.0f})
    {
        _object state{{position, velocity, QuatIdentity(), {0.0f, 0.0f, 0.0f}}, 0, MakeObjectKey(id, node),
                      typeId};
        return dynamic_cast<T*>(manager.CreateObject(&state));
    }

    CapturingLog log;
    ObjTestEngine env;
    ObjectManager manager;
    RecordingSender sender;
};

// A mesh hierarchy node at `at`, unturned, with integer 0 and the hierarchy
// text `text` (none when null); the mesh that holds it frees it.
inline NQMeshNode* NewMeshNode(const char* name, const char* text, GVector at)
{
    NQMeshNode* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    node->name = NQStrDup(name);
    node->position = at;
    node->orientation = QuatIdentity();
    node->integer = 0;
    node->property = text ? NQStrDup(text) : nullptr;
    return node;
}

}  // namespace stdtest
