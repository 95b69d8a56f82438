// The object-sound table over the engine's positional sounds.
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundrig.h"
#include "nq/supervisor/soundsource.h"
#include "quorvath2/common/objectsounds.h"

namespace {

using namespace soundtest;

// Walks one sound through the default table in the order it needs: create binds "hum" to a voice,
// AddPost makes it active, stop zeroes the voice state, RemovePost drops the active count, and
// release followed by ReapSounds empties the effect list.
TEST(ObjectSoundsTest, DefaultsMakeStartStopAndReleasePositionalSounds)
{
    SoundRig rig;
    ASSERT_EQ(rig.started, 1);
    // 4410 samples at 44100 Hz give a tenth of a second of constant 16384, half of 16-bit full
    // scale, so a sound panned fully left reads 0.5 on the left.
    MemoryFile wav("snd/hum.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(4410, 16384))));
    rig.sv->DefineSound("hum", "snd/hum.wav", 1, SNDF_LOOP, 0, 0.0f, 3000.0f);
    rig.sv->m_listenerPosition = {0, 0, 0};
    // With the listener at the origin on identity axes, the object at x = -10 lies wholly to the
    // left, so the right output stays at zero.
    rig.sv->m_listenerOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

    const ObjectSoundServices& sounds = GetObjectSoundServices();
    NQ3DObject* object = sounds.create("hum");
    ASSERT_NE(object, nullptr);
    NQ3DSoundObject* sound = static_cast<NQ3DSoundObject*>(object);
    ASSERT_NE(sound->m_handle->voice, nullptr);
    object->m_position = {-10, 0, 0};
    object->AddPost(0);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 1);
    std::vector<float> out = rig.Pump(100);
    EXPECT_NEAR(out[0], 0.5f, 1e-3);  // all left
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
    sounds.stop(object);
    EXPECT_EQ(sound->m_handle->voice->GetParam(SNDP_STATE), 0.0f);
    object->RemovePost(0);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 0);
    sounds.release(object);
    rig.sv->ReapSounds();
    EXPECT_TRUE(GetSoundPlayState().effects.empty());

    // Undefined names and a stopped sound system give inert sounds.
    NQ3DObject* undefined = sounds.create("nothing");
    undefined->AddPost(0);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 0);
    sounds.stop(undefined);
    sounds.release(undefined);
    rig.sv->ShutdownSoundSystem();
    // After shutdown, create still hands back an object, just without a handle, so the caller
    // releases it as usual.
    NQ3DObject* silent = sounds.create("hum");
    EXPECT_EQ(static_cast<NQ3DSoundObject*>(silent)->m_handle, nullptr);
    sounds.release(silent);
}

TEST(ObjectSoundsTest, InstalledTablesFallBackToTheDefaults)
{
    // Static so the capture-free lambda, which must convert to a plain function pointer, can still
    // count its calls.
    static int made = 0;
    SetObjectSoundServices({[](const char*) -> NQ3DObject* { ++made; return nullptr; }, nullptr, nullptr});
    EXPECT_EQ(GetObjectSoundServices().create("x"), nullptr);
    EXPECT_EQ(made, 1);
    // All-null entries bring back the default create.
    SetObjectSoundServices({nullptr, nullptr, nullptr});
    NQ3DObject* sound = GetObjectSoundServices().create("x");  // no supervisor: inert
    ASSERT_NE(sound, nullptr);
    GetObjectSoundServices().release(sound);
}

}  // namespace
