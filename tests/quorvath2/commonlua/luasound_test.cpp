// The hash globals and the "SoundEffect" type, on a running sound system.
#include <string>

#include "luatest.h"
#include "nq/supervisor/soundrig.h"
#include "quorvath2/commonlua/luasound.h"

namespace {

using namespace soundtest;

// Each test gets its own SoundRig, a fresh host state with the hash globals and SoundEffect
// registered, and a sound named "beep" defined over an in-memory WAV file.
class LuaSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.started, 1);
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(RegisterHashGlobals(L), 1);
        RegisterSoundEffect(L);
        // The file holds 88200 samples of the constant value 8000, which makes the pumped output
        // level predictable; it is kept as a member so it stays alive through the whole test body.
        beep = std::make_unique<MemoryFile>("snd/beep.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(88200, 8000))));
        rig.sv->DefineSound("beep", "snd/beep.wav", 1, 0, 0, 0.0f, 3000.0f);
    }
    void TearDown() override
    {
        lua_close(L);
    }
    SoundRig rig;
    lua_State* L = nullptr;
    std::unique_ptr<MemoryFile> beep;
};

TEST_F(LuaSoundTest, HashGlobalsGiveLowercaseHex)
{
    // Bytes run i*7+3 truncated to char; since 7 is odd, 10000 steps cover every byte value, zero
    // included.
    std::string big(10000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    // Registering the same bytes as "dat/big.bin" lets SHA256f hash the file so its result can be
    // compared with SHA256 of the string.
    MemoryFile file("dat/big.bin", big);
    lua_pushlstring(L, big.data(), big.size());
    lua_setglobal(L, "big");
    // A number argument is hashed as its string form, extra arguments are ignored, and a missing
    // file or argument gives nil rather than an error.
    const LuaCase cases[] = {
        {"return SHA1('abc')", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"return SHA256('abc')", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"return SHA1(12)", "7b52009b64fd0a2a49e6d8a939753077792b0554"},
        {"return SHA256f('dat/none.bin')", "nil"},
        {"return SHA256f()", "nil"},
        {"return SHA256f('dat/big.bin') == SHA256(big)", "true"},
        {"return select('#', SHA1('a', 'b', 'c'))", "1"},
        {"return pcall(SHA1, {})", "false, bad argument #1 to '?' (string expected, got table)"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
}

TEST_F(LuaSoundTest, SoundEffectsPlayStopPauseAndReport)
{
    // The cases share the global e and run in order: a pause still counts as playing, Stop(2000)
    // still reports playing, and only a plain Stop ends it; an undefined name or no name gives an
    // effect whose methods do nothing.
    const LuaCase cases[] = {
        {"e = SoundEffect('beep') return e:IsPlaying(), e:GetPercentComplete()", "false, 0"},
        {"e:SetVolume(0.5) e:Pan(-1) e:Play() return e:IsPlaying()", "true"},
        {"e:Pause() return e:IsPlaying()", "true"},
        {"e:Play() e:Stop(2000) return e:IsPlaying()", "true"},
        {"e:Stop() return e:IsPlaying()", "false"},
        {"return SoundEffect('undefined'):GetPercentComplete(), SoundEffect('undefined'):IsPlaying()", "0, false"},
        {"local u = SoundEffect('undefined') u:Play() u:Stop(5) u:Pause() u:SetVolume(1) return u:IsPlaying()",
         "false"},
        {"return SoundEffect():GetPercentComplete(), SoundEffect(5):IsPlaying()", "1, false"},
        {"return pcall(function() e:SetVolume('loud') end)", "false, test:1: calling 'SetVolume' on bad self "
                                                             "(number expected, got string)"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
}

TEST_F(LuaSoundTest, PlayAndStopSetTheVoiceParameters)
{
    NQSoundHandle* handle = rig.sv->NewSound("beep");
    PushSoundEffect(L, handle);
    lua_setglobal(L, "e");
    // The reference from NewSound plus the one PushSoundEffect takes for the userdata make 2.
    EXPECT_EQ(handle->refs, 2);
    EXPECT_EQ(RunLua(L, "e:Play(500)"), "");
    EXPECT_FLOAT_EQ(handle->voice->GetParam(SNDP_LENGTH), 0.5f);
    EXPECT_EQ(RunLua(L, "e:Stop() e:Play(-1)"), "");
    EXPECT_FLOAT_EQ(handle->voice->GetParam(SNDP_LENGTH), 0.5f);  // unchanged
    EXPECT_EQ(handle->voice->GetParam(SNDP_STATE), 1.0f);
    EXPECT_EQ(RunLua(L, "e:SetVolume(0.25) e:Pan(1)"), "");
    std::vector<float> out = rig.Pump(100);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    // Pan(1) silences the first output value, and the second is 0.25 × 8000 / 32767, about 0.061.
    EXPECT_NEAR(out[1], 0.25f * 8000.0f / 32767.0f, 1e-5);
    EXPECT_EQ(RunLua(L, "e:Stop('soon') return e:IsPlaying()"), "true");  // a fade of 0.05 s
    rig.Pump(4096);
    EXPECT_EQ(RunLua(L, "return e:IsPlaying()"), "false");
    EXPECT_EQ(RunLua(L, "e = nil collectgarbage()"), "");
    // Collecting the userdata drops its reference, but the playing list keeps one until ReapSounds
    // runs.
    EXPECT_EQ(handle->refs, 2);  // the playing list still holds one
    rig.sv->ReapSounds();
    EXPECT_EQ(handle->refs, 1);
    ReleaseSoundHandle(handle);
}

TEST_F(LuaSoundTest, WithSoundOffEffectsAreEmpty)
{
    // With the system shut down, SoundEffect('beep') gives the same empty result as SoundEffect()
    // with no name.
    rig.sv->ShutdownSoundSystem();
    EXPECT_EQ(RunLua(L, "local e = SoundEffect('beep') e:Play() return e:GetPercentComplete(), e:IsPlaying()"),
              "1, false");
}

}  // namespace
