// Effect instances: building from a definition, stepping and finishing, the
// quality shut-off, states and clones; the node-text parser and effects
// attached to mesh nodes.
#include <cstring>

#include "fxparticletest.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "testlog.h"

namespace {

using fxtest::FXFixture;

// The fixture defines one sprite group, "sparks", and two effects that both emit into it. "pop" is
// a single explosion emitter at 5 PPS. "stream" is an explosion emitter at 10 PPS lasting 1 s that
// follows its parent's velocity, plus an FXMat carrying QualityShutoff 2.
class EventTest : public FXFixture {
protected:
    EventTest()
    {
        Object(FXPGroupSprite, "sparks", {{"FinalTime", "1"}});
        Effect("pop", {{FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "5"}}}});
        Effect("stream", {{FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "10"}, {"Duration", "1"},
                                                {"UseParentVelocity", "1"}}},
                          {FXMat, {{"QualityShutoff", "2"}}}});
    }
    // Every effect in these tests emits into this one group, so its live particle count measures
    // the whole event's output.
    int Sparks() { return manager->FindParticleGroup("sparks")->ParticleCount(); }
    // The clock ticks first, then the group animates, then the event. Particles the event emits in
    // this frame are therefore counted by Sparks at once but are only aged by the next Frame.
    void Frame(FXEvent& e, float dt)
    {
        Tick(dt);
        manager->FindParticleGroup("sparks")->Animate(dt);
        e.Animate(dt);
    }
};

TEST_F(EventTest, AnUnknownEffectIsFinishedBeforeItsFirstFrame)
{
    // A name missing from the database gives an event with no emitters that is already finished
    // when built. Animating it registers nothing with the manager and leaves m_visible at 0.
    FXEvent e("nothing", 1.0f, 0.0f);
    EXPECT_TRUE(e.finished);
    EXPECT_EQ(e.EmitterCount(), 0);
    e.Animate(0.1f);
    EXPECT_EQ(manager->EmitterCount(), 0u);
    EXPECT_EQ(e.m_visible, 0);
}

TEST_F(EventTest, AnEventFinishesWhenNoEmitterHasWorkLeft)
{
    // At scale 2 the single emitter inherits the event's scale. The first frame emits all 5 sparks
    // at the event's position. The second frame leaves no emitter with work, so the event
    // finishes.
    FXEvent e("pop", 2.0f, 0.0f);
    e.m_position = {0, 0, 5};
    ASSERT_EQ(e.EmitterCount(), 1);
    EXPECT_FLOAT_EQ(e.Emitter(0)->m_scale, 2.0f);
    Frame(e, 0.1f);
    EXPECT_FALSE(e.finished);
    EXPECT_EQ(Sparks(), 5);
    fxtest::ExpectNear(static_cast<FXSpriteParticles*>(manager->FindParticleGroup("sparks"))->Position(0),
                       {0, 0, 5}, 1e-5f);
    Frame(e, 0.1f);
    EXPECT_TRUE(e.finished);
}

TEST_F(EventTest, TheQualityLevelSwitchesTheEffectOffAndBackOn)
{
    // The quality setting 2 equals the definition's shut-off level, so after these 20 frames of
    // 0.1 s the event is switched off but not finished. Its emitter is held at state -1 and
    // intensity 0.
    rDoEffects = 2;
    FXEvent e("stream", 1.0f, 0.0f);
    EXPECT_EQ(e.qualityShutoff, 2);
    for (int i = 0; i < 20; ++i)
        Frame(e, 0.1f);
    EXPECT_TRUE(e.qualityOff);
    EXPECT_FALSE(e.finished);
    EXPECT_EQ(Sparks(), 0);
    EXPECT_EQ(e.Emitter(0)->m_state, -1);
    EXPECT_EQ(e.Emitter(0)->m_intensity, 0.0f);
    // States and intensity given while the event is off are still stored on the emitter, so they
    // take effect as soon as the quality rises.
    e.SetState(-1);  // passed on even while off
    EXPECT_EQ(e.Emitter(0)->m_state, -1);
    e.SetState(1);
    e.SetIntensity(0.5f);
    // Raising the quality to 3 switches the event back on at the next Frame, with state 1 and
    // intensity 0.5 as set above.
    rDoEffects = 3;
    Frame(e, 0.25f);
    EXPECT_FALSE(e.qualityOff);
    EXPECT_EQ(e.Emitter(0)->m_state, 1);
    EXPECT_EQ(e.Emitter(0)->m_intensity, 0.5f);
    EXPECT_EQ(Sparks(), 3);  // from where the emitter stood: a full second left
    // The emitter's 1 s duration was not spent while off: 1 s / 0.25 s gives 4 frames until
    // finished. The 50-frame cap turns an event that never finishes into a failure instead of a
    // hang.
    int frames = 0;
    while (!e.finished && frames < 50) {
        Frame(e, 0.25f);
        ++frames;
    }
    EXPECT_EQ(frames, 4);
}

