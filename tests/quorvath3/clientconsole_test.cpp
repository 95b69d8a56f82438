// The client's variable tables: defaults, change callbacks, the shadow
// re-registration, saving and the Lua functions.
#include "consoletest.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Value gives the displayed text: floats with six decimals and strings in single quotes.
// sFriendlyFire is unknown to the client table but reads "0" from the server table.
TEST_F(ClientConsoleTest, DefaultsAsDisplayed)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"update_k", "-3.500000"}, {"fov", "75.000000"},      {"rHiRezBK", "-1"},       {"rDoSpaceJunk", "2"},
        {"rStationMenuAlpha", "0.700000"}, {"doKeyRamp", "0"}, {"snd_performAudioLimiting", "1"},
        {"filterlongrangemsgs", "0"}, {"hailmsg", "'Hail'"}, {"oculusuiwidth", "1536"}, {"rdoshadows", "1"},
        {"controlresponse", "1.000000"}, {"rdossao", "0"}, {"rshadowbias0", "0"}, {"sFriendlyFire", "(unknown)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.name), c.text) << c.name;
    char text[32];
    ASSERT_TRUE(GetServerVariables()->GetAsString("sFriendlyFire", text, sizeof text));
    EXPECT_STREQ(text, "0");
}

TEST_F(ClientConsoleTest, ChangeCallbacksClampTheirValues)
{
    const struct {
        const char* line;
        const char* name;
        const char* text;
    } cases[] = {
        {"set rDoSpaceJunk 7", "rDoSpaceJunk", "3"},
        {"set rDoSpaceJunk -1", "rDoSpaceJunk", "0"},
        {"set snd_volume -2", "snd_volume", "0.000000"},
        {"set snd_musicvolume 3", "snd_musicvolume", "1.000000"},
        {"set snd_mixahead 9", "snd_mixahead", "5.000000"},
        {"set rStationMenuAlpha 1.5", "rStationMenuAlpha", "1.000000"},
        {"set tts_volume nan", "tts_volume", "0.000000"},
        {"set oculusuiwidth 500", "oculusuiwidth", "800"},
        {"set oculusuiwidth 800", "oculusuiwidth", "800"},
    };
    for (const auto& c : cases) {
        Exec(c.line);
        EXPECT_EQ(Value(c.name), c.text) << c.line;
    }
    EXPECT_EQ(GetInputConsoleValues().doKeyRamp, 0);
    Exec("set doKeyRamp 1");
    EXPECT_EQ(GetInputConsoleValues().doKeyRamp, 1) << "the input manager reads the variable's storage";
}

TEST_F(ClientConsoleTest, ObjectSettingsReachTheGameObjects)
{
    GetClientVariables()->SetFromString("update_k", "0");
    GetServerVariables()->SetFromString("sFriendlyFire", "1");
    EXPECT_EQ(GetClientLayerVariables().update_k, 0.0f);
    EXPECT_EQ(GetClientLayerVariables().sFriendlyFire, 1);
}

TEST_F(ClientConsoleTest, InterfaceWidthReloadsTheInterface)
{
    // ReloadInterface is defined as a Lua counter, so the single reload from the clamped width
    // change can be counted.
    Lua("reloads = 0; function ReloadInterface() reloads = reloads + 1 end");
    Exec("set oculusuiwidth 500");
    EXPECT_EQ(Lua("return reloads"), "1");
}

TEST_F(ClientConsoleTest, EventsOfChangedVariables)
{
    // fov fires no event, flymodeflag fires FLIGHT_MODE_CHANGED, and the HUD scales fire events
    // under their own names, in order.
    Exec("set flymodeflag 1; set rHUDxscale 800; set rHUDyscale 600; set fov 60");
    EXPECT_EQ(firedEvents, (std::vector<std::string>{"FLIGHT_MODE_CHANGED", "rHUDxscale", "rHUDyscale"}));
    EXPECT_EQ(GetInputConsoleValues().flymodeflag, 1);
}

