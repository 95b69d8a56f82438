// The segment pick over real collision trees in the world's octree, and the
// add-ons' default presentation hooks over the engine's own classes: the
// engine's positional sounds on a running sound system (the capture driver),
// its exhaust effects on the ship's scene node, and the lightning gun's line
// and material on the supervisor's scene-effect list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <vector>

#include "nq/fx/fxevent.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundrig.h"
#include "nq/supervisor/soundsource.h"
#include "quorvath2/common/addonbeams.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

// Each of x, y and z must differ by less than eps on its own; this is a per-axis box test, not a
// distance, so (0,0,0) and (0.0009,0.0009,0.0009) count as near.
bool Near(const GVector& a, const GVector& b, float eps = 1e-3f)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// Three cubes of half size 1 on the z axis: "far" at z = 10, "near" at z =
// 5, and "bare" at z = 1.5, whose shape is a sphere (no tree to pick).
class SegmentPickTest : public ::testing::Test {
protected:
    // The three objects get ids 1, 2 and 3 from i + 1 and all share one defined type, so their
    // collision trees start the same.
    SegmentPickTest()
    {
        const uint32_t type =
            world.Define("pickcube", {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}});
        const GVector at[3] = {{0, 0, 10}, {0, 0, 5}, {0, 0, 1.5f}};
        for (int i = 0; i < 3; ++i) {
            cubes[i] = world.Create<StdObject>(type, static_cast<uint16_t>(i + 1), 1, at[i]);
            EXPECT_NE(cubes[i], nullptr);
            cubes[i]->AddToWorld(0);
        }
        // The sphere kind is set after AddToWorld, so the third cube is in the world at z = 1.5,
        // yet the first case expects the pick to pass it by.
        cubes[2]->shape.kind = kShapeSphere;
    }
    // Only objects still valid are removed from the world, but every non-null one is released,
    // including any a test may already have taken out.
    ~SegmentPickTest() override
    {
        for (StdObject* cube : cubes) {
            if (cube && cube->IsValid())
                cube->RemoveFromWorld();
            if (cube)
                cube->Release();
        }
    }

    stdtest::World world;
    StdObject* cubes[3] = {};
};

TEST_F(SegmentPickTest, NearestTreeHitAlongTheSegment)
{
    // The enum values index cubes[]; kNone (-1) means both "exclude nothing" and "expect no hit".
    enum { kFar, kNear, kBare, kNone = -1 };
    struct Case {
        const char* what;
        GVector start, end;
        int exclude;
        float radius;
        int want;
        // The squared distance from start to the hit face: from z = 0 the near cube's face is at z
        // = 4, giving 16, and the far one's is at z = 9, giving 81. From z = 20 downward the far
        // face is at z = 11, 9 away, again 81. With no hit the output is the squared segment
        // length: 20 gives 400, and -3 to 3 gives 36.
        float distanceSquared;
        // The face normal points back toward the start of the segment; it is compared only when
        // something is picked.
        GVector normal;
    } cases[] = {
        {"the nearer of two, past a shape without a tree", {0, 0, 0}, {0, 0, 20}, kNone, 0.01f, kNear, 16, {0, 0, -1}},
        {"the nearer one excluded", {0, 0, 0}, {0, 0, 20}, kNear, 0.01f, kFar, 81, {0, 0, -1}},
        {"from the other end", {0, 0, 20}, {0, 0, 0}, kNone, 0.01f, kFar, 81, {0, 0, 1}},
        {"a wide cylinder changes nothing", {0, 0, 0}, {0, 0, 20}, kNone, 5.0f, kNear, 16, {0, 0, -1}},
        {"off to the side", {5, 0, 0}, {5, 0, 20}, kNone, 0.01f, kNone, 400, {0, 0, 0}},
        {"inside the bounds, outside the box", {1.5f, 0, 0}, {1.5f, 0, 20}, kNone, 5.0f, kNone, 400, {0, 0, 0}},
        {"ends short of the first face", {0, 0, -3}, {0, 0, 3}, kNone, 0.01f, kNone, 36, {0, 0, 0}},
        {"starts between the cubes", {0, 0, 7}, {0, 0, 20}, kNone, 0.01f, kFar, 4, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1 so an output that is never written fails every case, since each expected
        // value is at least 4.
        float distance = -1.0f;
        SegmentPickHit hit;
        Object* exclude = c.exclude == kNone ? nullptr : cubes[c.exclude];
        Object* picked = PickObjectOnSegment(exclude, c.start, c.end, &distance, c.radius, &hit);
        EXPECT_EQ(picked, c.want == kNone ? nullptr : cubes[c.want]);
        EXPECT_NEAR(distance, c.distanceSquared, 1e-3f);
        if (picked) {
            EXPECT_TRUE(Near(hit.normal, c.normal)) << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
        }
    }
    // Passing null for the distance and leaving out the hit record must still return the same
    // nearest cube.
    EXPECT_EQ(PickObjectOnSegment(nullptr, {0, 0, 0}, {0, 0, 20}, nullptr, 0.01f), cubes[kNear])
        << "the outputs are optional";
}

// A ship stand-in that gives its scene node and exhaust points and pays for
// what it is asked.
class Hull : public Object {
public:
    // The value of dynamic is set here for every Hull, the target in the lightning test included.
    Hull() { dynamic = 1; }
    // Exactly one void* argument is read whatever the command. Handled commands write a pointer to
    // one of this object's own members through it; any other command answers 0 and leaves the
    // argument untouched.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        switch (command) {
        case 18: return 1;
        case 21: *static_cast<std::vector<ShipExhaustPoint>**>(arg) = &exhausts; return 1;
        case 25: *static_cast<Object**>(arg) = target; return 1;
        case 57: *static_cast<NQ3DObject**>(arg) = &node; return 1;
        default: return 0;
        }
    }
    // Two exhaust points: the first has no name and sits at (1, 0, -3), which is where the engine
    // test expects its first effect child; the second is named "flame".
    std::vector<ShipExhaustPoint> exhausts = {{nullptr, {1, 0, -3}, 1.0f}, {"flame", {-1, 0, -3}, 0.5f}};
    NQ3DObject node;
    // Handed back by command 25; it stays null until the lightning test sets it, and that test
    // clears it again at the end.
    Object* target = nullptr;
};

