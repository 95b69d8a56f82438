// StdSndObject: begin, loop, end and collision sounds, and re-reading them.
#include <string>
#include <vector>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/objectsounds.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/objtest_engine.h"
#include "quorvath2/oeobjects/stdsndobject.h"

namespace {

// A positional sound that records what is done to it. The test's log owns
// every sound; references only count.
class FakeSound : public NQ3DObject {
public:
    // FakeSound starts with one reference, the one the creator hands back. ReleaseSound only
    // decrements it, so a test reads 0 when the object dropped its reference and 1 when it kept
    // it.
    explicit FakeSound(const char* n) : name(n) {}
    // Records the kind passed in. The tests expect 0 for the one-shot begin sound and 1 for the
    // running loop.
    void AddPost(int kind) override
    {
        started = true;
        postKind = kind;
    }
    // Only the loop sound is expected to be removed this way, when its object leaves the world.
    void RemovePost(int kind) override
    {
        removed = true;
        removeKind = kind;
    }
    std::string name;
    int refs = 1;
    bool started = false;
    bool stopped = false;
    bool removed = false;
    int postKind = -1;
    int removeKind = -1;
};

// Points at the fixture's sound log only between SetUp and TearDown; CreateSound dereferences it,
// so a sound made outside that window would crash.
std::vector<FakeSound*>* gSounds = nullptr;

// Every sound is logged so Named can find it later; the log, not the object, deletes it in
// TearDown.
NQ3DObject* CreateSound(const char* name)
{
    auto* sound = new FakeSound(name);
    gSounds->push_back(sound);
    return sound;
}

// Never deletes, so a released sound stays readable for the assertions; a count below 0 would show
// a double release.
void ReleaseSound(NQ3DObject* sound)
{
    --static_cast<FakeSound*>(sound)->refs;
}

void StopSound(NQ3DObject* sound)
{
    static_cast<FakeSound*>(sound)->stopped = true;
}

class StdSndObjectTest : public ::testing::Test {
protected:
    // The log pointer is set before the services are installed, because the services can run from
    // the first object call onward.
    void SetUp() override
    {
        gSounds = &sounds;
        SetObjectSoundServices({&CreateSound, &ReleaseSound, &StopSound});
    }
    // Objects leave the world while the fake services are still installed, so their end and loop
    // sounds reach the log. References are dropped only after the engine is cleared. Sounds are
    // deleted last because objects may still point at them until released.
    void TearDown() override
    {
        for (Object* object : held)
            if (object->IsValid())
                object->RemoveFromWorld();
        env.engine.Clear();
        for (Object* object : held)
            object->Release();
        SetObjectSoundServices({nullptr, nullptr, nullptr});
        for (FakeSound* sound : sounds)
            delete sound;
        gSounds = nullptr;
    }

    // The caller's reference lives in `held`. The state puts the object at (1, 2, 3) moving at (4,
    // 0, 0), which the begin and loop sound assertions read back. The default node makes the
    // object local.
    StdSndObject* Make(const ParameterTable& params, uint16_t id, uint16_t node = ObjTestEngine::kOwnNode)
    {
        auto* object = new StdSndObject(params);
        object->AddRef();
        _object state{{{1, 2, 3}, {4, 0, 0}, QuatIdentity(), {0, 0, 0}}, 0, MakeObjectKey(id, node), 1};
        object->SetState(&state);
        held.push_back(object);
        return object;
    }
    // All sounds made under the name, in creation order; its size is how many were made.
    std::vector<FakeSound*> Named(const std::string& name) const
    {
        std::vector<FakeSound*> out;
        for (FakeSound* s : sounds)
            if (s->name == name)
                out.push_back(s);
        return out;
    }

