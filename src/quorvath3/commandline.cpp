// Switches, in argument order; every other word is skipped.
//
//   "-mp"                multithreaded flag (replaced by the settings below)
//   "-doVR" "-noVR"      accepted, no effect, take no value
//   "-oe" n              physics workers
//   "-maxshaderlights" n, "-maxnearestlights" n
//   -<c>... by its second character only:
//     c  cached resources        o  object debug flag     x  no effect
//     d  name  start-up demo     s  value  sign-up option
//     t  ms    fixed time step   v  n      log verbosity
//     p  value password option   u  value  user-name option
//        (p and u do not consume their value: it is examined in turn)
//
// A value switch given as the last argument has no value: it is reported
// and ignored. The password values are taken out of the arguments (copied,
// then blanked) only after the walk, so a value that is itself a switch
// still counts as one.
#include "quorvath3/commandline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/kernel/inifile.h"
#include "nq/supervisor/shaders.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clientstate.h"

namespace {

// What the walk over the arguments collects besides gClientStartup.
struct ParseState {
    bool cachedGiven = false;
    std::vector<char*> passwords;  // every "-p" value, in order
};

// What a long switch sets from its value.
struct NumberSwitch {
    const char* name;
    void (*apply)(int value);
};

const NumberSwitch kNumberSwitches[] = {
    {"-oe", [](int v) { gClientStartup.physicsWorkers = static_cast<unsigned>(v); }},
    {"-maxshaderlights", [](int v) { gClientStartup.maxShaderLights = v; }},
    {"-maxnearestlights", [](int v) { gClientStartup.maxNearestLights = v; }},
};

void ResetStartup()
{
    ClientStartup& s = gClientStartup;
    s.cachedResources = 0;
    s.startupDemo = nullptr;
    s.userName = nullptr;
    s.signUp = nullptr;
    s.fixedTimestep = 0;
    s.objectDebug = 0;
    GetClientLayerVariables().collisionView = 0;
    s.multithreaded = 0;
    s.physicsWorkers = 4;
    WipePasswordOption();
}

// The value after argument i, or null (reported) when there is none.
char* ValueAfter(int argc, char** argv, int i)
{
    if (i + 1 < argc)
        return argv[i + 1];
    printf("Command-line switch %s has no value; ignored.\n", argv[i]);
    return nullptr;
}

// One short switch at argv[i]; returns how many values it consumed.
int ParseShortSwitch(int argc, char** argv, int i, ParseState* state)
{
    ClientStartup& s = gClientStartup;
    char* value = nullptr;
    switch (argv[i][1]) {
    case 'c':
        s.cachedResources = 1;
        state->cachedGiven = true;
        return 0;
    case 'o':
        s.objectDebug = 1;
        GetClientLayerVariables().collisionView = 1;  // the objects' debug view
        return 0;
    case 'p':
        if ((value = ValueAfter(argc, argv, i)))
            state->passwords.push_back(value);
        return 0;
    case 'u':
        s.userName = ValueAfter(argc, argv, i);
        return 0;
    case 'd':
        if (!(value = ValueAfter(argc, argv, i)))
            return 0;
        s.startupDemo = value;
        return 1;
    case 's':
        if (!(value = ValueAfter(argc, argv, i)))
            return 0;
        s.signUp = value;
        SwitchSText = value;
        return 1;
    case 't':
        if (!(value = ValueAfter(argc, argv, i)))
            return 0;
        s.fixedTimestep = strtoll(value, nullptr, 10);
        return 1;
    case 'v':
        if (!(value = ValueAfter(argc, argv, i)))
            return 0;
        s.verbosity = atoi(value);
        return 1;
    default:  // 'x' and unknown characters
        return 0;
    }
}

// One switch at argv[i]; returns how many values it consumed.
int ParseSwitch(int argc, char** argv, int i, ParseState* state)
{
    const char* word = argv[i];
    if (strcmp(word, "-mp") == 0) {
        gClientStartup.multithreaded = 1;
        return 0;
    }
    if (strcmp(word, "-doVR") == 0 || strcmp(word, "-noVR") == 0)
        return 0;
    for (const NumberSwitch& entry : kNumberSwitches) {
        if (strcmp(word, entry.name) != 0)
            continue;
        const char* value = ValueAfter(argc, argv, i);
        if (!value)
            return 0;
        entry.apply(atoi(value));
        return 1;
    }
    return ParseShortSwitch(argc, argv, i, state);
}

void ReadStartupSettings(bool cachedGiven)
{
    NQIniFuncsIF* ini = GetNQIniFuncs();
    ClientStartup& s = gClientStartup;
    const char* section = kClientSettingsSection;
    const char* file = kClientSettingsFile;
    if (s.maxShaderLights > 0 && s.maxNearestLights > s.maxShaderLights)
        s.maxNearestLights = s.maxShaderLights;
    s.unloadTextures = static_cast<unsigned>(ini->GetInt(section, "unloadtextures", static_cast<int>(s.unloadTextures), file));
    s.tiledBenchmarkGridSize = ini->GetInt(section, "tiledbenchmarkgridsize", 4, file);
    s.multithreaded = 1;
    s.multithreaded = ini->GetInt(section, "multithreaded", s.multithreaded, file) != 0;
    s.physicsWorkers = static_cast<unsigned>(ini->GetInt(section, "oethreads", static_cast<int>(s.physicsWorkers), file));
    s.fixedTimestep = ini->GetInt(section, "fixed_timestep", static_cast<int>(s.fixedTimestep), file);
    if (!cachedGiven)
        s.cachedResources = ini->GetInt(section, "cache_resources", 0, file) != 0;
    if (ini->GetInt(section, "firsttime", 2, file) == 2)
        s.startupDemo = "tutorial";
}

// The last "-p" value is the password option; every one is blanked.
void TakePasswords(const std::vector<char*>& passwords)
{
    for (char* value : passwords)
        if (!TakePasswordOption(value))
            printf("Command-line switch -p: value longer than %d characters; ignored.\n", kMaxPasswordOption);
}

}  // namespace

void ParseCommandLine(int argc, char** argv)
{
    ResetStartup();
    ParseState state;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] == '-')
            i += ParseSwitch(argc, argv, i, &state);
    TakePasswords(state.passwords);
    ReadStartupSettings(state.cachedGiven);
    // The light limits bound the renderer from its first program on.
    NQSetShaderLightLimit(gClientStartup.maxShaderLights);
    NQSupervisor::SetNearestLightLimit(gClientStartup.maxNearestLights);
}