TEST_F(ClientConsoleTest, LevelsOfDetail)
{
    const struct {
        const char* line;
        int scene;
        int distance;
    } cases[] = {
        {"set rSceneLODBias 1.0; set rDistanceLODBias 0", 19, 19},
        {"set rSceneLODBias 100000; set rDistanceLODBias 2.05", 7, 6},
        {"set rSceneLODBias 1e9; set rDistanceLODBias 3.5", 0, 0},
        {"set rSceneLODBias 0.5; set rDistanceLODBias 2.85", 19, 0},
    };
    for (const auto& c : cases) {
        Exec(c.line);
        EXPECT_EQ(GetClientLODLevels().sceneLevel, c.scene) << c.line;
        // Worked: level 7 gives 12 * 4 / 19 ≈ 2.53, level 0 gives 4.0 and level 19 gives 0.
        EXPECT_FLOAT_EQ(GetClientLODLevels().sceneBias, (19 - c.scene) * 4.0f / 19.0f) << c.line;
        EXPECT_EQ(GetClientLODLevels().distanceLevel, c.distance) << c.line;
    }
}

TEST_F(ClientConsoleTest, ShadowVariablesReplaceThePlaceholders)
{
    // Before binding, the placeholders accept the sets without a "not found" error, but the
    // renderer's value stays at 0.003.
    Exec("set rdossao 1; set rshadowbias1 0.5");
    EXPECT_FALSE(log.Contains("not found"));
    EXPECT_FLOAT_EQ(GetShadowConsole()->rshadowbias[1], 0.003f) << "placeholders reach no renderer";
    // After binding, rdossao is no longer registered, while the shadow variables write into the
    // renderer's storage.
    BindShadowVariables();
    Exec("set rdossao 1");
    EXPECT_TRUE(log.HasLine("Error: variable 'rdossao' not found."));
    Exec("set rshadowbias1 0.5; set rcascadeblend 0.9");
    EXPECT_FLOAT_EQ(GetShadowConsole()->rshadowbias[1], 0.5f);
    EXPECT_FLOAT_EQ(GetShadowConsole()->rcascadeblend, 0.9f);
    // The split distance is raised to 100 so it stays above the previous split.
    Exec("set rcasecadistance1 50");
    EXPECT_EQ(Value("rcasecadistance1"), "100.000000") << "split distances keep increasing";
    EXPECT_EQ(GetShadowConsole()->splitDistances[1], 100) << "the renderer's own storage";
    EXPECT_EQ(Value("rpoissonblur3"), "3000.000000");
    EXPECT_EQ(Value("rshadowmapsize"), "1024");
    Exec("set rblurshadow 2; set rshadowmapsize 512");
    EXPECT_EQ(GetShadowConsole()->rblurshadow, 2);
    EXPECT_EQ(GetShadowConsole()->rshadowmapsize, 512u);
    *GetShadowConsole() = NQShadowConsole();
}

TEST_F(ClientConsoleTest, SavedLinesSkipTheUnsavedShadowValues)
{
    BindShadowVariables();
    // The process id in the name keeps concurrent runs from sharing one file.
    std::string path = ::testing::TempDir() + "clientconsole_save_" + std::to_string(getpid()) + ".cfg";
    {
        std::ofstream f(path);
        f << "bind a +Turbo\n";
    }
    ASSERT_EQ(SaveClientVariables(path.c_str()), 0);
    std::ifstream f(path);
    std::stringstream all;
    all << f.rdbuf();
    std::string text = all.str();
    EXPECT_EQ(text.rfind("bind a +Turbo\n", 0), 0u) << "appended after the bindings";
    // Strings are saved in double quotes, although they are displayed in single quotes.
    EXPECT_NE(text.find("set hailmsg \"Hail\"\n"), std::string::npos);
    EXPECT_NE(text.find("set rshadowbias0 "), std::string::npos);
    // rshadowmapsize and rcascadeblend are bound but not saved, and rdossao is no longer
    // registered.
    EXPECT_EQ(text.find("rshadowmapsize"), std::string::npos);
    EXPECT_EQ(text.find("rcascadeblend"), std::string::npos);
    EXPECT_EQ(text.find("rdossao"), std::string::npos);
    std::remove(path.c_str());
}

