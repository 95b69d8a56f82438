// The nqsound table and the audio options against a running sound system
// (the capture driver, mixed only when the test pumps).
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

#include "nq/kernel/consolevar.h"
#include "nq/supervisor/soundrig.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/luatables.h"

namespace {

// The rig's sound system must already be running, or SetUp fails the test. Each test then gets a
// new host Lua state with the client tables, and TearDown closes it.
class ScriptSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig_.started, 1);
        L = NewLuaHostState();
        RegisterClientModuleTables(L);
    }
    void TearDown() override { lua_close(L); }
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    // Overwrites the recorded track name, so each case decides what NQPlayMusic compares against.
    void SetCurrentTrack(const char* name) { strcpy(GetSoundPlayState().musicName, name); }

    soundtest::SoundRig rig_;
    lua_State* L = nullptr;
};

TEST_F(ScriptSoundTest, MusicWithoutForceKeepsTheCurrentTrack)
{
    // The third argument forces a start. Unforced, the same file or a track from intro/ is left
    // playing, while another file under music/ or an empty current track starts the request.
    struct Case {
        const char* current;
        const char* request;  // NQPlayMusic's arguments
        const char* after;    // the current track afterwards
        bool starts;
    } cases[] = {
        {"music/a.ogg", "'music/a.ogg', true, false, 0, 1", "music/a.ogg", false},  // the same file
        {"intro/a.ogg", "'music/b.ogg', true, false, 0, 1", "intro/a.ogg", false},  // a track from elsewhere
        {"music/a.ogg", "'music/b.ogg', true, false, 0, 1", "music/b.ogg", true},
        {"music/a.ogg", "'music/a.ogg', true, true, 0, 1", "music/a.ogg", true},
        {"", "'music/c.ogg', false, false, 0, 0.5", "music/c.ogg", true},
        {"intro/a.ogg", "'music/d.ogg'", "music/d.ogg", true},  // fewer arguments: forced
    };
    // The first call leaves a playing voice, so before is never null.
    Run("nqsound.NQPlayMusic('music/first.ogg')");
    for (const Case& c : cases) {
        SetCurrentTrack(c.current);
        NQSoundSource* before = GetSoundPlayState().music;
        ASSERT_NE(before, nullptr);
        Run(std::string("nqsound.NQPlayMusic(") + c.request + ")");
        EXPECT_STREQ(GetSoundPlayState().musicName, c.after) << c.request;
        // A start moves the playing voice to the fading one.
        EXPECT_EQ(GetSoundPlayState().previousMusic == before, c.starts) << c.request;
    }
}

TEST_F(ScriptSoundTest, StoppingMusic)
{
    Run("nqsound.NQPlayMusic('music/a.ogg')");
    ASSERT_NE(GetSoundPlayState().music, nullptr);
    Run("nqsound.NQStopMusic(1)");  // a gentle stop lets the track fade
    EXPECT_NE(GetSoundPlayState().music, nullptr);
    // With no argument the stop is immediate and clears both the playing and the fading voice.
    Run("nqsound.NQStopMusic()");
    EXPECT_EQ(GetSoundPlayState().music, nullptr);
    EXPECT_EQ(GetSoundPlayState().previousMusic, nullptr);
}

TEST_F(ScriptSoundTest, AudioOptionsSetTheSoundVariables)
{
    // The variable tables are built and the client variables registered before the options call.
    // Afterwards they are torn down and the storage reset, so later tests start from defaults.
    CreateConsoleVariableTables();
    RegisterClientVariables();
    // {5, 11, 2} gives a volume of 0.4, a music volume of 1.0 and audio limiting on.
    Run("nqinterface.SetAudioOptions({5, 11, 2})");
    EXPECT_FLOAT_EQ(GetClientVariableStorage().snd_volume, 0.4f);
    EXPECT_FLOAT_EQ(GetClientVariableStorage().snd_musicvolume, 1.0f);
    EXPECT_EQ(GetClientVariableStorage().snd_performAudioLimiting, 1u);
    // With the sound system running, QueryAudio answers differently from the interface test, which
    // runs without one.
    EXPECT_EQ(std::string(luaL_dostring(L, "return nqinterface.QueryAudio()") == 0 ? lua_tostring(L, -1) : ""),
              "YAY FOR SOUND!");
    DestroyConsoleVariableTables();
    GetClientVariableStorage() = ClientVariables();
}

}  // namespace