TEST_F(EventTest, WithoutAShutOffTheQualityIsNeverConsulted)
{
    // "pop" has no shut-off (qualityShutoff 0), so even the lowest quality setting leaves it on
    // and all 5 sparks appear.
    rDoEffects = 0;
    FXEvent e("pop", 1.0f, 0.0f);
    EXPECT_EQ(e.qualityShutoff, 0);
    Frame(e, 0.1f);
    EXPECT_FALSE(e.qualityOff);
    EXPECT_EQ(Sparks(), 5);
}

TEST_F(EventTest, PostingPassesStatesAndClonesStartFresh)
{
    // Posting slot 0 drives the emitter to state 1, and removing the post drives it to -1 and
    // resets m_post. The clone is then expected to carry the construction values (state 1,
    // intensity 1, scale 3, offset 0.5, shut-off 2), not the changed state or intensity. It gets
    // its own unposted emitter scaled by 3.
    FXEvent e("stream", 3.0f, 0.5f);
    e.AddPost(0);
    EXPECT_EQ(e.Emitter(0)->m_state, 1);
    e.SetIntensity(0.25f);
    e.RemovePost(0);
    EXPECT_EQ(e.Emitter(0)->m_state, -1);
    EXPECT_EQ(e.m_post, -1);
    std::unique_ptr<FXEvent> copy(static_cast<FXEvent*>(e.Clone()));
    EXPECT_EQ(copy->state, 1);
    EXPECT_EQ(copy->intensity, 1.0f);
    EXPECT_EQ(copy->scale, 3.0f);
    EXPECT_EQ(copy->timeOffset, 0.5f);
    EXPECT_EQ(copy->qualityShutoff, 2);
    ASSERT_EQ(copy->EmitterCount(), 1);
    EXPECT_NE(copy->Emitter(0), e.Emitter(0));
    EXPECT_FLOAT_EQ(copy->Emitter(0)->m_scale, 3.0f);
    EXPECT_EQ(copy->m_post, -1);
}

TEST_F(EventTest, AttachedEventsPassTheirParentsVelocity)
{
    // The ship sits at x 10 moving 7 along y, and the event sits 1 along x in the ship's frame.
    // After one frame the emitter is at world (11, 0, 0) and carries the ship's velocity, because
    // "stream" uses its parent's velocity. SetVelocity then overrides that velocity directly.
    NQ3DObject ship;
    ship.m_velocity = {0, 7, 0};
    ship.m_position = {10, 0, 0};
    auto* e = new FXEvent("stream", 1.0f, 0.0f);
    e->m_position = {1, 0, 0};
    ship.AddChild(e);
    Frame(*e, 0.1f);
    fxtest::ExpectNear(e->Emitter(0)->m_position, {11, 0, 0}, 1e-5f);
    fxtest::ExpectNear(e->Emitter(0)->m_parentVelocity, {0, 7, 0}, 0);
    GVector v = {1, 1, 1};
    e->SetVelocity(&v);
    fxtest::ExpectNear(e->Emitter(0)->m_parentVelocity, v, 0);
}

TEST_F(EventTest, DefinitionsThatNameThemselvesStopAtTheNestingLimit)
{
    // "echo" names itself through an event emitter. "repeat" reaches the self-naming "again"
    // through a multi-event emitter. Both recursions must stop at the nesting guard, each logging
    // "nest deeper" once.
    RecordingLog log;
    SetGameLog(&log);
    Effect("echo", {{FXEmitterEvent, {{"EventName", "echo"}}}});
    Object(FXEmitterMultiEvent, "again", {{"EventName", "again"}});
    Effect("repeat", {{FXEmitterMultiEvent, {{"EventName", "again"}}}});
    {
        FXEvent echo("echo", 1.0f, 0.0f);
        int depth = 0;
        // Walks the chain of nested events, each of which holds exactly one emitter, until an
        // emitter's m_effect is null. The walk counts kMaxNesting nested levels plus the outer
        // event.
        for (FXEvent* e = &echo; e; ++depth) {
            ASSERT_EQ(e->EmitterCount(), 1);
            e = static_cast<FXEventEmitter*>(e->Emitter(0))->m_effect;
        }
        EXPECT_EQ(depth, FXNestingGuard::kMaxNesting + 1);  // the outermost is not nested
        for (int i = 0; i < 3; ++i)
            echo.Animate(0.1f);
        EXPECT_TRUE(echo.finished);  // the innermost has no effect and ends
    }
    FXEvent repeat("repeat", 1.0f, 0.0f);
    repeat.Animate(0.1f);
    EXPECT_TRUE(repeat.finished);
    EXPECT_EQ(log.Count("nest deeper"), 2);
    SetGameLog(nullptr);
}