TEST_F(ClientConsoleTest, AutoaimAcceptsTwoQuickChangesAndRefusesTheThird)
{
    RegisterBuiltinCommands();
    // The clock is in milliseconds. The change at 50000300 is accepted 300 ms after the first. At
    // 50000500 only 200 ms have passed, so the message gives 1000 - 200 = 800 ms, and 50001300 is
    // a full second after the last accepted change.
    SetClockOverrideTime(50000000);
    Exec("toggleautoaim");
    EXPECT_EQ(GetClientVariableStorage().autoaim, 0);
    SetClockOverrideTime(50000300);
    Exec("toggleautoaim");
    EXPECT_EQ(GetClientVariableStorage().autoaim, 1);
    SetClockOverrideTime(50000500);
    Exec("set autoaim 0");
    EXPECT_EQ(GetClientVariableStorage().autoaim, 1) << "set back to the last accepted value";
    EXPECT_EQ(log.Count("Auto aim may be toggled in 0.80 seconds."), 1);
    EXPECT_EQ(firedEvents, (std::vector<std::string>{"AUTOAIM_MODE_CHANGED", "AUTOAIM_MODE_CHANGED"}));
    SetClockOverrideTime(50001300);
    Exec("toggleautoaim");
    EXPECT_EQ(GetClientVariableStorage().autoaim, 0) << "a second after the last accepted change";
}

TEST_F(ClientConsoleTest, LuaReadsAndWritesVariables)
{
    // GetCVar returns numbers as Lua numbers. SetCVar returns false for an out-of-range value, an
    // unknown name, a missing or table value, or a nil name. GetServerCVar returns nil for names
    // only the client knows.
    const struct {
        const char* chunk;
        const char* result;
    } cases[] = {
        {"return Game.GetCVar('fov')", "75"},
        {"return Game.GetCVar('hailmsg')", "Hail"},
        {"return type(Game.GetCVar('rDoEffects'))", "number"},
        {"return Game.GetCVar('nosuch')", "nil"},
        {"return Game.GetCVar()", "nil"},
        {"return Game.SetCVar('rDoEffects', 2)", "true"},
        {"return Game.GetCVar('rDoEffects')", "2"},
        {"return Game.SetCVar('snd_volume', '0.25')", "true"},
        {"return Game.GetCVar('snd_volume')", "0.25"},
        {"return Game.SetCVar('filterprivatemsgs', -1)", "false"},
        {"return Game.SetCVar('nosuch', 1)", "false"},
        {"return Game.SetCVar('fov')", "false"},
        {"return Game.SetCVar('fov', {})", "false"},
        {"return Game.SetCVar(nil, 1)", "false"},
        {"return Game.GetServerCVar('sFriendlyFire')", "0"},
        {"return Game.SetServerCVar('sFriendlyFire', 1)", "true"},
        {"return Game.GetServerCVar('sFriendlyFire')", "1"},
        {"return Game.GetServerCVar('fov')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua(c.chunk), c.result) << c.chunk;
}

TEST_F(ClientConsoleTest, LuaSetsJumpDestinationSectorAndVerbosity)
{
    // Numbers are cut toward zero (12.7 becomes 12, -3.9 becomes -3). nil and 1e300 both give 0.
    Lua("Game.SetJumpDest(12.7); Game.SetCurrentSector(-3.9)");
    EXPECT_EQ(GetJumpDestination(), 12);
    EXPECT_EQ(GetCurrentSector(), -3);
    Lua("Game.SetJumpDest(nil); Game.SetCurrentSector(1e300)");
    EXPECT_EQ(GetJumpDestination(), 0);
    EXPECT_EQ(GetCurrentSector(), 0);
    Lua("Game.SetVerboseLevel(4)");
    EXPECT_EQ(GetLogVerbosity(), 4);
}

}  // namespace