// Counts only direct children by walking the first-child, next-sibling chain; grandchildren are
// not counted.
int Children(const NQ3DObject& node)
{
    int n = 0;
    for (const NQ3DObject* c = node.m_firstchild; c; c = c->m_nextsibling)
        ++n;
    return n;
}

class DefaultHooksTest : public ::testing::Test {
protected:
    DefaultHooksTest()
    {
        SetAddOnHooks(nullptr);
        hull = new Hull();
        hull->AddRef();  // looked at after it leaves the world
        hull->key = MakeObjectKey(40, 1);
        hull->AddToWorld(0);
    }
    // Add-ons are released first, then the engine is cleared, and the hull last. The extra
    // reference taken in the constructor keeps the hull readable after the engine test removes it
    // from the world.
    ~DefaultHooksTest() override
    {
        for (AddOn* addon : made)
            addon->Release();
        world.env.engine.Clear();
        hull->Release();
    }
    // AddDef must return 1 for each name. Every add-on made is stored in made so that the
    // destructor releases it.
    AddOn* Make(const char* name, const stdtest::Keys& keys)
    {
        ParameterTable table;
        for (const auto& [key, value] : keys)
            table.SetParameter(key, value);
        EXPECT_EQ(store.AddDef(name, table), 1);
        made.push_back(store.CreateAddOn(name));
        return made.back();
    }

    // Members are built in declaration order, so the sound rig exists before the world and the
    // store, and it is torn down after them.
    soundtest::SoundRig rig;
    stdtest::World world;
    AddOnDefManager store;
    Hull* hull = nullptr;
    InventoryItemRef noItem;
    std::vector<AddOn*> made;
};

TEST_F(DefaultHooksTest, EngineSoundFollowsTheSpeedAndItsExhaustsHangOnTheShip)
{
    // 4410 mono 16-bit samples at 44100 Hz make 0.1 s of sound.
    soundtest::MemoryFile wav("snd/hum.wav", soundtest::Wav(1, 44100, 16, soundtest::Pcm16(std::vector<int16_t>(4410, 1000))));
    ASSERT_EQ(rig.started, 1);
    rig.sv->DefineSound("ship.engine", "snd/hum.wav", 1, SNDF_LOOP, 0, 0.0f, 3000.0f);
    ASSERT_TRUE(GetAddOnHooks().soundOutput());

    AddOn* engine = Make("engine", {{"Type", "3"}, {"MaxSpeed", "50"}, {"ExhaustType", "jet"}});
    hull->velocity = GVector{0, 0, 25};
    engine->Use(kAddOnTriggerDown, noItem, hull);
    engine->Update(0.032f);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 1);
    SoundPlayState& play = GetSoundPlayState();
    ASSERT_FALSE(play.effects.empty());
    NQSoundSource* voice = play.effects.front()->voice;
    ASSERT_NE(voice, nullptr);
    // A speed of 25 against MaxSpeed 50 gives 0.5, so the rate is 22050 + 66150 * 0.5 = 55125.
    EXPECT_FLOAT_EQ(voice->GetParam(SNDP_RATE), 22050.0f + (88200.0f - 22050.0f) * 0.5f) << "half the top speed";

    // Two effect instances on the ship's node, turned half round about y.
    ASSERT_EQ(Children(hull->node), 2);
    const NQ3DObject* first = hull->node.m_firstchild;
    ASSERT_NE(dynamic_cast<const FXEvent*>(first), nullptr);
    EXPECT_TRUE(Near(first->m_position, GVector{1, 0, -3}));
    EXPECT_EQ(first->m_orientation.y, 1.0f);
    engine->SetValue(AddOnValue::Exhaust, nullptr);

    // Muted: the looping engine sound fades out within a tenth of a second.
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 1.0f);
    engine->SetValue(AddOnValue::EngineSound, nullptr);
    // 4410 frames at 44100 Hz are the tenth of a second the fade is allowed.
    rig.Pump(4410);
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f) << "the engine sound faded out";
    hull->RemoveFromWorld();
    // The update after the hull leaves the world is the step that must detach both exhaust
    // children from its node.
    engine->Update(0.032f);
    EXPECT_EQ(Children(hull->node), 0) << "the exhausts leave with the ship";
}

TEST_F(DefaultHooksTest, LightningLineEntersTheSceneEffectsWhileTheArcHolds)
{
    AddOn* arc = Make("arc", {{"Type", "5"}, {"LightningTexture", "zap"}});
    arc->itemid = 2;
    EXPECT_TRUE(rig.sv->m_sceneEffectList.Empty());
    Hull* target = new Hull();
    target->key = MakeObjectKey(41, 2);
    target->position = GVector{0, 0, 30};
    target->AddToWorld(0);
    // The hull hands this pointer out through its command 25.
    hull->target = target;
    arc->Use(kAddOnTriggerDown, noItem, hull);
    EXPECT_FALSE(rig.sv->m_sceneEffectList.Empty()) << "the arc's line is drawn";
    arc->Use(kAddOnTriggerReleased, noItem, hull);
    EXPECT_TRUE(rig.sv->m_sceneEffectList.Empty());
    hull->target = nullptr;
}

}  // namespace
