// The option models through the scripts' option arrays: what the settings
// read as, what the choices write back, and the visual-quality preset.
#include "quorvath3/optionmodels.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "nq/encode/huffman_tables.h"
#include "nq/fx/fxparams.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/headlesssupervisor.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/luaeval.h"
#include "quorvath3/playercamera.h"

namespace {

// Builds on the headless-supervisor fixture, which supplies sv and dir_, and resets the globals
// the option models read and write; TearDown returns the frame cap, cinematics, flight camera
// mode, variables and glow setting to known values.
class OptionModelTest : public HeadlessSupervisorTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the supervisor and work directory exist before the Huffman
        // tables and Lua are set up.
        HeadlessSupervisorTest::SetUp();
        InstallHuffmanContextTables();
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
        // Fresh default variables for each test, because reading a model writes normalised values
        // back into this storage.
        GetClientVariableStorage() = ClientVariables{};
        // rDoEffects lives outside the variable storage, so it is set on its own here.
        rDoEffects = 2;
        SetFrameRateCap(0);
    }
    void TearDown() override
    {
        SetFrameRateCap(0);
        SetFirstPersonCinematics(false);
        GetCameraState().flightCameraMode = 0;
        GetClientVariableStorage() = ClientVariables{};
        GlowConsoleVariable() = 1;
        HeadlessSupervisorTest::TearDown();
    }

    // The results of the expression, as tostring joined by commas.
    std::string Eval(const std::string& expression) { return LuaEval(L, expression); }
    // Same as Eval: a failing chunk fails the test with the Lua error message.
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    // Entry i's value (1-based) of a model the scripts read.
    std::string Values(const char* getter)
    {
        // Builds and calls a Lua function that gathers each entry's value from the getter's array
        // and unpacks them all, so the list reads as "3,3,4,…" with one value per entry.
        return Eval(std::string("(function() local out = {} for i, e in ipairs(nqinterface.") + getter +
                    "()) do out[i] = e.value end return unpack(out) end)()");
    }

    // The engine is a member, so it is constructed before SetUp runs; Lua is started in SetUp.
    ClientEngine engine_;
    lua_State* L = nullptr;
};

TEST_F(OptionModelTest, GraphicsModelShowsNamesLabelsAndTheSettings)
{
    ClientVariables& v = GetClientVariableStorage();
    v.rHiRezBK = 4;
    v.rDoSpaceJunk = 3;
    v.rDoFogBlobs = 0;
    GlowConsoleVariable() = 2;
    SetFrameRateCap(60);
    Run("g = nqinterface.GetGraphicsOptions()");
    // The model has nine entries; the fifth has twenty slider labels, and the ninth, the frame
    // rate, has no choice labels at all.
    EXPECT_EQ(Eval("#g, g[1].name, g[1][1], g[1][4], g[5].name, #g[5], g[5][1], g[5][20], g[9].name, #g[9]"),
              "9,Background Detail,Off,High,Scene Level of Detail,20,|------------------- 1,-------------------| 20,"
              "Maximum Framerate in FPS,0");
    EXPECT_EQ(Eval("g[7][3], g[8].name"), "High Quality,Preload All Resources on Startup");
    // Background 4 -> Medium; the default scene LOD 1.0 -> the last label;
    // distance 0 -> the last; the cap 60 -> choice 60 (1-based).
    EXPECT_EQ(Values("GetGraphicsOptions"), "3,3,4,1,20,20,3,1,60");
}

// Stored background values are clamped to 0..6 and written back, and then fall into four choices:
// -1 and 0 give 0, 2 and 3 give 1, 5 gives 2, and 6 and 9 give 3, with 9 written back as 6.
TEST_F(OptionModelTest, OutOfRangeSettingsAreClampedAndWrittenBack)
{
    const struct {
        int32_t stored, choice, writtenBack;
    } background[] = {{-1, 0, 0}, {0, 0, 0}, {2, 1, 2}, {3, 1, 3}, {5, 2, 5}, {6, 3, 6}, {9, 3, 6}};
    for (const auto& c : background) {
        SCOPED_TRACE(c.stored);
        GetClientVariableStorage().rHiRezBK = c.stored;
        EXPECT_EQ(GetGraphicsOptionModel().entries[0].value, c.choice);
        EXPECT_EQ(GetClientVariableStorage().rHiRezBK, c.writtenBack);
    }
    // Reading the model is enough to clamp the effects level 7 down to 3 and the glow setting -3
    // up to 0.
    rDoEffects = 7;
    GlowConsoleVariable() = -3;
    GetGraphicsOptionModel();
    EXPECT_EQ(rDoEffects, 3);
    EXPECT_EQ(GlowConsoleVariable(), 0);
}

