/*
 * Builds the three option models that the option dialogs show, keeps each in a function-local
 * static, and moves choices between them and the client settings. A Get call refreshes every
 * entry's value from the live settings, clamping and writing back any setting that is out of
 * range, and returns the static model. PushOptionModel turns that model into a Lua array, and
 * ReadOptionModel stores the scripts' 1-based answers back into the same entries. The matching
 * Apply then writes them to the settings. The label vectors are built once and never freed, since
 * entries keep raw pointers into them.
 */
#include "quorvath3/optionmodels.h"

#include <algorithm>
#include <array>
#include <string>

#include <lua.hpp>

#include "nq/fx/fxparams.h"
#include "nq/kernel/inifile.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientconsole.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/commandline.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/playercamera.h"

namespace {

// A bar of width characters with '|' at position, a blank and the tail:
// "---|---- 4".
std::string BarLabel(int width, int position, const std::string& tail)
{
    // Position must lie in 0..width-1, and every caller here passes a value below width.
    std::string bar(width, '-');
    bar[position] = '|';
    return bar + " " + tail;
}

// Labels live as long as the process: the models hand out their pointers.
std::vector<const char*> Labels(const std::vector<std::string>& texts)
{
    // The pointers stay valid only while texts is unchanged, so both callers pass a static vector
    // that nothing touches again.
    std::vector<const char*> out;
    for (const std::string& t : texts)
        out.push_back(t.c_str());
    return out;
}

const std::vector<const char*>& LODLabels()
{
    // Built on the first call: label i marks position i and carries the level number i + 1, so
    // with eight levels the fourth label reads "---|---- 4".
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < kLODLevels; ++i)
            t.push_back(BarLabel(kLODLevels, i, std::to_string(i + 1)));
        return t;
    }();
    static const std::vector<const char*> labels = Labels(texts);
    return labels;
}

const std::vector<const char*>& VolumeLabels()
{
    // Eleven labels for volume steps 0..10: step 0 is labelled "MUTE", and step 3 reads
    // "---|------- 3".
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i <= 10; ++i)
            t.push_back(BarLabel(11, i, i == 0 ? "MUTE" : std::to_string(i)));
        return t;
    }();
    static const std::vector<const char*> labels = Labels(texts);
    return labels;
}

// These are shared choice lists, copied into each entry that uses them; their string literals
// outlive every model.
const std::vector<const char*> kDetail = {"Off", "Low", "Medium", "High"};
const std::vector<const char*> kOffOn = {"Off", "On"};
const std::vector<const char*> kNoYes = {"No", "Yes"};

// The entry order fixes the indices e[0]..e[8] that the Get and Apply functions use. The
// frame-rate entry has no choice labels, so its value is the cap minus one rather than a label
// index.
OptionModel MakeGraphicsModel()
{
    return {{{"Background Detail", kDetail, 0},
             {"Effects Detail", kDetail, 0},
             {"Space Junk Detail", kDetail, 0},
             {"Show Fog Blobs", kOffOn, 0},
             {"Scene Level of Detail", LODLabels(), 0},
             {"Distance Level of Detail", LODLabels(), 0},
             {"Full Scene Glow Effect", {"Off", "On", "High Quality"}, 0},
             {"Preload All Resources on Startup", kOffOn, 0},
             {"Maximum Framerate in FPS", {}, 0}}};
}

// Entries 1..7 are the channel filters, in the same order as the filter pointer arrays in
// GetGameOptionModel and ApplyGameOptionModel.
OptionModel MakeGameModel()
{
    return {{{"Chat Filter", kOffOn, 0},
             {"Show Private Channel", kNoYes, 0},
             {"Show Sector Channel", kNoYes, 0},
             {"Show Help Channel", kNoYes, 0},
             {"Show Group Channel", kNoYes, 0},
             {"Show Guild Channel", kNoYes, 0},
             {"Show LongRange Channel", kNoYes, 0},
             {"Show CommNet Channels", kNoYes, 0},
             {"Auto Aim", kOffOn, 0},
             {"Auto Dock", kOffOn, 0},
             {"Flight Camera Mode", {"First-person", "Third-person", "Third-person Alternative"}, 0},
             {"Cinematic Camera Mode", {"Third-person", "First-person"}, 0}}};
}

OptionModel MakeAudioModel()
{
    return {{{"Sound Effect Volume", VolumeLabels(), 0},
             {"Music Volume", VolumeLabels(), 0},
             {"Audio Limiting", {"Disabled", "Enabled"}, 0}}};
}

// Clamps the setting into lo..hi, writes the clamped value back, returns it.
int32_t Clamped(int32_t& setting, int32_t lo, int32_t hi)
{
    setting = std::clamp(setting, lo, hi);
    return setting;
}