    ObjTestEngine env;
    std::vector<FakeSound*> sounds;
    std::vector<Object*> held;
};

// Returns the same table, so it can be filled and passed to Make in one expression.
ParameterTable& AllSounds(ParameterTable& p)
{
    p.SetParameter("SoundBegin", "begin");
    p.SetParameter("SoundEnd", "end");
    p.SetParameter("SoundLoop", "loop");
    p.SetParameter("SoundCollision", "bump");
    return p;
}

TEST_F(StdSndObjectTest, EnteringAndLeavingTheWorldPlaysTheSounds)
{
    ParameterTable p;
    StdSndObject* object = Make(AllSounds(p), 1);
    object->AddToWorld(0);

    ASSERT_EQ(Named("begin").size(), 1u);
    FakeSound* begin = Named("begin")[0];
    EXPECT_TRUE(begin->started);
    EXPECT_EQ(begin->postKind, 0);
    // The begin sound is placed at the object's x of 1 and flagged as moving but not spinning.
    EXPECT_EQ(begin->refs, 0);  // one-shot: the creator's reference is dropped
    EXPECT_EQ(begin->m_position.x, 1.0f);
    EXPECT_EQ(begin->m_flags & (NQ3D_MOVES | NQ3D_SPINS), uint32_t(NQ3D_MOVES));
    EXPECT_EQ(begin->m_lastupdatetime, env.engine.engine_time);
    ASSERT_EQ(Named("loop").size(), 1u);
    FakeSound* loop = Named("loop")[0];
    EXPECT_EQ(object->m_loopsound, loop);
    EXPECT_EQ(loop->postKind, 1);
    EXPECT_EQ(loop->refs, 1);

    // After one step the loop keeps the pose from the start of the step (x 1) and carries the
    // object's velocity of 4.
    env.Tick();
    EXPECT_EQ(loop->m_position.x, 1.0f);  // the pose at the start of the step
    EXPECT_EQ(loop->m_velocity.x, 4.0f);

    // Leaving the world stops, removes and releases the loop, clears the pointer, and plays the
    // end sound once with no motion flags.
    object->RemoveFromWorld();
    EXPECT_TRUE(loop->stopped);
    EXPECT_TRUE(loop->removed);
    EXPECT_EQ(loop->refs, 0);
    EXPECT_EQ(object->m_loopsound, nullptr);
    ASSERT_EQ(Named("end").size(), 1u);
    EXPECT_EQ(Named("end")[0]->refs, 0);
    EXPECT_EQ(Named("end")[0]->m_flags & (NQ3D_MOVES | NQ3D_SPINS), 0u);
}

// step_time is set `age` behind engine_time: at 399 Activate makes the begin sound, at 400 it
// makes none. Each object uses its age as its id and is deactivated before the next one.
TEST_F(StdSndObjectTest, BeginSoundOnlyForAFreshState)
{
    ParameterTable p;
    p.SetParameter("SoundBegin", "begin");
    for (int age : {399, 400}) {
        StdSndObject* object = Make(p, static_cast<uint16_t>(age), ObjTestEngine::kOtherNode);
        object->step_time = env.engine.engine_time - age;
        const size_t before = sounds.size();
        object->Activate();
        EXPECT_EQ(sounds.size() - before, age == 399 ? 1u : 0u) << age;
        object->Deactivate();
    }
}

// From the tick comments a tick is 0.032 s. A second hit 0.288 s after the first makes no sound,
// while a third at 0.608 s makes a second one.
TEST_F(StdSndObjectTest, CollisionSoundsAreHalfASecondApartAtLeast)
{
    ParameterTable p;
    p.SetParameter("SoundCollision", "bump");
    StdSndObject* object = Make(p, 1);
    object->AddToWorld(0);
    // The contact point (9, 8, 7), not the object's pose, becomes the bump sound's position.
    GVector impact{0, 0, 0}, point{9, 8, 7}, normal{0, 1, 0};

    object->OnCollision(nullptr, &impact, &impact, &point, &normal);
    ASSERT_EQ(Named("bump").size(), 1u);
    EXPECT_EQ(Named("bump")[0]->m_position.x, 9.0f);
    env.Ticks(9);  // 0.288 s
    object->OnCollision(nullptr, &impact, &impact, &point, &normal);
    EXPECT_EQ(Named("bump").size(), 1u);
    env.Ticks(10);  // 0.608 s after the first
    object->OnCollision(nullptr, &impact, &impact, &point, &normal);
    EXPECT_EQ(Named("bump").size(), 2u);
}

// Only the object that is in the world has a running loop. Re-reading with a new loop name stops
// and releases that loop and starts the new one. The other object just stores the name and no
// sound is made for it.
TEST_F(StdSndObjectTest, RedefinedLoopReplacesRunningLoopsOnly)
{
    ParameterTable p;
    p.SetParameter("SoundLoop", "hum");
    StdSndObject* inWorld = Make(p, 1);
    StdSndObject* outside = Make(p, 2);
    inWorld->AddToWorld(0);
    // The cast happens only on a non-null pointer; the next assertion catches an object that
    // started no loop.
    FakeSound* old = inWorld->m_loopsound ? static_cast<FakeSound*>(inWorld->m_loopsound) : nullptr;
    ASSERT_NE(old, nullptr);

    ParameterTable q;
    q.SetParameter("SoundLoop", "drone");
    inWorld->ReadParameters(q);
    outside->ReadParameters(q);

    EXPECT_TRUE(old->stopped);
    EXPECT_EQ(old->refs, 0);
    ASSERT_EQ(Named("drone").size(), 1u);
    EXPECT_EQ(inWorld->m_loopsound, Named("drone")[0]);
    EXPECT_EQ(outside->m_loopsound, nullptr);
    EXPECT_STREQ(outside->SoundLoopName(), "drone");

    // A table without SoundLoop clears both the running loop and the stored name.
    ParameterTable none;
    inWorld->ReadParameters(none);
    EXPECT_EQ(inWorld->m_loopsound, nullptr);
    EXPECT_EQ(inWorld->SoundLoopName(), nullptr);
}

// With no sound keys, entering, colliding, stepping and leaving together create nothing.
TEST_F(StdSndObjectTest, WithoutSoundKeysNothingIsMade)
{
    ParameterTable p;
    StdSndObject* object = Make(p, 1);
    object->AddToWorld(0);
    GVector v{0, 0, 0};
    object->OnCollision(nullptr, &v, &v, &v, &v);
    env.Tick();
    object->RemoveFromWorld();
    EXPECT_TRUE(sounds.empty());
}

// The table is on the heap so it can be deleted while the clone lives. The clone must still report
// the names, so it cannot be pointing into the table's strings.
TEST_F(StdSndObjectTest, ClonesKeepTheirNamesWhenTheDefinitionGoes)
{
    auto* p = new ParameterTable;
    StdSndObject* proto = Make(AllSounds(*p), 1);
    Object* clone = proto->Clone();
    clone->AddRef();
    held.push_back(clone);
    delete p;  // the definition's strings are freed
    auto* copy = static_cast<StdSndObject*>(clone);
    EXPECT_STREQ(copy->SoundLoopName(), "loop");
    EXPECT_STREQ(copy->SoundCollisionName(), "bump");
    // A clone starts with no running loop and no collision cooldown, and it is registered under
    // its type.
    EXPECT_EQ(copy->m_loopsound, nullptr);
    EXPECT_EQ(copy->m_collisioncooldown, 0.0f);
    EXPECT_TRUE(LiveInstanceRegistry::Get().Contains(copy->type, copy));
}

// The object never enters the world and `valid` is cleared by hand, yet deleting it must still
// stop the loop and drop its reference.
TEST_F(StdSndObjectTest, DestroyingAnObjectWithALoopStopsIt)
{
    ParameterTable p;
    p.SetParameter("SoundLoop", "hum");
    auto* object = new StdSndObject(p);
    object->Activate();
    FakeSound* loop = Named("hum").at(0);
    object->valid = 0;  // as if the engine had let it go without Deactivate
    delete object;
    EXPECT_TRUE(loop->stopped);
    EXPECT_EQ(loop->refs, 0);
}

}  // namespace