// Choices here are zero-based, one below the script values: a scene bias of 1.0 is choice 19 here
// and 20 in GetGraphicsOptions.
TEST_F(OptionModelTest, LevelOfDetailChoicesFollowTheEngineTables)
{
    const struct {
        float scene, distance;
        int sceneChoice, distanceChoice;
    } cases[] = {{1.0f, 0.0f, 19, 19}, {5000000.0f, 3.0f, 3, 0}, {1e9f, 2.0526316f, 0, 6}, {0.5f, 1.5f, 19, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        GetClientVariableStorage().rSceneLODBias = c.scene;
        GetClientVariableStorage().rDistanceLODBias = c.distance;
        OptionModel& model = GetGraphicsOptionModel();
        EXPECT_EQ(model.entries[4].value, c.sceneChoice);
        EXPECT_EQ(model.entries[5].value, c.distanceChoice);
    }
}

// Script choices are one-based: background 3 stores 4, effects 4 stores 3, scene choice 4 is level
// 3, distance choice 7 is level 6 with a bias of 3 - 18/19, and glow choice 3 stores 2.
TEST_F(OptionModelTest, GraphicsChoicesWriteTheSettings)
{
    Run("nqinterface.SetGraphicsOptions({3, 4, 2, 2, 4, 7, 3, 2, 30})");
    const ClientVariables& v = GetClientVariableStorage();
    EXPECT_EQ(v.rHiRezBK, 4);
    EXPECT_EQ(rDoEffects, 3);
    EXPECT_EQ(v.rDoSpaceJunk, 1);
    EXPECT_EQ(v.rDoFogBlobs, 1);
    EXPECT_FLOAT_EQ(v.rSceneLODBias, SceneLODThreshold(3));
    EXPECT_EQ(GetClientLODLevels().sceneLevel, 3);
    EXPECT_FLOAT_EQ(GetClientLODLevels().sceneBias, 16 * 4.0f / 19);
    EXPECT_FLOAT_EQ(v.rDistanceLODBias, 3 - 18 / 19.0f);
    EXPECT_EQ(GetClientLODLevels().distanceLevel, 6);
    EXPECT_EQ(GlowConsoleVariable(), 2);
    EXPECT_EQ(GetFrameRateCap(), 30u);
    // Preload choice 2 writes cache_resources=1 to the settings file; the file's text is printed
    // when it is missing.
    EXPECT_NE(dir_.Read("config.ini").find("cache_resources=1"), std::string::npos) << dir_.Read("config.ini");
    // Read back, the same choices come out.
    EXPECT_EQ(Values("GetGraphicsOptions"), "3,4,2,2,4,7,3,2,30");
}

// The glow quality is set to 5 before each call, so the asserted quality comes from the choice
// alone: choices 1 and 2 give quality 0, and choice 3 gives 1.
TEST_F(OptionModelTest, GlowChoiceSetsTheEngineGlowQuality)
{
    const struct {
        int choice, rglow, quality;
    } cases[] = {{1, 0, 0}, {2, 1, 0}, {3, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        sv->SetGlowQuality(5);
        Run("nqinterface.SetGraphicsOptions({1, 1, 1, 1, 1, 1, " + std::to_string(c.choice) + ", 1, 1})");
        EXPECT_EQ(GlowConsoleVariable(), c.rglow);
        EXPECT_EQ(sv->m_glowLevel, c.quality);
    }
}

// Out-of-range choices are clamped: background 9 stores 6, scene -4 becomes level 0 with a bias of
// 1e8, distance 99 becomes level 19, and background 0 stores 0.
TEST_F(OptionModelTest, BackgroundAndLevelOfDetailChoicesStayInsideTheirTables)
{
    Run("nqinterface.SetGraphicsOptions({9, 1, 1, 1, -4, 99, 1, 1, 1})");
    EXPECT_EQ(GetClientVariableStorage().rHiRezBK, 6);
    EXPECT_EQ(GetClientLODLevels().sceneLevel, 0);
    EXPECT_FLOAT_EQ(GetClientVariableStorage().rSceneLODBias, 1e8f);
    EXPECT_EQ(GetClientLODLevels().distanceLevel, 19);
    Run("nqinterface.SetGraphicsOptions({0, 1, 1, 1, 1, 1, 1, 1, 1})");
    EXPECT_EQ(GetClientVariableStorage().rHiRezBK, 0);
}

// A number, no argument and a string are all ignored, leaving the background at 4 and the chat
// filter at the default 1.
TEST_F(OptionModelTest, AnythingButAnArrayChangesNothing)
{
    GetClientVariableStorage().rHiRezBK = 4;
    for (const char* call : {"nqinterface.SetGraphicsOptions(5)", "nqinterface.SetGraphicsOptions()",
                             "nqinterface.SetGameOptions('x')"}) {
        SCOPED_TRACE(call);
        Run(call);
        EXPECT_EQ(GetClientVariableStorage().rHiRezBK, 4);
        EXPECT_EQ(GetClientVariableStorage().chat_filter, 1);
    }
}

// Twelve entries; a chat filter of 5 and an autoaim of -2 are normalised to 1 on reading, and
// flight camera mode 2 shows as choice 3.
TEST_F(OptionModelTest, GameModelRoundTrip)
{
    ClientVariables& v = GetClientVariableStorage();
    v.chat_filter = 5;
    v.autoaim = -2;
    v.autodock = 0;
    v.filterlongrangemsgs = 1;
    GetCameraState().flightCameraMode = 2;
    Run("m = nqinterface.GetGameOptions()");
    EXPECT_EQ(Eval("#m, m[1].name, m[8].name, m[8][2], m[11][3], m[12][1]"),
              "12,Chat Filter,Show CommNet Channels,Yes,Third-person Alternative,Third-person");
    EXPECT_EQ(Values("GetGameOptions"), "2,2,2,2,2,2,2,2,2,1,3,1");
    EXPECT_EQ(v.chat_filter, 1) << "normalised and written back";
    EXPECT_EQ(v.autoaim, 1);

    // Choice 1 writes 0 and choice 2 writes 1; camera choice 2 sets flight mode 1 in both the
    // camera state and the variables, and the last choice turns first-person cinematics on and
    // saves them to the settings file.
    Run("nqinterface.SetGameOptions({1, 1, 2, 1, 2, 1, 2, 1, 1, 2, 2, 2})");
    EXPECT_EQ(v.chat_filter, 0);
    EXPECT_EQ(v.filterprivatemsgs, 0u);
    EXPECT_EQ(v.filtersectormsgs, 1u);
    EXPECT_EQ(v.filterchannelmsgs, 0u);
    EXPECT_EQ(v.autoaim, 0);
    EXPECT_EQ(v.autodock, 1);
    EXPECT_EQ(GetCameraState().flightCameraMode, 1);
    EXPECT_EQ(v.flightCameraMode, 1);
    EXPECT_TRUE(UseFirstPersonCinematics());
    EXPECT_NE(dir_.Read("config.ini").find("dofirstpersoncinematics=1"), std::string::npos);
    EXPECT_EQ(Values("GetGameOptions"), "1,1,2,1,2,1,2,1,1,2,2,2");

    // An unchanged cinematic choice does not write the settings file.
    dir_.Remove("config.ini");
    // The same choices again, after the file is removed, must not recreate it.
    Run("nqinterface.SetGameOptions({1, 1, 2, 1, 2, 1, 2, 1, 1, 2, 2, 2})");
    EXPECT_FALSE(dir_.Exists("config.ini"));
}

TEST_F(OptionModelTest, AudioModelClampsTheVolumes)
{
    ClientVariables& v = GetClientVariableStorage();
    const struct {
        float volume;
        int value;
        float writtenBack;
    } cases[] = {{1.5f, 10, 1.0f}, {-0.5f, 0, 0.0f}, {0.3f, 3, 0.3f}, {0.25f, 2, 0.25f}, {0.7f, 7, 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        v.snd_musicvolume = c.volume;
        v.snd_volume = c.volume;
        OptionModel& model = GetAudioOptionModel();
        EXPECT_EQ(model.entries[0].value, c.value);
        EXPECT_EQ(model.entries[1].value, c.value);
        EXPECT_FLOAT_EQ(v.snd_musicvolume, c.writtenBack);
    }
    // Above 1 the music volume clamps to the top choice 10; label 0 reads MUTE, and the third
    // entry has two choices with choice 1 selected.
    v.snd_musicvolume = 1.5f;
    OptionModel& model = GetAudioOptionModel();
    EXPECT_STREQ(model.entries[1].choices[model.entries[1].value], "----------| 10");
    EXPECT_STREQ(model.entries[1].choices[0], "|---------- MUTE");
    EXPECT_STREQ(model.entries[0].choices[1], "-|--------- 1");
    ASSERT_EQ(model.entries[2].choices.size(), 2u);
    EXPECT_EQ(model.entries[2].value, 1);
}

// Each level, including 0 and -1, applies the same top preset; the variables, effects and glow are
// zeroed first so every value checked comes from the call.
TEST_F(OptionModelTest, EveryVisualQualityLevelAppliesTheOnePreset)
{
    for (int level : {1, 2, 3, 4, 5, 6, 7, 0, -1}) {
        SCOPED_TRACE(level);
        GetClientVariableStorage() = ClientVariables{};
        rDoEffects = 0;
        sv->SetGlowQuality(0);
        Run("nqinterface.SetVisualQuality(" + std::to_string(level) + ")");
        const ClientVariables& v = GetClientVariableStorage();
        EXPECT_EQ(GlowConsoleVariable(), 2);
        EXPECT_EQ(sv->m_glowLevel, 1);
        EXPECT_EQ(v.rHiRezBK, 6);
        EXPECT_EQ(v.rDoSpaceJunk, 3);
        EXPECT_EQ(v.rDoFogBlobs, 1);
        EXPECT_EQ(rDoEffects, 3);
        EXPECT_FLOAT_EQ(v.rSceneLODBias, 1.0f);
        EXPECT_EQ(GetClientLODLevels().sceneLevel, 19);
        EXPECT_FLOAT_EQ(GetClientLODLevels().sceneBias, 0.0f);
        EXPECT_FLOAT_EQ(v.rDistanceLODBias, 2.0526316f);
        EXPECT_EQ(GetClientLODLevels().distanceLevel, 6);
    }
    // After the loop the level reads 6, even though the last call passed -1.
    EXPECT_EQ(GetVisualQualityLevel(), 6);
}

}  // namespace