// Reduces any non-zero setting to 1 and writes it back, so a stored 5 reads as choice "On" and is
// stored as 1 from then on.
int32_t Normalised(int32_t& setting)
{
    setting = setting != 0;
    return setting;
}

// Background detail levels behind each choice, and the choice of a level.
constexpr std::array<int32_t, 4> kBackgroundLevels = {0, 3, 4, 6};
// Maps a stored level 0..6 to a choice: 0 to Off, 1-3 to Low, 4-5 to Medium and 6 to High.
// Applying stores the choice's level from kBackgroundLevels, so a stored 2 comes back as 3 after a
// round trip.
constexpr std::array<int32_t, 7> kBackgroundChoices = {0, 1, 1, 1, 2, 2, 3};

// Choices of the engine's LOD tables index them: kept inside the table.
int LODIndex(int32_t choice) { return std::clamp<int32_t>(choice, 0, kLODLevels - 1); }

// Keeps the stored bias and the engine level in step, because GetGraphicsOptionModel derives the
// shown choice from the bias, not from the level.
void SetSceneLOD(int index)
{
    GetClientVariableStorage().rSceneLODBias = SceneLODThreshold(index);
    SetSceneLODLevel(index);
}

void SetDistanceLOD(int index)
{
    GetClientVariableStorage().rDistanceLODBias = DistanceLODThreshold(index);
    SetDistanceLODLevel(index);
}

// The glow setting with the engine's quality: plain glow for "Off" and
// "On", finer levels above.
void SetGlow(int32_t choice)
{
    // Choices 0, 1 and 2 give qualities 0, 0 and 1. The console variable keeps the raw choice even
    // when there is no supervisor.
    GlowConsoleVariable() = choice;
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetGlowQuality(choice < 2 ? 0 : choice - 1);
}

}  // namespace

int PushOptionModel(const OptionModel& model, lua_State* L)
{
    // Leaves exactly one new table on the stack; the return value counts entries, not stack slots.
    int count = static_cast<int>(model.entries.size());
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        const OptionEntry& e = model.entries[i];
        // The array part is sized for the choice labels, and the two hash slots hold name and
        // value.
        lua_createtable(L, static_cast<int>(e.choices.size()), 2);
        lua_pushstring(L, e.name);
        lua_setfield(L, -2, "name");
        lua_pushnumber(L, e.value + 1);
        lua_setfield(L, -2, "value");
        for (size_t c = 0; c < e.choices.size(); ++c) {
            lua_pushstring(L, e.choices[c]);
            lua_rawseti(L, -2, static_cast<int>(c + 1));
        }
        lua_rawseti(L, -2, i + 1);
    }
    return count;
}

int ReadOptionModel(OptionModel& model, lua_State* L)
{
    // Anything but an array reads nothing and changes nothing.
    if (!lua_istable(L, 1))
        return 0;
    // Only as many elements as the model has entries are read, and extra elements in the Lua array
    // are ignored.
    int count = static_cast<int>(model.entries.size());
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, 1, i + 1);
        // The cast truncates, so 2.7 from Lua becomes choice index 1.
        model.entries[i].value = static_cast<int32_t>(lua_tonumber(L, -1)) - 1;
        lua_pop(L, 1);
    }
    return count;
}

OptionModel& GetGraphicsOptionModel()
{
    // The model is built once; later calls only refresh the values, so any caller holding the
    // reference sees the refresh.
    static OptionModel model = MakeGraphicsModel();
    ClientVariables& v = GetClientVariableStorage();
    auto& e = model.entries;
    // The stored level is clamped to 0..6 before it indexes kBackgroundChoices, which keeps the
    // lookup in bounds.
    e[0].value = kBackgroundChoices[Clamped(v.rHiRezBK, 0, 6)];
    e[1].value = Clamped(rDoEffects, 0, 3);
    e[2].value = Clamped(v.rDoSpaceJunk, 0, 3);
    e[3].value = Clamped(v.rDoFogBlobs, 0, 1);
    e[4].value = SceneLODLevelOf(v.rSceneLODBias);
    e[5].value = DistanceLODLevelOf(v.rDistanceLODBias);
    e[6].value = Clamped(GlowConsoleVariable(), 0, 2);
    // This value comes from the client settings file rather than a console variable, and it is
    // reduced to 0 or 1.
    e[7].value = GetNQIniFuncs()->GetInt(kClientSettingsSection, "cache_resources", 0, kClientSettingsFile) != 0;
    // A cap of 60 gives value 59.
    e[8].value = static_cast<int32_t>(GetFrameRateCap()) - 1;
    return model;
}

