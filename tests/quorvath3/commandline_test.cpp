// The command line and the start-up settings: switches by their second
// character, values that are and are not consumed, the settings that win
// over switches, and the password option's safe handling.
#include "quorvath3/commandline.h"

#include <functional>

#include "nq/supervisor/shaders.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"

namespace {

// Parses args (after a program name) with the settings text in "config.ini".
void Parse(std::vector<std::string>& args, const std::string& settings)
{
    // The settings are written as config.ini under a [Quorvath] section in a scoped work directory
    // of their own, so each call sees only its own settings text.
    ScopedWorkDir dir;
    dir.Write("config.ini", "[Quorvath]\n" + settings);
    // argv starts with a program name and ends in a null pointer, as main receives it, and the
    // count passed leaves that terminator out. The pointers lead into args' own strings, so when
    // the parser blanks a password in place, the caller sees it in args.
    std::vector<char*> argv{const_cast<char*>("quorvathclient")};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

// One table row: the arguments after the program name, the settings text after the section header,
// and a check run on gClientStartup after parsing.
struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* settings;
    std::function<void(const ClientStartup&)> check;
};

// startupDemo may be null; the placeholder lets EXPECT_EQ compare text in every case.
std::string Demo(const ClientStartup& s)
{
    return s.startupDemo ? s.startupDemo : "(none)";
}

const Case kCases[] = {
    {"mp is replaced by the setting", {"-mp"}, "multithreaded=0\nfirsttime=0\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.multithreaded, 0); }},
    {"multithreaded by default", {}, "firsttime=0\n", [](const ClientStartup& s) { EXPECT_EQ(s.multithreaded, 1); }},
    {"firsttime absent starts the tutorial", {"-d", "intro"}, "",
     [](const ClientStartup& s) { EXPECT_EQ(Demo(s), "tutorial"); }},
    {"demo switch", {"-d", "intro"}, "firsttime=0\n", [](const ClientStartup& s) { EXPECT_EQ(Demo(s), "intro"); }},
    {"VR switches take no value", {"-doVR", "-c", "-noVR", "word"}, "firsttime=0\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.cachedResources, 1); }},
    {"physics workers from -oe", {"-oe", "0"}, "firsttime=0\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.physicsWorkers, 0u); }},
    {"oethreads wins over -oe", {"-oe", "0"}, "firsttime=0\noethreads=2\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.physicsWorkers, 2u); }},
    {"nearest lights lowered and both limits handed to the renderer",
     {"-maxnearestlights", "8", "-maxshaderlights", "4"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // Nearest lights asked as 8 end at 4, the shader light limit given in the same line, and
         // the renderer's own limit is lowered to that 4 as well.
         EXPECT_EQ(s.maxShaderLights, 4);
         EXPECT_EQ(s.maxNearestLights, 4);
         EXPECT_EQ(NQMaxShaderLights(), 4);  // the renderer's own 10, limited
     }},
    {"no light limits leave the renderer's own", {}, "firsttime=0\n",
     [](const ClientStartup&) { EXPECT_EQ(NQMaxShaderLights(), 10); }},
    {"fixed time step", {"-t", "16"}, "firsttime=0\n", [](const ClientStartup& s) { EXPECT_EQ(s.fixedTimestep, 16); }},
    {"fixed_timestep setting", {}, "firsttime=0\nfixed_timestep=20\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.fixedTimestep, 20); }},
    {"only the second character counts", {"-verbose", "3", "-object", "-xyz"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // -verbose counts as -v and takes 3. -object counts as -o and sets objectDebug without
         // consuming -xyz, which is parsed in turn as -x and turns on the collision view.
         EXPECT_EQ(s.verbosity, 3);
         EXPECT_EQ(s.objectDebug, 1);
         EXPECT_EQ(GetClientLayerVariables().collisionView, 1);
     }},
    {"value switch last is ignored", {"-v"}, "firsttime=0\n", [](const ClientStartup& s) { EXPECT_EQ(s.verbosity, 0); }},
    {"tile grid size from the settings", {}, "firsttime=0\ntiledbenchmarkgridsize=2\n",
     [](const ClientStartup&) { EXPECT_EQ(GetTileGridSize(), 2); }},
    {"tile grid size 4 without the setting", {}, "firsttime=0\n",
     [](const ClientStartup&) { EXPECT_EQ(GetTileGridSize(), 4); }},
    {"cache_resources read without -c", {}, "firsttime=0\ncache_resources=1\n",
     [](const ClientStartup& s) { EXPECT_EQ(s.cachedResources, 1); }},
    {"sign-up option", {"-s", "code"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // The sign-up value must be present, equal the given text and match SwitchSText as well;
         // the test clears SwitchSText once the loop ends.
         ASSERT_NE(s.signUp, nullptr);
         EXPECT_STREQ(s.signUp, "code");
         EXPECT_EQ(SwitchSText, s.signUp);
     }},
    {"user name does not consume its value", {"-u", "-c"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // -u takes the next argument as the user name without consuming it, so -c is still parsed
         // and sets cached resources.
         EXPECT_STREQ(s.userName, "-c");
         EXPECT_EQ(s.cachedResources, 1);
     }},
    // The value after -p and -u is examined as a switch in turn, whatever
    // is done with the password's text.
    {"user name followed by a switch", {"-u", "-oe", "7"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         EXPECT_STREQ(s.userName, "-oe");
         EXPECT_EQ(s.physicsWorkers, 7u);
     }},
    {"password followed by a switch", {"-p", "-oe", "7"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // -p behaves like -u here: its next argument becomes the password text and is then still
         // parsed as a switch, so -oe reads 7.
         EXPECT_STREQ(GetPasswordOption(), "-oe");
         EXPECT_EQ(s.physicsWorkers, 7u);
     }},
    {"password followed by a flag switch", {"-p", "-c"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         EXPECT_STREQ(GetPasswordOption(), "-c");
         EXPECT_EQ(s.cachedResources, 1);
     }},
    {"password then a value switch taking it", {"-p", "-d", "intro"}, "firsttime=0\n",
     [](const ClientStartup& s) {
         // -d is first taken as the password text, then read as a switch that still consumes
         // intro.
         EXPECT_STREQ(GetPasswordOption(), "-d");
         EXPECT_EQ(Demo(s), "intro");
     }},
    {"the last password counts", {"-p", "first", "-p", "second"}, "firsttime=0\n",
     [](const ClientStartup&) { EXPECT_STREQ(GetPasswordOption(), "second"); }},
};

// Each row starts from a default ClientStartup and ends by wiping the stored password, so no row
// sees the state of an earlier one.
TEST(CommandLine, SwitchesAndSettings)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        gClientStartup = ClientStartup();
        // A copy, because Parse hands the parser writable pointers into these strings and the
        // parser may blank some of them.
        std::vector<std::string> args = c.args;
        Parse(args, c.settings);
        c.check(gClientStartup);
        WipePasswordOption();
    }
    SwitchSText = nullptr;
}

// The password must be copied out before its argument is emptied; wiping it afterwards leaves
// GetPasswordOption null.
TEST(CommandLine, PasswordIsCopiedAndBlankedInTheArguments)
{
    std::vector<std::string> args{"-p", "hunter2", "-u", "pilot"};
    Parse(args, "firsttime=0\n");
    ASSERT_NE(GetPasswordOption(), nullptr);
    EXPECT_STREQ(GetPasswordOption(), "hunter2");
    EXPECT_EQ(std::string(args[1].c_str()), "");  // blanked in place
    EXPECT_STREQ(gClientStartup.userName, "pilot");
    WipePasswordOption();
    EXPECT_EQ(GetPasswordOption(), nullptr);
}

TEST(CommandLine, EveryPasswordValueIsBlankedAfterTheSwitchesWereRead)
{
    // The first -p takes -oe as its text, -oe then still reads 7, and the second -p replaces the
    // password. The blanking has to come after all switches are read, since otherwise -oe would
    // already be empty when parsed.
    std::vector<std::string> args{"-p", "-oe", "7", "-p", "hunter2"};
    Parse(args, "firsttime=0\n");
    EXPECT_EQ(gClientStartup.physicsWorkers, 7u);
    EXPECT_STREQ(GetPasswordOption(), "hunter2");
    EXPECT_EQ(std::string(args[1].c_str()), "");
    // The 7 taken by -oe is not a password value, so it stays as written.
    EXPECT_EQ(std::string(args[2].c_str()), "7");
    EXPECT_EQ(std::string(args[4].c_str()), "");
    WipePasswordOption();
}

TEST(CommandLine, OverlongPasswordIsRefusedAndStillBlanked)
{
    // A value one character longer than kMaxPasswordOption is refused, so no password is stored,
    // yet its argument is emptied all the same.
    std::vector<std::string> args{"-p", std::string(kMaxPasswordOption + 1, 'x')};
    Parse(args, "firsttime=0\n");
    EXPECT_EQ(GetPasswordOption(), nullptr);
    EXPECT_EQ(std::string(args[1].c_str()), "");
}

}  // namespace