TEST(NodeText, ParsesStatementsWithBlanksAroundTheEquals)
{
    // A field left as -1, null, 1 or 0 in a case means the parser left its default: no type, no
    // effect, scale 1, offset 0.
    struct Case {
        const char* text;
        int type;
        const char* effect;  // null: not given
        float scale, timeOffset;
    };
    // Worked outcomes from the table: without blanks around "=", "Type=4;" is an unknown token and
    // sets nothing. Repeated TimeOffsets add up (0.5 + 0.25 = 0.75). A last statement without ";"
    // still counts. Tabs and CR/LF act as blanks. In "Effect =x; Type = 4;" the word "Type"
    // becomes the effect name and the type stays unset.
    const Case cases[] = {
        {"Type = 4; Effect = smoke; Scale = 2; TimeOffset = 0.5;", 4, "smoke", 2, 0.5f},
        {"Type=4;Effect=smoke;", -1, nullptr, 1, 0},
        {"", -1, nullptr, 1, 0},
        {"TimeOffset = 0.5; TimeOffset = 0.25; Type = 4", 4, nullptr, 1, 0.75f},
        {"Index = 3;\r\nType\t=\t2;", 2, nullptr, 1, 0},
        // An unknown token skips its statement; a key without "=" is dropped.
        {"Colour = red; Type = 4;", 4, nullptr, 1, 0},
        {"Type 4; Scale = 3;", -1, nullptr, 3, 0},
        {"Type = ", -1, nullptr, 1, 0},
        {"Effect =x; Type = 4;", -1, "Type", 1, 0},
    };
    for (const Case& c : cases) {
        FXNodeEffect got = FXParseNodeText(c.text);
        EXPECT_EQ(got.type, c.type) << c.text;
        EXPECT_EQ(got.effectGiven, c.effect != nullptr) << c.text;
        if (c.effect) {
            EXPECT_EQ(got.effect, c.effect) << c.text;
        }
        EXPECT_FLOAT_EQ(got.scale, c.scale) << c.text;
        EXPECT_FLOAT_EQ(got.timeOffset, c.timeOffset) << c.text;
    }
}

// Builds a mesh node in NQMalloc'd memory, setting only the name, position, identity orientation,
// integer and optional property text (both strings duplicated). All other fields stay as
// allocated.
NQMeshNode* Node(const char* name, const char* text, int integer, GVector position)
{
    auto* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    node->name = NQStrDup(name);
    node->position = position;
    node->orientation = QuatIdentity();
    node->integer = integer;
    node->property = text ? NQStrDup(text) : nullptr;
    return node;
}

TEST_F(EventTest, MarkedMeshNodesBecomeAttachedEffects)
{
    // The 127-entry message table has text only at entry 126, which holds the format behind the
    // "Unspecified Type" line. Verbosity 1 lets that line reach the recording log.
    std::vector<const char*> table(127, "");
    table[126] = "Error: Unspecified Type in %s: %s\n";
    SetLogMessageTable(table.data(), uint32_t(table.size()));
    SetLogVerbosity(1);
    RecordingLog log;
    SetGameLog(&log);

    auto* mesh = new NQMesh;
    // Of the seven nodes only "pop" and "exhaust" attach, in that order. "pop" gives no Effect but
    // still gets one emitter, matching the effect of its name, with scale 2, offset 0.5 and
    // position (1, 2, 3). "exhaust" takes "stream" and so shut-off 2. "gun", "light", "plain" and
    // "other" attach silently nothing. "typo" parses with no type and is the one node logged, by
    // name and text.
    mesh->m_hierarchy = {
        Node("pop", "Type = 4; Scale = 2; TimeOffset = 0.5;", 0, {1, 2, 3}),
        Node("exhaust", "Type = 4; Effect = stream;", 0, {0, 0, -4}),
        Node("gun", "Type = 4;", 1, {0, 0, 0}),
        Node("light", "3 Type = 4;", 0, {0, 0, 0}),
        Node("plain", nullptr, 0, {0, 0, 0}),
        Node("typo", "Type=4;", 0, {0, 0, 0}),
        Node("other", "Type = 7;", 0, {0, 0, 0}),
    };
    NQMeshObject object(mesh);
    AttachMeshEffects(&object);
    std::vector<FXEvent*> attached;
    for (NQ3DObject* child = object.m_firstchild; child; child = child->m_nextsibling)
        attached.push_back(static_cast<FXEvent*>(child));
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0]->scale, 2.0f);
    EXPECT_EQ(attached[0]->timeOffset, 0.5f);
    EXPECT_EQ(attached[0]->EmitterCount(), 1);
    fxtest::ExpectNear(attached[0]->m_position, {1, 2, 3}, 0);
    EXPECT_EQ(attached[1]->qualityShutoff, 2);
    EXPECT_EQ(log.Count("Unspecified Type"), 1);
    EXPECT_TRUE(log.Contains("Unspecified Type in typo: Type=4;"));

    // A null object and a mesh object with no mesh are both accepted, and nothing is attached.
    AttachMeshEffects(nullptr);
    NQMeshObject empty;
    AttachMeshEffects(&empty);
    EXPECT_EQ(empty.m_firstchild, nullptr);
    SetGameLog(nullptr);
    SetLogMessageTable(nullptr, 0);
}

} // namespace