void ApplyGraphicsOptionModel(const OptionModel& model)
{
    ClientVariables& v = GetClientVariableStorage();
    const auto& e = model.entries;
    // Only this choice is clamped on the way in. The three detail values below are stored as
    // given, and the next Get clamps them.
    v.rHiRezBK = kBackgroundLevels[std::clamp<int32_t>(e[0].value, 0, 3)];
    rDoEffects = e[1].value;
    v.rDoSpaceJunk = e[2].value;
    v.rDoFogBlobs = e[3].value;
    SetSceneLOD(LODIndex(e[4].value));
    SetDistanceLOD(LODIndex(e[5].value));
    SetGlow(e[6].value);
    GetNQIniFuncs()->WriteInt(kClientSettingsSection, "cache_resources", e[7].value != 0, kClientSettingsFile);
    // SetFrameRateCap runs only when the new cap differs from the current one.
    int cap = e[8].value + 1;
    if (static_cast<int>(GetFrameRateCap()) != cap)
        SetFrameRateCap(cap);
}

OptionModel& GetGameOptionModel()
{
    static OptionModel model = MakeGameModel();
    ClientVariables& v = GetClientVariableStorage();
    const uint32_t* filters[] = {&v.filterprivatemsgs, &v.filtersectormsgs, &v.filterhelpmsgs, &v.filtergroupmsgs,
                                 &v.filterguildmsgs,   &v.filterlongrangemsgs, &v.filterchannelmsgs};
    auto& e = model.entries;
    e[0].value = Normalised(v.chat_filter);
    for (int i = 0; i < 7; ++i)
        e[1 + i].value = static_cast<int32_t>(*filters[i]);
    e[8].value = Normalised(v.autoaim);
    e[9].value = Normalised(v.autodock);
    // The camera's own mode is shown here, not the console variable.
    e[10].value = GetCameraState().flightCameraMode;
    e[11].value = UseFirstPersonCinematics() ? 1 : 0;
    return model;
}

void ApplyGameOptionModel(const OptionModel& model)
{
    ClientVariables& v = GetClientVariableStorage();
    uint32_t* filters[] = {&v.filterprivatemsgs, &v.filtersectormsgs, &v.filterhelpmsgs, &v.filtergroupmsgs,
                           &v.filterguildmsgs,   &v.filterlongrangemsgs, &v.filterchannelmsgs};
    const auto& e = model.entries;
    v.chat_filter = e[0].value;
    for (int i = 0; i < 7; ++i)
        *filters[i] = static_cast<uint32_t>(e[1 + i].value);
    v.autoaim = e[8].value;
    v.autodock = e[9].value;
    // The camera holds the mode it flies by; the console variable follows.
    int32_t& mode = GetCameraState().flightCameraMode;
    // The comparison is made before the assignment, so ReapplyFlightCamera runs only on a real
    // change.
    bool cameraChanged = mode != e[10].value;
    mode = v.flightCameraMode = e[10].value;
    if (cameraChanged)
        ReapplyFlightCamera();
    bool firstPerson = e[11].value != 0;
    // The cinematics setting and its settings-file value are written only when the choice differs
    // from the current setting.
    if (firstPerson != UseFirstPersonCinematics()) {
        SetFirstPersonCinematics(firstPerson);
        GetNQIniFuncs()->WriteInt(kClientSettingsSection, "dofirstpersoncinematics", firstPerson,
                                  kClientSettingsFile);
    }
}

OptionModel& GetAudioOptionModel()
{
    static OptionModel model = MakeAudioModel();
    ClientVariables& v = GetClientVariableStorage();
    // Both volumes are clamped to 0..1 and written back before they are scaled to steps 0..10.
    v.snd_volume = std::clamp(v.snd_volume, 0.0f, 1.0f);
    v.snd_musicvolume = std::clamp(v.snd_musicvolume, 0.0f, 1.0f);
    auto& e = model.entries;
    // The 0.1 margin absorbs float error: 0.7 times 10 may come out as 6.9999, which plus 0.1
    // truncates to 7.
    e[0].value = static_cast<int32_t>(v.snd_volume * 10 + 0.1f);
    e[1].value = static_cast<int32_t>(v.snd_musicvolume * 10 + 0.1f);
    e[2].value = v.snd_performAudioLimiting != 0;
    return model;
}

// The level argument is ignored. Every call sets the highest glow, background, space junk, fog and
// effects settings, and the last scene LOD level.
void ApplyVisualQuality(int)
{
    ClientVariables& v = GetClientVariableStorage();
    SetGlow(2);
    v.rHiRezBK = 6;
    v.rDoSpaceJunk = 3;
    v.rDoFogBlobs = 1;
    rDoEffects = 3;
    SetSceneLOD(kLODLevels - 1);
    SetDistanceLOD(6);
}

// Always 6, whatever ApplyVisualQuality was given.
int GetVisualQualityLevel() { return 6; }
