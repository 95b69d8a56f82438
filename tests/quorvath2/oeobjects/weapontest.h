// What the weapon-family tests share: a world with its definitions, a
// sender that also records local game events, a teammate rule to switch,
// and a target object that records the damage commands it is given.
#pragma once

#include <string>
#include <vector>

#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oeobjects/stdobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/weaponclasses.h"

namespace weapontest {

using stdtest::Keys;
using stdtest::With;

const Keys kCube = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}};

// Game events as the world's sender records them, and local events with
// their record bytes (the first `size` bytes of the record the pointer
// carries, by type).
class Sender : public stdtest::RecordingSender {
public:
    struct Local {
        int type;
        std::vector<uint8_t> bytes;
    };
    void LocalGameEvent(int type, EncodeBuffer* data) override
    {
        size_t size = type == 2 ? 14 : (type == 3 ? 4 : (type == 9 || type == 10 ? 16 : 0));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
        local.push_back({type, std::vector<uint8_t>(p, p + (p ? size : 0))});
    }
    std::vector<Local> local;
};

inline int& Teammates()
{
    static int teammates = 0;
    return teammates;
}
inline int TeammateRule(uint32_t, uint32_t) { return Teammates(); }

// A standard object that records the damage records of command 10 and
// answers command 6 with its maximum hit points.
class Target : public StdObject {
public:
    using StdObject::StdObject;
    Object* Clone() override { return new Target(*this); }
    long DoCommand(int command, void* arg) override
    {
        if (command == 10 && arg) {
            hits.push_back(*static_cast<DamageRecord*>(arg));
            return 1;
        }
        if (command == 6 && arg && maxHitPoints) {
            *static_cast<uint32_t*>(arg) = maxHitPoints;
            return 1;
        }
        return StdObject::DoCommand(command, arg);
    }
    std::vector<DamageRecord> hits;
    uint32_t maxHitPoints = 0;
};

// "TargetClass": targets whose class kind the test chooses.
template <int Kind>
class TargetFactory : public ObjectDef {
public:
    void BuildPrototype() override
    {
        if (prototype) {
            OEObject::ReadParametersForType(params, typeId);
            return;
        }
        Target* target = new Target(params);
        target->AddRef();
        prototype = target;
        LiveInstanceRegistry::Get().Add(typeId, target);
    }
    static ObjectDef* Create()
    {
        auto* factory = new TargetFactory();
        factory->classType = Kind;
        return factory;
    }
};

// One world (own node 1) with the weapon classes, the recording sender, a
// switchable teammate rule and friendly fire off.
class Fixture : public ::testing::Test {
protected:
    Fixture()
    {
        EXPECT_TRUE(WeaponClassesRegistered());
        static bool added = (GetDynamicClassMGR().AddClass("TargetShipClass", TargetFactory<1>::Create),
                             GetDynamicClassMGR().AddClass("TargetMineClass", TargetFactory<4>::Create),
                             GetDynamicClassMGR().AddClass("TargetRockClass", TargetFactory<0>::Create), true);
        (void)added;
        SetEventBaseClient(&sender);
        Teammates() = 0;
        GetClientLayerVariables().sFriendlyFire = 0;
        saved = GetClientCallouts();
        ClientCallouts callouts = saved;
        callouts.isTeammate = TeammateRule;
        SetClientCallouts(callouts);
    }
    ~Fixture() override
    {
        for (Object* o : held)
            if (o->IsValid())
                o->RemoveFromWorld();
        world.env.engine.DiscardUpdateQueue();
        for (Object* o : held)
            o->Release();
        SetClientCallouts(saved);
        SetEventBaseClient(&world.sender);
    }

    template <typename T>
    T* Make(uint32_t type, uint16_t id, uint16_t node, GVector at = {0, 0, 0}, GVector velocity = {0, 0, 0})
    {
        T* object = world.Create<T>(type, id, node, at, velocity);
        if (object)
            held.push_back(object);
        return object;
    }

    stdtest::World world;
    Sender sender;
    ClientCallouts saved{};
    std::vector<Object*> held;
};

}  // namespace weapontest
